#include "engine/scene/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/math/AffineTransform.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/TextRasterizer.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

namespace {

// Labels coming into view together (a zoom out over a dense canvas) are rasterised over several
// frames: once a frame has made this many pixels of text (measured: about 17 ms of rendering
// and upload on a loaded desktop with a software GL), further labels wait for the next frame.
// The first label of a frame is always made, whatever its size.
constexpr std::int64_t kRasterisedPixelsPerFrame = 1024 * 1024;
// Text drawn less than this many points high is an unreadable smear: it is not rasterised (and
// not drawn) until it is shown larger.
constexpr float kSmallestDrawnLineHeight = 1.0f;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

int lineWidth(const RasterFont& font, const std::string& line) {
    return line.empty() ? 0 : font.measureLine(line).value_or(0);
}

// Breaks one line at spaces so that no piece is wider than `maxWidth` pixels; a single word
// wider than that stays whole on its own line.
void wrapLine(const RasterFont& font, const std::string& line, int maxWidth, std::vector<std::string>& out) {
    std::string current;
    std::size_t position = 0;
    while (position <= line.size()) {
        std::size_t space = line.find(' ', position);
        if (space == std::string::npos) {
            space = line.size();
        }
        const std::string word = line.substr(position, space - position);
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (!current.empty() && lineWidth(font, candidate) > maxWidth) {
            out.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
        position = space + 1;
    }
    out.push_back(current);
}

std::vector<std::string> layoutLines(const RasterFont& font, const std::string& text, int maxLineWidth) {
    std::vector<std::string> lines;
    if (text.empty()) {
        return lines;
    }
    for (const std::string& line : splitLines(text)) {
        if (maxLineWidth > 0) {
            wrapLine(font, line, maxLineWidth, lines);
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

int blockHeightOf(const RasterFont& font, std::size_t lineCount) {
    if (lineCount == 0) {
        return 0;
    }
    const std::int64_t tallness = std::int64_t{font.lineSkip()} * static_cast<std::int64_t>(lineCount - 1) +
                                  std::max(font.lineHeight(), 1);
    return static_cast<int>(std::min<std::int64_t>(tallness, std::int64_t{Image::maxImageDimension()} + 1));
}

// What the labels of the current engine hold together.
LabelCache& labels() {
    return Engine::get().labelCache();
}

// True when a label of `pixels` may be rasterised in this frame; counts it if so.
bool takeFromFrameBudget(std::int64_t pixels) {
    LabelCache& cache = labels();
    const std::uint64_t frame = Director::getFrameSerial();
    if (cache.budgetFrame != frame) {
        cache.budgetFrame = frame;
        cache.budgetPixels = 0;
    }
    if (cache.budgetPixels > 0 && cache.budgetPixels + pixels > kRasterisedPixelsPerFrame) {
        return false;
    }
    cache.budgetPixels += pixels;
    return true;
}

// The text waits for a later frame's budget: that frame is drawn even if nothing else changes.
void requestRedraw() {
    if (Director* director = Director::peekInstance()) {
        director->getFrameDemand().requestRedraw();
    }
}

bool viewIsMoving() {
    const Director* director = Director::peekInstance();
    return director != nullptr && director->isViewMoving();
}

// What all text may hold while some of it is above step 1: a number of windows' worth of device
// pixels.
std::size_t zoomedTextBudget(const Renderer& renderer) {
    const Director* director = Director::peekInstance();
    const Size visible = director != nullptr ? director->getVisibleSize() : Size::ZERO;
    const double pixelsPerPoint = renderer.getPixelsPerPoint();
    const double pixels = double(visible.width) * pixelsPerPoint * double(visible.height) * pixelsPerPoint;
    return static_cast<std::size_t>(std::max(0.0, pixels) * 4.0 * Label::kSharpenedScreens);
}

// A release pass looks at no more labels than this, so a view full of labels larger than the
// budget costs a bounded amount per rasterised label instead of a walk over all of them.
constexpr int kMostLabelsLookedAtPerRelease = 64;

std::size_t pixelBytes(const Size& size) {
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
}

}  // namespace

// [SECTION] Label ------------------------------------------------------------------------------------

Label::Label() = default;

Label::~Label() {
    leaveRasterisedList();
}

Label::RasterStatistics Label::getRasterStatistics() {
    return {labels().rasterisations, labels().stepChanges, labels().rasterisedBytes, labels().sharpenedBytes};
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                            int maxLineWidth) {
    auto* label = new Label();
    if (!label->init() || !label->initWithTTF(config, text, alignment, maxLineWidth)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool Label::initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                        int maxLineWidth) {
    if (config.fontFilePath.empty() || !std::isfinite(config.fontSize)) {
        return false;
    }
    const std::string fullPath = FileUtils::getInstance()->pathUnderRoot(config.fontFilePath);
    if (fullPath != labels().foundFontLocation) {
        if (FileUtils::getInstance()->fullPathForFilename(config.fontFilePath).empty()) {
            return false;
        }
        labels().foundFontLocation = fullPath;
    }
    const int pixelSize = std::max(1, static_cast<int>(std::lround(config.fontSize)));
    _rasterizer = TextRasterizer::getInstance();
    _font = _rasterizer->openFont(fullPath, pixelSize);
    if (_font == nullptr) {
        return false;
    }
    _fontFullPath = fullPath;
    _pixelSize = pixelSize;
    _alignment = alignment;
    _maxLineWidth = std::max(0, maxLineWidth);
    _text = text;
    measure();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    measure();
}

// The colour tints the white text through the vertex colour; the pixels stay as they are.
void Label::setColor(const Color3B& color) {
    Node::setColor(color);
}

// Sizes the block from the lines' measured widths and drops the old pixels; nothing is rendered.
void Label::measure() {
    const std::vector<std::string> lines = layoutLines(*_font, _text, _maxLineWidth);
    const int blockHeight = blockHeightOf(*_font, lines.size());
    int blockWidth = 0;
    for (const std::string& line : lines) {
        blockWidth = std::max(blockWidth, lineWidth(*_font, line));
    }
    const int largest = Image::maxImageDimension();
    _drawable = blockWidth > 0 && blockHeight > 0 && blockWidth <= largest && blockHeight <= largest;
    _waitingToBeRasterised = _drawable;
    forgetPixels();
    // The block's size even when it is too large for a texture and nothing is drawn.
    setContentSize(Size(static_cast<float>(blockWidth), static_cast<float>(blockHeight)));
    markBoundsDirty();
}

Rect Label::getDrawBounds() const {
    if (!_drawable) {
        return Rect::ZERO;
    }
    const Size& size = getContentSize();
    return {0.0f, 0.0f, size.width, size.height};
}

void Label::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    _lastDrawnFrame = Director::getFrameSerial();
    const bool still = !viewIsMoving();
    if (!still) {
        labels().sweptSinceTheViewMoved = false;
    } else if (!labels().sweptSinceTheViewMoved) {
        labels().sweptSinceTheViewMoved = true;
        releaseUnseenSharpened();
    }
    if (_waitingToBeRasterised) {
        // How tall one line comes out on the screen: the length of the text's up axis.
        const float pointsPerPixel = std::hypot(nodeToWorld.c, nodeToWorld.d);
        if (pointsPerPixel * static_cast<float>(_font->lineHeight()) < kSmallestDrawnLineHeight ||
            getOpacity() == 0) {
            return;
        }
        const int step = still ? chooseStep(renderer, nodeToWorld) : 1;
        if (!takeFromFrameBudget(pixelsAt(step))) {
            requestRedraw();
            return;
        }
        rasterise(step);
        releaseUnseenPixels();
    } else if (still && _rasterStep > 0 && getOpacity() != 0) {
        const int step = chooseStep(renderer, nodeToWorld);
        if (step != _rasterStep) {
            if (takeFromFrameBudget(pixelsAt(step))) {
                ++labels().stepChanges;
                rasterise(step);
                releaseUnseenPixels();
            } else {
                requestRedraw();
            }
        }
    }
    Sprite::draw(renderer, nodeToWorld);
}

std::int64_t Label::pixelsAt(int step) const {
    const Size& size = getContentSize();
    return static_cast<std::int64_t>(size.width) * static_cast<std::int64_t>(size.height) * step * step;
}

// The nearest power of two to the on-screen scale (in device pixels per font pixel), then halved
// until it fits; labels out of view give way first when the memory budget is short.
int Label::chooseStep(const Renderer& renderer, const AffineTransform& nodeToWorld) {
    const float scale = renderer.getPixelsPerPoint() * std::max(std::hypot(nodeToWorld.a, nodeToWorld.b),
                                                                std::hypot(nodeToWorld.c, nodeToWorld.d));
    if (!std::isfinite(scale)) {
        return 1;
    }
    constexpr float kSquareRootOfTwo = 1.41421356f;
    int step = 1;
    while (step < _largestStep && scale >= static_cast<float>(step) * kSquareRootOfTwo) {
        step *= 2;
    }
    if (step == 1) {
        return 1;
    }
    const std::size_t budget = zoomedTextBudget(renderer);
    if (!stepFits(step, budget) && labels().lastRoomMadeFrame != Director::getFrameSerial()) {
        // Once a frame is enough: after it only labels seen lately hold pixels.
        labels().lastRoomMadeFrame = Director::getFrameSerial();
        releaseUnseen(labels().firstRasterised);
    }
    const int wanted = step;
    while (step > 1 && !stepFits(step, budget)) {
        step /= 2;
    }
    if (step == wanted) {
        _stepWaitedFor = 0;
    } else if (_stepWaitedFor != wanted) {
        // Labels drawn in the frame before still count as seen: once this frame has shown which
        // are out of view, the next can make room. One more frame for it, not one per frame.
        _stepWaitedFor = wanted;
        requestRedraw();
    }
    return step;
}

bool Label::stepFits(int step, std::size_t zoomedTextBudget) const {
    if (step == 1) {
        return true;
    }
    const Size& size = getContentSize();
    const std::int64_t largest = Image::maxImageDimension();
    if (static_cast<std::int64_t>(size.width) * step > largest ||
        static_cast<std::int64_t>(size.height) * step > largest ||
        pixelsAt(step) > kRasterisedPixelsPerFrame) {
        return false;
    }
    return labels().rasterisedBytes - _heldBytes + static_cast<std::size_t>(pixelsAt(step)) * 4 <=
           zoomedTextBudget;
}

void Label::forgetPixels() {
    leaveRasterisedList();
    replaceTexture(nullptr);
    _rasterStep = 0;
}

void Label::leaveRasterisedList() {
    if (_sharpenedSlot != kNotSharpened) {
        labels().sharpenedBytes -= _heldBytes;
        Label* moved = labels().sharpened.back();
        labels().sharpened[_sharpenedSlot] = moved;
        moved->_sharpenedSlot = _sharpenedSlot;
        labels().sharpened.pop_back();
        _sharpenedSlot = kNotSharpened;
    }
    if (_heldBytes > 0) {
        labels().rasterisedBytes -= _heldBytes;
        (_previousRasterised != nullptr ? _previousRasterised->_nextRasterised : labels().firstRasterised) =
            _nextRasterised;
        (_nextRasterised != nullptr ? _nextRasterised->_previousRasterised : labels().lastRasterised) =
            _previousRasterised;
        _previousRasterised = nullptr;
        _nextRasterised = nullptr;
        _heldBytes = 0;
    }
}

// Drawn in this frame or the one before: in view, or (later in this frame) about to be.
bool Label::wasSeenLately() const {
    return _lastDrawnFrame + 1 >= Director::getFrameSerial();
}

void Label::releaseUnseenPixels() {
    Label* label = labels().firstRasterised;
    for (int looked = 0; label != nullptr && labels().rasterisedBytes > kKeptTextureBytes &&
                         looked < kMostLabelsLookedAtPerRelease;
         ++looked) {
        Label* next = label->_nextRasterised;
        if (!label->wasSeenLately()) {
            label->forgetPixels();
            label->_waitingToBeRasterised = true;
        }
        label = next;
    }
}

void Label::releaseUnseenSharpened() {
    // From the back, so that the label moved into a freed slot has been looked at already.
    for (std::size_t index = labels().sharpened.size(); index-- > 0;) {
        Label* label = labels().sharpened[index];
        if (!label->wasSeenLately()) {
            label->forgetPixels();
            label->_waitingToBeRasterised = true;
        }
    }
}

void Label::releaseUnseen(Label* first) {
    for (Label* label = first; label != nullptr;) {
        Label* next = label->_nextRasterised;
        if (!label->wasSeenLately()) {
            label->forgetPixels();
            label->_waitingToBeRasterised = true;
        }
        label = next;
    }
}

// Renders every line in white with the font at `step` times its size and stacks them, aligned,
// into one RGBA texture `step` times the size of the measured block; the lines are laid out as
// at step 1, so every step shows the same text block. A line that renders wider than it measured
// is clipped at the block's edge. The pixels held before go only once the new ones are made.
void Label::rasterise(int step) {
    _waitingToBeRasterised = false;
    RasterFont* font = step == 1 ? _font : _rasterizer->openFont(_fontFullPath, _pixelSize * step);
    if (font == nullptr) {
        // Not again in every frame: this label stays at the font size.
        _largestStep = 1;
        font = _font;
        step = 1;
    }
    ++labels().rasterisations;
    const std::vector<std::string> lines = layoutLines(*_font, _text, _maxLineWidth);
    const Size size = getContentSize();
    const int blockWidth = static_cast<int>(size.width) * step;
    const int blockHeight = static_cast<int>(size.height) * step;
    const int lineSkip = _font->lineSkip() * step;
    const std::size_t rowBytes = static_cast<std::size_t>(blockWidth) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(blockHeight), 0);
    // White everywhere, so filtering at glyph edges never pulls in a dark fringe.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    }
    LineCoverage coverage;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lines[index].empty() || !font->renderLine(lines[index], coverage)) {
            continue;
        }
        const int width = std::min(coverage.width, blockWidth);
        int left = 0;
        if (_alignment == TextHAlignment::CENTER) {
            left = (blockWidth - width) / 2;
        } else if (_alignment == TextHAlignment::RIGHT) {
            left = blockWidth - width;
        }
        const int top = lineSkip * static_cast<int>(index);
        for (int row = 0; row < coverage.height && top + row < blockHeight; ++row) {
            if (top + row < 0) {
                continue;
            }
            const std::uint8_t* from = coverage.alpha.data() + static_cast<std::size_t>(coverage.width) *
                                                                   static_cast<std::size_t>(row);
            std::uint8_t* to = pixels.data() + rowBytes * static_cast<std::size_t>(top + row) +
                               static_cast<std::size_t>(left) * 4;
            for (int column = 0; column < width; ++column) {
                // Lines may overlap by a pixel or two; keep the stronger coverage.
                to[column * 4 + 3] = std::max(to[column * 4 + 3], from[column]);
            }
        }
    }
    Texture2D* texture = Texture2D::createWithPixels(pixels.data(), blockWidth, blockHeight);
    leaveRasterisedList();
    replaceTexture(texture);
    _rasterStep = texture != nullptr ? step : 0;
    if (texture != nullptr) {
        _heldBytes = pixelBytes(Size(static_cast<float>(blockWidth), static_cast<float>(blockHeight)));
        _previousRasterised = labels().lastRasterised;
        (labels().lastRasterised != nullptr ? labels().lastRasterised->_nextRasterised
                                            : labels().firstRasterised) = this;
        labels().lastRasterised = this;
        labels().rasterisedBytes += _heldBytes;
        if (step > 1) {
            _sharpenedSlot = labels().sharpened.size();
            labels().sharpened.push_back(this);
            labels().sharpenedBytes += _heldBytes;
        }
    }
}

}  // namespace engine
