/*
 * Launches the application with a start screen, as named on the command line, and checks that it
 * opens on top of the showcase, which stays beneath as the home screen. A data file is there after
 * one frame; a URL is fetched from the local test server, so those tests step frames until the
 * answer has been dealt with. When the fetch fails, the showcase stays alone on the stack, and
 * both stderr and the window's notice say so.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "screens/LoadingStatus.h"
#include "support/NetworkScreenTest.h"
#include "support/ScreenResources.h"
#include "support/TestImages.h"

namespace {

using velnorzui::Navigate2D;
using velnorzui::StartScreen;

// Nothing but a background colour, the same as `kDocumentColour` below. It differs from the
// showcase's white, so the colour tells which of the two screens is running.
constexpr const char* kDocument = R"({"background_color": {"r": 10, "g": 20, "b": 30}})";
const engine::Color3B kDocumentColour{10, 20, 30};

// The application launched with a screen named on the command line, on a headless director with
// a local HTTP server.
class StartScreenOpeningTest : public testsupport::NetworkScreenTest {
  protected:
    // Null when no scene runs yet or the running one is not a canvas screen, so callers check it
    // before use.
    Navigate2D* running() const { return dynamic_cast<Navigate2D*>(director()->getRunningScene()); }

    // After going back from the opened screen, the home screen is the one left.
    void expectShowcaseBeneath() {
        director()->popScene();
        stepFrames(1);
        // A failed ASSERT leaves this helper but not the test that called it, which is why the
        // helper is called last.
        ASSERT_NE(running(), nullptr);
        EXPECT_EQ(running()->backgroundColor, engine::Color3B::WHITE);
        EXPECT_EQ(running()->registeredWidgets.size(), 3u);
        EXPECT_EQ(director()->getSceneStackSize(), 1u);
    }

    testsupport::ScreenResources resources;
};

TEST_F(StartScreenOpeningTest, DataFileScreenOpensOnTopOfTheShowcase) {
    // Written before the launch, which reads the file.
    resources.writeDataText("site/index.json", kDocument);
    AppDelegate delegate(StartScreen{StartScreen::Kind::DataFile, "data/site/index.json"});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    stepFrames(1);
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(running()->screenPath, "data/site/index.json");
    EXPECT_FALSE(running()->isRemote);
    EXPECT_EQ(running()->backgroundColor, kDocumentColour);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    expectShowcaseBeneath();
}

TEST_F(StartScreenOpeningTest, UrlScreenOpensOnTopOfTheShowcaseWhenItArrives) {
    server.serve("/site/index.json", kDocument, "application/json");
    const std::string url = server.url("/site/index.json");
    AppDelegate delegate(StartScreen{StartScreen::Kind::Url, url});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    // The screen arrives some frames after the launch. Until then the showcase is the running
    // scene, so the path is compared and not just the pointer.
    ASSERT_TRUE(stepFramesUntil([&] { return running() != nullptr && running()->screenPath == url; }));
    EXPECT_TRUE(running()->isRemote);
    EXPECT_EQ(running()->backgroundColor, kDocumentColour);
    EXPECT_EQ(server.hits("/site/index.json"), 1);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    expectShowcaseBeneath();
}

// A published site names its pictures relative to the document, which the command line named.
TEST_F(StartScreenOpeningTest, UrlScreenReadsItsRelativeLinksFromItsOwnUrl) {
    const std::vector<std::uint8_t> dot = testsupport::encodeImage(testsupport::ImageFileType::PNG, 8, 8,
                                                                   testsupport::solidRgba(8, 8, 200, 40, 40));
    server.serve("/site/pictures/dot.png", std::string(dot.begin(), dot.end()), "image/png");
    // The widget sits at (480, 320), the middle of the default window, because a remote picture is
    // not fetched until it is near the view. Read against /site/album/index.json,
    // "../pictures/dot.png" steps out of album and becomes /site/pictures/dot.png, the path whose
    // hits are counted.
    server.serve("/site/album/index.json",
                 R"({"widgets": [{"widget": "image", "x": 480, "y": 320,
                     "images": [{"target_scale": 1, "image_path": "../pictures/dot.png"}]}]})",
                 "application/json");
    AppDelegate delegate(StartScreen{StartScreen::Kind::Url, server.url("/site/album/index.json")});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    ASSERT_TRUE(stepFramesUntil([&] { return server.hits("/site/pictures/dot.png") == 1; }));
    EXPECT_EQ(running()->screenPath, server.url("/site/album/index.json"));
}

TEST_F(StartScreenOpeningTest, LaunchWithoutAScreenOpensTheShowcaseAlone) {
    AppDelegate delegate;
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    stepFrames(2);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    // Without a start screen the launch must not touch the network.
    EXPECT_EQ(server.totalHits(), 0);
}

// One way for a start URL to fail. With a null `body` nothing is served for the case: the test
// server answers `path` in its own way and `status` is not used.
struct FailedFetchCase {
    const char* name;
    const char* path;  // on the test server
    const char* body;  // served at `path` with `status` when not null
    int status;
    const char* reason;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// the struct; without it a failing case is printed as raw bytes.
void PrintTo(const FailedFetchCase& c, std::ostream* out) {
    *out << c.name;
}

class StartUrlFailureTest : public StartScreenOpeningTest,
                            public ::testing::WithParamInterface<FailedFetchCase> {};

// The home screen stays, and stderr says why nothing opened.
TEST_P(StartUrlFailureTest, FailedStartUrlIsReportedAndTheShowcaseStays) {
    const FailedFetchCase& c = GetParam();
    if (c.body != nullptr) {
        server.serve(c.path, c.body, "application/json", c.status);
    }
    const std::string url = server.url(c.path);
    // The status is shared by the whole process, so a notice left by an earlier test could
    // otherwise pass for this one's.
    velnorzui::LoadingStatus::shared().reset();
    testing::internal::CaptureStderr();
    AppDelegate delegate(StartScreen{StartScreen::Kind::Url, url});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    // Until it ends, the home screen waits for it, as for a tapped feed.
    const bool waited = velnorzui::LoadingStatus::shared().isLoading(
        dynamic_cast<Navigate2D*>(director()->getSceneInCharge()));
    // Kept and checked after the capture has ended: an assertion here would leave the test with
    // stderr still captured.
    const bool settled = waitForEarlierFetches();
    stepFrames(2);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);
    EXPECT_EQ(server.hits(c.path), 1);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(running()->backgroundColor, engine::Color3B::WHITE);
    // The line names the URL in full, and the reason is looked for separately since it differs
    // from case to case.
    EXPECT_NE(errors.find("velnorzui: cannot open \"" + url + "\": "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    // The window says so too.
    EXPECT_TRUE(waited);
    EXPECT_FALSE(velnorzui::LoadingStatus::shared().isLoading(running()));
    const std::string notice = velnorzui::LoadingStatus::shared().noticeText();
    // rfind with position 0 matches at the very start or not at all. The text stops at the colon
    // because the test server's port is not fixed.
    EXPECT_EQ(notice.rfind("Could not load 127.0.0.1:", 0), 0u) << notice;
}

// The URL on stderr is the one named, less the user name and password in it.
TEST_F(StartScreenOpeningTest, AFailedStartUrlIsReportedWithoutItsPassword) {
    const std::string url = server.url(testsupport::TestHttpServer::kNotFoundPath);
    // The same URL with a user name and password put in after the scheme, so the expected message
    // is simply the one for `url`.
    const std::string withPassword = "http://someone:secret@" + url.substr(std::string("http://").size());
    testing::internal::CaptureStderr();
    AppDelegate delegate(StartScreen{StartScreen::Kind::Url, withPassword});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    const bool settled = waitForEarlierFetches();
    stepFrames(2);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);
    EXPECT_EQ(server.hits(testsupport::TestHttpServer::kNotFoundPath), 1) << "the credentials are still sent";
    EXPECT_NE(errors.find("velnorzui: cannot open \"" + url + "\": "), std::string::npos) << errors;
    // Name and password are looked for one by one, so removing just half of them still fails.
    EXPECT_EQ(errors.find("secret"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("someone"), std::string::npos) << errors;
}

// ServerError sends a sound document with status 500, so the status alone must be enough to refuse
// it. NotJson fails at byte 0, its first character being no start of a JSON value; its reason
// stops there, since the text is searched for and need not be complete.
INSTANTIATE_TEST_SUITE_P(
    Answers, StartUrlFailureTest,
    ::testing::Values(FailedFetchCase{"NotFound", testsupport::TestHttpServer::kNotFoundPath, nullptr, 0,
                                      "the server answered 404"},
                      FailedFetchCase{"ServerError", "/site/index.json", kDocument, 500,
                                      "the server answered 500"},
                      FailedFetchCase{"EmptyBody", testsupport::TestHttpServer::kEmptyPath, nullptr, 0,
                                      "the server sent nothing"},
                      FailedFetchCase{"NotJson", "/site/page.json", "<html>not a screen</html>", 200,
                                      "the screen could not be read (not a screen document: at byte 0"},
                      FailedFetchCase{"CutShort", testsupport::TestHttpServer::kResetPath, nullptr, 0,
                                      "the server did not answer"}),
    [](const ::testing::TestParamInfo<FailedFetchCase>& caseInfo) {
        // Becomes the end of the test's name, where GoogleTest takes letters, digits and
        // underscores but no spaces, and where two cases may not share a name.
        return std::string(caseInfo.param.name);
    });

}  // namespace
