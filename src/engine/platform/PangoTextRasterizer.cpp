#include "engine/platform/PangoTextRasterizer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Pango takes text as valid UTF-8 only; a broken byte shows as the replacement character
// instead of cutting the line short.
std::string validUtf8(const std::string& line) {
    if (g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
        return line;
    }
    gchar* mended = g_utf8_make_valid(line.data(), static_cast<gssize>(line.size()));
    std::string result(mended);
    g_free(mended);
    return result;
}

int pixelsUp(int pangoUnits) {
    return (pangoUnits + PANGO_SCALE - 1) / PANGO_SCALE;
}

}  // namespace

// [SECTION] One font at one size ---------------------------------------------------------------------

class PangoTextRasterizer::Font : public RasterFont {
  public:
    Font(PangoContext* context, const std::string& family, int pixelSize)
        : _layout(pango_layout_new(context)) {
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family.c_str());
        pango_font_description_set_absolute_size(description, double(pixelSize) * PANGO_SCALE);
        pango_layout_set_font_description(_layout, description);
        pango_layout_set_single_paragraph_mode(_layout, TRUE);
        // The metrics of the named font alone, so lines stand as far apart whatever script they
        // hold and a label measures the same whichever fallback fonts its text calls on.
        PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
        _ascent = pixelsUp(pango_font_metrics_get_ascent(metrics));
        const int descent = pixelsUp(pango_font_metrics_get_descent(metrics));
        _lineHeight = std::max(1, _ascent + descent);
        _lineSkip = std::max(_lineHeight, pixelsUp(pango_font_metrics_get_height(metrics)));
        pango_font_metrics_unref(metrics);
        pango_font_description_free(description);
    }
    ~Font() override { g_object_unref(_layout); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int lineSkip() const override { return _lineSkip; }
    int lineHeight() const override { return _lineHeight; }

    std::optional<int> measureLine(const std::string& line) const override {
        PangoRectangle logical = layOut(line);
        return logical.width;
    }

    bool renderLine(const std::string& line, LineCoverage& coverage) const override {
        const PangoRectangle logical = layOut(line);
        if (logical.width <= 0) {
            return false;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, logical.width, _lineHeight);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return false;
        }
        cairo_t* cairo = cairo_create(surface);
        // Every line's baseline sits where the named font puts it, so lines of different scripts
        // line up.
        const int baseline = pango_layout_get_baseline(_layout) / PANGO_SCALE;
        cairo_move_to(cairo, double(-logical.x), double(_ascent - baseline));
        pango_cairo_show_layout(cairo, _layout);
        cairo_destroy(cairo);
        cairo_surface_flush(surface);

        coverage.width = logical.width;
        coverage.height = _lineHeight;
        coverage.alpha.resize(static_cast<std::size_t>(logical.width) *
                              static_cast<std::size_t>(_lineHeight));
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
        for (int row = 0; row < _lineHeight; ++row) {
            std::memcpy(coverage.alpha.data() +
                            static_cast<std::size_t>(logical.width) * static_cast<std::size_t>(row),
                        pixels + stride * static_cast<std::size_t>(row),
                        static_cast<std::size_t>(logical.width));
        }
        cairo_surface_destroy(surface);
        return true;
    }

  private:
    PangoRectangle layOut(const std::string& line) const {
        const std::string text = validUtf8(line);
        pango_layout_set_text(_layout, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical{};
        pango_layout_get_pixel_extents(_layout, nullptr, &logical);
        return logical;
    }

    PangoLayout* _layout;
    int _ascent = 0;
    int _lineHeight = 1;
    int _lineSkip = 1;
};

// [SECTION] The rasterizer ---------------------------------------------------------------------------

PangoTextRasterizer::PangoTextRasterizer() = default;

PangoTextRasterizer::~PangoTextRasterizer() {
    _fonts.clear();
    if (_context != nullptr) {
        g_object_unref(_context);
    }
    if (_fontMap != nullptr) {
        g_object_unref(_fontMap);
    }
    if (_fontSet != nullptr) {
        FcConfigDestroy(_fontSet);
    }
}

// The system's fonts are scanned only when the first label asks for a font.
bool PangoTextRasterizer::start() {
    if (_started) {
        return _context != nullptr;
    }
    _started = true;
    _fontSet = FcInitLoadConfigAndFonts();
    if (_fontSet == nullptr) {
        return false;
    }
    _fontMap = pango_cairo_font_map_new();
    if (_fontMap == nullptr || !PANGO_IS_FC_FONT_MAP(_fontMap)) {
        return false;
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(_fontMap), _fontSet);
    _context = pango_font_map_create_context(_fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Glyph positions that do not snap to whole pixels keep a label's width the same at every
    // raster step.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(_context, options);
    cairo_font_options_destroy(options);
    return true;
}

std::string PangoTextRasterizer::familyOf(const std::string& fullPath) {
    const auto known = _families.find(fullPath);
    if (known != _families.end()) {
        return known->second;
    }
    std::string family;
    int faces = 0;
    const auto* file = reinterpret_cast<const FcChar8*>(fullPath.c_str());
    if (FcPattern* pattern = FcFreeTypeQuery(file, 0, nullptr, &faces)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr &&
            FcConfigAppFontAddFile(_fontSet, file) == FcTrue) {
            family = reinterpret_cast<const char*>(name);
            // The font map caches what it has matched; it must see the new face.
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(_fontMap));
        }
        FcPatternDestroy(pattern);
    }
    _families[fullPath] = family;
    return family;
}

RasterFont* PangoTextRasterizer::openFont(const std::string& fullPath, int pixelSize) {
    const auto key = std::make_pair(fullPath, pixelSize);
    const auto cached = _fonts.find(key);
    if (cached != _fonts.end()) {
        return cached->second.get();
    }
    if (pixelSize <= 0 || !start()) {
        return nullptr;
    }
    const std::string family = familyOf(fullPath);
    if (family.empty()) {
        return nullptr;
    }
    auto& font = _fonts[key];
    font = std::make_unique<Font>(_context, family, pixelSize);
    return font.get();
}

// Linked in whole with the desktop platform, so whoever links it gets shaped text by default.
// The engine object keeps the rasterizer until its labels are gone: they keep pointers to its fonts.
std::unique_ptr<TextRasterizer> TextRasterizer::makePlatformDefault() {
    return std::make_unique<PangoTextRasterizer>();
}

}  // namespace engine
