/*
 * Drives a disk-backed cache of HTTP responses through its public calls and through the files it
 * leaves in its folder. The fixture makes a fresh temporary directory for a test; the test opens
 * one or more caches on a folder inside it, stores canned responses and loads them back by URL.
 * Between those calls a test may damage the files, put something else in the folder's place or
 * make writes fail. Second cache objects on the same folder show what really reached the disk, as
 * opposed to what one object remembers.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/network/DiskCache.h"

namespace {

namespace fs = std::filesystem;
using engine::network::CachedResponse;
using engine::network::DiskCache;

class DiskCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/velnorzui-disk-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The folder is only named here, not created: the cache makes it, and one test first puts
        // a file or a link in its place.
        folder = root + "/cache";
    }
    // remove_all deletes a symbolic link itself and does not follow it, so a link left behind by a
    // test is no danger to its target.
    void TearDown() override { fs::remove_all(root); }

    // The times are fixed numbers, so a loaded response can be compared exactly. The default etag
    // carries its own quotation marks, as the header value does in HTTP.
    static CachedResponse response(const std::string& url, std::string body, std::string etag = "\"v1\"") {
        CachedResponse cached;
        cached.url = url;
        cached.headers.etag = std::move(etag);
        cached.headers.cacheControl = "max-age=60";
        cached.requestTime = 1000;
        cached.responseTime = 1001;
        cached.body.assign(body.begin(), body.end());
        return cached;
    }

    // Files with another extension are left out. A directory iterator gives no particular order,
    // so a caller can't tell from the position which URL a file belongs to.
    std::vector<fs::path> entryFiles() const {
        std::vector<fs::path> files;
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.path().extension() == ".entry") {
                files.push_back(item.path());
            }
        }
        return files;
    }

    static std::string bodyOf(const CachedResponse& cached) {
        return {cached.body.begin(), cached.body.end()};
    }

    std::string root;
    std::string folder;
};

TEST_F(DiskCacheTest, AStoredResponseComesBackWholeInAnotherCacheOnTheSameFolder) {
    {
        // This cache is gone at the end of the block, before the second one opens the folder, so
        // the load below can only be answered from the disk.
        DiskCache cache(folder);
        ASSERT_TRUE(cache.isUsable());
        ASSERT_TRUE(cache.store(response("http://a.test/doc.json", "the document")));
    }
    DiskCache later(folder);
    const auto loaded = later.load("http://a.test/doc.json");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(bodyOf(*loaded), "the document");
    EXPECT_EQ(loaded->headers.etag, "\"v1\"");
    EXPECT_EQ(loaded->headers.cacheControl, "max-age=60");
    EXPECT_EQ(loaded->responseTime, 1001);
    EXPECT_FALSE(later.load("http://a.test/other.json").has_value());
    // Private to the user.
    struct stat status {};
    // The mask strips the file type from the mode and leaves the permission bits; 0700 gives the
    // owner full access and others none.
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Whatever happened to an entry file, it is a miss and goes, never another answer.
TEST_F(DiskCacheTest, DamagedTruncatedAndForeignEntriesAreMisses) {
    DiskCache cache(folder);
    ASSERT_TRUE(cache.store(response("http://a.test/one", std::string(4000, 'x'))));
    ASSERT_TRUE(cache.store(response("http://a.test/two", "second")));
    const auto files = entryFiles();
    // Two URLs must make two files, or the rounds below would have no second file to copy over the
    // first.
    ASSERT_EQ(files.size(), 2u);

    // Plain function pointers are enough because the lambdas capture nothing; whatever a damage
    // needs comes in as its two paths.
    struct Damage {
        const char* what;
        void (*apply)(const fs::path& file, const fs::path& other);
    };
    const Damage damages[] = {
        {"a flipped byte",
         [](const fs::path& file, const fs::path&) {
             // Opening for both reading and writing keeps the contents, where writing alone would
             // empty the file. If the file is shorter than the offset, the write makes it longer
             // with a gap of zeros, which is damage as well.
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.seekp(200);
             stream.put('\x7f');
         }},
        {"truncated",
         [](const fs::path& file, const fs::path&) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"empty", [](const fs::path& file, const fs::path&) { fs::resize_file(file, 0); }},
        {"another URL's entry under its name",
         [](const fs::path& file, const fs::path& other) {
             // The copied bytes are intact in themselves, so what gives this entry away is that it
             // belongs to a different URL than the one asked for.
             fs::copy_file(other, file, fs::copy_options::overwrite_existing);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Loading a damaged entry deletes it, so both are stored again before the next kind of
        // damage is applied.
        ASSERT_TRUE(cache.store(response("http://a.test/one", std::string(4000, 'x'))));
        ASSERT_TRUE(cache.store(response("http://a.test/two", "second")));
        const auto stored = entryFiles();
        ASSERT_EQ(stored.size(), 2u);
        // Which file is which does not matter: each is checked against the URL it answers.
        damage.apply(stored[0], stored[1]);
        // A new object reads the damaged folder, so nothing that the storing cache may remember
        // can hide the damage.
        DiskCache reader(folder);
        const auto one = reader.load("http://a.test/one");
        const auto two = reader.load("http://a.test/two");
        // The damage may have hit either URL, so the hits are counted: if the file of the second
        // URL was hit, this is 1 + 0. A sum of 2 would mean that damage went unnoticed, and 0 that
        // a sound entry was lost too.
        const int intact = (one ? 1 : 0) + (two ? 1 : 0);
        EXPECT_EQ(intact, 1);
        // A hit must also carry its own body. With the copied entry, the first URL must not be
        // answered with "second".
        if (one) {
            EXPECT_EQ(bodyOf(*one), std::string(4000, 'x'));
        }
        if (two) {
            EXPECT_EQ(bodyOf(*two), "second");
        }
        EXPECT_EQ(entryFiles().size(), 1u) << "the damaged entry is removed";
    }
}

TEST_F(DiskCacheTest, AFolderThatIsNotAFolderOrIsALinkLeavesTheCacheUnusedAndHarmless) {
    // The target lies beside the cache folder but still under the root, so TearDown removes it
    // too.
    const std::string elsewhere = root + "/elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        const char* what;
        void (*make)(const std::string& folder, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a file",
         [](const std::string& path, const std::string&) { std::ofstream(path) << "not a folder"; }},
        {"a link to another folder",
         [](const std::string& path, const std::string& target) {
             fs::create_directory_symlink(target, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left at this path. There it was a plain file; if it is a
        // link, the link goes and its target stays.
        fs::remove_all(folder);
        c.make(folder, elsewhere);
        DiskCache cache(folder);
        EXPECT_FALSE(cache.isUsable());
        EXPECT_FALSE(cache.store(response("http://a.test/doc", "body")));
        EXPECT_FALSE(cache.load("http://a.test/doc").has_value());
        // Nothing may have been written through the link, neither on opening the cache nor by the
        // refused store.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    EXPECT_FALSE(DiskCache("relative/folder").isUsable());
    EXPECT_FALSE(DiskCache("").isUsable());
}

TEST_F(DiskCacheTest, TheLeastRecentlyUsedGoFirstPastTheBound) {
    // Room for about three entries of 1000 bytes.
    DiskCache cache(folder, 3500);
    // Three bodies take 3000 bytes and leave 500 for whatever else an entry holds. A fourth would
    // bring the bodies alone to 4000, past the bound of 3500, so something has to go.
    ASSERT_TRUE(cache.store(response("http://a.test/1", std::string(1000, '1'))));
    ASSERT_TRUE(cache.store(response("http://a.test/2", std::string(1000, '2'))));
    ASSERT_TRUE(cache.store(response("http://a.test/3", std::string(1000, '3'))));
    // Loading counts as use: from the least to the most recent, the order is now 2, 3, 1. Without
    // this load, entry 1 would be the first to go.
    ASSERT_TRUE(cache.load("http://a.test/1").has_value());
    ASSERT_TRUE(cache.store(response("http://a.test/4", std::string(1000, '4'))));
    EXPECT_LE(cache.sizeInBytes(), 3500u);
    EXPECT_TRUE(cache.load("http://a.test/1").has_value()) << "used recently";
    EXPECT_FALSE(cache.load("http://a.test/2").has_value()) << "the oldest unused";
    EXPECT_TRUE(cache.load("http://a.test/4").has_value());
    // Bigger than the whole cache: not kept, and nothing else lost for it.
    EXPECT_FALSE(cache.store(response("http://a.test/huge", std::string(5000, 'h'))));
    EXPECT_TRUE(cache.load("http://a.test/4").has_value());
}

TEST_F(DiskCacheTest, AFullDiskDropsTheStoreAndLeavesNoTemporaryFiles) {
    DiskCache cache(folder);
    ASSERT_TRUE(cache.store(response("http://a.test/kept", "kept")));
    // A file size limit makes every write past it fail as on a full disk.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the cache can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards. The body of 100000 bytes is far past 2048.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool stored = cache.store(response("http://a.test/big", std::string(100000, 'b')));
    // The limit holds for the whole process, so it is lifted before anything is checked. The
    // result is kept in a variable because an assertion that returned early would leave the limit
    // in place for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(stored);
    EXPECT_FALSE(cache.load("http://a.test/big").has_value());
    EXPECT_TRUE(cache.load("http://a.test/kept").has_value());
    // What a broken-off write leaves behind under another extension is caught here, whatever its
    // name.
    for (const auto& item : fs::directory_iterator(folder)) {
        EXPECT_EQ(item.path().extension(), ".entry") << item.path();
    }
}

TEST_F(DiskCacheTest, TwoCachesOnOneFolderNeverMixUpTheirEntries) {
    DiskCache first(folder);
    DiskCache second(folder);
    ASSERT_TRUE(first.store(response("http://a.test/shared", "from the first")));
    ASSERT_TRUE(second.store(response("http://a.test/shared", "from the second", "\"v2\"")));
    // The first cache stored a body of its own under this URL, yet it must answer with the newer
    // one that the second cache wrote.
    const auto seen = first.load("http://a.test/shared");
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(bodyOf(*seen), "from the second");
    EXPECT_EQ(seen->headers.etag, "\"v2\"");
    second.remove("http://a.test/shared");
    EXPECT_FALSE(first.load("http://a.test/shared").has_value());
    // An entry that was removed through the other cache must not keep this one from storing the
    // URL again.
    EXPECT_TRUE(first.store(response("http://a.test/shared", "again")));
}

}  // namespace
