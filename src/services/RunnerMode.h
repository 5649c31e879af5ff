// RunnerMode.h - the escape run's spawner: puts the player's bus (or the bus rented for this
// run, which the run uses up) at the spawn point, painted in the player's colour, before the
// first frame. The bus is the entry at that index in the first brand's bus list.
//
// Fields a scene sets: EndCamera (the camera the run ends on, its object inactive),
// spawnTransform, busData (the game's catalogue when not set). Put it on the same object as
// the scene's VehicleCamera: C130 finds the end camera there.
#pragma once

#include <memory>

#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "state/Catalogue.h"

class RunnerMode : public eng::Behaviour {
public:
    eng::Ref<eng::Camera> EndCamera;
    eng::Ref<eng::SceneObject> spawnTransform;
    std::shared_ptr<const BusData> busData;

    eng::Ref<eng::SceneObject> spawned;  // the bus it put in the scene

    void start() override;  // SpawnPlayer

private:
    void SpawnPlayer();
};
