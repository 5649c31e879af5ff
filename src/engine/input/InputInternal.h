// InputInternal.h - the event queue shared by the input state (Input.cpp), the SDL event
// translation (SdlInput.cpp) and the input subsystem. Not for game code.
#pragma once

#include <string>

#include "platform/Input.h"

namespace eng::input {

enum class EventType {
    KeyDown, KeyUp, Text, AxisSet, AxisClear, TouchBegin, TouchMove, TouchEnd,
    MouseMove, MouseDown, MouseUp, Scroll, PadConnected, PadAxis, PadButton,
    WheelConnected, WheelAxisSet, Accel
};

struct Event {
    EventType type = EventType::KeyDown;
    int delay = 0;               // frames to wait before applying
    Key key = Key::None;
    std::string text;            // typed text, or the axis name
    int id = 0;                  // finger id
    Vec2 pos;
    Vec3 pos3;                   // Accel: the reading
    bool hasPos = false;         // mouse buttons: pos is where it happened
    MouseButton button = MouseButton::Left;
    GamepadAxis axis = GamepadAxis::LeftX;
    GamepadButton padButton = GamepadButton::A;
    WheelAxis wheelAxis = WheelAxis::Steer;
    float value = 0;
    int frames = -1;             // AxisSet: frames to hold, < 0 until cleared
};

void beginFrame();               // applies the due events; called by the input subsystem
void reset();                    // forgets every state and queued event
void push(Event e);              // queues an event for the next frame
// The sensor's latest reading, kept until the next frame begins (the sensor reports at its own
// rate; only the newest value matters, so it does not go through the queue).
void setAccelerationNow(Vec3 a);

void installInput(bool windowed);  // adds the input subsystem (engine/Backends.cpp)

}  // namespace eng::input
