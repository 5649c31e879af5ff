// BulletMemory.h - where Bullet's memory comes from: the engine's block pool for its small
// objects (shapes, collision objects, bodies, broadphase entries and tree nodes, contact
// algorithms), the general heap for its arrays.
#pragma once

namespace eng::physics {

// Routes every later Bullet allocation through the pool. Idempotent; called before the first
// world is made. Blocks Bullet allocated before the call are still freed correctly.
void useBulletMemory();

}  // namespace eng::physics
