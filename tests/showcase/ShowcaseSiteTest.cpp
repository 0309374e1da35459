/*
 * A small photo folder is published into a scratch folder, mounted as a site and requested over
 * HTTP. SetUp depends on its order: the port is bound first because the published links contain
 * it, then the site is published, foreign files and symbolic links are added, and only then is the
 * site mounted and served from a second thread. The tests walk the links from /index.json, request
 * paths that must stay hidden, and check ranges and cache validators against the files on disk.
 * TearDown stops the server and joins the thread before the members are destroyed.
 */
#include <rapidjson/document.h>

#include <deque>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"
#include "publish/Publisher.h"

namespace {

using namespace showcase_testing;
namespace fs = std::filesystem;

// publishSite needs a listener; this one drops the progress reports.
class QuietListener : public velnorzui::publish::PublishListener {
  public:
    void started(size_t, size_t) override {}
    void pictureDone(const std::string&, const std::string&) override {}
};

// A site published with velnorzui-publish's code into a scratch folder and served with --site by
// an in-process server on an ephemeral port of 127.0.0.1.
class ShowcaseSiteTest : public ::testing::Test {
  protected:
    ScratchFolder scratch;
    ShowcaseServer server;
    // Must be joined before the fixture goes away, because destroying a joinable std::thread ends
    // the process.
    std::thread serving;
    std::string baseUrl;
    int port = 0;

    void SetUp() override {
        const auto aww = shippedFeeds()[0].folder;
        scratch.write("photos/kitten.png", readFile(aww / "ginger-kitten.png"));
        scratch.write("photos/More/panda.png", readFile(aww / "little-panda.png"));
        scratch.write("outside/secret.json", "{\"secret\": true}");
        // Port 0 lets the system pick a free port, and bind returns the one it got.
        auto bound = server.bind("127.0.0.1", 0);
        ASSERT_TRUE(bound);
        port = *bound;
        baseUrl = "http://127.0.0.1:" + std::to_string(port);

        velnorzui::publish::PublishOptions options;
        options.source = scratch.path() / "photos";
        options.output = scratch.path() / "site";
        options.baseUrl = baseUrl;
        QuietListener quiet;
        ASSERT_TRUE(velnorzui::publish::publishSite(options, quiet).ok);
        // These are added after publishing, so they lie in the site folder without being among the
        // published files; the two links lead out of the site to the secret document.
        scratch.write("site/notes.txt", "not part of the site");
        fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / "site" / "elsewhere");
        fs::create_symlink(scratch.path() / "outside" / "secret.json",
                           scratch.path() / "site" / "secret.json");

        Catalogue catalogue;
        ASSERT_TRUE(catalogue.mountSite(scratch.path() / "site"));
        // The lambda owns the catalogue through its shared pointer, as the local one ends with
        // SetUp. The server is reached through this, so the fixture must outlive the thread.
        serving = std::thread([this, shared = std::make_shared<const Catalogue>(std::move(catalogue))] {
            server.serve(shared);
        });
        // No test may send a request before the server reports that it is running.
        while (!server.isRunning()) {
            std::this_thread::yield();
        }
    }

    void TearDown() override {
        server.stop();
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when the thread may not
        // have been started.
        if (serving.joinable()) {
            serving.join();
        }
    }

    std::unique_ptr<httplib::Client> client() const {
        auto made = std::make_unique<httplib::Client>("127.0.0.1", port);
        // Keeps the client from re-encoding paths, so %2e%2e and backslashes are sent as the tests
        // write them.
        made->set_url_encode(false);
        made->set_connection_timeout(5);
        made->set_read_timeout(10);
        return made;
    }
};

TEST_F(ShowcaseSiteTest, EveryScreenAndPictureOfAPublishedFolderIsServed) {
    std::deque<std::string> pending{"/index.json"};
    std::set<std::string> seen;
    size_t documents = 0;
    while (!pending.empty()) {
        const std::string path = pending.front();
        pending.pop_front();
        // Screens and pictures are queued alike and duplicates are dropped here, which also ends
        // the cycles between screens.
        if (!seen.insert(path).second) {
            continue;
        }
        auto response = client()->Get(path.c_str());
        ASSERT_TRUE(response) << path;
        ASSERT_EQ(response->status, 200) << path;
        const bool screen = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
        EXPECT_EQ(response->get_header_value("Content-Type"), screen ? "application/json" : "image/png")
            << path;
        if (!screen) {
            continue;
        }
        ++documents;
        rapidjson::Document document;
        document.Parse(response->body.c_str());
        ASSERT_TRUE(document.IsObject()) << path;
        for (const std::string& url : linksOf(document)) {
            ASSERT_EQ(url.rfind(baseUrl + "/", 0), 0u) << url;
            pending.push_back(url.substr(baseUrl.size()));
        }
    }
    // Both folders' screens and both pictures' screens.
    EXPECT_EQ(documents, 4u);
}

TEST_F(ShowcaseSiteTest, NothingOutsideThePublishedFilesIsServed) {
    // /screens/../index.json would resolve to a published file and still has to give 404: paths
    // must match as sent, without being normalised first.
    for (const char* path : {
             "/",
             "/..",
             "/../outside/secret.json",
             "/screens/../index.json",
             "/%2e%2e/outside/secret.json",
             "/.velnorzui-publish/state.json",
             "/More/.velnorzui-publish/state.json",
             "/notes.txt",
             "/elsewhere/secret.json",
             "/secret.json",
             "/screens",
             "/screens/",
             "//index.json",
             "/index.json/",
             "/screens\\kitten.json",
             "/index.json%00.png",
             "/missing.json",
         }) {
        auto response = client()->Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
        // Several of the paths contain this word themselves, so an error body that quoted the path
        // would fail too.
        EXPECT_EQ(response->body.find("secret"), std::string::npos) << path;
    }
}

// Site files come from disk as they are: ranges of them, validators from the file, 304 when
// nothing changed, and a republished file is a new one.
TEST_F(ShowcaseSiteTest, SiteFilesAreSentFromDiskInRangesWithValidators) {
    const std::string index = readFile(scratch.path() / "site" / "index.json");
    auto c = client();
    auto part = c->Get("/index.json", {{"Range", "bytes=2-9"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a byte range are inclusive, so 2-9 is eight bytes starting at offset 2; the
    // header below adds the full size after the slash.
    EXPECT_EQ(part->body, index.substr(2, 8));
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 2-9/" + std::to_string(index.size()));

    auto whole = c->Get("/index.json");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, index);
    const std::string etag = whole->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_FALSE(whole->get_header_value("Last-Modified").empty());
    auto same = c->Get("/index.json", {{"If-None-Match", etag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);

    // The trailing space makes the file one byte longer and keeps it valid JSON. The old ETag must
    // no longer match, so the full new body is expected instead of a 304.
    scratch.write("site/index.json", index + " ");
    auto changed = c->Get("/index.json", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, index + " ");
}

}  // namespace
