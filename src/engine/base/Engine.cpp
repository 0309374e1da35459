#include "engine/base/Engine.h"

#include <atomic>
#include <cassert>

#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/platform/TextRasterizer.h"

namespace engine {

namespace {

// The one mutable thing at file scope in the program: which engine the engine calls reach. Set
// and cleared on the main thread; decode workers read it (their engine outlives them).
std::atomic<Engine*> currentEngine{nullptr};

// Without a platform there are no fonts: every label reports a font that cannot be loaded.
class NoFonts : public TextRasterizer {
  public:
    RasterFont* openFont(const std::string& /*fullPath*/, int /*pixelSize*/) override { return nullptr; }
};

}  // namespace

Engine::Registration::Registration(Engine* engine) : previous(currentEngine.exchange(engine)) {}

Engine::Registration::~Registration() {
    currentEngine.store(previous);
}

void Engine::DirectorSlot::destroy() {
    if (director == nullptr) {
        return;
    }
    director->shutDown();
    Director* ended = director;
    director = nullptr;
    delete ended;
}

Engine::Engine() : _registration(this), _platformText(TextRasterizer::makePlatformDefault()) {}

// The services that hold callbacks go while everything else is still whole, so that what their end
// releases (a dropped request's callback, a scene that exits) finds the others: the HTTP client and
// the decode pool first, as their deliveries ride on the director's scheduler, then the director.
Engine::~Engine() {
    _ending = true;
    endTransfersAndDecodes();
    destroyDirector();
}

Engine& Engine::get() {
    if (Engine* engine = currentEngine.load()) {
        return *engine;
    }
    // Code that runs without an application: the engine lives as long as the process, reachable
    // as the current one.
    return *new Engine();
}

Engine* Engine::peek() {
    return currentEngine.load();
}

Director* Engine::director() {
    if (_director.director == nullptr) {
        assert(!_ending && "the director is asked for while its engine is torn down");
        _director.director = new Director(*this);
    }
    return _director.director;
}

TextRasterizer& Engine::textRasterizer() {
    if (_installedText != nullptr) {
        return *_installedText;
    }
    if (_platformText != nullptr) {
        return *_platformText;
    }
    if (_noText == nullptr) {
        _noText = std::make_unique<NoFonts>();
    }
    return *_noText;
}

DecodePool* Engine::decodePool() {
    if (_decodePool == nullptr) {
        _decodePool = std::make_unique<DecodePool>(DecodePool::defaultThreadCount());
    }
    return _decodePool.get();
}

void Engine::endTransfersAndDecodes() {
    // Out of the slot first: what the client's end releases may ask for a client again.
    std::unique_ptr<EngineService> client = std::move(_httpClient);
    client.reset();
    destroyDecodePool();
}

void Engine::destroyDecodePool() {
    // Reset through a moved-out pointer: the pool's destruction may ask for the pool.
    std::unique_ptr<DecodePool> pool = std::move(_decodePool);
}

}  // namespace engine
