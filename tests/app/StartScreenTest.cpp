#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/StartScreen.h"
#include "support/ScreenResources.h"

namespace {

namespace fs = std::filesystem;
using velnorzui::CommandLine;
using velnorzui::StartScreen;

constexpr const char* kDocument = R"({"background_color": {"r": 10, "g": 20, "b": 30}})";

struct AcceptedCase {
    const char* argument;
    StartScreen::Kind kind;
    const char* location;
    // The current folder while the argument is read: "" leaves it, else "@ROOT" or "@DATA".
    const char* currentFolder;
};

// A resource root with screen documents in its data folder, files beside it that are not in it,
// and a link from inside that leads out.
class StartScreenArgumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resources.writeDataText("screen.json", kDocument);
        resources.writeDataText("sub/deep.json", kDocument);
        resources.writeDataText("garbage.json", "this is not JSON {");
        resources.writeDataText("folder/keep.txt", "");
        resources.writeFile("outside.json", kDocument);
        fs::create_symlink(fs::path(resources.root()) / "outside.json",
                           fs::path(resources.root()) / "data" / "link-out.json");
    }
    void TearDown() override {
        if (!savedFolder.empty()) {
            fs::current_path(savedFolder);
        }
    }
    // Paths the test writes in place of "@ROOT" and "@DATA".
    std::string expand(std::string text) const {
        for (const auto& [marker, value] :
             {std::pair<std::string, std::string>{"@ROOT", resources.root()},
              std::pair<std::string, std::string>{"@DATA", resources.root() + "/data"}}) {
            for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
                text.replace(at, marker.size(), value);
            }
        }
        return text;
    }
    void enterFolder(const std::string& folder) {
        savedFolder = fs::current_path();
        fs::current_path(folder);
    }
    CommandLine readInCurrentFolder(const AcceptedCase& c);
    void expectOpensAs(const CommandLine& line, const AcceptedCase& c) const;

    testsupport::ScreenResources resources;
    fs::path savedFolder;
};

// Reads the case's argument from the case's current folder, and goes back to the folder before.
CommandLine StartScreenArgumentTest::readInCurrentFolder(const AcceptedCase& c) {
    if (*c.currentFolder != '\0') {
        enterFolder(expand(c.currentFolder));
    }
    const CommandLine line = velnorzui::readCommandLine({expand(c.argument)});
    if (!savedFolder.empty()) {
        fs::current_path(savedFolder);
        savedFolder.clear();
    }
    return line;
}

void StartScreenArgumentTest::expectOpensAs(const CommandLine& line, const AcceptedCase& c) const {
    ASSERT_TRUE(line.screen.has_value()) << line.problem;
    EXPECT_EQ(line.screen->kind, c.kind);
    EXPECT_EQ(line.screen->location, expand(c.location));
}

TEST_F(StartScreenArgumentTest, DataFolderPathsAndWebUrlsOpen) {
    const AcceptedCase cases[] = {
        {"screen.json", StartScreen::Kind::DataFile, "data/screen.json", ""},
        {"sub/deep.json", StartScreen::Kind::DataFile, "data/sub/deep.json", ""},
        {"sub/../screen.json", StartScreen::Kind::DataFile, "data/sub/../screen.json", ""},
        {"@DATA/sub/deep.json", StartScreen::Kind::DataFile, "data/sub/deep.json", ""},
        {"data/screen.json", StartScreen::Kind::DataFile, "data/screen.json", "@ROOT"},
        {"./deep.json", StartScreen::Kind::DataFile, "data/sub/deep.json", "@DATA/sub"},
        {"http://127.0.0.1:8080/site/index.json", StartScreen::Kind::Url,
         "http://127.0.0.1:8080/site/index.json", ""},
        {"https://example.org/index.json", StartScreen::Kind::Url, "https://example.org/index.json", ""},
        {"HTTP://Example.org", StartScreen::Kind::Url, "HTTP://Example.org", ""},
        {"http://user@[::1]:65535/a?b#c", StartScreen::Kind::Url, "http://user@[::1]:65535/a?b#c", ""},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const CommandLine line = readInCurrentFolder(c);
        EXPECT_EQ(line.problem, "");
        expectOpensAs(line, c);
    }
}

// A document anywhere the user can read opens, with the folder it sits in as its data folder; one
// named through a link opens from where it really is.
TEST_F(StartScreenArgumentTest, DocumentsOutsideTheDataFolderOpenInTheirOwnFolder) {
    resources.writeFile("site/index.json", kDocument);
    resources.writeFile("site/sub/deep.json", kDocument);
    resources.writeFile("site/with space.json", kDocument);
    const AcceptedCase cases[] = {
        {"@ROOT/outside.json", StartScreen::Kind::DataFile, "@ROOT/outside.json", ""},
        {"@ROOT/data/../outside.json", StartScreen::Kind::DataFile, "@ROOT/outside.json", ""},
        {"@DATA/link-out.json", StartScreen::Kind::DataFile, "@ROOT/outside.json", ""},
        {"@ROOT/site/sub/deep.json", StartScreen::Kind::DataFile, "@ROOT/site/sub/deep.json", ""},
        {"sub/deep.json", StartScreen::Kind::DataFile, "@ROOT/site/sub/deep.json", "@ROOT/site"},
        {"index.json", StartScreen::Kind::DataFile, "@ROOT/site/index.json", "@ROOT/site"},
        // The address field shows a screen opened from a document of a folder with "/./" after it.
        {"@ROOT/site/./sub/deep.json", StartScreen::Kind::DataFile, "@ROOT/site/./sub/deep.json", ""},
        {"@ROOT/site/sub/./deep.json", StartScreen::Kind::DataFile, "@ROOT/site/sub/deep.json", ""},
        {"@ROOT/./site/../outside.json", StartScreen::Kind::DataFile, "@ROOT/outside.json", ""},
        {"file://@ROOT/site/index.json", StartScreen::Kind::DataFile, "@ROOT/site/index.json", ""},
        {"file://localhost@ROOT/site/index.json", StartScreen::Kind::DataFile, "@ROOT/site/index.json", ""},
        {"FILE:@ROOT/site/with%20space.json", StartScreen::Kind::DataFile, "@ROOT/site/with space.json", ""},
        {"file://@DATA/sub/deep.json", StartScreen::Kind::DataFile, "data/sub/deep.json", ""},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.argument);
        expectOpensAs(readInCurrentFolder(c), c);
    }
}

// In the address field no shell expands "~/": the program does.
TEST_F(StartScreenArgumentTest, TildeIsTheHomeFolder) {
    resources.writeFile("home/site/index.json", kDocument);
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved != nullptr ? saved : "";
    ::setenv("HOME", expand("@ROOT/home").c_str(), 1);
    const CommandLine line = velnorzui::readStartScreenArgument("~/site/index.json");
    if (saved != nullptr) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    ASSERT_TRUE(line.screen.has_value()) << line.problem;
    EXPECT_EQ(line.screen->location, expand("@ROOT/home/site/index.json"));
}

struct RefusedCase {
    const char* argument;
    const char* reason;  // a part of the message
};

TEST_F(StartScreenArgumentTest, BadArgumentsAreRefusedWithTheirReason) {
    const RefusedCase cases[] = {
        {"missing.json", "no such file in the data folder"},
        {"../outside.json", "leads outside the data folder"},
        {"link-out.json", "outside the data folder"},
        {"/no/such/place.json", "there is no such file"},
        {"folder", "not a file"},
        {"@DATA/folder", "not a file"},
        {"@ROOT", "not a file"},
        {"@DATA", "the data folder itself"},
        {"garbage.json", "not a screen document"},
        {"ftp://127.0.0.1/index.json", "\"ftp:\" is not a scheme velnorzui opens"},
        {"file:///etc/passwd", "not a screen document"},
        {"file:///no/such/place.json", "there is no such file"},
        {"file://example.org/index.json", "another machine (\"example.org\")"},
        {"file:index.json", "needs an absolute path"},
        {"file:///a%2.json", "two hex digits"},
        {"file:///a%0A.json", "control characters"},
        {"javascript:alert(1)", "\"javascript:\" is not a scheme"},
        {"http:", "needs \"http://\" and a host"},
        {"http:example.org/index.json", "needs \"http://\" and a host"},
        {"http://", "names no host"},
        {"https:///index.json", "names no host"},
        {"http://:8080/index.json", "names no host"},
        {"http://[::1/index.json", "unclosed '['"},
        {"http://example.org:http/", "port \"http\" is not a number"},
        {"http://example.org:0/", "port \"0\""},
        {"http://example.org:65536/", "port \"65536\""},
        {"http://example.org:/", "port \"\""},
        {"http://exa mple.org/", "spaces or control characters"},
        {"", "empty name"},
        {"screen.json\n", "control characters"},
        {"\x1b[2J", "control characters"},
        {"\xc2\x9b"
         "2J",
         "control characters"},
    };
    for (const RefusedCase& c : cases) {
        const std::string argument = expand(c.argument);
        SCOPED_TRACE(argument);
        const CommandLine line = velnorzui::readStartScreenArgument(argument);
        EXPECT_FALSE(line.screen.has_value());
        EXPECT_NE(line.problem.find(c.reason), std::string::npos) << line.problem;
        EXPECT_EQ(line.problem.rfind("velnorzui: cannot open \"", 0), 0u) << line.problem;
        EXPECT_NE(line.problem.find("opening the home screen"), std::string::npos) << line.problem;
        // The message is one line whatever the argument held.
        EXPECT_EQ(line.problem.find_first_of("\n\x1b"), std::string::npos) << line.problem;
        EXPECT_EQ(line.problem.find("\xc2\x9b"), std::string::npos) << line.problem;
    }
}

TEST_F(StartScreenArgumentTest, ARefusedArgumentIsShownEscapedAndWithoutItsPassword) {
    struct ShownCase {
        const char* argument;
        const char* shown;  // the argument as the message shows it
    };
    const ShownCase cases[] = {
        {"screen.json\n", "\"screen.json\\x0A\""},
        {"\x1b]0;title\x07.json", "\"\\x1B]0;title\\x07.json\""},
        {"bad\x7f.json", "\"bad\\x7F.json\""},
        {"csi\xc2\x9b"
         "2J.json",
         "\"csi\\u009B2J.json\""},
        {"caf\xc3\xa9\r.json", "\"caf\xc3\xa9\\x0D.json\""},
        {"http://user:secret@example.org:0/x.json", "\"http://example.org:0/x.json\""},
        {"https://me:pw@[::1/x.json", "\"https://[::1/x.json\""},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const CommandLine line = velnorzui::readStartScreenArgument(c.argument);
        EXPECT_FALSE(line.screen.has_value());
        EXPECT_NE(line.problem.find(c.shown), std::string::npos) << line.problem;
        EXPECT_EQ(line.problem.find("secret"), std::string::npos) << line.problem;
        EXPECT_EQ(line.problem.find(":pw@"), std::string::npos) << line.problem;
    }
}

TEST_F(StartScreenArgumentTest, CommandLineTakesOneScreenAndAnswersHelp) {
    struct Case {
        std::vector<std::string> arguments;
        bool screen;
        bool usage;
        const char* problem;
    };
    const Case cases[] = {
        {{}, false, false, ""},
        {{"screen.json"}, true, false, ""},
        {{"--help"}, false, true, ""},
        {{"screen.json", "-h"}, false, true, ""},
        {{"screen.json", "sub/deep.json"}, false, false, "one SCREEN at most, 2 given"},
        {{"--fullscreen"}, false, false, "unknown option \"--fullscreen\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine line = velnorzui::readCommandLine(c.arguments);
        EXPECT_EQ(line.screen.has_value(), c.screen);
        EXPECT_EQ(line.showUsage, c.usage);
        if (*c.problem == '\0') {
            EXPECT_EQ(line.problem, "");
        } else {
            EXPECT_NE(line.problem.find(c.problem), std::string::npos) << line.problem;
        }
    }
}

// A file whose name begins with '-' is a screen, not an option, when it is there.
TEST_F(StartScreenArgumentTest, FileNamedLikeAnOptionOpens) {
    resources.writeDataText("-dash.json", kDocument);
    enterFolder(resources.root() + "/data");
    const CommandLine line = velnorzui::readCommandLine({"-dash.json"});
    ASSERT_TRUE(line.screen.has_value()) << line.problem;
    EXPECT_EQ(line.screen->location, "data/-dash.json");
}

}  // namespace

namespace {

TEST_F(StartScreenArgumentTest, ALinkToAPlaceOpensItsScreenAtThatView) {
    struct Case {
        const char* argument;
        StartScreen::Kind kind;
        const char* location;
    };
    const Case cases[] = {
        {"screen.json#view=10,-20,480,320", StartScreen::Kind::DataFile, "data/screen.json"},
        {"@DATA/sub/deep.json#view=10,-20,480,320", StartScreen::Kind::DataFile, "data/sub/deep.json"},
        {"http://127.0.0.1:8080/a.json#view=10,-20,480,320", StartScreen::Kind::Url,
         "http://127.0.0.1:8080/a.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const CommandLine line = velnorzui::readCommandLine({expand(c.argument)});
        ASSERT_TRUE(line.screen.has_value()) << line.problem;
        EXPECT_EQ(line.screen->kind, c.kind);
        EXPECT_EQ(line.screen->location, c.location);
        ASSERT_TRUE(line.screen->view.has_value());
        EXPECT_FLOAT_EQ(line.screen->view->origin.x, 10.0f);
        EXPECT_FLOAT_EQ(line.screen->view->origin.y, -20.0f);
        EXPECT_FLOAT_EQ(line.screen->view->size.width, 480.0f);
        EXPECT_FLOAT_EQ(line.screen->view->size.height, 320.0f);
    }
}

TEST_F(StartScreenArgumentTest, ALinkWithABadViewIsRefused) {
    for (const char* argument :
         {"screen.json#view=1,2,3", "screen.json#view=0,0,-5,5",
          "http://127.0.0.1:8080/a.json#view=nan,0,5,5", "http://127.0.0.1:8080/a.json#view=0,0,5,1e30"}) {
        SCOPED_TRACE(argument);
        const CommandLine line = velnorzui::readCommandLine({argument});
        EXPECT_FALSE(line.screen.has_value());
        EXPECT_NE(line.problem.find("#view="), std::string::npos) << line.problem;
    }
}

}  // namespace
