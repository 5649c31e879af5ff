// OnlineRun.h - what makes a run scene an online race: the room's run manager parts, ten spawn
// points at the start terminal, the checkpoint course along the road to the other terminal
// with the finish, and the race's screens (place and lap, chat, alerts, the waiting screen and
// the result panel). The run scene calls it when the run is an online one.
#pragma once

#include "platform/SceneObject.h"

class GameManager;

namespace content {

struct RouteLayout;

inline constexpr int kOnlineSeats = 10;      // the largest room
inline constexpr float kSeatGap = 20.0f;     // metres between two buses on the grid
inline constexpr float kCheckpointGap = 450.0f;  // about this far apart along the road

// The race's length along the road from the start line; 0 (the game's): to the other terminal.
// Demonstrations and pictures race a shorter stretch (bus-game --course-metres); every player of
// a room must use the same, or the server does not recognise their finishes.
extern float raceCourseMetres;

void buildOnlineRun(GameManager* manager, const RouteLayout& layout);

}  // namespace content
