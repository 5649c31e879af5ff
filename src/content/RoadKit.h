// RoadKit.h - roads drawn from the same description the traffic drives on (traffic::RoadDesc):
// asphalt, kerbs, lane marks and stop lines, left open where the road crosses a junction. One
// renderer per straight span of the centre line, in three shared materials.
#pragma once

#include <string>

#include "platform/SceneObject.h"
#include "traffic/LaneGraph.h"

namespace content {

// Draws `road` under `parent`. Spans of the centre line are drawn straight (bends are corners;
// give a bend several points for a smooth curve), tilted where its heights change. With kerbs
// off only the asphalt and marks are drawn (a road that continues into a junction pad).
eng::SceneObject* drawRoad(eng::SceneObject* parent, const std::string& name, const traffic::RoadDesc& road, bool kerbs = true);

// A square of asphalt where roads cross, `size` metres on a side.
eng::SceneObject* junctionPad(eng::SceneObject* parent, eng::Vec3 centre, float size);

}  // namespace content
