#include "check/DocumentChecker.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <tuple>

#include "app/WidgetRegistration.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "screens/DataFolder.h"
#include "screens/ScreenBuilder.h"

namespace velnorzui::check {

namespace fs = std::filesystem;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
// Between frames while a download is on its way: the worker thread does the waiting.
constexpr std::chrono::milliseconds kFramePause(1);

bool isUrl(const std::string& target) {
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
           target.find("://") != std::string::npos;
}

// The data folder a file sits in is the nearest folder named "data" above it; the resource root
// is the folder that holds it.
bool locateInDataFolder(const std::string& file, std::string& root, std::string& resourceName) {
    const fs::path absolute = fs::absolute(file).lexically_normal();
    fs::path folder = absolute.parent_path();
    while (!folder.empty() && folder != folder.root_path()) {
        if (folder.filename() == "data") {
            root = folder.parent_path().string();
            resourceName = "data/" + absolute.lexically_relative(folder).generic_string();
            return true;
        }
        folder = folder.parent_path();
    }
    return false;
}

struct Download {
    bool done = false;
    bool succeeded = false;
    long code = 0;
    std::string error;
    std::vector<char> body;
};

CheckedDocument unreadable(const std::string& source, const std::string& message) {
    CheckedDocument document;
    document.source = source;
    document.findings.push_back({{}, message});
    return document;
}

}  // namespace

DocumentChecker::DocumentChecker() : _savedRoot(engine::FileUtils::getInstance()->getResourceRoot()) {
    engine::Director::destroyInstance();
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::createHeadless());
    registerWidgetFactories();
}

DocumentChecker::~DocumentChecker() {
    // The client's deliveries ride on the director's scheduler: it goes first.
    engine::network::HttpClient::destroyInstance();
    engine::AutoreleasePool::getInstance()->clear();
    engine::Director::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(_savedRoot);
}

std::vector<CheckedDocument> DocumentChecker::check(const std::vector<std::string>& targets, bool recursive) {
    std::vector<CheckedDocument> results;
    for (const std::string& target : targets) {
        std::vector<Pending> queue;
        if (isUrl(target)) {
            queue.push_back({target, true, {}});
        } else {
            Pending file{{}, false, {}};
            if (!locateInDataFolder(target, file.root, file.location)) {
                results.push_back(
                    unreadable(target, "not inside a folder named \"data\", so its paths lead nowhere"));
                continue;
            }
            queue.push_back(file);
        }
        bool first = true;
        while (!queue.empty()) {
            const Pending pending = queue.front();
            queue.erase(queue.begin());
            const std::string key = pending.remote ? pending.location : pending.root + "/" + pending.location;
            if (!_seen.insert(key).second) {
                continue;
            }
            std::vector<Pending> links;
            CheckedDocument document = checkOne(pending, links);
            if (first) {
                document.source = target;
                first = false;
            }
            results.push_back(std::move(document));
            if (recursive) {
                queue.insert(queue.end(), links.begin(), links.end());
            }
        }
    }
    return results;
}

CheckedDocument DocumentChecker::checkOne(const Pending& pending, std::vector<Pending>& links) {
    DocumentReport report;
    CheckedDocument document = pending.remote ? checkUrl(pending, report) : checkFile(pending, report);
    // In the order of the text, as a compiler lists them; the whole document's first.
    std::stable_sort(document.findings.begin(), document.findings.end(),
                     [](const DocumentFinding& left, const DocumentFinding& right) {
                         return std::tie(left.position.line, left.position.column) <
                                std::tie(right.position.line, right.position.column);
                     });
    engine::AutoreleasePool::getInstance()->clear();
    for (const ScreenLink& link : report.screenLinks()) {
        links.push_back({link.location, link.remote, link.remote ? std::string() : pending.root});
    }
    return document;
}

CheckedDocument DocumentChecker::checkFile(const Pending& pending, DocumentReport& report) {
    const std::string source = (fs::path(pending.root) / pending.location).string();
    engine::FileUtils::getInstance()->setResourceRoot(pending.root);
    const DataFile file = readDataFile(pending.location);
    if (file.status != DataFileStatus::Read) {
        return unreadable(source, std::string("cannot be read: ") + describeStatus(file.status));
    }
    // The program reads the text up to its first NUL byte, and so does the check.
    Navigate2D* scene = buildScreen(file.contents.c_str(), false, &report);
    scene->screenPath = pending.location;
    return {source, report.parsed(), report.findings()};
}

CheckedDocument DocumentChecker::checkUrl(const Pending& pending, DocumentReport& report) {
    const std::string& url = pending.location;
    if (!isFetchableUrl(url)) {
        return unreadable(url, "not an http or https URL");
    }
    auto download = std::make_shared<Download>();
    FetchOptions options;
    options.priority = engine::network::HttpRequest::kScreenDocumentPriority;
    sendGetRequest(
        url,
        [download](engine::network::HttpClient*, engine::network::HttpResponse* response) {
            download->done = true;
            if (response == nullptr) {
                return;
            }
            download->succeeded = response->isSucceed();
            download->code = response->getResponseCode();
            download->error = response->getErrorBuffer();
            download->body = *response->getResponseData();
        },
        options);
    // The client's timeouts bound the wait: every request is answered, if only with a failure.
    while (!download->done) {
        engine::Director::getInstance()->mainLoop(kFrameSeconds);
        std::this_thread::sleep_for(kFramePause);
    }
    if (!download->succeeded) {
        std::string message = "cannot be fetched";
        if (download->code != 0) {
            message += ": HTTP status " + std::to_string(download->code);
        } else if (!download->error.empty()) {
            message += ": " + download->error;
        }
        return unreadable(url, message);
    }
    if (download->body.empty()) {
        return unreadable(url, "cannot be used: the response is empty");
    }
    download->body.push_back('\0');
    Navigate2D* scene = buildFetchedScreen(download->body.data(), url, &report);
    scene->screenPath = url;
    return {url, report.parsed(), report.findings()};
}

int exitStatus(const std::vector<CheckedDocument>& documents) {
    int status = 0;
    for (const CheckedDocument& document : documents) {
        if (!document.parsed) {
            return 2;
        }
        if (!document.findings.empty()) {
            status = 1;
        }
    }
    return status;
}

std::string formatText(const std::vector<CheckedDocument>& documents) {
    std::string text;
    for (const CheckedDocument& document : documents) {
        for (const DocumentFinding& finding : document.findings) {
            text += document.source;
            if (finding.position.line != 0) {
                text += ":" + std::to_string(finding.position.line) + ":" +
                        std::to_string(finding.position.column);
            }
            text += ": " + finding.message + "\n";
        }
    }
    return text;
}

std::string formatJson(const std::vector<CheckedDocument>& documents) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("status");
    writer.Int(exitStatus(documents));
    writer.Key("documents");
    writer.StartArray();
    for (const CheckedDocument& document : documents) {
        writer.StartObject();
        writer.Key("source");
        writer.String(document.source.c_str(), static_cast<rapidjson::SizeType>(document.source.size()));
        writer.Key("parsed");
        writer.Bool(document.parsed);
        writer.Key("findings");
        writer.StartArray();
        for (const DocumentFinding& finding : document.findings) {
            writer.StartObject();
            if (finding.position.line != 0) {
                writer.Key("line");
                writer.Uint64(finding.position.line);
                writer.Key("column");
                writer.Uint64(finding.position.column);
            }
            writer.Key("message");
            writer.String(finding.message.c_str(), static_cast<rapidjson::SizeType>(finding.message.size()));
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace velnorzui::check
