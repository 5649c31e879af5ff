/*
 * Adds finger travel to a stored yaw and writes that as the whole rotation, so pitch and roll
 * become zero.
 */
#include "ui/DragHandler.h"

#include "platform/Time.h"

using namespace eng;

void DragHandler::update() {
    if (Input::touchCount() != 1) return;
    screenTouch = Input::getTouch(0);
    if (screenTouch.phase == TouchPhase::Moved) {
        x = screenTouch.deltaPosition.x;
        // With smoothness 10, 6 pixels in a 1/60 s frame turn it 1 degree.
        y += x * Time::deltaTime() * smoothness;
        transform().setEulerAngles({0.0f, y, 0.0f});
    }
    if (screenTouch.phase == TouchPhase::Ended) screenTouch = Touch{};
}
