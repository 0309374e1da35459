// Every road that loads a screen says why one did not come in the same words: the notice in the
// window, the command line's start screen on stderr, and the document checker.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StartScreen.h"
#include "check/DocumentChecker.h"
#include "navigation/Navigate2D.h"
#include "screens/LoadingStatus.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenDocuments.h"
#include "support/ClosedPort.h"
#include "support/NetworkScreenTest.h"
#include "support/TestHttpServer.h"

namespace {

using velnorzui::LoadingStatus;

struct FailureCase {
    const char* name;
    // A path of the test server, or empty for a port that refuses the connection.
    std::string path;
    std::string words;
};

class FailureWordsTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        runFreshScene(false);
        server.serve("/broken.json", R"({"widgets": []})", "application/json", 500);
    }

    std::string urlOf(const FailureCase& c) {
        if (c.path.empty()) {
            return "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/feed.json";
        }
        return server.url(c.path);
    }

    // What the notice says after a tap's road fails, after its "Could not load <what>: ".
    std::string noticeWords(const std::string& url) {
        LoadingStatus::shared().reset();
        velnorzui::ScreenDocuments::shared().reset();
        velnorzui::fetchScreen(url, [](velnorzui::Navigate2D*) {});
        EXPECT_TRUE(stepFramesUntil([] { return LoadingStatus::shared().fetchesInFlight() == 0; }));
        const std::string& notice = LoadingStatus::shared().noticeText();
        const std::size_t colon = notice.find(": ");
        EXPECT_EQ(notice.rfind("Could not load ", 0), 0u) << notice;
        return colon == std::string::npos ? notice : notice.substr(colon + 2);
    }

    // What stderr says after the command line's start screen fails, after its "cannot open "<url>": ".
    std::string commandLineWords(const std::string& url) {
        LoadingStatus::shared().reset();
        velnorzui::ScreenDocuments::shared().reset();
        testing::internal::CaptureStderr();
        velnorzui::openStartScreen(velnorzui::StartScreen{velnorzui::StartScreen::Kind::Url, url});
        const bool ended = stepFramesUntil([] { return LoadingStatus::shared().fetchesInFlight() == 0; });
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended);
        const std::string lead = "velnorzui: cannot open \"" + url + "\": ";
        const std::size_t start = errors.find(lead);
        EXPECT_NE(start, std::string::npos) << errors;
        if (start == std::string::npos) {
            return errors;
        }
        const std::size_t from = start + lead.size();
        return errors.substr(from, errors.find('\n', from) - from);
    }

    // What the checker finds, after its "cannot be fetched: ".
    static std::string checkerWords(const std::string& url) {
        velnorzui::check::DocumentChecker checker;
        const std::vector<velnorzui::check::CheckedDocument> documents = checker.check({url}, false);
        EXPECT_EQ(documents.size(), 1u);
        if (documents.empty() || documents[0].findings.empty()) {
            return {};
        }
        const std::string& message = documents[0].findings[0].message;
        const std::string lead = "cannot be fetched: ";
        EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
        return message.substr(std::min(message.size(), lead.size()));
    }
};

// The command line and the checker add the transport's own words in parentheses, which the
// notice's one line leaves out.
std::string withoutDetail(const std::string& words) {
    return words.substr(0, words.find(" ("));
}

TEST_F(FailureWordsTest, EachRoadSaysTheSameWords) {
    const std::vector<FailureCase> cases = {
        {"not found", testsupport::TestHttpServer::kNotFoundPath, "the server answered 404"},
        {"server error", "/broken.json", "the server answered 500"},
        {"empty answer", testsupport::TestHttpServer::kEmptyPath, "the server sent nothing"},
        {"cut short", testsupport::TestHttpServer::kResetPath, "the server did not answer"},
        {"redirect loop", testsupport::TestHttpServer::kRedirectLoopPath,
         "the server redirected too many times"},
        {"connection refused", "", "the server refused the connection"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = urlOf(c);
        const std::string notice = noticeWords(url);
        const std::string commandLine = commandLineWords(url);
        const std::string checker = checkerWords(url);
        EXPECT_EQ(notice, c.words);
        EXPECT_EQ(withoutDetail(commandLine), c.words) << commandLine;
        EXPECT_EQ(withoutDetail(checker), c.words) << checker;
    }
}

}  // namespace
