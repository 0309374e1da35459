/*
 * Checks how the engine finds its resource root and how names become paths and file contents. The
 * root tests set or clear an environment variable through a guard object and ask for the default
 * root. The others use a fixture that swaps the root of the shared FileUtils instance for a
 * temporary folder, so a test writes a file there and reads it back by relative name. That
 * instance outlives a test, which is why the old root is saved before the swap and put back at the
 * end.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/FileUtils.h"
#include "support/TestImages.h"

namespace {

using engine::FileUtils;

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        // The old value is copied into a string before setenv or unsetenv runs, because the
        // pointer from getenv may no longer be valid after either call.
        if (const char* previous = std::getenv(name)) {
            _previous = previous;
        }
        // A null value removes the variable, while an empty string leaves it set but empty; the
        // tests below need both states.
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (_previous) {
            setenv(_name.c_str(), _previous->c_str(), 1);
        } else {
            unsetenv(_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string _name;
    // Empty when the variable did not exist, so the destructor removes it rather than setting it
    // to an empty string.
    std::optional<std::string> _previous;
};

// Points the shared FileUtils at a temporary resource folder and restores it afterwards.
class FileUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _savedRoot = FileUtils::getInstance()->getResourceRoot();
        FileUtils::getInstance()->setResourceRoot(resources.path());
    }
    void TearDown() override { FileUtils::getInstance()->setResourceRoot(_savedRoot); }

    // A member, so the folder object is built before SetUp asks for its path and destroyed after
    // TearDown has restored the old root.
    testsupport::TemporaryDirectory resources;

  private:
    std::string _savedRoot;
};

TEST(ResourceRootTest, TheEnvironmentVariableOverridesTheDefault) {
    ScopedEnvironment override("VELNORZUI_RESOURCES", "/somewhere/else");
    EXPECT_EQ(FileUtils::defaultResourceRoot(), "/somewhere/else");
}

TEST(ResourceRootTest, WithoutTheVariableAnUninstalledBuildUsesTheSourceTree) {
    ScopedEnvironment cleared("VELNORZUI_RESOURCES", nullptr);
    EXPECT_EQ(FileUtils::defaultResourceRoot(), VELNORZUI_TEST_RESOURCES);
}

TEST(ResourceRootTest, AnEmptyVariableCountsAsUnset) {
    ScopedEnvironment empty("VELNORZUI_RESOURCES", "");
    EXPECT_EQ(FileUtils::defaultResourceRoot(), VELNORZUI_TEST_RESOURCES);
}

TEST_F(FileUtilsTest, RelativeNamesResolveAgainstTheRootAndAbsolutePathsAsTheyAre) {
    const std::string inRoot = resources.write("data/screen.json", std::string("{}"));
    testsupport::TemporaryDirectory elsewhere;
    const std::string outside = elsewhere.write("other.txt", std::string("outside"));

    EXPECT_EQ(FileUtils::getInstance()->fullPathForFilename("data/screen.json"), inRoot);
    EXPECT_EQ(FileUtils::getInstance()->fullPathForFilename(outside), outside);
    EXPECT_EQ(FileUtils::getInstance()->getStringFromFile(outside), "outside");
    EXPECT_TRUE(FileUtils::getInstance()->isFileExist("data/screen.json"));
}

TEST_F(FileUtilsTest, MissingFilesAndFoldersReadAsNothing) {
    resources.write("data/images/a.png", std::string("x"));
    // Covers a missing file, two folders, the empty name, and a path that goes through a regular
    // file as if it were a folder.
    for (const std::string name : {"missing.json", "data", "data/images", "", "data/images/a.png/inner"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileUtils::getInstance()->fullPathForFilename(name), "");
        EXPECT_FALSE(FileUtils::getInstance()->isFileExist(name));
        EXPECT_EQ(FileUtils::getInstance()->getStringFromFile(name), "");
        EXPECT_TRUE(FileUtils::getInstance()->getDataFromFile(name).empty());
    }
}

TEST_F(FileUtilsTest, TheWholeFileIsReadIncludingBytesAfterANul) {
    // The length is given because a plain C string would end at the NUL: 7 bytes of JSON, the NUL
    // and 4 bytes of tail make 12.
    const std::string contents("{\"a\":1}\0tail", 12);
    resources.write("doc.json", contents);
    EXPECT_EQ(FileUtils::getInstance()->getStringFromFile("doc.json"), contents);
    const auto bytes = FileUtils::getInstance()->getDataFromFile("doc.json");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents);
}

TEST_F(FileUtilsTest, FilesOverTheCapAreNotRead) {
    testsupport::TemporaryDirectory folder;
    // The small file shows that reading from this folder works, so the empty results below come
    // from the size alone.
    const std::string small = folder.write("small.png", std::string(16, 'x'));
    const std::string huge = folder.write("huge.png", std::string(16, 'x'));
    // Sparse: one byte over the cap without costing the disk, and refused before it is read.
    std::filesystem::resize_file(huge, FileUtils::kMaxFileSize + 1);
    EXPECT_EQ(FileUtils::getInstance()->getStringFromFile(small).size(), 16u);
    EXPECT_TRUE(FileUtils::getInstance()->getStringFromFile(huge).empty());
    EXPECT_TRUE(FileUtils::getInstance()->getDataFromFile(huge).empty());
}

}  // namespace
