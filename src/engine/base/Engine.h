#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/EngineService.h"
#include "engine/image/DecodeBudget.h"
#include "engine/platform/DisplayState.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/LiveRenderers.h"
#include "engine/scene/LabelCache.h"

namespace engine {

class Application;
class DecodePool;
class Director;
class TextRasterizer;

// The engine object: it owns every service of the engine (the director with its frame loop,
// scene stack, scheduler and texture cache; the autorelease pool; file access; the text
// rasterizer and what labels hold; the decode pool and its budget; the HTTP client) and the
// program's own long-lived state (`programState`). The application owns one, made with it; code
// that runs without an application (tests, tools, benchmarks) gets one made on first use that
// lives as long as the process, and an application made then runs on that one. The engine
// calls (`Director::getInstance`, `FileUtils::getInstance`, ...) are accessors onto the current
// engine, and nodes reach theirs through `Node::getEngine`.
//
// Destruction: the HTTP client and the decode pool go first (their callbacks ride on the
// director's scheduler), then the director with its scenes, while every other member is whole;
// then the members in reverse order: the program's state, the autorelease pool, labels, the
// rasterizer, files. Every service stays reachable while the engine is torn down, so a scene that
// exits still finds the director.
//
// Engines nest: one made while another exists is current until it goes, and then the earlier one
// is current again. Main thread only, except where a member says otherwise.
class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The current engine, made on first use when none exists.
    static Engine& get();
    // The current engine, or null when none exists. May be asked from any thread while the engine
    // lives.
    static Engine* peek();

    // --- Services -------------------------------------------------------------------------------
    // The director, made on first use (and again after `destroyDirector`).
    Director* director();
    // Null before the director was made, after `destroyDirector`, and once it was torn down.
    Director* peekDirector() const { return _director.director; }
    // Ends the director's scenes and tears it down; a later `director` makes a fresh one.
    void destroyDirector() { _director.destroy(); }

    Application* getApplication() const { return _application; }
    void setApplication(Application* application) { _application = application; }

    AutoreleasePool& autoreleasePool() { return _autoreleasePool; }
    FileUtils& files() { return _files; }
    // The installed rasterizer, else the platform's, else one that opens no font.
    TextRasterizer& textRasterizer();
    // Installs a rasterizer the caller keeps; null goes back to the default.
    void setTextRasterizer(TextRasterizer* rasterizer) { _installedText = rasterizer; }
    LabelCache& labelCache() { return _labels; }
    LiveRenderers& liveRenderers() { return _renderers; }
    // Thread-safe where DisplayState says so.
    DisplayState& display() { return _display; }
    // Thread-safe.
    DecodeBudget& decodeBudget() { return _decodeBudget; }
    // Made on first use.
    DecodePool* decodePool();
    // Safe when there is none.
    void destroyDecodePool();
    // Abandons every transfer and decode at once: the HTTP client and the decode pool go. For the
    // end of the program, so that nothing waits on a connection or a picture while the rest is
    // taken down.
    void endTransfersAndDecodes();
    // Where the HTTP client lives (the network library fills it): the engine core does not link it.
    std::unique_ptr<EngineService>& httpClientSlot() { return _httpClient; }

    // A number of its own for every frame drawn by any director of this engine.
    std::uint64_t getFrameSerial() const { return _frameSerial; }
    void frameEnded() { ++_frameSerial; }
    // Increasing over every node added to a parent, so siblings of equal z-order keep the order
    // they came in.
    std::uint64_t nextOrderOfArrival() { return ++_orderOfArrival; }

    // --- The program's state ------------------------------------------------------------------------
    // The program's one object of type `T` (default-constructible), made on first use and destroyed
    // with the engine, after the director: the program's process-wide state lives here.
    template <typename T>
    T& programState() {
        for (auto& [type, state] : _programStates) {
            if (type == std::type_index(typeid(T))) {
                return static_cast<Held<T>&>(*state).value;
            }
        }
        auto held = std::make_unique<Held<T>>();
        T& value = held->value;
        _programStates.emplace_back(std::type_index(typeid(T)), std::move(held));
        return value;
    }

  private:
    template <typename T>
    struct Held : EngineService {
        T value;
    };

    // Current from the first member made to the last member destroyed.
    struct Registration {
        explicit Registration(Engine* engine);
        ~Registration();
        Engine* previous;
    };

    // Tears the director down while it is still the engine's: exiting scenes reach it.
    struct DirectorSlot {
        ~DirectorSlot() { destroy(); }
        void destroy();
        Director* director = nullptr;
    };

    Registration _registration;
    bool _ending = false;
    Application* _application = nullptr;
    std::uint64_t _frameSerial = 0;
    std::uint64_t _orderOfArrival = 0;
    DisplayState _display;
    LiveRenderers _renderers;
    FileUtils _files;
    std::unique_ptr<TextRasterizer> _platformText;
    std::unique_ptr<TextRasterizer> _noText;
    TextRasterizer* _installedText = nullptr;
    DecodeBudget _decodeBudget;
    LabelCache _labels;
    AutoreleasePool _autoreleasePool;
    std::vector<std::pair<std::type_index, std::unique_ptr<EngineService>>> _programStates;
    std::unique_ptr<DecodePool> _decodePool;
    std::unique_ptr<EngineService> _httpClient;
    DirectorSlot _director;
};

}  // namespace engine
