#include "app/StartScreen.h"

#include "app/TerminalText.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/base/Director.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/FileUtils.h"
#include "navigation/Navigate2D.h"
#include "net/CallData.h"
#include "net/HttpFetch.h"
#include "net/LoadFailure.h"
#include "screens/DataFolder.h"
#include "screens/DataPaths.h"
#include "screens/DocumentParser.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenAddress.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"

namespace velnorzui {

namespace fs = std::filesystem;

namespace {

// The argument is shown with its control characters escaped and without the password of a URL.
CommandLine refused(const std::string& argument, const std::string& reason) {
    CommandLine result;
    result.problem = forTerminal("velnorzui: cannot open \"" + withoutCredentials(argument) +
                                 "\": " + reason + "; opening the home screen");
    return result;
}

// [SECTION] Opening a fetched screen --------------------------------------------------------------

void report(const std::string& url, const std::string& reason) {
    const std::string line =
        forTerminal("velnorzui: cannot open \"" + withoutCredentials(url) + "\": " + reason);
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string transferProblem(engine::network::HttpResponse* response) {
    if (response == nullptr) {
        return "no response";
    }
    if (response->getResponseCode() != 0 &&
        (response->getResponseCode() < 200 || response->getResponseCode() >= 300)) {
        return "the server answered HTTP " + std::to_string(response->getResponseCode());
    }
    if (!response->isSucceed()) {
        const std::string error = response->getErrorBuffer();
        return error.empty() ? "the transfer failed" : "the transfer failed (" + error + ")";
    }
    if (response->getResponseData() == nullptr || response->getResponseData()->empty()) {
        return "the server sent an empty document";
    }
    return {};
}

// The failure a response that `transferProblem` found wanting stands for, in the notice's words.
LoadFailure failureOf(engine::network::HttpResponse* response) {
    if (response != nullptr && response->isSucceed() && response->getResponseCode() >= 200 &&
        response->getResponseCode() < 300) {
        return LoadFailure::emptyAnswer();
    }
    return LoadFailure::ofResponse(response);
}

// The window shows the fetch as a tap's would: the ring turns on the home screen until the screen
// opens, and a notice says why when it does not; stderr says so too.
void fetchStartScreen(const std::string& url, std::optional<engine::Rect> view) {
    auto* origin = dynamic_cast<Navigate2D*>(engine::Director::getInstance()->getSceneInCharge());
    const std::shared_ptr<LoadingStatus::Fetch> fetch = LoadingStatus::shared().begin(origin, nullptr);
    CallCompletion open = [view, fetch](CallData* record) {
        rapidjson::Document document;
        ParseFailure failure;
        if (!parseDocument(record->body.data(), document, &failure)) {
            report(record->url, "it is not a screen document (at byte " + std::to_string(failure.offset) +
                                    ": " + failure.message + ")");
            fetch->failed(describeLoadFailure(record->url, LoadFailure::unreadableDocument()));
            return;
        }
        bool documentRead = false;
        Navigate2D* scene = buildFetchedScreen(record->body.data(), record->url, nullptr, &documentRead);
        if (scene == nullptr) {
            return;
        }
        if (!documentRead) {
            report(record->url, "it is not a screen document (it has none of a screen's keys)");
            fetch->failed(describeLoadFailure(record->url, LoadFailure::unreadableDocument()));
            return;
        }
        scene->screenPath = record->url;
        engine::Director::getInstance()->pushScene(scene);
        if (view) {
            scene->setViewRect(*view);
        }
        fetch->shown();
    };
    engine::network::HttpRequestCallback accept = makeScreenDocumentHandler(url, std::move(open));
    FetchOptions options;
    options.priority = engine::network::HttpRequest::kScreenDocumentPriority;
    sendGetRequest(
        url,
        [url, fetch, accept = std::move(accept)](engine::network::HttpClient* client,
                                                 engine::network::HttpResponse* response) {
            const std::string problem = transferProblem(response);
            if (!problem.empty()) {
                report(url, problem);
                fetch->failed(describeLoadFailure(url, failureOf(response)));
                return;
            }
            accept(client, response);
        },
        std::move(options));
}

}  // namespace

// [SECTION] Reading the command line --------------------------------------------------------------

CommandLine readStartScreenArgument(const std::string& argument) {
    const ScreenAddressReading reading = readScreenAddress(argument);
    if (!reading.address) {
        return refused(argument, reading.problem);
    }
    CommandLine result;
    const ScreenAddress& address = *reading.address;
    result.screen = StartScreen{
        address.kind == ScreenAddress::Kind::Url ? StartScreen::Kind::Url : StartScreen::Kind::DataFile,
        address.location, address.view};
    return result;
}

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return {};
    }
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            CommandLine help;
            help.showUsage = true;
            return help;
        }
    }
    if (arguments.size() > 1) {
        CommandLine result;
        result.problem = "velnorzui: one SCREEN at most, " + std::to_string(arguments.size()) +
                         " given (see velnorzui --help); opening the home screen";
        return result;
    }
    const std::string& argument = arguments.front();
    std::error_code error;
    if (argument.size() > 1 && argument.front() == '-' && !fs::exists(fs::path(argument), error)) {
        CommandLine result;
        result.problem = forTerminal("velnorzui: unknown option \"" + argument +
                                     "\" (see velnorzui --help); opening the home screen");
        return result;
    }
    return readStartScreenArgument(argument);
}

void openStartScreen(const StartScreen& screen) {
    if (screen.kind == StartScreen::Kind::DataFile) {
        Navigate2D* scene = loadScreenFromFile(screen.location);
        engine::Director::getInstance()->pushScene(scene);
        if (screen.view) {
            scene->setViewRect(*screen.view);
        }
        return;
    }
    fetchStartScreen(screen.location, screen.view);
}

}  // namespace velnorzui
