/*
 * Builds screens from JSON texts with a DocumentReport attached and checks what the report
 * collects: findings with a message and a line and column, and the links to other screens. The
 * fixture lays out a small data folder for each test, because pictures and screens named in a
 * document are looked up there. A table of faulty documents is used twice, once to check the
 * finding each produces and once to check that reporting leaves the built screen unchanged.
 * Further tests cover a document without faults, a remote screen and the counting of positions.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/Navigate2D.h"
#include "screens/DocumentReport.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"

namespace {

using velnorzui::DocumentReport;
using velnorzui::Navigate2D;

// A data folder with one picture, one text file that is no picture, one screen, and a link that
// leads out of the folder.
class DocumentReportTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        // Created afresh for each test, so the files and the link written below start from
        // nothing.
        resources.emplace();
        resources->writeDataImage("a.png", 4, 4, 255, 0, 0);
        // Has the name of a picture but not the content, so a check by file extension alone would
        // let it through.
        resources->writeDataText("text.png", "not a picture");
        resources->writeDataText("next.json", "{}");
        resources->writeFile("outside.png", "outside");
        // The link lies inside the data folder while its target lies beside it, so its path looks
        // harmless until the link is followed. This overload throws on failure, which fails the
        // test in SetUp instead of letting the escape case run without its link.
        std::filesystem::create_symlink(std::filesystem::path(resources->root()) / "outside.png",
                                        std::filesystem::path(resources->root()) / "data" / "escape.png");
    }
    // Undoes SetUp in reverse: the director is torn down while the resources still exist.
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }

    // The report lives only for this call, so the findings are returned by value. The built screen
    // is not looked at, and `remote` chooses whether paths are read as URLs or as files.
    std::vector<velnorzui::DocumentFinding> findingsOf(const std::string& text, bool remote = false) {
        DocumentReport report;
        velnorzui::buildScreen(text.c_str(), remote, &report);
        return report.findings();
    }

    // Optional so that its lifetime runs from SetUp to TearDown and not from construction to
    // destruction of the fixture.
    std::optional<testsupport::ScreenResources> resources;
};

// `at` is the text the finding points at, found from the end of the document when `fromEnd`.
struct FindingCase {
    const char* name;
    // Also the text that the expected line and column are worked out from, so a case never states
    // them as numbers.
    std::string text;
    // Has to be long enough that the search stops at the intended place: "\"widgets\": 3" singles
    // out the second of two equal keys.
    std::string at;
    const char* words;
    // Needed where the same characters come earlier too: with two levels that both end in "1}",
    // only a search from the end finds the second one.
    bool fromEnd = false;
};

std::ostream& operator<<(std::ostream& stream, const FindingCase& findingCase) {
    return stream << findingCase.name;
}

// Ends in a comma and a space so that another key can follow directly. JumpWithoutTargetView cuts
// these two characters off again to keep its JSON valid. Both strings must stay defined above the
// table, which is built from them when the program starts.
const std::string kJumpKeys = R"("widget": "jump", "x": 1, "y": 2, "image_normal": "a.png", )";
// Has no comma at its end, so whatever is appended to it has to begin with one.
const std::string kTarget = R"("target_view": {"x": 0, "y": 0, "width": 10, "height": 10})";

// Each document holds exactly one thing the reading skips or changes; its finding names it and
// points at where it begins (line and column, 1-based).
const FindingCase kFindingCases[] = {
    {"UnknownKeySuggestsTheNearest", "{\n  \"widgit\": []\n}", "\"widgit\"",
     "unknown key \"widgit\" is ignored; did you mean \"widgets\"?"},
    {"UnknownKeyFarFromAny", R"({"colour_of_sky": 1})", "\"colour",
     "unknown key \"colour_of_sky\" is ignored"},
    {"RepeatedKey", R"({"widgets": [], "widgets": 3})", "\"widgets\": 3", "repeated key \"widgets\""},
    {"WrongTypeSaysWhatWasFound", R"({"viewport": [1, 2]})", "[1",
     "\"viewport\" is an array, expected an object"},
    {"ColourAboveByte", R"({"background_color": {"r": 300, "g": 0, "b": 0}})", "300", "low 8 bits (44)"},
    {"ColourNotWhole", R"({"background_color": {"r": 1.5, "g": 0, "b": 0}})", "1.5",
     "background_color skipped"},
    {"RectMemberMissing", R"({"viewport": {"x": 0, "y": 0, "width": 5}})", "{\"x\"",
     "viewport ignored: \"height\" is missing"},
    {"ViewportWithoutSize", R"({"viewport": {"x": 0, "y": 0, "width": 0, "height": 5}})", "{\"x\"",
     "viewport without a positive width"},
    {"LimitWithoutSize", R"({"viewport_limit": {"x": 0, "y": 0, "width": 5, "height": -1}})", "{\"x\"",
     "bounds nothing"},
    {"NumberOutOfFloatRange", R"({"viewport": {"x": 1e300, "y": 0, "width": 5, "height": 5}})", "{\"x\"",
     "out of range for a float"},
    {"ElementNotAnObject", R"({"widgets": [7]})", "7", "widget element skipped: it is a number"},
    {"UnknownWidgetType", R"({"widgets": [{"widget": "lable"}]})", "\"lable\"",
     "unknown widget type \"lable\"; did you mean \"label\"?"},
    {"LabelWithoutText", R"({"widgets": [{"widget": "label", "x": 1, "y": 2}]})", "{\"widget\"",
     "label skipped: \"text\" is missing"},
    {"LabelPositionOfWrongType", R"({"widgets": [{"widget": "label", "text": "a", "x": "1", "y": 2}]})",
     "\"1\"", "label skipped: \"x\" is a string, expected a number"},
    {"TextCutAtNul", R"({"widgets": [{"widget": "label", "text": "a\u0000b", "x": 1, "y": 2}]})", "\"a\\u",
     "ends at its escaped NUL"},
    {"ScaleOfWrongType", R"({"widgets": [{"widget": "label", "text": "a", "x": 1, "y": 2, "scale": "2"}]})",
     "\"2\"", "\"scale\" is a string"},
    {"ImageWithoutLevels", R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": []}]})", "[]",
     "\"images\" is empty"},
    {"ImageLevelWithoutScale",
     R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "a.png"}]}]})",
     "{\"image_path\"", "\"target_scale\" is missing"},
    {"TwoLevelsWithOneScale",
     R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "a.png", "target_scale": 1}, {"image_path": "a.png", "target_scale": 1}]}]})",
     "1}", "same target scale", true},
    {"PictureOutsideTheFolder",
     R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "../a.png", "target_scale": 1}]}]})",
     "\"../a.png\"", "outside the data folder"},
    {"PictureLinkLeadingOut",
     R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "escape.png", "target_scale": 1}]}]})",
     "\"escape.png\"", "outside the data folder"},
    {"PictureMissing",
     R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "none.png", "target_scale": 1}]}]})",
     "\"none.png\"", "missing"},
    {"PictureNotPngOrJpeg",
     R"({"widgets": [{"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "text.png", "target_scale": 1}]}]})",
     "\"text.png\"", "not PNG or JPEG"},
    {"JumpWithoutTargetView", "{\"widgets\": [{" + kJumpKeys.substr(0, kJumpKeys.size() - 2) + "}]}",
     "{\"widget\"", "jump skipped: \"target_view\" is missing"},
    {"JumpWithIncompleteTargetView",
     R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": "a.png", "target_view": {"x": 0}}]})",
     "{\"x\"", "jump skipped, its target_view is incomplete: \"y\" is missing"},
    {"ScreenOutsideTheFolder",
     "{\"widgets\": [{" + kJumpKeys + kTarget + R"(, "screen_path": "/etc/x.json"}]})", "\"/etc",
     "screen \"/etc/x.json\" is refused: outside the data folder"},
    {"ScreenMissing", "{\"widgets\": [{" + kJumpKeys + kTarget + R"(, "screen_path": "none.json"}]})",
     "\"none.json\"", "screen \"none.json\" is refused: missing"},
    {"ScreenNotAUrl", "{\"widgets\": [{" + kJumpKeys + kTarget + R"(, "screen_path": "httpx"}]})",
     "\"httpx\"", "not an http or https URL"},
    {"RootIsAnArray", "[{}]", "[", "the root is an array"},
    {"DoesNotParse", "{\n  \"widgets\": [1,,]\n}", ",]", "does not parse"},
    {"NumberTooLarge", "{\"x\":\n 1e999}", "1e999", "does not parse: number out of range for a double"},
};

// Adds the parameter through WithParamInterface, since the fixture already derives from the
// GoogleTest base class and TestWithParam would bring in a second one.
class DocumentFindingTest : public DocumentReportTest, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(DocumentFindingTest, ReportsWhatIsSkippedAndWhere) {
    const FindingCase& findingCase = GetParam();
    const std::size_t offset =
        findingCase.fromEnd ? findingCase.text.rfind(findingCase.at) : findingCase.text.find(findingCase.at);
    // Catches a mistake in the table itself, where `at` does not occur in the text, before the
    // offset is used for arithmetic.
    ASSERT_NE(offset, std::string::npos);
    // Finds the last newline at or before the offset; npos means the place is on the first line.
    const std::size_t lineStart = findingCase.text.rfind('\n', offset);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(findingCase.text.begin(),
                                                findingCase.text.begin() + static_cast<long>(offset), '\n'));
    // The newline counts as column 0 of the line it opens, so the plain difference is already
    // 1-based. The first line has no newline before it and needs the added one.
    const std::size_t column = lineStart == std::string::npos ? offset + 1 : offset - lineStart;
    const auto findings = findingsOf(findingCase.text);
    // Exactly one finding is required, so a fault that is reported twice or sets off a second
    // message fails here. The message shows the second finding if there is one.
    ASSERT_EQ(findings.size(), 1u) << (findings.size() > 1 ? findings[1].message : std::string("none"));
    EXPECT_NE(findings[0].message.find(findingCase.words), std::string::npos) << findings[0].message;
    EXPECT_EQ(findings[0].position.line, line) << findings[0].message;
    EXPECT_EQ(findings[0].position.column, column) << findings[0].message;
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentFindingTest, ::testing::ValuesIn(kFindingCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Reporting only watches: every document builds the same screen with a report as without one.
TEST_F(DocumentReportTest, AReportChangesNothingInTheBuiltScreen) {
    // Includes the documents that do not parse, so buildScreen has to return a screen for these as
    // well: the pointers are used below without a check.
    for (const FindingCase& findingCase : kFindingCases) {
        DocumentReport report;
        const Navigate2D* reported = velnorzui::buildScreen(findingCase.text.c_str(), false, &report);
        const Navigate2D* quiet = velnorzui::buildScreen(findingCase.text.c_str(), false);
        // Compares how many widgets were registered, not their content.
        EXPECT_EQ(reported->registeredWidgets.size(), quiet->registeredWidgets.size()) << findingCase.name;
        EXPECT_EQ(reported->backgroundColor, quiet->backgroundColor) << findingCase.name;
        EXPECT_EQ(reported->initialViewRect, quiet->initialViewRect) << findingCase.name;
        EXPECT_EQ(reported->getViewRect(), quiet->getViewRect()) << findingCase.name;
        // The two screens are separate objects, so the pointers themselves can't be compared; what
        // must agree is whether a limit was set.
        EXPECT_EQ(reported->viewportLimit == nullptr, quiet->viewportLimit == nullptr) << findingCase.name;
    }
}

// The counterpart of the table: one label, one image and one jump, each complete, must give no
// finding and three widgets. It also checks the link that the jump leaves in the report.
TEST_F(DocumentReportTest, AUsableDocumentReportsNothingAndTheSameScreenIsBuilt) {
    const std::string text =
        "{\"background_color\": {\"r\": 1, \"g\": 2, \"b\": 3},\n"
        " \"viewport\": {\"x\": 0, \"y\": 0, \"width\": 960, \"height\": 640},\n"
        " \"widgets\": [{\"widget\": \"label\", \"text\": \"a\", \"x\": 1, \"y\": 2, \"scale\": 2},\n"
        "  {\"widget\": \"image\", \"x\": 1, \"y\": 2, \"images\": [{\"image_path\": \"a.png\", "
        "\"target_scale\": 1}]},\n  {" +
        kJumpKeys + kTarget + ", \"screen_path\": \"next.json\"}]}";
    DocumentReport report;
    Navigate2D* reported = velnorzui::buildScreen(text.c_str(), false, &report);
    Navigate2D* quiet = velnorzui::buildScreen(text.c_str(), false);
    // The streamed part is evaluated only when the check fails, so reading the first finding of an
    // empty list can't happen.
    EXPECT_TRUE(report.findings().empty()) << report.findings()[0].message;
    EXPECT_TRUE(report.parsed());
    EXPECT_EQ(reported->registeredWidgets.size(), 3u);
    EXPECT_EQ(quiet->registeredWidgets.size(), 3u);
    EXPECT_EQ(reported->backgroundColor, quiet->backgroundColor);
    // Has to be an ASSERT, because the lines below index the first link.
    ASSERT_EQ(report.screenLinks().size(), 1u);
    // The document names "next.json"; on a local screen the link is given with the data folder in
    // front.
    EXPECT_EQ(report.screenLinks()[0].link.location, "data/next.json");
    EXPECT_FALSE(report.screenLinks()[0].link.remote);
    // Where the link is named: the value of the second jump's "screen_path", on the last line.
    const std::size_t lastLine = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ(report.screenLinks()[0].position.line, lastLine);
    // Adding the 1-based column to the index of the last newline gives the byte where the value
    // begins. The 11 is the length of "next.json" with its two quotes, so the position must point
    // at the opening quote.
    EXPECT_EQ(text.compare(text.rfind('\n') + report.screenLinks()[0].position.column, 11, "\"next.json\""),
              0);
}

// Two jumps that differ in their screen_path, built as a remote screen. The full URL becomes a
// link, while the relative path becomes a finding and no link, and the relative picture is
// reported once for each jump.
TEST_F(DocumentReportTest, OnARemoteScreenPathsAreUrlsAndLinksAreRemote) {
    const std::string text = "{\"widgets\": [{" + kJumpKeys + kTarget +
                             R"(, "screen_path": "http://127.0.0.1:1/next.json"}, {)" + kJumpKeys + kTarget +
                             R"(, "screen_path": "next.json"}]})";
    DocumentReport report;
    velnorzui::buildScreen(text.c_str(), true, &report);
    ASSERT_EQ(report.screenLinks().size(), 1u);
    EXPECT_EQ(report.screenLinks()[0].link.location, "http://127.0.0.1:1/next.json");
    EXPECT_TRUE(report.screenLinks()[0].link.remote);
    // "a.png" and "next.json" are no URLs on a remote screen.
    ASSERT_EQ(report.findings().size(), 3u);
    // The order is checked too: the finding about the screen stands between the two about the
    // picture.
    EXPECT_NE(report.findings()[0].message.find("picture \"a.png\" is not an http or https URL"),
              std::string::npos);
    EXPECT_NE(report.findings()[1].message.find("screen \"next.json\" is not an http"), std::string::npos);
    EXPECT_NE(report.findings()[2].message.find("picture \"a.png\""), std::string::npos);
}

TEST_F(DocumentReportTest, PositionsCountLinesAndBytes) {
    const std::string text = "{\r\n\t\"widgets\": [\n\n   {\"widget\": \"nothing\"}]}";
    const auto findings = findingsOf(text);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].position.line, 4u);
    EXPECT_EQ(findings[0].position.column, 15u);
}

}  // namespace
