#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "check/DocumentChecker.h"
#include "check/DocumentUrl.h"
#include "printable/PrintableText.h"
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
        folder.write("elsewhere/button.png", png);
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
    const std::string outsideWithLinks = folder.write(
        "elsewhere/links.json", "{\"widgets\": [" + jumpTo("screen.json", "../data/button.png") + "]}");
    const std::string outsideWithPicture = folder.write(
        "elsewhere/picture.json", "{\"widgets\": [" + jumpTo("screen.json", "button.png") + "]}");
    // velnorzui reads a document named from outside its data folder in the folder it sits in,
    // whatever the folders above are called, and so does the check.
    const std::string belowData =
        folder.write("data/screens/below.json", "{\"widgets\": [" + jumpTo("home.json", "button.png") + "]}");
    server.serve("/skipped.json", R"({"viewport": 3})", "application/json");
    const StatusCase cases[] = {
        {"clean", home, 0},
        {"skipped", skipped, 1},
        {"skipped remote", server.url("/skipped.json"), 1},
        {"does not parse", broken, 2},
        {"missing file", folder.path() + "/data/none.json", 2},
        {"outside any data folder", outside, 0},
        {"outside, a picture past its folder", outsideWithLinks, 1},
        {"outside, its pictures beside it", outsideWithPicture, 0},
        {"in a sub-folder of a folder named data, its own folder", belowData, 1},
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

// A site that makes up screens for any path, as a careless or hostile server does: each screen
// links to the next of an endless chain and to a relative path that grows with every step.
class EndlessSite {
  public:
    EndlessSite() {
        _server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            _requests.fetch_add(1);
            const std::string next = "/chain/" + std::to_string(_requests.load()) + ".json";
            response.set_content(
                "{\"widgets\": [" + jumpTo(next, "/picture.png") + ", " +
                    jumpTo("deeper/" + request.path.substr(request.path.rfind('/') + 1), "/picture.png") +
                    "]}",
                "application/json");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~EndlessSite() {
        _server.stop();
        _thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    int requests() const { return _requests.load(); }

  private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _requests{0};
};

TEST(DocumentCheckerLimitsTest, AnEndlessSiteEndsAtALimitWithAReportOfWhatWasLeft) {
    struct LimitCase {
        const char* name;
        velnorzui::check::CheckLimits limits;
        const char* limitMet;
    };
    velnorzui::check::CheckLimits fewDocuments;
    fewDocuments.documents = 30;
    velnorzui::check::CheckLimits shallow;
    shallow.depth = 4;
    velnorzui::check::CheckLimits fewBytes;
    fewBytes.bytes = 2000;
    const LimitCase cases[] = {
        {"documents", fewDocuments, "--max-documents"},
        {"depth", shallow, "--max-depth"},
        {"bytes", fewBytes, "--max-bytes"},
    };
    for (const LimitCase& limitCase : cases) {
        EndlessSite site;
        velnorzui::check::CheckSummary summary;
        {
            DocumentChecker checker(limitCase.limits);
            checker.check({site.url("/start.json")}, true);
            summary = checker.summary();
        }
        ASSERT_FALSE(summary.limitsMet.empty()) << limitCase.name;
        EXPECT_EQ(summary.limitsMet[0], limitCase.limitMet) << limitCase.name;
        EXPECT_GT(summary.notFollowed, 0u) << limitCase.name;
        EXPECT_LE(summary.documents, limitCase.limits.documents) << limitCase.name;
        EXPECT_LE(static_cast<std::size_t>(site.requests()), summary.documents + summary.pictures)
            << limitCase.name;
        EXPECT_NE(velnorzui::check::formatSummary(summary).find(limitCase.limitMet), std::string::npos);
    }
}

TEST_F(DocumentCheckerTest, TheNearestKnownKeyIsSuggestedAtEveryLevel) {
    struct KeyCase {
        const char* level;
        std::string document;
        const char* suggestion;
    };
    const KeyCase cases[] = {
        {"top", R"({"viewprot": {}})", "did you mean \"viewport\"?"},
        {"widget", R"({"widgets": [{"widget": "label", "x": 1, "y": 1, "txt": "a", "text": "a"}]})",
         "did you mean \"text\"?"},
        {"inside a widget",
         R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": "button.png",
             "target_view": {"x": 0, "y": 0, "width": 10, "height": 10, "heigth": 1}}]})",
         "did you mean \"height\"?"},
        {"inside a widget's list",
         R"({"widgets": [{"widget": "image", "x": 0, "y": 0,
             "images": [{"target_scale": 1, "image_path": "button.png", "target_scal": 2}]}]})",
         "did you mean \"target_scale\"?"},
    };
    for (const KeyCase& keyCase : cases) {
        const std::string file = folder.write("data/keys.json", keyCase.document);
        const std::string text = velnorzui::check::formatText(check({file}, false));
        EXPECT_NE(text.find(keyCase.suggestion), std::string::npos) << keyCase.level << ": " << text;
    }
}

TEST_F(DocumentCheckerTest, TheTimeLimitEndsACheckThatWaitsForAServer) {
    velnorzui::check::CheckLimits limits;
    limits.seconds = 1;
    DocumentChecker checker(limits);
    const auto documents = checker.check({server.url(testsupport::TestHttpServer::kHangPath)}, true);
    EXPECT_TRUE(documents.empty());
    EXPECT_EQ(checker.summary().limitsMet, std::vector<std::string>{"--max-seconds"});
    EXPECT_EQ(checker.summary().notFollowed, 1u);
}

TEST(DocumentUrlTest, SpellingsOfOneDocumentCountAsOne) {
    const char* const spellings[] = {
        "http://127.0.0.1:8000/a/b.json",        "HTTP://127.0.0.1:8000/a/b.json#top",
        "http://127.0.0.1:8000/a/./c/../b.json", "http://127.0.0.1:8000/x/../a/%62.json",
        "http://127.0.0.1:08000/a/b.json",
    };
    for (const char* spelling : spellings) {
        EXPECT_EQ(velnorzui::check::normalisedUrl(spelling), spellings[0]) << spelling;
    }
    EXPECT_EQ(velnorzui::check::normalisedUrl("http://Example.ORG:80"), "http://example.org/");
    EXPECT_EQ(velnorzui::check::normalisedUrl("https://example.org:443/a%2fb%7e"),
              "https://example.org/a%2Fb~");
    EXPECT_EQ(velnorzui::check::normalisedUrl("https://example.org:8443/a?q=%2a#f"),
              "https://example.org:8443/a?q=%2A");
    EXPECT_NE(velnorzui::check::normalisedUrl("http://example.org/a"),
              velnorzui::check::normalisedUrl("http://example.org/A"));
}

TEST(PrintableTextTest, ControlsAreEscapedAndCredentialsDropped) {
    struct EscapeCase {
        std::string text;
        std::string shown;
    };
    const EscapeCase cases[] = {
        {"plain/path.json", "plain/path.json"},
        {"caf\xc3\xa9 \xce\xb1\xce\xb2 \xe4\xb8\xad", "caf\xc3\xa9 \xce\xb1\xce\xb2 \xe4\xb8\xad"},
        {"a\x1b]0;title\x07z", "a\\x1b]0;title\\x07z"},
        {"line\r\nforged: published", "line\\x0d\\x0aforged: published"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\u009b31m"},
        {"raw\x9b", "raw\\x9b"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const EscapeCase& escapeCase : cases) {
        EXPECT_EQ(velnorzui::printable::escapeControls(escapeCase.text), escapeCase.shown);
    }
    EXPECT_EQ(velnorzui::printable::printable("http://me:secret@host:1/x@y?z"), "http://host:1/x@y?z");
    EXPECT_EQ(velnorzui::printable::printable("/no/url@here"), "/no/url@here");
}

TEST_F(DocumentCheckerTest, MissingPicturesAndScreensAreReportedWhereTheyAreNamed) {
    server.serve("/site.json",
                 "{\"widgets\": [\n" + jumpTo(server.url("/gone.json"), server.url("/button.png")) + ",\n" +
                     jumpTo(server.url("/b.json"), "missing.png") + "]}",
                 "application/json");
    DocumentChecker checker;
    const auto documents = checker.check({server.url("/site.json")}, true);
    const std::string text = velnorzui::check::formatText(documents);
    const std::string site = server.url("/site.json");
    EXPECT_NE(text.find(site + ":4:"), std::string::npos) << text;
    EXPECT_NE(text.find("picture \"" + server.url("/missing.png") +
                        "\" cannot be fetched: the server answered 404"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(site + ":3:"), std::string::npos) << text;
    EXPECT_NE(
        text.find("screen \"" + server.url("/gone.json") + "\" cannot be fetched: the server answered 404"),
        std::string::npos)
        << text;
    EXPECT_EQ(server.hits("/button.png"), 1) << "each picture is fetched once";
    EXPECT_EQ(checker.summary().problems, 2u);
    EXPECT_EQ(checker.summary().pictures, 2u);
    EXPECT_EQ(velnorzui::check::formatSummary(checker.summary()).substr(0, 40),
              std::string("checked 4 documents and 2 pictures: 2 problems\n").substr(0, 40));
}

TEST_F(DocumentCheckerTest, TransfersAreReportedByWhatEndedThem) {
    struct ReasonCase {
        const char* path;
        const char* expected;
    };
    const ReasonCase cases[] = {
        {testsupport::TestHttpServer::kRedirectLoopPath, "the server redirected too many times"},
        {testsupport::TestHttpServer::kRedirectToFilePath, "this is not an address the program can open"},
        {testsupport::TestHttpServer::kNotFoundPath, "the server answered 404"},
    };
    for (const ReasonCase& reasonCase : cases) {
        const auto documents = check({server.url(reasonCase.path)}, false);
        ASSERT_EQ(documents.size(), 1u);
        const std::string& message = documents[0].findings.at(0).message;
        EXPECT_NE(message.find(reasonCase.expected), std::string::npos) << reasonCase.path << ": " << message;
        EXPECT_EQ(message.find("answered 3"), std::string::npos) << message;
        EXPECT_EQ(message.find("answered 200"), std::string::npos) << message;
    }
}

TEST_F(DocumentCheckerTest, LinkTargetsArePrintedWithTheirControlsEscaped) {
    const std::string forged = folder.write(
        "data/forged.json",
        "{\"widgets\": [" + jumpTo("x\\u001b]0;owned\\u0007\\r\\nfake.json", "button.png") + "]}");
    const std::string text = velnorzui::check::formatText(check({forged}, false));
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("\\x1b]0;owned\\x07\\x0d\\x0afake.json"), std::string::npos) << text;
}

}  // namespace
