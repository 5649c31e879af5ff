// Input.cpp - the per-frame input state behind platform/Input.h and the input subsystem that
// applies queued events at the beginning of every frame.
//
// Implements: keys (held/down/up), typed text, the four axes with key smoothing and analog
// overrides, touches with phases, the mouse (also as a touch), one game controller's sticks,
// triggers and buttons, and the scripted event queue used headless.
// Does not implement: several controllers at once (the last one used wins), key repeat,
// per-touch pressure, user-configurable axis bindings, several steering wheels at once.
//
// Both sources feed one queue of events: SDL events from Input::handleSdlEvent (see
// SdlInput.cpp) and scripted ones from Input::pressKey & co. The queue is applied at
// beginFrame, so behaviours always read one consistent snapshot per frame.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/input/InputInternal.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace eng {

namespace {

// Turns queued input events into one snapshot per frame, which the getters read. Producers append
// to State::queue; input::beginFrame clears last frame's edges, applies what is due through
// applyEvent and puts back what must wait. It then mirrors the mouse into the touches, advances
// the smoothed key axes and rebuilds touchList. All of this lives in the single State behind st(),
// without locks, so pushing, beginFrame and reading belong on one thread. On-screen axes and the
// sensor reading skip the queue and wait in a "next" slot that beginFrame copies.
constexpr int kKeyCount = int(Key::Count);
constexpr int kButtonCount = 3;

// A small set of (kind, id) pairs: the keys, touches and buttons one frame touched. Kept in a
// vector that keeps its memory from frame to frame.
struct PairSet {
    // Kind 0 is a key, 1 a touch and 2 a mouse button, so key 1 and finger 1 stay distinct. The
    // search is linear, which suits the handful of changes one frame brings.
    std::vector<std::pair<int, int>> items;
    bool contains(std::pair<int, int> p) const { return std::find(items.begin(), items.end(), p) != items.end(); }
    bool insert(std::pair<int, int> p) {  // false: already there
        if (contains(p)) return false;
        items.push_back(p);
        return true;
    }
    void clear() { items.clear(); }
};

struct TouchState {
    Touch touch;
    double lastChange = 0;
};

// While an entry exists, readAxis returns its value and looks at no other source.
struct AxisOverride {
    float value = 0;
    // Counted down at the start of beginFrame, before new events are applied, so an override set
    // for 2 frames is read in the frame that applies it and in the next one.
    int framesLeft = -1;  // < 0: until cleared
};

// Every member has a usable default, because reset() simply assigns a fresh State. A new member
// needs one too, or it would survive in an undefined condition after a reset.
struct State {
    // held lasts until the opposite event arrives; down and up mark the change itself and live for
    // one frame.
    std::array<bool, kKeyCount> held{}, down{}, up{};
    std::string typed;
    std::vector<input::Event> queue;
    std::vector<input::Event> applying, later;  // beginFrame's buffers, kept between frames
    PairSet changed, blocked;
    // The transparent comparator lets readAxis look up a string_view without building a
    // std::string on every read.
    std::map<std::string, AxisOverride, std::less<>> overrides;
    float smoothH = 0, smoothV = 0, smoothT = 0, smoothB = 0;  // key parts of the axes
    // An ended touch stays here for the rest of its frame so that readers can see the Ended phase;
    // the next beginFrame erases it.
    std::map<int, TouchState> touches;  // by fingerId
    std::vector<Touch> touchList;       // this frame's, in fingerId order (mouse first)
    bool mousePresent = false;
    Vec2 mousePos, mousePrev, mouseDelta;
    std::array<bool, kButtonCount> mouseHeld{}, mouseDown{}, mouseUp{};
    float scroll = 0;
    bool gamepad = false;
    std::array<float, int(GamepadAxis::Count)> padAxis{};
    std::array<bool, int(GamepadButton::Count)> padButton{};
    std::set<std::string> warnedAxes;
    // the on-screen controls' axes: the value set for the next frame, and this frame's
    // (NaN: not set)
    std::array<float, 4> touchNext{NAN, NAN, NAN, NAN}, touchAxis{NAN, NAN, NAN, NAN};
    bool wheel = false;
    std::array<float, int(WheelAxis::Count)> wheelAxis{};
    bool accelAvailable = false, accelPending = false;
    Vec3 accel, accelNext;
};

// Built on first use, so code running before the subsystem exists can already queue events or read
// neutral values.
State& st() {
    static State s;
    return s;
}

// Index 0 is refused as well as out-of-range values. held[0] therefore never becomes true, which
// rawKeyOf relies on when it passes Key::None for a missing direction.
bool validKey(Key k) { return int(k) > 0 && int(k) < kKeyCount; }
bool validButton(MouseButton b) { return int(b) >= 0 && int(b) < kButtonCount; }

// A delay of 0 means the next beginFrame, 1 the one after it; negative delays count as 0.
void queue(input::Event e, int afterFrames) {
    e.delay = std::max(0, afterFrames);
    st().queue.push_back(std::move(e));
}

// Infinities and NaN become 0. std::clamp alone would let a NaN through, and in the touch axis
// arrays NaN means "not set".
float clampAxis(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

// Opposite directions cancel: with both Left and D held the sum is 1 - 1 = 0. Two keys for the
// same direction still count once.
float keyTarget(Key negA, Key negB, Key posA, Key posB) {
    auto& s = st();
    float t = 0;
    if (s.held[size_t(posA)] || s.held[size_t(posB)]) t += 1;
    if (s.held[size_t(negA)] || s.held[size_t(negB)]) t -= 1;
    return t;
}

// Moves a key axis toward its target the way the game expects from a typical engine: at the
// sensitivity toward a pressed direction, through 0 at once when the direction reverses, and
// back to rest at the gravity.
float smooth(float value, float target, float dt) {
    if (target != 0) {
        if (value != 0 && (value > 0) != (target > 0)) value = 0;  // snap on reversal
        // With a step of 0.1, a value of 0.4 and a target of -1, the value first snaps to 0 and
        // then becomes -0.1. The last step lands exactly on the target, so the axis never
        // overshoots or oscillates.
        float step = kAxisSensitivity * dt;
        return std::fabs(target - value) <= step ? target : value + (target > value ? step : -step);
    }
    float step = kAxisGravity * dt;
    // The same landing rule for rest: 0.05 with a step of 0.1 gives exactly 0 instead of swinging
    // to -0.05.
    return std::fabs(value) <= step ? 0.0f : value - (value > 0 ? step : -step);
}

// The stronger deflection wins whatever its sign: 0.5 against -0.8 gives -0.8. On a tie the first
// argument is kept, so in readAxis a key beats an equally strong analog source.
float pickLarger(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

// The first four values index touchNext and touchAxis, which hold four floats. Unknown must stay
// last and be filtered out before any such indexing.
enum class AxisId { Horizontal, Vertical, Throttle, Brake, Unknown };
AxisId axisId(std::string_view n) {
    if (n == "Horizontal") return AxisId::Horizontal;
    if (n == "Vertical") return AxisId::Vertical;
    if (n == "Throttle") return AxisId::Throttle;
    if (n == "Brake") return AxisId::Brake;
    return AxisId::Unknown;
}

// The pedals combine into the vertical axis by subtraction: gas 0.7 and brake 0.2 read as 0.5.
// Without a wheel the result is 0, which never wins in pickLarger.
float wheelOf(AxisId id) {
    auto& s = st();
    if (!s.wheel) return 0;
    float steer = s.wheelAxis[size_t(WheelAxis::Steer)], gas = s.wheelAxis[size_t(WheelAxis::Throttle)],
          brake = s.wheelAxis[size_t(WheelAxis::Brake)];
    switch (id) {
        case AxisId::Horizontal: return steer;
        case AxisId::Vertical: return gas - brake;
        case AxisId::Throttle: return gas;
        case AxisId::Brake: return brake;
        default: return 0;
    }
}

// Must not be called with AxisId::Unknown, whose index lies past the array; readAxis returns
// before that can happen.
float touchOf(AxisId id) {
    float v = st().touchAxis[size_t(id)];
    return std::isnan(v) ? 0.0f : v;
}

// For the vertical axis the stick competes with the trigger difference: stick 0.3, right trigger 1
// and left trigger 0.2 give 0.8. The values come through Input::gamepadAxis, so dead zones are
// already applied.
float gamepadOf(AxisId id) {
    if (!st().gamepad) return 0;
    float lt = Input::gamepadAxis(GamepadAxis::LeftTrigger), rt = Input::gamepadAxis(GamepadAxis::RightTrigger);
    switch (id) {
        case AxisId::Horizontal: return Input::gamepadAxis(GamepadAxis::LeftX);
        case AxisId::Vertical: return pickLarger(Input::gamepadAxis(GamepadAxis::LeftY), rt - lt);
        case AxisId::Throttle: return rt;
        case AxisId::Brake: return lt;
        default: return 0;
    }
}

// The analog sources of an axis: game controller, steering wheel, on-screen controls.
float analogOf(AxisId id) { return pickLarger(pickLarger(gamepadOf(id), wheelOf(id)), touchOf(id)); }

// Throttle and Brake have no negative keys, so they stay in 0..1, while Up and Down also drive the
// vertical axis between -1 and 1.
float rawKeyOf(AxisId id) {
    switch (id) {
        case AxisId::Horizontal: return keyTarget(Key::LeftArrow, Key::A, Key::RightArrow, Key::D);
        case AxisId::Vertical: return keyTarget(Key::DownArrow, Key::S, Key::UpArrow, Key::W);
        case AxisId::Throttle: return keyTarget(Key::None, Key::None, Key::UpArrow, Key::W);
        case AxisId::Brake: return keyTarget(Key::None, Key::None, Key::DownArrow, Key::S);
        default: return 0;
    }
}

float smoothKeyOf(AxisId id) {
    auto& s = st();
    switch (id) {
        case AxisId::Horizontal: return s.smoothH;
        case AxisId::Vertical: return s.smoothV;
        case AxisId::Throttle: return s.smoothT;
        case AxisId::Brake: return s.smoothB;
        default: return 0;
    }
}

// Warns once per name, since axes are typically read every frame and would flood the log. reset()
// empties the list, after which a name can warn again.
bool warnUnknownAxis(std::string_view name) {
    auto& s = st();
    std::string n(name);
    if (s.warnedAxes.insert(n).second) Log::warning("Input: unknown axis '" + n + "'; it reads 0");
    return false;
}

// raw selects the keys' immediate -1, 0 or 1 instead of the smoothed value; analog sources are
// unsmoothed in both modes.
float readAxis(std::string_view name, bool raw) {
    auto& s = st();
    // Overrides are checked before the name is resolved, so a scripted value is returned exactly,
    // without smoothing, and also works for a name outside the four known axes.
    if (auto it = s.overrides.find(name); it != s.overrides.end()) return it->second.value;
    AxisId id = axisId(name);
    if (id == AxisId::Unknown) { warnUnknownAxis(name); return 0; }
    float key = raw ? rawKeyOf(id) : smoothKeyOf(id);
    return pickLarger(key, analogOf(id));
}

// Radial dead zone of one stick, rescaled so that output starts at 0 just past the zone.
void applyDeadZone(float& x, float& y) {
    float m = std::sqrt(x * x + y * y);
    // Returning here also keeps the divisions by m below away from a centred stick, which holds as
    // long as the dead zone is greater than 0.
    if (m < kGamepadDeadZone) { x = y = 0; return; }
    // If the zone were 0.2, a stick at (0.6, 0) would give 0.4 / 0.8 = 0.5. The cap matters on
    // diagonals: (1, 1) has length 1.41 but leaves as about (0.71, 0.71), length 1.
    float scaled = std::min(1.0f, (m - kGamepadDeadZone) / (1.0f - kGamepadDeadZone));
    x = x / m * scaled;
    y = y / m * scaled;
}

void setTouch(int id, Vec2 pos, bool begin) {
    auto& s = st();
    double now = Time::unscaledTime();
    auto it = s.touches.find(id);
    // A move for an id that is not known starts a touch as well, so callers that must not create
    // one have to check first, as syncMouseTouch does.
    if (begin || it == s.touches.end()) {
        TouchState t;
        t.touch.fingerId = id;
        t.touch.position = pos;
        t.touch.phase = TouchPhase::Began;
        t.lastChange = now;
        s.touches[id] = t;
        return;
    }
    TouchState& t = it->second;
    // A finished touch is frozen until beginFrame removes it; a late move must not bring it back
    // to life.
    if (t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled) return;
    Vec2 d = pos - t.touch.position;
    if (d.x == 0 && d.y == 0) return;
    // Several moves in one frame add up, so steps of 3 and 4 pixels report a delta of 7.
    t.touch.deltaPosition = t.touch.deltaPosition + d;
    t.touch.position = pos;
    t.touch.deltaTime = float(now - t.lastChange);
    t.lastChange = now;
    // A touch that begins and moves in the same frame keeps Began; otherwise readers would never
    // see it start.
    if (t.touch.phase != TouchPhase::Began) t.touch.phase = TouchPhase::Moved;
}

// Applies one event. Returns false when it must wait for the next frame: a key, button or
// touch that already changed in this frame keeps its later events for the next one, so a
// press and release between two frames is still seen as a press and then a release.
bool applyEvent(const input::Event& e, PairSet& changed) {
    auto& s = st();
    using T = input::EventType;
    auto once = [&](int kind, int id) { return changed.insert({kind, id}); };  // false: changed already
    switch (e.type) {
        case T::KeyDown:
        case T::KeyUp: {
            if (!validKey(e.key)) return true;
            bool down = e.type == T::KeyDown;
            size_t k = size_t(e.key);
            // Tested before once(), so a redundant event is consumed at once and does not use up
            // the key's single change for this frame.
            if (s.held[k] == down) return true;  // no change (a repeat, or already released)
            if (!once(0, int(k))) return false;
            s.held[k] = down;
            (down ? s.down : s.up)[k] = true;
            return true;
        }
        case T::Text:
            s.typed += e.text;
            return true;
        case T::AxisSet:
            // Replaces an earlier override of the same axis together with its remaining frame
            // count.
            s.overrides[e.text] = AxisOverride{e.value, e.frames};
            return true;
        case T::AxisClear:
            s.overrides.erase(e.text);
            return true;
        case T::TouchBegin: {
            auto it = s.touches.find(e.id);
            if (it != s.touches.end()) {
                // The id is still down (its end was lost) or ended in this frame: end it now and
                // begin the new touch in the next frame.
                if (!changed.contains({1, e.id})) it->second.touch.phase = TouchPhase::Ended;
                changed.insert({1, e.id});
                // The begin goes back to the queue. Next frame's cleanup erases the ended touch
                // before the event is tried again, so readers get a full frame of Ended between
                // the two touches.
                return false;
            }
            changed.insert({1, e.id});
            setTouch(e.id, e.pos, true);
            return true;
        }
        case T::TouchMove:
            setTouch(e.id, e.pos, false);
            return true;
        case T::TouchEnd: {
            auto it = s.touches.find(e.id);
            if (it == s.touches.end() || it->second.touch.phase == TouchPhase::Ended) return true;
            // The end waits one frame. By then beginFrame has turned the phase into Stationary,
            // and the end goes through.
            if (it->second.touch.phase == TouchPhase::Began) return false;  // seen as begun first
            changed.insert({1, e.id});
            it->second.touch.phase = TouchPhase::Ended;
            return true;
        }
        case T::MouseMove:
            s.mousePresent = true;
            s.mousePos = e.pos;
            return true;
        case T::MouseDown:
        case T::MouseUp: {
            if (!validButton(e.button)) return true;
            s.mousePresent = true;
            bool down = e.type == T::MouseDown;
            size_t b = size_t(e.button);
            // Even when the button state does not change, a reported position is still taken over.
            if (s.mouseHeld[b] == down) { s.mousePos = e.hasPos ? e.pos : s.mousePos; return true; }
            if (!once(2, int(b))) return false;
            if (e.hasPos) s.mousePos = e.pos;
            s.mouseHeld[b] = down;
            (down ? s.mouseDown : s.mouseUp)[b] = true;
            return true;
        }
        case T::Scroll:
            s.scroll += e.value;
            return true;
        case T::PadConnected:
            s.gamepad = e.value != 0;
            // Clearing the values on disconnect keeps a stick or button that was held at that
            // moment from staying active.
            if (!s.gamepad) { s.padAxis.fill(0); s.padButton.fill(false); }
            return true;
        case T::PadAxis:
            if (int(e.axis) < 0 || int(e.axis) >= int(GamepadAxis::Count)) return true;
            // Any axis or button event implies a connected controller, so scripts need not send
            // PadConnected first.
            s.gamepad = true;
            // The clamp also absorbs SDL's uneven range, where -32768 / 32767 is slightly below
            // -1.
            s.padAxis[size_t(e.axis)] = e.axis == GamepadAxis::LeftTrigger || e.axis == GamepadAxis::RightTrigger
                                            ? clampAxis(e.value, 0, 1) : clampAxis(e.value, -1, 1);
            return true;
        case T::PadButton:
            if (int(e.padButton) < 0 || int(e.padButton) >= int(GamepadButton::Count)) return true;
            s.gamepad = true;
            s.padButton[size_t(e.padButton)] = e.value != 0;
            return true;
        case T::WheelConnected:
            s.wheel = e.value != 0;
            if (!s.wheel) s.wheelAxis.fill(0);
            return true;
        case T::WheelAxisSet:
            if (int(e.wheelAxis) < 0 || int(e.wheelAxis) >= int(WheelAxis::Count)) return true;
            s.wheel = true;
            s.wheelAxis[size_t(e.wheelAxis)] = e.wheelAxis == WheelAxis::Steer ? clampAxis(e.value, -1, 1) : clampAxis(e.value, 0, 1);
            return true;
        case T::Accel:
            s.accelAvailable = true;
            s.accel = e.pos3;
            return true;
    }
    return true;
}

// The mouse's left button as a touch, so drag behaviours also work on desktop.
void syncMouseTouch() {
    auto& s = st();
    // A press always starts a new touch. Its release cannot fall in the same frame, because
    // applyEvent holds it back, so returning early misses nothing.
    if (s.mouseDown[0]) {
        setTouch(kMouseFingerId, s.mousePos, true);
        return;
    }
    auto it = s.touches.find(kMouseFingerId);
    // Without this test setTouch would create a touch from a mouse that merely hovers.
    if (it == s.touches.end() || it->second.touch.phase == TouchPhase::Ended) return;
    setTouch(kMouseFingerId, s.mousePos, false);
    // Set after the final move, so the ended touch carries the release position.
    if (s.mouseUp[0]) it->second.touch.phase = TouchPhase::Ended;
}

}  // namespace

namespace input {

// Runs once per frame before anything reads input. The order matters: old edges are cleared first,
// then events applied, and the values derived from them (mouse delta, mouse touch, smoothed axes,
// touch list) computed last.
void beginFrame() {
    auto& s = st();
    // Forget what belonged to the last frame.
    s.down.fill(false);
    s.up.fill(false);
    s.mouseDown.fill(false);
    s.mouseUp.fill(false);
    s.typed.clear();
    s.scroll = 0;
    // Taken before the events, so mouseDelta later covers all of this frame's motion at once.
    s.mousePrev = s.mousePos;
    for (auto it = s.touches.begin(); it != s.touches.end();) {
        TouchPhase p = it->second.touch.phase;
        if (p == TouchPhase::Ended || p == TouchPhase::Canceled) { it = s.touches.erase(it); continue; }
        // Assumes no movement; a move applied below changes the phase to Moved.
        it->second.touch.phase = TouchPhase::Stationary;
        it->second.touch.deltaPosition = {};
        ++it;
    }
    for (auto it = s.overrides.begin(); it != s.overrides.end();) {
        if (it->second.framesLeft > 0 && --it->second.framesLeft == 0) it = s.overrides.erase(it);
        else ++it;
    }

    // Apply the events that are due, in arrival order. The buffers keep their memory.
    auto& items = s.applying;
    auto& later = s.later;
    auto& changed = s.changed;
    auto& blocked = s.blocked;  // keeps the order of one key's events
    items.clear();
    later.clear();
    changed.clear();
    blocked.clear();
    // Swapping empties the queue while keeping both buffers' memory, and leaves s.queue free to
    // collect anything pushed during the loop.
    items.swap(s.queue);
    for (auto& e : items) {
        // An event with delay 2 is passed over in two frames and applied in the third.
        if (e.delay > 0) { e.delay--; later.push_back(std::move(e)); continue; }
        // Identifies whose order must be kept. Events that keep -1, such as text or scrolling, are
        // never held back by applyEvent and so need no ordering.
        std::pair<int, int> who{-1, 0};
        if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) who = {0, int(e.key)};
        else if (e.type == EventType::TouchBegin || e.type == EventType::TouchEnd || e.type == EventType::TouchMove) who = {1, e.id};
        else if (e.type == EventType::MouseDown || e.type == EventType::MouseUp) who = {2, int(e.button)};
        // Needed for down, up, down within one frame. The up must wait; without this test the
        // second down would find the key still held, be dropped as a repeat, and the key would end
        // up released. Each waiting event instead gets its own frame.
        if (who.first >= 0 && blocked.contains(who)) { later.push_back(std::move(e)); continue; }
        if (!applyEvent(e, changed)) {
            blocked.insert(who);
            later.push_back(std::move(e));
        }
    }
    // Events queued by a handler while applying (none today) keep their place after these.
    for (auto& e : s.queue) later.push_back(std::move(e));
    // Held-back events now stand ahead of anything pushed before the next frame, which preserves
    // arrival order.
    s.queue.swap(later);
    items.clear();

    s.mouseDelta = s.mousePos - s.mousePrev;
    // Comes after the events, for the final position and button edges, and before touchList is
    // rebuilt, so the mouse touch is part of it.
    syncMouseTouch();
    // touchNext is not cleared, so an on-screen control's value holds in every frame until it is
    // changed or cleared.
    s.touchAxis = s.touchNext;
    // Placed after the queue, so a real sensor reading wins over a scripted one applied in the
    // same frame.
    if (s.accelPending) {
        s.accelPending = false;
        s.accelAvailable = true;
        s.accel = s.accelNext;
    }

    // Key axes move toward their targets (sticks get their dead zone when read).
    float dt = Time::unscaledDeltaTime();
    // Uses the key states just applied, so a key pressed this frame already moves its axis in this
    // frame.
    s.smoothH = smooth(s.smoothH, rawKeyOf(AxisId::Horizontal), dt);
    s.smoothV = smooth(s.smoothV, rawKeyOf(AxisId::Vertical), dt);
    s.smoothT = smooth(s.smoothT, rawKeyOf(AxisId::Throttle), dt);
    s.smoothB = smooth(s.smoothB, rawKeyOf(AxisId::Brake), dt);

    s.touchList.clear();
    for (auto& [id, t] : s.touches) s.touchList.push_back(t.touch);
}

// Drops pending events, overrides, connection flags and the record of warned axis names along with
// the key states.
void reset() {
    st() = State{};
}

void push(Event e) { queue(std::move(e), 0); }

void setAccelerationNow(Vec3 a) {
    st().accelNext = a;
    st().accelPending = true;
}

}  // namespace input

// --- reading ---------------------------------------------------------------------------------
float Input::getAxis(std::string_view name) { return readAxis(name, false); }
float Input::getAxisRaw(std::string_view name) { return readAxis(name, true); }
bool Input::getKey(Key k) { return validKey(k) && st().held[size_t(k)]; }
bool Input::getKeyDown(Key k) { return validKey(k) && st().down[size_t(k)]; }
bool Input::getKeyUp(Key k) { return validKey(k) && st().up[size_t(k)]; }
// Counts mouse buttons as keys, but not controller buttons or touches; anyKeyDown does the same.
bool Input::anyKey() {
    auto& s = st();
    return std::any_of(s.held.begin(), s.held.end(), [](bool b) { return b; }) ||
           std::any_of(s.mouseHeld.begin(), s.mouseHeld.end(), [](bool b) { return b; });
}
bool Input::anyKeyDown() {
    auto& s = st();
    return std::any_of(s.down.begin(), s.down.end(), [](bool b) { return b; }) ||
           std::any_of(s.mouseDown.begin(), s.mouseDown.end(), [](bool b) { return b; });
}
const std::string& Input::inputString() { return st().typed; }

int Input::touchCount() { return int(st().touchList.size()); }
// The index refers to this frame's list and is not a finger id, so follow a finger by
// Touch::fingerId. With asserts disabled, a bad index yields a default Touch.
Touch Input::getTouch(int index) {
    auto& l = st().touchList;
    assert(index >= 0 && index < int(l.size()) && "Input::getTouch: index out of range; test touchCount() first");
    if (index < 0 || index >= int(l.size())) return {};
    return l[size_t(index)];
}
const std::vector<Touch>& Input::touches() { return st().touchList; }

bool Input::mousePresent() { return st().mousePresent; }
Vec2 Input::mousePosition() { return st().mousePos; }
Vec2 Input::mouseDelta() { return st().mouseDelta; }
float Input::mouseScrollDelta() { return st().scroll; }
bool Input::getMouseButton(MouseButton b) { return validButton(b) && st().mouseHeld[size_t(b)]; }
bool Input::getMouseButtonDown(MouseButton b) { return validButton(b) && st().mouseDown[size_t(b)]; }
bool Input::getMouseButtonUp(MouseButton b) { return validButton(b) && st().mouseUp[size_t(b)]; }

bool Input::gamepadConnected() { return st().gamepad; }
float Input::gamepadAxis(GamepadAxis a) {
    auto& s = st();
    if (int(a) < 0 || int(a) >= int(GamepadAxis::Count)) return 0;
    // A stick's two axes must be read together, because the dead zone depends on the distance from
    // the centre: a small x still counts while y is pushed far.
    if (a == GamepadAxis::LeftX || a == GamepadAxis::LeftY || a == GamepadAxis::RightX || a == GamepadAxis::RightY) {
        bool left = a == GamepadAxis::LeftX || a == GamepadAxis::LeftY;
        float x = s.padAxis[size_t(left ? GamepadAxis::LeftX : GamepadAxis::RightX)];
        float y = s.padAxis[size_t(left ? GamepadAxis::LeftY : GamepadAxis::RightY)];
        applyDeadZone(x, y);
        return (a == GamepadAxis::LeftX || a == GamepadAxis::RightX) ? x : y;
    }
    float v = s.padAxis[size_t(a)];
    // Triggers get a small flat threshold without rescaling, so the output jumps from 0 to 0.02
    // there.
    return v < 0.02f ? 0.0f : v;
}
bool Input::wheelConnected() { return st().wheel; }
float Input::wheelAxis(WheelAxis a) {
    return int(a) >= 0 && int(a) < int(WheelAxis::Count) ? st().wheelAxis[size_t(a)] : 0.0f;
}
bool Input::accelerometerAvailable() { return st().accelAvailable; }
Vec3 Input::acceleration() { return st().accel; }

// Takes effect at the next beginFrame, so all readers within a frame see the same value. Throttle
// and Brake are limited to 0..1, the other two axes to -1..1.
void Input::setTouchAxis(std::string_view name, float value) {
    AxisId id = axisId(name);
    if (id == AxisId::Unknown) { warnUnknownAxis(name); return; }
    float lo = (id == AxisId::Throttle || id == AxisId::Brake) ? 0.0f : -1.0f;
    st().touchNext[size_t(id)] = clampAxis(value, lo, 1);
}
// Storing NaN withdraws the control from the axis; touchOf then reads it as 0.
void Input::clearTouchAxis(std::string_view name) {
    AxisId id = axisId(name);
    if (id != AxisId::Unknown) st().touchNext[size_t(id)] = NAN;
}

bool Input::gamepadButton(GamepadButton b) {
    return int(b) >= 0 && int(b) < int(GamepadButton::Count) && st().padButton[size_t(b)];
}

// --- scripting -------------------------------------------------------------------------------
using input::Event;
using input::EventType;

void Input::pressKey(Key k, int after) { Event e; e.type = EventType::KeyDown; e.key = k; queue(e, after); }
void Input::releaseKey(Key k, int after) { Event e; e.type = EventType::KeyUp; e.key = k; queue(e, after); }
void Input::tapKey(Key k, int frames, int after) {
    assert(frames >= 1 && "Input::tapKey: hold for at least one frame");
    pressKey(k, after);
    // tapKey(k, 3, 2) queues the press with delay 2 and the release with delay 5, so the key is
    // held for three frames. The minimum of 1 keeps the release in a later frame when asserts are
    // disabled.
    releaseKey(k, after + std::max(1, frames));
}
void Input::typeText(const std::string& utf8, int after) { Event e; e.type = EventType::Text; e.text = utf8; queue(e, after); }
void Input::setAxis(std::string_view name, float value, int frames) {
    AxisId id = axisId(name);
    if (id == AxisId::Unknown) warnUnknownAxis(name);
    float lo = (id == AxisId::Throttle || id == AxisId::Brake) ? 0.0f : -1.0f;
    // A frame count of 0 becomes 1, because beginFrame counts down positive values only and a
    // stored 0 would never expire. Negative counts stay as they are and last until clearAxis.
    Event e; e.type = EventType::AxisSet; e.text = std::string(name); e.value = clampAxis(value, lo, 1); e.frames = frames == 0 ? 1 : frames;
    queue(e, 0);
}
void Input::clearAxis(std::string_view name) { Event e; e.type = EventType::AxisClear; e.text = std::string(name); queue(e, 0); }
void Input::beginTouch(int id, Vec2 p, int after) { Event e; e.type = EventType::TouchBegin; e.id = id; e.pos = p; queue(e, after); }
void Input::moveTouch(int id, Vec2 p, int after) { Event e; e.type = EventType::TouchMove; e.id = id; e.pos = p; queue(e, after); }
void Input::endTouch(int id, int after) { Event e; e.type = EventType::TouchEnd; e.id = id; queue(e, after); }
void Input::moveMouse(Vec2 p, int after) { Event e; e.type = EventType::MouseMove; e.pos = p; queue(e, after); }
void Input::pressMouse(MouseButton b, int after) { Event e; e.type = EventType::MouseDown; e.button = b; queue(e, after); }
void Input::releaseMouse(MouseButton b, int after) { Event e; e.type = EventType::MouseUp; e.button = b; queue(e, after); }
void Input::scrollMouse(float n, int after) { Event e; e.type = EventType::Scroll; e.value = n; queue(e, after); }
void Input::setGamepadConnected(bool c, int after) { Event e; e.type = EventType::PadConnected; e.value = c ? 1.0f : 0.0f; queue(e, after); }
void Input::setGamepadAxis(GamepadAxis a, float v, int after) { Event e; e.type = EventType::PadAxis; e.axis = a; e.value = v; queue(e, after); }
void Input::setGamepadButton(GamepadButton b, bool d, int after) { Event e; e.type = EventType::PadButton; e.padButton = b; e.value = d ? 1.0f : 0.0f; queue(e, after); }
void Input::setWheelConnected(bool c, int after) { Event e; e.type = EventType::WheelConnected; e.value = c ? 1.0f : 0.0f; queue(e, after); }
void Input::setWheelAxis(WheelAxis a, float v, int after) { Event e; e.type = EventType::WheelAxisSet; e.wheelAxis = a; e.value = v; queue(e, after); }
void Input::setAcceleration(Vec3 a, int after) { Event e; e.type = EventType::Accel; e.pos3 = a; queue(e, after); }
void Input::resetAll() { input::reset(); }

const char* Input::keyName(Key k) {
    static const char* names[] = {
        "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
        "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Space", "Return", "Escape",
        "Backspace", "Tab", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "LeftArrow", "RightArrow",
        "UpArrow", "DownArrow", "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "BackQuote", "Minus", "Equals",
        "Comma", "Period", "Slash"};
    // Catches a missing or extra name, but not a wrong order: the table must follow the Key enum
    // entry by entry.
    static_assert(sizeof(names) / sizeof(names[0]) == size_t(Key::Count), "keyName table out of step with Key");
    return int(k) >= 0 && int(k) < int(Key::Count) ? names[int(k)] : "?";
}

}  // namespace eng
