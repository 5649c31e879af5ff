// IconPainter.h - draws a model's pieces into a small picture on the CPU, for the catalogue's
// icons: the same meshes the scenes draw, seen from one direction, lit by one light, on a
// transparent background. It needs no window, so headless runs have the same icons.
#pragma once

#include "content/BusModels.h"
#include "platform/Render.h"

namespace content {

struct IconView {
    int width = 192, height = 112;  // pixels
    float yaw = -35;                // degrees the camera turns around the model from its front (- : its left, door side)
    float pitch = 18;               // degrees the camera looks down
    float margin = 0.06f;           // of the picture, on every side
};

// An RGBA picture of the pieces, fitted to the view (row 0 at the top), or nullptr when there
// is nothing to draw.
eng::TexturePtr paintIcon(const std::vector<ModelPiece>& pieces, const IconView& view, const std::string& name);

}  // namespace content
