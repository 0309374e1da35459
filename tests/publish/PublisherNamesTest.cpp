#include <rapidjson/document.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "publish/Naming.h"
#include "publish/Progress.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

// "%C3%A9" -> "é": a relative link back to the site path it names.
std::string percentDecoded(const std::string& link) {
    std::string path;
    for (size_t at = 0; at < link.size(); ++at) {
        if (link[at] == '%' && at + 2 < link.size()) {
            path += static_cast<char>(std::stoi(link.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            path += link[at];
        }
    }
    return path;
}

// Source names as anyone may choose them: letters of other scripts, bytes that are not UTF-8, a
// name near the file system's limit, and a name made to forge a line of the progress report.
class PublisherNamesTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path source = fs::path(scratch.path()) / "Photos";
    fs::path output = fs::path(scratch.path()) / "site";
    const std::string longStem = std::string(240, 'x');

    void SetUp() override {
        makePicture(source / "Café coffee.png", 60, 40, Kind::Png);
        makePicture(source / "Ωμέγα" / "кот.jpg", 60, 40, Kind::Jpeg);
        makePicture(source / "bad\xff\xfe name.jpg", 60, 40, Kind::Jpeg);
        makePicture(source / (longStem + ".jpg"), 60, 40, Kind::Jpeg);
    }

    PublishSummary publish() {
        PublishOptions options;
        options.source = source;
        options.output = output;
        options.jobs = 2;
        RecordingListener listener;
        PublishSummary summary = publishSite(options, listener);
        EXPECT_TRUE(summary.ok) << summary.error;
        return summary;
    }
};

TEST_F(PublisherNamesTest, EveryNameIsPublishedWithValidDocumentsAndReadableLinks) {
    const PublishSummary summary = publish();
    EXPECT_EQ(summary.pictures, 4u);
    EXPECT_TRUE(summary.skipped.empty())
        << summary.skipped.front().source << ": " << summary.skipped.front().reason;

    // Every document of the site (and every state file) is valid UTF-8 JSON.
    size_t documents = 0;
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const std::string text = readFile(entry.path());
        rapidjson::Document document;
        document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
        EXPECT_FALSE(document.HasParseError()) << entry.path();
        ++documents;
    }
    EXPECT_GE(documents, 6u);

    // Captions keep their letters; links are percent-encoded and lead to files named in the script.
    const rapidjson::Document top = readDocument(output / "index.json");
    std::set<std::string> texts;
    for (const rapidjson::Value* label : widgetsOfType(top, "label")) {
        texts.insert((*label)["text"].GetString());
    }
    EXPECT_EQ(texts.count("Café coffee"), 1u);
    EXPECT_EQ(texts.count("Bad\xEF\xBF\xBD\xEF\xBF\xBD name"), 1u);
    EXPECT_EQ(texts.count("Ωμέγα"), 1u);
    bool linksToCafe = false;
    for (const std::string& link : linksOf(top)) {
        EXPECT_EQ(
            link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~/%"),
            std::string::npos)
            << link;
        EXPECT_TRUE(fs::is_regular_file(output / percentDecoded(link))) << link;
        linksToCafe = linksToCafe || link == "screens/Caf%C3%A9-coffee.json";
    }
    EXPECT_TRUE(linksToCafe);
    EXPECT_TRUE(fs::is_regular_file(output / "Ωμέγα" / "screens" / "кот.json"));
    EXPECT_TRUE(fs::is_regular_file(output / "thumbnails" / (std::string(kLongestOutputName, 'x') + ".jpg")));

    // A second run finds every picture unchanged, the one whose name is not UTF-8 too.
    EXPECT_EQ(publish().processed, 0u);
}

TEST(ProgressReport, NamesAndReasonsCannotForgeLinesOrControlTheTerminal) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    ProgressPrinter printer(stream, ProgressPrinter::Style::Lines);
    printer.started(1, 1);
    printer.pictureDone("x.jpg\n[1/1] published y.jpg\x1b]0;pwned\x07\xc2\x9b", "bad\rreason");
    std::fclose(stream);
    const std::string lines(text, size);
    std::free(text);
    EXPECT_EQ(lines,
              "processing 1 picture of 1\n"
              "[1/1] skipped x.jpg\\n[1/1] published y.jpg\\e]0;pwned\\x07\\u{9B}: bad\\rreason\n");

    PublishSummary summary;
    summary.ok = true;
    summary.skipped.push_back({"evil\x1b[2J.txt", "not a picture"});
    const std::string closing = formatSummary(summary);
    EXPECT_NE(closing.find("skipped evil\\e[2J.txt: not a picture\n"), std::string::npos) << closing;
    EXPECT_EQ(closing.find('\x1b'), std::string::npos);
}

}  // namespace
