// GlRenderer.cpp - placeholder until the OpenGL window lands.
#include "engine/render/RenderBackend.h"

namespace eng::render {
std::shared_ptr<Backend> createGlRenderer(const EngineConfig&, std::string& error) {
    error = "the OpenGL window is not built yet";
    return nullptr;
}
}  // namespace eng::render
