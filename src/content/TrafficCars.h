// TrafficCars.h - the road traffic's vehicles as objects built from primitive meshes, with how
// each kind drives: hatchbacks, saloons, microbuses, green CNG auto-rickshaws, pick-ups and
// lorries. Each has a painted body that TraficRanmonize re-paints whenever the car comes back
// from the pool, and head and tail lamps (TraficLight) that light at night.
#pragma once

#include <string>
#include <vector>

#include "traffic/TrafficManager.h"

namespace content {

// Every kind, ready for TrafficManager::bodies.
std::vector<TrafficBody> trafficBodies();

// Builds one kind's look under `root` (origin on the ground, +Z forward). `kind` is a name of
// trafficBodies(); an unknown name builds a saloon.
void buildTrafficCar(eng::SceneObject& root, const std::string& kind);

}  // namespace content
