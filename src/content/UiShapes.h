// UiShapes.h - round pictures for the interface (discs and rings), made once at run time: the
// interface draws rectangles, and a sprite with these gives the sticks, wheels and knobs their
// round look. White, so an image's colour tints them.
#pragma once

#include "platform/Ui.h"

namespace content::ui {

// A disc (inner = 0) or a ring whose hole is `inner` of its radius (0..1), antialiased.
eng::Sprite circleSprite(float inner = 0);

}  // namespace content::ui
