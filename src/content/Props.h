// Props.h - the building blocks the scene builders share: cached materials and simple
// objects made of primitive meshes (boxes, buildings, trees, shelters), with colliders where
// a bus could hit them.
#pragma once

#include <string>

#include "platform/Render.h"
#include "platform/SceneObject.h"

namespace content {

// One lit material per name, made once and shared by every renderer that asks for it.
eng::MaterialPtr material(const std::string& name, eng::Color color);

// A drawn box; with `solid` also a static box collider of the same size.
eng::SceneObject* box(const std::string& name, eng::SceneObject* parent, eng::Vec3 localPos, eng::Vec3 size,
                      const eng::MaterialPtr& mat, bool solid = false);
// A mesh object drawn with one material.
eng::SceneObject* meshObject(const std::string& name, eng::SceneObject* parent, eng::MeshPtr mesh,
                             const eng::MaterialPtr& mat, eng::Vec3 localPos = {}, eng::Quat localRot = {});

eng::SceneObject* building(eng::SceneObject* parent, eng::Vec3 pos, float yawDeg, eng::Vec3 size, eng::Color wall);
eng::SceneObject* tree(eng::SceneObject* parent, eng::Vec3 pos, float height);
// A roadside shelter with a roof and a sign post, facing +Z of its parent.
eng::SceneObject* shelter(eng::SceneObject* parent, eng::Vec3 pos, float yawDeg);

// The navigation arrow (CompassArrow) with its trigger, riding on `parent` (a vehicle) at
// `localPos`: an orange arrow `size` times its usual length that turns toward the next marker.
eng::SceneObject* compassArrow(eng::SceneObject* parent, eng::Vec3 localPos, float size = 1.0f);

// A standing figure: feet at the origin, about 1.7 m tall, body in `shirt`.
eng::MeshPtr figureMesh(eng::Color shirt);

}  // namespace content
