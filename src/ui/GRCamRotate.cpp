/*
 * Adds a fixed yaw step per frame, so the turning speed follows the frame rate.
 */
#include "ui/GRCamRotate.h"

void GRCamRotate::update() { transform().rotate({0.0f, kDegreesPerFrame, 0.0f}); }
