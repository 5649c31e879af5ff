// UiDraw.cpp - turns the interface's draw list into quads (see UiDraw.h).
#include "engine/render/UiDraw.h"

namespace eng::render {

void buildInterface(UiList& out, int, int) { out.clear(); }

}  // namespace eng::render
