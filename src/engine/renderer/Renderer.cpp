/*
 * Enters each renderer in the engine's live list when it is made and takes it out when it is
 * destroyed.
 */
#include "engine/renderer/Renderer.h"

#include "engine/base/Engine.h"
#include "engine/renderer/LiveRenderers.h"

namespace engine {

// `_serial` is initialised through `_liveRenderers`, so that field must stay declared first.
Renderer::Renderer() : _liveRenderers(&Engine::get().liveRenderers()), _serial(_liveRenderers->add(this)) {}

Renderer::~Renderer() {
    _liveRenderers->remove(this);
}

bool Renderer::isAlive(const Renderer* renderer, std::uint64_t serial) {
    return Engine::get().liveRenderers().contains(renderer, serial);
}

}  // namespace engine
