// Overlap.h - whether two convex Bullet shapes overlap (touching counts), for trigger pairs,
// which need only that answer and no contact points. Boxes, spheres and capsules (the shapes
// of the game's colliders) are tested exactly in closed form; any other convex shape through
// a distance query (GJK) between the shapes' cores, which their margins round out to the full
// shape. Engine code only (engine/physics).
#pragma once

#include <btBulletCollisionCommon.h>

namespace eng::physics {

// Both shapes must be convex (btCollisionShape::isConvex()).
bool convexShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb);

}  // namespace eng::physics
