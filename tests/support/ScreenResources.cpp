/*
 * Points the engine's resource root at a temporary folder holding a font, an optional cursor image
 * and whatever files a test writes. The constructor saves the previous root and the destructor
 * puts it back, so instances that overlap must end in reverse order. The widget factories it
 * registers are not unregistered.
 */
#include "support/ScreenResources.h"

#include <filesystem>

#include "app/WidgetRegistration.h"
#include "engine/platform/FileUtils.h"

namespace testsupport {

ScreenResources::ScreenResources(bool withCursor)
    : _savedRoot(engine::FileUtils::getInstance()->getResourceRoot()) {
    if (withCursor) {
        _directory.write("cursor.png", encodeImage(ImageFileType::PNG, 8, 8, solidRgba(8, 8, 255, 255, 255)));
    }
    // copy_file does not create folders, so "fonts" must exist first. It throws if the font is
    // missing from the test resources.
    std::filesystem::create_directories(std::filesystem::path(_directory.path()) / "fonts");
    std::filesystem::copy_file(std::filesystem::path(VELNORZUI_TEST_RESOURCES) / "fonts" / "Marker Felt.ttf",
                               std::filesystem::path(_directory.path()) / "fonts" / "Marker Felt.ttf");
    std::filesystem::create_directories(std::filesystem::path(_directory.path()) / "data");
    engine::FileUtils::getInstance()->setResourceRoot(_directory.path());
    // As the application does when it starts.
    velnorzui::registerWidgetFactories();
}

ScreenResources::~ScreenResources() {
    engine::FileUtils::getInstance()->setResourceRoot(_savedRoot);
}

std::string ScreenResources::writeDataImage(const std::string& name, int width, int height, std::uint8_t red,
                                            std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) const {
    _directory.write("data/" + name, encodeImage(ImageFileType::PNG, width, height,
                                                 solidRgba(width, height, red, green, blue, alpha)));
    // The result is relative to the resource root, ready to be named in a screen document.
    return "data/" + name;
}

std::string ScreenResources::writeDataBytes(const std::string& name,
                                            const std::vector<std::uint8_t>& bytes) const {
    _directory.write("data/" + name, bytes);
    return "data/" + name;
}

std::string ScreenResources::writeDataText(const std::string& name, const std::string& text) const {
    _directory.write("data/" + name, text);
    return "data/" + name;
}

std::string ScreenResources::writeFile(const std::string& name, const std::string& text) const {
    // Takes a name relative to the root, without the "data/" prefix, and passes on the result of
    // the write.
    return _directory.write(name, text);
}

}  // namespace testsupport
