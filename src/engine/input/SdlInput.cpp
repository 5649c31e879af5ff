// SdlInput.cpp - the input subsystem and the translation of SDL events into input events.
//
// Implements: keyboard (layout-aware key codes, no repeats), text input, mouse motion,
// buttons and wheel (touch-synthesised mouse events are dropped so a finger is not counted
// twice), touch fingers, SDL game controllers (opened on hot-plug; left stick, triggers,
// buttons), steering wheels (any other joystick, opened on hot-plug: axis 0 steers, axes 1
// and 2 are the pedals, measured from their resting position), the accelerometer (SDL's
// sensor API, opened at start; sensors are not hot-plugged).
// Does not implement: pumping SDL events (the window's owner pumps, scales mouse positions to
// the drawing resolution and calls Input::handleSdlEvent), window resizes (the renderer
// keeps the screen size), key repeat, IME composition, several controllers at once.
//
// Headless, SDL is never touched: the subsystem only applies the scripted events.
#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

#include "engine/core/EngineCore.h"
#include "engine/input/InputInternal.h"
#include "platform/Log.h"
#include "platform/Ui.h"

namespace eng {

namespace {

// Translates SDL events into the engine's own input events and owns the SDL devices they come
// from. Input::handleSdlEvent converts one event at a time, into engine keys, bottom-left screen
// positions, small finger ids or normalised axis values, and pushes it for the next beginFrame;
// sensor readings go straight to setAccelerationNow. Devices are opened and closed as hot-plug
// events arrive and kept in controllers(), which the handler shares with InputSubsystem. The
// subsystem starts the SDL parts, runs input::beginFrame each frame and closes what is left at
// shutdown.
Key keyFromSdl(SDL_Keycode k) {
    // Relies on letters, digits and function keys being consecutive in Key, as they are in SDL:
    // SDLK_c is Key::A + 2. Inserting an entry inside one of these runs would shift the mapping.
    if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::A) + int(k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::Alpha0) + int(k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return Key(int(Key::F1) + int(k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Return;
        case SDLK_ESCAPE: case SDLK_AC_BACK: return Key::Escape;  // Android's back button
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_LEFT: return Key::LeftArrow;
        case SDLK_RIGHT: return Key::RightArrow;
        case SDLK_UP: return Key::UpArrow;
        case SDLK_DOWN: return Key::DownArrow;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_RCTRL: return Key::RightControl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        case SDLK_BACKQUOTE: return Key::BackQuote;
        case SDLK_MINUS: return Key::Minus;
        case SDLK_EQUALS: return Key::Equals;
        case SDLK_COMMA: return Key::Comma;
        case SDLK_PERIOD: return Key::Period;
        case SDLK_SLASH: return Key::Slash;
        // handleSdlEvent drops keys that map to None, so they never reach the queue.
        default: return Key::None;
    }
}

// The window's pump hands mouse positions already scaled to the drawing resolution (top-left
// origin); the input system works with a bottom-left origin.
Vec2 toScreen(int x, int y) { return {float(x), Ui::screenSize().y - float(y)}; }

// Side buttons and the like set ok to false; the Left returned with it is a filler the caller must
// ignore.
MouseButton buttonFromSdl(Uint8 b, bool& ok) {
    ok = true;
    if (b == SDL_BUTTON_LEFT) return MouseButton::Left;
    if (b == SDL_BUTTON_RIGHT) return MouseButton::Right;
    if (b == SDL_BUTTON_MIDDLE) return MouseButton::Middle;
    ok = false;
    return MouseButton::Left;
}

// Holds the open SDL handles, keyed by instance id because removal and motion events carry that
// id, while the "added" events carry a device index. A handle is closed when its device is removed
// or at shutdown.
struct Controllers {
    std::map<SDL_JoystickID, SDL_GameController*> open;
    // steering wheels and other plain joysticks: the device and its pedals' resting values
    struct Wheel {
        SDL_Joystick* joystick = nullptr;
        // Some pedals rest at an end of their range and others in the middle, so travel has to be
        // measured from here and not from 0.
        Sint16 rest[3] = {0, 0, 0};
    };
    std::map<SDL_JoystickID, Wheel> wheels;
    // Non-null also means that the SDL sensor subsystem is running and must be quit at shutdown.
    SDL_Sensor* accelerometer = nullptr;
};
Controllers& controllers() {
    static Controllers c;
    return c;
}

// Small, stable finger ids (SDL's are 64-bit and device-specific): the lowest free number,
// held from the finger's down to its up.
std::map<SDL_FingerID, int>& fingerIds() {
    static std::map<SDL_FingerID, int> ids;
    return ids;
}
// Only a finger-down may create an id. For a motion or lift of an unknown finger the result is -2,
// which makes the caller drop the event.
int fingerIdFor(SDL_FingerID f, bool create) {
    auto& ids = fingerIds();
    if (auto it = ids.find(f); it != ids.end()) return it->second;
    if (!create) return -2;
    // With ids 0, 1 and 2 in use and finger 1 lifted, the next finger gets 1 again, so ids stay
    // small however many touches come and go.
    int next = 0;
    while (std::any_of(ids.begin(), ids.end(), [next](auto& kv) { return kv.second == next; })) ++next;
    ids[f] = next;
    return next;
}
void releaseFingerId(SDL_FingerID f) { fingerIds().erase(f); }

// Ties the SDL resources to the subsystem's lifetime: the constructor initialises them, onShutdown
// closes devices first and then quits the SDL subsystems they belong to.
class InputSubsystem final : public Subsystem {
public:
    explicit InputSubsystem(bool windowed) : windowed_(windowed) {
        // Starts from a blank state, so anything queued before the subsystem was created is
        // discarded.
        input::reset();
        if (windowed_) {
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
                Log::warning(std::string("Input: game controllers unavailable: ") + SDL_GetError());
                // Without controllers the game carries on. Clearing the flag keeps onShutdown from
                // quitting an SDL subsystem that never started; the accelerometer is still tried.
                windowed_ = false;
            }
            openAccelerometer();
        }
    }
    const char* name() const override { return "input"; }
    int order() const override { return -100; }  // before the interface's event system
    void beginFrame() override { input::beginFrame(); }
    void onShutdown() override {
        for (auto& [id, c] : controllers().open) SDL_GameControllerClose(c);
        controllers().open.clear();
        for (auto& [id, w] : controllers().wheels) SDL_JoystickClose(w.joystick);
        controllers().wheels.clear();
        // Tested apart from windowed_, because the sensor may be open even though controller
        // support failed to start.
        if (controllers().accelerometer) {
            SDL_SensorClose(controllers().accelerometer);
            controllers().accelerometer = nullptr;
            SDL_QuitSubSystem(SDL_INIT_SENSOR);
        }
        if (windowed_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        // Together with the emptied maps and the null sensor handle, this makes a second call
        // harmless.
        windowed_ = false;
        input::reset();
    }

private:
    // The first accelerometer, if the machine has one (phones, tablets, some laptops).
    static void openAccelerometer() {
        // Fails quietly, since a tilt sensor is optional and many machines have none.
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
        for (int i = 0; i < SDL_NumSensors(); ++i) {
            if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
            if (SDL_Sensor* s = SDL_SensorOpen(i)) {
                controllers().accelerometer = s;
                input::setAccelerationNow({});  // available from the first frame, level until it reports
                Log::info(std::string("Input: tilt sensor ") + (SDL_SensorGetName(s) ? SDL_SensorGetName(s) : "?"));
                return;
            }
        }
        // Balances the init when no accelerometer could be opened; onShutdown quits the sensor
        // subsystem only if a handle is held.
        SDL_QuitSubSystem(SDL_INIT_SENSOR);
    }
    // True while this object has the SDL game controller subsystem initialised, and so owes it a
    // quit.
    bool windowed_;
};

// A pedal's travel from its resting value, 0..1, whichever end of the range it rests at.
float pedal(Sint16 value, Sint16 rest) {
    // A pedal resting near an end can travel the full range: from -32768 to 32767 is 65535 / 65535
    // = 1. One resting at 0 has only half of it, so 16384 gives about 0.5, and the clamp trims
    // -32768 back to 1.
    float span = (rest < -16384 || rest > 16384) ? 65535.0f : 32767.0f;
    return std::clamp(std::abs(float(value) - float(rest)) / span, 0.0f, 1.0f);
}

}  // namespace

void Input::handleSdlEvent(const SDL_Event& ev) {
    using input::Event;
    using input::EventType;
    Event e;
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // SDL's repeats are dropped here, so holding a key produces a single KeyDown.
            if (ev.key.repeat) return;
            e.key = keyFromSdl(ev.key.keysym.sym);
            if (e.key == Key::None) return;
            e.type = ev.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
            break;
        }
        case SDL_TEXTINPUT:
            e.type = EventType::Text;
            e.text = ev.text.text;
            break;
        case SDL_MOUSEMOTION:
            // SDL also reports fingers as mouse motion under this id; the finger events below
            // already cover them.
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
            e.type = EventType::MouseMove;
            // SDL counts y from the top: on a screen 720 high, y = 100 becomes 620.
            e.pos = toScreen(ev.motion.x, ev.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) return;
            bool ok = false;
            e.button = buttonFromSdl(ev.button.button, ok);
            if (!ok) return;
            e.type = ev.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
            e.pos = toScreen(ev.button.x, ev.button.y);
            // Makes applyEvent move the pointer to the place of the click, even if no motion event
            // came before it.
            e.hasPos = true;
            break;
        }
        case SDL_MOUSEWHEEL:
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) return;
            e.type = EventType::Scroll;
            // Flipped ("natural") scrolling reports reversed values; negating them gives the same
            // sign for the same direction on every setup.
            e.value = float(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            Vec2 s = Ui::screenSize();
            // Finger coordinates are fractions of the window, y from the top: (0.25, 0.25) on 800
            // x 600 becomes (200, 450).
            e.pos = {ev.tfinger.x * s.x, (1.0f - ev.tfinger.y) * s.y};
            e.id = fingerIdFor(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
            if (e.id < 0) return;
            e.type = ev.type == SDL_FINGERDOWN ? EventType::TouchBegin
                     : ev.type == SDL_FINGERUP ? EventType::TouchEnd : EventType::TouchMove;
            // The number is already copied into e.id, so it can be freed here. A new finger may
            // take it before the next frame; applyEvent then delays that finger's begin until the
            // old touch has been seen as ended.
            if (ev.type == SDL_FINGERUP) releaseFingerId(ev.tfinger.fingerId);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which);
            if (!c) {
                Log::warning(std::string("Input: cannot open a game controller: ") + SDL_GetError());
                return;
            }
            // The "added" event's number is a device index that can change as devices come and go,
            // so the handle is stored under its instance id.
            controllers().open[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
            Log::info(std::string("Input: game controller connected: ") + (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
            e.type = EventType::PadConnected;
            e.value = 1;
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto& open = controllers().open;
            auto it = open.find(ev.cdevice.which);
            if (it == open.end()) return;
            SDL_GameControllerClose(it->second);
            open.erase(it);
            e.type = EventType::PadConnected;
            // Stays 1 while another controller is open, so unplugging one of two does not report
            // the controller as gone.
            e.value = open.empty() ? 0.0f : 1.0f;
            break;
        }
        case SDL_JOYDEVICEADDED: {
            // SDL announces a game controller as a joystick too; without this test it would also
            // be opened as a steering wheel.
            if (SDL_IsGameController(ev.jdevice.which)) return;  // served as a game controller
            SDL_Joystick* j = SDL_JoystickOpen(ev.jdevice.which);
            if (!j) {
                Log::warning(std::string("Input: cannot open a joystick: ") + SDL_GetError());
                return;
            }
            Controllers::Wheel w;
            w.joystick = j;
            // Bounded by both the three stored axes and what the device has; missing axes keep a
            // resting value of 0.
            for (int a = 0; a < 3 && a < SDL_JoystickNumAxes(j); ++a) {
                Sint16 v = 0;
                // Uses the axis state SDL recorded first, not the current one, so a pedal pressed
                // while connecting is less likely to be taken for its resting position.
                if (SDL_JoystickGetAxisInitialState(j, a, &v)) w.rest[a] = v;
            }
            controllers().wheels[SDL_JoystickInstanceID(j)] = w;
            Log::info(std::string("Input: steering wheel connected: ") + (SDL_JoystickName(j) ? SDL_JoystickName(j) : "?"));
            e.type = EventType::WheelConnected;
            e.value = 1;
            break;
        }
        case SDL_JOYDEVICEREMOVED: {
            auto& wheels = controllers().wheels;
            auto it = wheels.find(ev.jdevice.which);
            // Game controllers arrive here as well, but are not in this map and are handled by
            // their own removal event.
            if (it == wheels.end()) return;
            SDL_JoystickClose(it->second.joystick);
            wheels.erase(it);
            e.type = EventType::WheelConnected;
            e.value = wheels.empty() ? 0.0f : 1.0f;
            break;
        }
        case SDL_JOYAXISMOTION: {
            auto it = controllers().wheels.find(ev.jaxis.which);
            // The axis limit also keeps the index into rest[] within its three entries.
            if (it == controllers().wheels.end() || ev.jaxis.axis > 2) return;  // a game controller's, or no pedal
            e.type = EventType::WheelAxisSet;
            if (ev.jaxis.axis == 0) {
                e.wheelAxis = WheelAxis::Steer;
                // Full left gives slightly less than -1, which applyEvent clamps.
                e.value = float(ev.jaxis.value) / 32767.0f;
            } else {
                e.wheelAxis = ev.jaxis.axis == 1 ? WheelAxis::Throttle : WheelAxis::Brake;
                e.value = pedal(ev.jaxis.value, it->second.rest[ev.jaxis.axis]);
            }
            break;
        }
        case SDL_SENSORUPDATE:
            // Other sensors, such as a gyroscope, report through the same event type, so the id is
            // compared with the one opened here.
            if (!controllers().accelerometer || ev.sensor.which != SDL_SensorGetInstanceID(controllers().accelerometer)) return;
            input::setAccelerationNow({ev.sensor.data[0], ev.sensor.data[1], ev.sensor.data[2]});
            // Returns without a push: the reading waits in its own slot, where a newer one
            // replaces it.
            return;
        case SDL_CONTROLLERAXISMOTION: {
            float v = float(ev.caxis.value) / 32767.0f;
            switch (ev.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: e.axis = GamepadAxis::LeftX; break;
                // Negated so that pushing the stick up is positive, matching the up arrow on the
                // vertical axis.
                case SDL_CONTROLLER_AXIS_LEFTY: e.axis = GamepadAxis::LeftY; v = -v; break;  // SDL: down is +
                case SDL_CONTROLLER_AXIS_RIGHTX: e.axis = GamepadAxis::RightX; break;
                case SDL_CONTROLLER_AXIS_RIGHTY: e.axis = GamepadAxis::RightY; v = -v; break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT: e.axis = GamepadAxis::LeftTrigger; break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: e.axis = GamepadAxis::RightTrigger; break;
                default: return;
            }
            e.type = EventType::PadAxis;
            e.value = v;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            static const std::pair<int, GamepadButton> map[] = {
                {SDL_CONTROLLER_BUTTON_A, GamepadButton::A}, {SDL_CONTROLLER_BUTTON_B, GamepadButton::B},
                {SDL_CONTROLLER_BUTTON_X, GamepadButton::X}, {SDL_CONTROLLER_BUTTON_Y, GamepadButton::Y},
                {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::Back}, {SDL_CONTROLLER_BUTTON_START, GamepadButton::Start},
                {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::LeftShoulder},
                {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::RightShoulder},
                {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::LeftStick},
                {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::RightStick},
                {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::DpadUp}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::DpadDown},
                {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::DpadLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::DpadRight}};
            bool found = false;
            for (auto& [sdl, ours] : map) if (sdl == ev.cbutton.button) { e.padButton = ours; found = true; }
            // Buttons missing from the table, such as the guide button, are ignored.
            if (!found) return;
            e.type = EventType::PadButton;
            e.value = ev.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f;
            break;
        }
        default:
            return;
    }
    // Reached only by events that were fully translated; the cases that drop an event return
    // earlier. Nothing changes for readers until the next beginFrame.
    input::push(std::move(e));
}

// Constructing the subsystem already resets the input state and, when windowed, starts SDL's
// controller support, so scripted events should be queued after this call.
void input::installInput(bool windowed) { Engine::addSubsystem(std::make_shared<InputSubsystem>(windowed)); }

}  // namespace eng
