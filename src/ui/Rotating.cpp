/*
 * Yaws by speed times frame time: 30 degrees per second over 0.1 s is 3 degrees.
 */
#include "ui/Rotating.h"

#include "platform/Time.h"

void Rotating::update() { transform().rotate({0.0f, speed * eng::Time::deltaTime(), 0.0f}); }
