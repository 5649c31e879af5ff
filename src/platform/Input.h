// Input.h - keys, axes, touches, the mouse and game controllers, sampled once per frame.
//
// Everything here reads the state of the current frame: the input subsystem applies the
// events that arrived since the last frame at the very beginning of each frame, before any
// behaviour runs, so every call of one frame sees the same answers.
//
// Screen positions are in pixels with the origin at the BOTTOM-LEFT corner of the window and
// +y up (the same space as the interface's screen rectangles in platform/Ui.h).
//
// Sources:
//   - In a window, SDL events. The window's event pump hands every event to
//     Input::handleSdlEvent(); the game never polls SDL itself.
//   - Headless (tests, the autopilot), a script of injected inputs: Input::pressKey,
//     Input::setAxis, Input::beginTouch ... Injected events take effect at the beginning of the
//     next frame (or `afterFrames` frames later), exactly as if they had come from SDL.
//   Both can be used together; injection also works with a window.
//
// Axes:
//   "Horizontal"  left/right arrows, A/D, the game controller's left stick x (steering)
//   "Vertical"    up/down arrows, W/S, the left stick y, right trigger minus left trigger
//   "Throttle"    0..1: up arrow, W, the right trigger
//   "Brake"       0..1: down arrow, S, the left trigger
//   getAxis() smooths key input the way a typical engine does: the value moves toward the
//   pressed direction at `kAxisSensitivity` units per second, falls back to 0 at
//   `kAxisGravity` units per second when released, and snaps through 0 when the direction
//   reverses. Analog sources (sticks, triggers, setAxis) are not smoothed. getAxisRaw() gives
//   -1, 0 or 1 for keys and the analog value otherwise; when several sources are active the
//   one with the largest magnitude wins. An unknown axis name logs one warning and reads 0.
//
// On-screen driving controls (pedals, a steering wheel, a stick, tilting) feed axes through
// setTouchAxis: one more analog source beside the keys, the game controller and a steering
// wheel, so the largest magnitude wins and a keyboard still drives whatever is on screen.
//
// Tilt: the device's accelerometer (SDL's sensor API), when the machine has one.
// Steering wheels: a joystick that SDL does not know as a game controller is taken for a
// wheel when plugged in: its first axis steers, the next two are the accelerator and the brake
// pedal (their resting position, whichever end of the range it is, reads 0).
//
// Touches: the real fingers of a touch screen, plus the left mouse button on desktop, which
// appears as a touch with fingerId kMouseFingerId while it is held (so drag behaviours work
// with the mouse). A touch that begins and ends between two frames is still seen: Began in
// one frame, Ended in the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

union SDL_Event;

namespace eng {

enum class Key : int {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab, Delete, Insert, Home, End, PageUp, PageDown,
    LeftArrow, RightArrow, UpArrow, DownArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    BackQuote, Minus, Equals, Comma, Period, Slash,
    Count
};

enum class MouseButton : int { Left = 0, Right = 1, Middle = 2 };

enum class TouchPhase : int { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;            // pixels, bottom-left origin
    Vec2 deltaPosition;       // pixels moved since the last frame
    float deltaTime = 0;      // seconds since the last change of this touch
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

enum class GamepadAxis : int { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
enum class WheelAxis : int { Steer, Throttle, Brake, Count };
enum class GamepadButton : int {
    A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, LeftStick, RightStick,
    DpadUp, DpadDown, DpadLeft, DpadRight, Count
};

constexpr int kMouseFingerId = -1;        // the mouse's touch
constexpr float kAxisSensitivity = 3.0f;  // key axes: units per second toward the target
constexpr float kAxisGravity = 3.0f;      // key axes: units per second back to 0
constexpr float kGamepadDeadZone = 0.15f; // stick magnitude below this reads 0

struct Input {
    // --- reading (the current frame) ------------------------------------------------------
    static float getAxis(std::string_view name);       // smoothed, -1..1 (Throttle/Brake 0..1)
    static float getAxisRaw(std::string_view name);    // unsmoothed
    static bool getKey(Key k);                         // held
    static bool getKeyDown(Key k);                     // went down in this frame
    static bool getKeyUp(Key k);                       // went up in this frame
    static bool anyKey();
    static bool anyKeyDown();
    static const std::string& inputString();           // UTF-8 text typed in this frame

    static int touchCount();                           // fingers + the held mouse button
    static Touch getTouch(int index);                  // 0 <= index < touchCount()
    static const std::vector<Touch>& touches();

    static bool mousePresent();                        // false headless until a mouse event
    static Vec2 mousePosition();                       // pixels, bottom-left origin
    static Vec2 mouseDelta();                          // pixels moved in this frame
    static float mouseScrollDelta();                   // wheel notches this frame, + is up
    static bool getMouseButton(MouseButton b);
    static bool getMouseButtonDown(MouseButton b);
    static bool getMouseButtonUp(MouseButton b);

    static bool gamepadConnected();
    static float gamepadAxis(GamepadAxis a);           // sticks -1..1 (+y up), triggers 0..1
    static bool gamepadButton(GamepadButton b);

    static bool wheelConnected();                      // a steering wheel (or other joystick)
    static float wheelAxis(WheelAxis a);               // steer -1..1 (right +), pedals 0..1

    // The tilt sensor: m/s^2 in the device's frame (x to the screen's right, y to its top, z
    // out of the screen), gravity included; zero without a sensor.
    static bool accelerometerAvailable();
    static Vec3 acceleration();

    // --- on-screen controls ---------------------------------------------------------------
    // Sets the on-screen controls' share of an axis ("Horizontal", "Vertical", "Throttle",
    // "Brake"; clamped to the axis range) from the beginning of the next frame until it is set
    // again or cleared. Allocation-free: made to be called every frame.
    static void setTouchAxis(std::string_view name, float value);
    static void clearTouchAxis(std::string_view name);

    // --- windowed source ------------------------------------------------------------------
    // Called by the window's event pump for every SDL event (keyboard, text, mouse, touch,
    // game controllers, window size). Thread: the frame loop. Events are applied at the
    // beginning of the next frame.
    static void handleSdlEvent(const SDL_Event& e);

    // --- scripted source (tests, autopilot) -----------------------------------------------
    // Each call queues an event for the beginning of the frame `afterFrames` frames after the
    // next one (0 = the next frame).
    static void pressKey(Key k, int afterFrames = 0);
    static void releaseKey(Key k, int afterFrames = 0);
    // Held for `frames` frames (>= 1): getKeyDown in the first, getKeyUp in the one after.
    static void tapKey(Key k, int frames = 1, int afterFrames = 0);
    static void typeText(const std::string& utf8, int afterFrames = 0);
    // Overrides an axis with an analog value (clamped to the axis range) for `frames` frames,
    // or until clearAxis() when frames < 0. getAxis and getAxisRaw both read it unsmoothed.
    static void setAxis(std::string_view name, float value, int frames = -1);
    static void clearAxis(std::string_view name);
    static void beginTouch(int fingerId, Vec2 position, int afterFrames = 0);
    static void moveTouch(int fingerId, Vec2 position, int afterFrames = 0);
    static void endTouch(int fingerId, int afterFrames = 0);
    static void moveMouse(Vec2 position, int afterFrames = 0);
    static void pressMouse(MouseButton b, int afterFrames = 0);
    static void releaseMouse(MouseButton b, int afterFrames = 0);
    static void scrollMouse(float notches, int afterFrames = 0);
    static void setGamepadConnected(bool connected, int afterFrames = 0);
    static void setGamepadAxis(GamepadAxis a, float value, int afterFrames = 0);
    static void setGamepadButton(GamepadButton b, bool down, int afterFrames = 0);
    static void setWheelConnected(bool connected, int afterFrames = 0);
    static void setWheelAxis(WheelAxis a, float value, int afterFrames = 0);
    static void setAcceleration(Vec3 metresPerSecond2, int afterFrames = 0);  // also makes the sensor available
    // Drops every queued event and override and releases everything that is held.
    static void resetAll();

    static const char* keyName(Key k);                 // "Space", "A", ... for logs and menus
};

}  // namespace eng
