// BuildList.h - the game's scenes in build order. Index 0 is "MainMenu".
#pragma once

namespace content {

// Registers every scene of the game once (later calls do nothing). Returns false, after
// logging why, when the game's content cannot be loaded.
bool registerBuildList();

}  // namespace content
