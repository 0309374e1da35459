#include "publish/PublishState.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include "support/TestImages.h"

using namespace velnorzui::publish;

namespace {

PublishedPicture pictureIn(const std::string& folder, const std::string& source) {
    PublishedPicture picture;
    picture.source = source;
    picture.sourceSize = 1234;
    picture.sourceModified = 5678;
    picture.folder = folder;
    picture.id = "p";
    picture.caption = "P";
    picture.width = 30;
    picture.height = 20;
    picture.thumbnail = {folder + "/thumbnails/p.jpg", 30, 20};
    picture.highlight = {folder + "/highlights/p.jpg", 30, 20};
    picture.files = {picture.thumbnail.path, picture.highlight.path};
    return picture;
}

class PublishStateTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    OutputFolder output{scratch.path()};

    PublishState twoFolders() const {
        PublishState state;
        for (const char* folder : {"a", "b"}) {
            const std::string source = std::string(folder) + "/p.jpg";
            state.pictures[source] = pictureIn(folder, source);
            for (const std::string& file : state.pictures[source].files) {
                state.files[file] = folder;
            }
            state.files[std::string(folder) + "/index.json"] = folder;
        }
        state.files["blank.png"] = "";
        return state;
    }

    void writeAll(const PublishState& state) {
        for (const auto& [file, text] : serialiseState(state)) {
            ASSERT_TRUE(output.write(file, text)) << file;
        }
    }
};

TEST_F(PublishStateTest, EachFolderHasAStateFileOfItsOwnAndTheStateReadsBackWhole) {
    const PublishState state = twoFolders();
    const std::map<std::string, std::string> files = serialiseState(state);
    // The index and one file each for "", "a" and "b".
    EXPECT_EQ(files.size(), 4u);
    writeAll(state);
    const PublishState read = readState(output);
    EXPECT_EQ(read.files, state.files);
    ASSERT_EQ(read.pictures.size(), 2u);
    EXPECT_EQ(read.pictures.at("b/p.jpg").files, state.pictures.at("b/p.jpg").files);
    EXPECT_EQ(read.stateFiles.size(), 3u);
}

TEST_F(PublishStateTest, OneChangedPictureChangesOnlyItsFoldersStateFile) {
    PublishState state = twoFolders();
    const std::map<std::string, std::string> before = serialiseState(state);
    state.pictures.at("a/p.jpg").sourceModified += 1;
    const std::map<std::string, std::string> after = serialiseState(state);
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (const auto& [file, text] : after) {
        changed += before.at(file) != text ? 1 : 0;
    }
    EXPECT_EQ(changed, 1u);
}

TEST_F(PublishStateTest, SourceNamesThatAreNotUtf8AreKeptExactlyInValidJson) {
    PublishState state;
    const std::string source = "odd\xff\xfe name 100% \xc3\xa9.jpg";
    state.pictures[source] = pictureIn("odd", source);
    for (const auto& [file, text] : serialiseState(state)) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
        EXPECT_FALSE(document.HasParseError()) << file;
    }
    writeAll(state);
    const PublishState read = readState(output);
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures.begin()->first, source);
}

TEST_F(PublishStateTest, DamagedStatesAreDroppedWithoutCrashingWhateverTheirDepth) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string deepObjects = [] {
        std::string text;
        for (int level = 0; level < 200000; ++level) {
            text += "{\"a\":";
        }
        return text + "1" + std::string(200000, '}');
    }();
    const std::string cases[] = {
        deep,
        std::string(200000, '['),
        deepObjects,
        "{\"version\":2,\"folders\":" + deep + "}",
        "{\"version\":2,\"folders\":[{\"folder\":\"\",\"state\":\"../../etc/passwd\"}]}",
        "not json",
        "",
    };
    for (const std::string& text : cases) {
        ASSERT_TRUE(output.write(kStateFile, text));
        const PublishState read = readState(output);
        EXPECT_TRUE(read.pictures.empty() && read.files.empty() && read.stateFiles.empty())
            << text.substr(0, 40);
    }

    // A damaged folder state costs that folder alone.
    const PublishState state = twoFolders();
    writeAll(state);
    std::string damagedFile;
    for (const auto& [file, text] : serialiseState(state)) {
        if (text.find("\"folder\":\"b\"") != std::string::npos && file != kStateFile) {
            damagedFile = file;
        }
    }
    ASSERT_FALSE(damagedFile.empty());
    ASSERT_TRUE(output.write(damagedFile, deep));
    const PublishState read = readState(output);
    EXPECT_EQ(read.pictures.count("a/p.jpg"), 1u);
    EXPECT_EQ(read.pictures.count("b/p.jpg"), 0u);
}

}  // namespace
