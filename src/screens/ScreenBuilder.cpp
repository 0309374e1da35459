/*
 * Makes a scene from a screen model, and offers entry points that first read such a model from a
 * document's text. The text goes through `buildFromText` to the model and then to `buildScreen`,
 * which sets up the scene, loads local pictures and runs the factory of each widget in turn. Links
 * in widgets become creators that open their screen only when called.
 */
#include "screens/ScreenBuilder.h"

#include <memory>
#include <string>

#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "screens/DataPaths.h"
#include "screens/DocumentReport.h"
#include "screens/DocumentValues.h"
#include "screens/LocalImagePreload.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenModel.h"
#include "screens/WidgetContext.h"

namespace velnorzui {

namespace {

// The location and the remote flag are copied into the creator, because it may run long after
// `link` is gone.
SceneCreator openLinkedScreen(const ScreenLink& link) {
    return [location = link.location, remote = link.remote]() { return openScreen(location, remote); };
}

// A scene comes back even when the text is no screen document; a caller that must know the
// difference passes `documentRead`. Both out pointers may be null, and a report is gathered only
// when one is asked for.
Navigate2D* buildFromText(const char* text, const ScreenSource& source, DocumentReport* report,
                          bool* documentRead) {
    // One judgement of each file for the reading and the build.
    const DataFolderVerdictScope verdictScope;
    const std::shared_ptr<const ScreenModel> model = readScreenModel(
        text, source, widgetFactories(), report != nullptr ? ModelDetail::Report : ModelDetail::Quiet);
    if (report != nullptr) {
        *report = model->report;
    }
    if (documentRead != nullptr) {
        *documentRead = model->isScreenDocument;
    }
    return buildScreen(*model);
}

}  // namespace

// [SECTION] Building --------------------------------------------------------------------------------

Navigate2D* buildScreen(const ScreenModel& model) {
    // The document names the same few files for many widgets: each is judged once per build.
    const DataFolderVerdictScope verdictScope;

    Navigate2D* scene = Navigate2D::create();
    // Without its picture there is no cursor sprite, and the system pointer stays in its place.
    if (engine::Sprite* cursor = engine::Sprite::create("cursor.png", engine::TextureFilter::Exact)) {
        scene->cursorSprite = cursor;
        scene->addChild(cursor, kCursorZOrder);
        scene->cursorEnabled = true;
    }
    scene->isRemote = model.source.remote;
    if (model.background) {
        scene->backgroundColor = *model.background;
    }
    if (model.initialView) {
        // The scene starts at this view and also keeps a copy of it, apart from the one that
        // changes as the view moves.
        scene->setViewRect(*model.initialView);
        scene->initialViewRect = *model.initialView;
    }
    if (model.viewLimit) {
        scene->viewportLimit = std::make_unique<engine::Rect>(*model.viewLimit);
    }
    // A document that is no JSON object adds no widgets, yet the scene still gets its toolbar.
    if (model.document.IsObject()) {
        // This has to come before the factories run, since they look for their textures in the
        // cache.
        if (!model.source.remote) {
            preloadLocalImages(model.document, dataFolderOf(model.source.documentUrl));
        }
        WidgetContext context(scene, &openLinkedScreen, nullptr, model.source.documentUrl);
        context.setSeamless(model.seamless);
        const WidgetFactories& factories = widgetFactories();
        for (const WidgetElement& widget : model.widgets) {
            const auto factory = factories.find(widget.type);
            // A widget type without a factory is passed over, and the rest of the screen is still
            // built.
            if (factory != factories.end()) {
                factory->second(*widget.object, context);
            }
        }
    }
    scene->createToolbar();
    return scene;
}

Navigate2D* buildScreen(const char* text, bool remote, DocumentReport* report) {
    return buildFromText(text, ScreenSource{remote, std::string()}, report, nullptr);
}

Navigate2D* buildFileScreen(const char* text, const std::string& location, DocumentReport* report) {
    return buildFromText(text, ScreenSource{false, location}, report, nullptr);
}

Navigate2D* buildFetchedScreen(const char* text, const std::string& documentUrl, DocumentReport* report,
                               bool* documentRead) {
    return buildFromText(text, ScreenSource{true, documentUrl}, report, documentRead);
}

// Creates nothing when no factory is found for the element; the context's report is handed to that
// search.
void createWidget(const rapidjson::Value& element, WidgetContext& context) {
    if (const WidgetFactory* factory = findWidgetFactory(element, widgetFactories(), context.report())) {
        (*factory)(element, context);
    }
}

// This context is given no document location, unlike the one in `buildScreen`.
void createWidget(const rapidjson::Value& element, Navigate2D* scene) {
    WidgetContext context(scene, &openLinkedScreen);
    createWidget(element, context);
}

}  // namespace velnorzui
