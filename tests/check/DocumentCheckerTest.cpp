#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/DocumentChecker.h"
#include "rapidjson/document.h"
#include "support/TestHttpServer.h"
#include "support/TestImages.h"

namespace {

using velnorzui::check::CheckedDocument;
using velnorzui::check::DocumentChecker;
using velnorzui::check::exitStatus;

const char* const kJump = R"({"widget": "jump", "x": 1, "y": 2, "image_normal": "%IMAGE%",
    "target_view": {"x": 0, "y": 0, "width": 10, "height": 10}, "screen_path": "%LINK%"})";

std::string jumpTo(const std::string& link, const std::string& image) {
    std::string jump = kJump;
    jump.replace(jump.find("%IMAGE%"), 7, image);
    jump.replace(jump.find("%LINK%"), 6, link);
    return jump;
}

// Local screens in a folder named "data" that link to each other and to a server on 127.0.0.1,
// whose screens link back and in a circle.
class DocumentCheckerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        const std::vector<std::uint8_t> png = testsupport::encodeImage(testsupport::ImageFileType::PNG, 4, 4,
                                                                       testsupport::solidRgba(4, 4, 1, 2, 3));
        folder.write("data/button.png", png);
        server.serve("/button.png", std::string(png.begin(), png.end()), "image/png");
        home = folder.write("data/home.json", "{\"widgets\": [" + jumpTo("next.json", "button.png") + ", " +
                                                  jumpTo(server.url("/a.json"), "button.png") + "]}");
        folder.write("data/next.json", "{\"widgets\": [" + jumpTo("home.json", "button.png") + "]}");
        server.serve("/a.json",
                     "{\"widgets\": [" + jumpTo(server.url("/b.json"), server.url("/button.png")) + "]}",
                     "application/json");
        server.serve("/b.json",
                     "{\"widgets\": [" + jumpTo(server.url("/a.json"), server.url("/button.png")) + "]}",
                     "application/json");
    }

    std::vector<CheckedDocument> check(const std::vector<std::string>& targets, bool recursive) {
        DocumentChecker checker;
        return checker.check(targets, recursive);
    }

    testsupport::TestHttpServer server;
    testsupport::TemporaryDirectory folder;
    std::string home;
};

TEST_F(DocumentCheckerTest, RecursiveFollowsLocalAndRemoteLinksOnceEach) {
    const auto documents = check({home}, true);
    std::vector<std::string> sources;
    for (const CheckedDocument& document : documents) {
        sources.push_back(document.source);
        EXPECT_TRUE(document.parsed) << document.source;
        EXPECT_TRUE(document.findings.empty()) << document.source << ": " << document.findings[0].message;
    }
    EXPECT_EQ(sources, (std::vector<std::string>{home, folder.path() + "/data/next.json",
                                                 server.url("/a.json"), server.url("/b.json")}));
    EXPECT_EQ(server.hits("/a.json"), 1);
    EXPECT_EQ(server.hits("/b.json"), 1);
    EXPECT_EQ(exitStatus(documents), 0);
}

TEST_F(DocumentCheckerTest, WithoutRecursiveOnlyTheTargetsAreRead) {
    const auto documents = check({home, server.url("/a.json")}, false);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(server.hits("/a.json"), 1);
    EXPECT_EQ(server.hits("/b.json"), 0);
}

TEST_F(DocumentCheckerTest, ExitStatusSaysWhetherAnythingWasSkippedOrUnreadable) {
    struct StatusCase {
        const char* name;
        std::string target;
        int status;
    };
    const std::string skipped = folder.write("data/skipped.json", R"({"widgets": [{"widget": "lable"}]})");
    const std::string broken = folder.write("data/broken.json", "{\"widgets\": [");
    const std::string outside = folder.write("elsewhere/screen.json", "{}");
    server.serve("/skipped.json", R"({"viewport": 3})", "application/json");
    const StatusCase cases[] = {
        {"clean", home, 0},
        {"skipped", skipped, 1},
        {"skipped remote", server.url("/skipped.json"), 1},
        {"does not parse", broken, 2},
        {"missing file", folder.path() + "/data/none.json", 2},
        {"not in a data folder", outside, 2},
        {"not found", server.url("/none.json"), 2},
        {"empty body", server.url(testsupport::TestHttpServer::kEmptyPath), 2},
        {"not a web address", "ftp://127.0.0.1/x.json", 2},
    };
    for (const StatusCase& statusCase : cases) {
        EXPECT_EQ(exitStatus(check({statusCase.target}, false)), statusCase.status) << statusCase.name;
    }
    EXPECT_EQ(exitStatus(check({skipped, broken}, false)), 2) << "the worst counts";
}

TEST_F(DocumentCheckerTest, FindingsPrintLikeACompilerAndAsJson) {
    const std::string skipped = folder.write(
        "data/skipped.json", "{\n  \"widgets\": [{\"widget\": \"lable\"}],\n  \"viewport\": 3\n}");
    const auto documents = check({skipped, folder.path() + "/data/none.json"}, false);
    EXPECT_EQ(velnorzui::check::formatText(documents),
              skipped +
                  ":2:26: widget element skipped: unknown widget type \"lable\"; did you mean \"label\"?\n" +
                  skipped + ":3:15: \"viewport\" is a number, expected an object; it is ignored\n" +
                  folder.path() + "/data/none.json: cannot be read: missing\n");

    rapidjson::Document json;
    json.Parse(velnorzui::check::formatJson(documents).c_str());
    ASSERT_TRUE(json.IsObject());
    EXPECT_EQ(json["status"].GetInt(), 2);
    ASSERT_EQ(json["documents"].Size(), 2u);
    const rapidjson::Value& first = json["documents"][0];
    EXPECT_EQ(std::string(first["source"].GetString()), skipped);
    EXPECT_TRUE(first["parsed"].GetBool());
    ASSERT_EQ(first["findings"].Size(), 2u);
    EXPECT_EQ(first["findings"][1]["line"].GetInt(), 3);
    EXPECT_EQ(first["findings"][1]["column"].GetInt(), 15);
    EXPECT_FALSE(json["documents"][1]["parsed"].GetBool());
    EXPECT_FALSE(json["documents"][1]["findings"][0].HasMember("line"));
}

// Documents nested far deeper than any screen: the check reads them without running out of stack,
// from a file and from a server alike.
TEST_F(DocumentCheckerTest, DeeplyNestedDocumentsAreReadWithoutCrashing) {
    constexpr std::size_t kDepth = 1000000;
    const auto repeated = [](const char* piece, std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text += piece;
        }
        return text;
    };
    struct NestingCase {
        const char* name;
        std::string text;
        bool parses;
    };
    const NestingCase cases[] = {
        {"unclosed arrays", repeated("[", kDepth), false},
        {"closed arrays", repeated("[", kDepth) + repeated("]", kDepth), true},
        {"objects inside a widget",
         "{\"widgets\": [{\"widget\": \"label\", \"text\": \"x\", \"extra\": " +
             repeated("{\"a\": ", kDepth / 4) + "1" + repeated("}", kDepth / 4) + "}]}",
         true},
        {"arrays of objects", repeated("[{\"a\": ", kDepth / 4) + "0" + repeated("}]", kDepth / 4), true},
    };
    int index = 0;
    for (const NestingCase& nesting : cases) {
        const std::string name = "/deep" + std::to_string(index++) + ".json";
        server.serve(name, nesting.text, "application/json");
        const std::string file = folder.write("data" + name, nesting.text);
        for (const std::string& target : {file, server.url(name)}) {
            const auto documents = check({target}, false);
            ASSERT_EQ(documents.size(), 1u) << nesting.name;
            EXPECT_EQ(documents[0].parsed, nesting.parses) << nesting.name << " at " << target;
        }
    }
}

}  // namespace
