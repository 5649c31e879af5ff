/*
 * Measures the straight-line distance from each listed bus to the end point and compares the
 * asking position with the largest of them.
 */
#include "career/BusPositionController.h"

#include <algorithm>

#include "platform/Log.h"

bool BusPositionController::IsLastBus(eng::Vec3 currentPos) {
    eng::SceneObject* end = endPosition.get();
    if (!end) {
        eng::Log::warning("BusPositionController: no end position is set; every bus counts as the last");
        return true;
    }
    eng::Vec3 e = end->transform().position();
    distanceFromEnd.clear();
    for (auto& b : busPositions)
        if (eng::SceneObject* o = b.get()) distanceFromEnd.push_back(double(eng::distance(o->transform().position(), e)));
    double d = double(eng::distance(currentPos, e));
    eng::Log::info(eng::Log::fmt("%g", d));
    if (distanceFromEnd.empty()) return true;
    double max = *std::max_element(distanceFromEnd.begin(), distanceFromEnd.end());
    // With listed distances 120, 299.5 and 301, a bus at 299.5 passes (1.5 behind the largest) and
    // one at 120 does not.
    return max - d <= 2.0;
}
