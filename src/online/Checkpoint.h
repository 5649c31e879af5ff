// Checkpoint.h - the checkpoints of a race course: CheckpointVEMO numbers a checkpoint of the
// race controller's course (its index in RaceController::checkpoints, set before the first
// frame); Checkpoint is a marker a course's checkpoint objects may carry, read by nothing.
#pragma once

#include "platform/SceneObject.h"

class CheckpointVEMO : public eng::Behaviour {
public:
    int checkpointSerialNumber = 0;
};

class Checkpoint : public eng::Behaviour {};
