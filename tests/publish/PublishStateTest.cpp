/*
 * Checks the saved publishing state: an index naming one state file per folder, and folder states
 * made of a summary and details. Helpers build a small state in memory; the tests serialise it,
 * write it through OutputFolder and read it back whole or as a summary alone. Others damage the
 * text on purpose and check how much is still accepted. Reading reports failure by an empty
 * optional, or an empty list of state files for the index.
 */
#include "publish/PublishState.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include "support/TestImages.h"

using namespace velnorzui::publish;

namespace {

PublishedPicture pictureIn(const std::string& folder, const std::string& source) {
    PublishedPicture picture;
    picture.source = source;
    picture.sourceFacts = {1234, 5678, 5679, 1, 42};
    // Larger than 2^53 and odd, so a reader that passed it through a double would lose its low
    // bits and fail the comparison.
    picture.sourceDigest = 0x0123456789abcdefULL;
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

FolderState folderWithAPicture(const std::string& folder) {
    FolderState state;
    state.summary.folder = folder;
    state.summary.listing = "listing of " + folder;
    state.summary.context = "context";
    state.summary.screens = "screens";
    state.summary.pictures = 1;
    state.summary.complete = true;
    // The two entries differ in their facts, so swapped or mixed-up entries are noticed.
    state.summary.outputs = {{folder + "/thumbnails", {4096, 10, 11, 1, 7}}, {folder, {4096, 12, 13, 1, 8}}};
    state.pictures = {pictureIn(folder, folder + "/p.jpg")};
    state.files = {folder + "/index.json", folder + "/screens/p.json"};
    return state;
}

class PublishStateTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    OutputFolder output{scratch.path()};

    // The file name comes from the state's own folder, which keeps the two in agreement; a test
    // wanting a mismatch writes the file itself.
    void write(const FolderState& state) {
        ASSERT_TRUE(output.write(folderStateFile(state.summary.folder), serialiseFolderState(state)));
    }
};

TEST_F(PublishStateTest, AFolderStateReadsBackWholeAndItsSummaryAlone) {
    const FolderState state = folderWithAPicture("a");
    write(state);
    const std::optional<FolderState> read = readFolderState(output, "a");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->files, state.files);
    ASSERT_EQ(read->pictures.size(), 1u);
    EXPECT_EQ(read->pictures[0].files, state.pictures[0].files);
    EXPECT_EQ(read->pictures[0].sourceFacts, state.pictures[0].sourceFacts);
    EXPECT_EQ(read->pictures[0].sourceDigest, state.pictures[0].sourceDigest);
    const std::optional<FolderSummary> summary = readFolderSummary(output, "a");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->listing, "listing of a");
    EXPECT_EQ(summary->pictures, 1u);
    EXPECT_TRUE(summary->complete);
    ASSERT_EQ(summary->outputs.size(), 2u);
    EXPECT_EQ(summary->outputs[1].path, "a");
    // The second entry is compared, which checks that order survives as well as values.
    EXPECT_EQ(summary->outputs[1].facts, (FileFacts{4096, 12, 13, 1, 8}));

    // The state of one folder read as another's is refused.
    ASSERT_TRUE(output.write(folderStateFile("b"), serialiseFolderState(state)));
    // The text is intact but names folder "a", so the name inside is checked against the one asked
    // for, for the summary too.
    EXPECT_FALSE(readFolderState(output, "b"));
    EXPECT_FALSE(readFolderSummary(output, "b"));
}

TEST_F(PublishStateTest, OneChangedPictureChangesOnlyItsFoldersStateFile) {
    FolderState a = folderWithAPicture("a");
    const FolderState b = folderWithAPicture("b");
    const std::string aBefore = serialiseFolderState(a);
    const std::string bBefore = serialiseFolderState(b);
    // The smallest possible change to a source file's facts must show in the text, while folder
    // b's text stays the same.
    a.pictures[0].sourceFacts.modified += 1;
    EXPECT_NE(serialiseFolderState(a), aBefore);
    EXPECT_EQ(serialiseFolderState(b), bBefore);
    // Order of the folders does not matter, so the index text does not change when they are merely
    // found in another order.
    EXPECT_EQ(serialiseIndex({"a", "b"}), serialiseIndex({"b", "a"}));
}

TEST_F(PublishStateTest, TheIndexNamesEachFoldersStateAndNothingOutsideTheStateFolder) {
    // The empty name is a folder like the others and gets its own entry, making three.
    const std::string text = serialiseIndex({"", "a", "a/b"});
    ASSERT_TRUE(output.write(kStateFile, text));
    const StateIndex index = readIndex(output);
    ASSERT_EQ(index.stateFiles.size(), 3u);
    EXPECT_EQ(index.stateFiles.at("a/b"), folderStateFile("a/b"));
    EXPECT_EQ(index.text, text);
    EXPECT_NE(folderStateFile("a"), folderStateFile("b"));
    EXPECT_EQ(folderStateFile("a").rfind(std::string(kFolderStates) + "/", 0), 0u);
}

TEST_F(PublishStateTest, SourceNamesThatAreNotUtf8AreKeptExactlyInValidJson) {
    FolderState state = folderWithAPicture("odd");
    const std::string source = "odd\xff\xfe name 100% \xc3\xa9.jpg";
    state.pictures[0].source = source;
    const std::string text = serialiseFolderState(state);
    rapidjson::Document document;
    // RapidJSON lets invalid UTF-8 in strings pass unless this flag is set, so without it the
    // check would prove little.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError());
    write(state);
    const std::optional<FolderState> read = readFolderState(output, "odd");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pictures.size(), 1u);
    // Compared byte for byte: \xff and \xfe must return as they were, and so must the percent sign
    // and the valid "é" beside them.
    EXPECT_EQ(read->pictures[0].source, source);
}

TEST_F(PublishStateTest, DamagedStatesAreDroppedWithoutCrashingWhateverTheirDepth) {
    // Balanced brackets, so the depth is all that is unusual. A parser that calls itself once per
    // level could run out of stack here.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The same depth in objects, each holding the next under "a" with a 1 at the centre.
    const std::string deepObjects = [] {
        std::string text;
        for (int level = 0; level < 200000; ++level) {
            text += "{\"a\":";
        }
        return text + "1" + std::string(200000, '}');
    }();
    // The entry whose state path climbs out with ".." is well-formed JSON, yet it must not be kept
    // as a state file to read.
    const std::string indexes[] = {
        deep,
        std::string(200000, '['),
        deepObjects,
        "{\"version\":3,\"folders\":" + deep + "}",
        "{\"version\":3,\"folders\":[{\"folder\":\"\",\"state\":\"../../etc/passwd\"}]}",
        "not json",
        "",
    };
    for (const std::string& text : indexes) {
        ASSERT_TRUE(output.write(kStateFile, text));
        EXPECT_TRUE(readIndex(output).stateFiles.empty()) << text.substr(0, 40);
    }

    // A folder's state that is cut short, altered or nested without end is refused whole; its
    // summary stands or falls with its own line.
    const FolderState state = folderWithAPicture("a");
    const std::string whole = serialiseFolderState(state);
    // The first line holds the summary and the rest the details, so this position separates the
    // two parts.
    const size_t newline = whole.find('\n');
    std::string altered = whole;
    // Turns "p.jpg" into "q.jpg" in the details. Length and structure stay the same, so only a
    // check of the content can notice it.
    altered[altered.find("p.jpg", newline)] = 'q';
    struct Damage {
        const char* what;
        std::string text;
        bool summaryStands;
    };
    // The summary survives when its line is whole, even with nothing after it, and is lost when
    // that line is cut or replaced. The full state needs both parts intact, so it is refused in
    // all these cases.
    const Damage damages[] = {
        {"cut in its details", whole.substr(0, whole.size() - 10), true},
        {"cut in its summary", whole.substr(0, newline / 2), false},
        {"its summary alone", whole.substr(0, newline), true},
        {"details altered", altered, true},
        {"details nested without end", whole.substr(0, newline + 1) + "\"details\":" + deep + "}", true},
        {"summary nested without end", "{\"summary\":" + deepObjects + ",\n" + whole.substr(newline + 1),
         false},
        {"empty", "", false},
    };
    for (const Damage& damage : damages) {
        ASSERT_TRUE(output.write(folderStateFile("a"), damage.text));
        EXPECT_FALSE(readFolderState(output, "a")) << damage.what;
        EXPECT_EQ(readFolderSummary(output, "a").has_value(), damage.summaryStands) << damage.what;
    }
}

}  // namespace
