/*
 * Reads screen documents from text and checks the ScreenModel that comes out: its values, widgets,
 * links and findings. One table, modelCases(), feeds both reading tests, and expectModel()
 * compares a model with its row. The first test reads the table on several threads with findings
 * asked for, the second reads it without them. The last test builds scenes twice from one model.
 * Expected columns are worked out from the text by columnOf(), so a row names only a line and a
 * token.
 */
#include "screens/ScreenModel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/WidgetRegistration.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "screens/WidgetRegistry.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Color3B;
using engine::Rect;
using velnorzui::ModelDetail;
using velnorzui::readScreenModel;
using velnorzui::ScreenModel;
using velnorzui::ScreenSource;
using velnorzui::WidgetFactories;

// Relative links resolve against this address: "next.json" replaces index.json and stays in the
// feeds folder, while a link that is already absolute is kept as it is.
constexpr const char* kDocumentUrl = "http://site.test/feeds/index.json";

// The widget types the program registers, copied for the readers of these tests.
WidgetFactories programWidgetTypes() {
    // The registry is shared by the whole process, so it is emptied first; the result then holds
    // just what registerWidgetFactories() adds, whichever test ran before.
    velnorzui::widgetFactories().clear();
    velnorzui::registerWidgetFactories();
    return velnorzui::widgetFactories();
}

// A finding expected on `line`, where `token` first appears on that line, saying `words`.
struct ExpectedFinding {
    std::size_t line;
    std::string token;
    std::string words;
};

// The rows of modelCases() fill this by position, so a field added or moved here must be added or
// moved in those rows too.
struct ModelCase {
    const char* name;
    std::string text;
    // Separate from isScreen because a text can be valid JSON and still be no screen, as with an
    // array at the root.
    bool parsed;
    bool isScreen;
    // An empty optional here and below means the model must hold no value at all, not some
    // default.
    std::optional<Color3B> background;
    std::optional<Rect> initialView;
    std::optional<Rect> viewLimit;
    bool seamless;
    std::vector<std::string> widgetTypes;
    // Resolved locations in widget order. A jump whose target is refused stays in widgetTypes but
    // adds nothing here, as the ftp row shows.
    std::vector<std::string> links;
    std::vector<ExpectedFinding> findings;
};

const std::string kLabel = R"({"widget": "label", "text": "hi", "x": 1, "y": 2})";
const std::string kImage =
    R"({"widget": "image", "x": 0, "y": 0, "images": [{"image_path": "a.png", "target_scale": 1}]})";
std::string jumpTo(const std::string& screen) {
    return R"({"widget": "jump", "x": 0, "y": 0, "image_normal": "b.png", "target_view": )"
           R"({"x": 0, "y": 0, "width": 10, "height": 10}, "screen_path": ")" +
           screen + "\"}";
}

// A text that gives no screen, with the one finding that says why; `parsed` when it is JSON.
ModelCase notAScreen(const char* name, std::string text, bool parsed, ExpectedFinding finding) {
    // Value-initialised, so the optionals and lists not set below are empty: a refused text is
    // expected to give no values, widgets or links.
    ModelCase refused{};
    refused.name = name;
    refused.text = std::move(text);
    refused.parsed = parsed;
    refused.isScreen = false;
    refused.seamless = true;
    refused.findings = {std::move(finding)};
    return refused;
}

const std::vector<ModelCase>& modelCases() {
    // The first call may come from several reader threads at once. A function-local static is
    // built by one of them while the others wait, and afterwards the rows are only read.
    static const std::vector<ModelCase> cases = {
        {"every value",
         R"({"background_color": {"r": 1, "g": 2, "b": 3},
             "viewport": {"x": 1, "y": 2, "width": 30, "height": 20},
             "viewport_limit": {"x": -5, "y": -5, "width": 100, "height": 80},
             "seamless": false,
             "widgets": [)" +
             kLabel + ", " + jumpTo("next.json") + ", " + kImage + ", " + jumpTo("http://other.test/a.json") +
             "]}",
         true,
         true,
         Color3B(1, 2, 3),
         Rect(1, 2, 30, 20),
         Rect(-5, -5, 100, 80),
         false,
         {"label", "jump", "image", "jump"},
         {"http://site.test/feeds/next.json", "http://other.test/a.json"},
         {}},
        {"empty screen", "{}", true, true, std::nullopt, std::nullopt, std::nullopt, true, {}, {}, {}},
        {"skipped items keep their places",
         "{\n"
         "  \"viewport_limit\": {\"x\": 0, \"y\": 0, \"width\": 0, \"height\": 5},\n"
         "  \"widgets\": [\n"
         "    {\"widget\": \"labl\", \"x\": 0},\n"
         "    {\"widget\": \"label\", \"text\": \"a\", \"x\": 0, \"y\": 0, \"colour\": 1},\n"
         "    7,\n" +
             jumpTo("ftp://elsewhere.test/x.json") + "\n  ]\n}",
         true,
         true,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {"label", "jump"},
         {},
         {{2, "{", "viewport_limit without a positive width and height"},
          {4, "\"labl\"", "unknown widget type \"labl\"; did you mean \"label\"?"},
          {5, "\"colour\"", "unknown key \"colour\""},
          {6, "7", "widget element skipped: it is a number"},
          {7, "\"ftp:", "is not an http or https URL"}}},
        notAScreen("text that does not parse", "{\"widgets\": [\n  {\"widget\": }", false,
                   {2, "}", "the document does not parse"}),
        notAScreen("another service's answer", R"({"error": "no such feed"})", true,
                   {1, "\"error\"", "unknown key \"error\""}),
        notAScreen("an array at the root", "[1, 2]", true, {1, "[", "the root is an array, not an object"}),
    };
    return cases;
}

// Where `token` first appears on 1-based `line` of `text`, 1-based; 0 when it does not.
std::size_t columnOf(const std::string& text, std::size_t line, const std::string& token) {
    // Skips one newline for each line before the wanted one. The line must exist in the text, as a
    // newline that is not found would put the start back at 0.
    std::size_t start = 0;
    for (std::size_t at = 1; at < line; ++at) {
        start = text.find('\n', start) + 1;
    }
    // On the last line this is npos; the length below is then larger than what is left, and
    // substr() stops at the end of the text.
    const std::size_t end = text.find('\n', start);
    const std::size_t found = text.substr(start, end - start).find(token);
    return found == std::string::npos ? 0 : found + 1;
}

void expectRect(const std::optional<Rect>& actual, const std::optional<Rect>& expected, const char* what) {
    // Stops before an empty optional is read. ASSERT leaves only this helper, so the caller goes
    // on with its other checks.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_EQ(actual->origin.x, expected->origin.x) << what;
        EXPECT_EQ(actual->origin.y, expected->origin.y) << what;
        EXPECT_EQ(actual->size.width, expected->size.width) << what;
        EXPECT_EQ(actual->size.height, expected->size.height) << what;
    }
}

void expectModel(const ScreenModel& model, const ModelCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model.parsed, c.parsed);
    EXPECT_EQ(model.isScreenDocument, c.isScreen);
    // A reason must be given exactly when the text is refused, also in a reading without findings.
    EXPECT_EQ(model.notAScreen.empty(), c.isScreen) << model.notAScreen;
    ASSERT_EQ(model.background.has_value(), c.background.has_value());
    if (c.background) {
        EXPECT_EQ(model.background->r, c.background->r);
        EXPECT_EQ(model.background->g, c.background->g);
        EXPECT_EQ(model.background->b, c.background->b);
    }
    expectRect(model.initialView, c.initialView, "initial view");
    expectRect(model.viewLimit, c.viewLimit, "view limit");
    EXPECT_EQ(model.seamless, c.seamless);
    std::vector<std::string> types;
    for (const velnorzui::WidgetElement& widget : model.widgets) {
        types.push_back(widget.type);
        // The widget's JSON must still be reachable through the finished model, since a build
        // happens later than the reading.
        EXPECT_TRUE(widget.object != nullptr && widget.object->IsObject());
    }
    EXPECT_EQ(types, c.widgetTypes);
    std::vector<std::string> links;
    for (const velnorzui::ScreenLink& link : model.links) {
        // The source is remote in both reading tests, so a relative link has to come out remote as
        // well.
        EXPECT_TRUE(link.remote) << link.location;
        links.push_back(link.location);
    }
    EXPECT_EQ(links, c.links);
    const auto& findings = model.report.findings();
    // The loop indexes the expected list by the actual count, so unequal lengths must stop here.
    ASSERT_EQ(findings.size(), c.findings.size());
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const ExpectedFinding& expected = c.findings[index];
        EXPECT_EQ(findings[index].position.line, expected.line) << findings[index].message;
        EXPECT_EQ(findings[index].position.column, columnOf(c.text, expected.line, expected.token))
            << findings[index].message;
        // Only part of the message is compared, so its other wording can change freely.
        EXPECT_NE(findings[index].message.find(expected.words), std::string::npos) << findings[index].message;
    }
    EXPECT_GE(model.bytes, sizeof(ScreenModel));
}

// Fetched documents are read on worker threads, several at once, each from its text alone.
TEST(ScreenModelTest, FetchedDocumentsAreReadOnWorkerThreadsIntoTheirValuesWidgetsLinksAndFindings) {
    const WidgetFactories factories = programWidgetTypes();
    constexpr int kReaders = 4;
    // Sized before the threads start and not resized while they run, so each thread fills its own
    // inner list without a lock.
    std::vector<std::vector<std::shared_ptr<const ScreenModel>>> read(kReaders);
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader) {
        // The list is bound while the loop is at this reader; capturing the counter by reference
        // would let it change under the thread.
        readers.emplace_back([&factories, &models = read[reader]] {
            for (const ModelCase& c : modelCases()) {
                models.push_back(readScreenModel(c.text.c_str(), ScreenSource{true, kDocumentUrl}, factories,
                                                 ModelDetail::Report));
            }
        });
    }
    // Joining comes before the results are looked at, and a thread still joinable when destroyed
    // would end the program.
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const auto& models : read) {
        ASSERT_EQ(models.size(), modelCases().size());
        for (std::size_t index = 0; index < models.size(); ++index) {
            expectModel(*models[index], modelCases()[index]);
        }
    }
}

// The program's own reading says nothing but keeps the same values, widgets and links.
TEST(ScreenModelTest, AQuietReadingKeepsTheSameModelWithoutFindings) {
    const WidgetFactories factories = programWidgetTypes();
    for (const ModelCase& c : modelCases()) {
        SCOPED_TRACE(c.name);
        const auto quiet = readScreenModel(c.text.c_str(), ScreenSource{true, kDocumentUrl}, factories);
        // The table is shared and const, so the findings are cleared in a copy.
        ModelCase withoutFindings = c;
        withoutFindings.findings.clear();
        expectModel(*quiet, withoutFindings);
    }
}

// Building creates a scene, so these tests run under the headless director, which the plain
// readings above do without.
class ScreenModelBuildTest : public testsupport::HeadlessDirectorTest {};

// One model serves every build of its screen: a prefetch, the opened screen, the way back.
TEST_F(ScreenModelBuildTest, OneModelBuildsTheSameScreenAgainAndAgain) {
    const WidgetFactories factories = programWidgetTypes();
    // Relies on "every value" staying the first row: the numbers checked below, such as the width
    // 30 and the limit's 100, are written out from it.
    const ModelCase& c = modelCases().front();
    const auto model = readScreenModel(c.text.c_str(), ScreenSource{true, kDocumentUrl}, factories);
    // The second round shows that the first build left the model whole.
    for (int build = 0; build < 2; ++build) {
        velnorzui::Navigate2D* scene = velnorzui::buildScreen(*model);
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->isRemote);
        EXPECT_EQ(scene->backgroundColor.g, 2);
        EXPECT_EQ(scene->initialViewRect.size.width, 30.0f);
        ASSERT_NE(scene->viewportLimit, nullptr);
        EXPECT_EQ(scene->viewportLimit->size.width, 100.0f);
        EXPECT_EQ(scene->registeredWidgets.size(), c.widgetTypes.size());
    }
}

}  // namespace
