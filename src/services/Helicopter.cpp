// Helicopter.cpp - the approach, the flight with the bus on its ropes, the release, the way home.
#include "services/Helicopter.h"

#include <cmath>
#include <cstdio>

#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "services/RepairService.h"

using namespace eng;

namespace {
// Scene references may be left unset; an empty one is skipped.
void show(const Ref<SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}
// A hidden joystick gives nothing, so keys cannot fly the helicopter before the bus hangs on it.
Vec2 axes(const Ref<Joystick>& j) {
    Joystick* s = j.get();
    if (!s || !s->gameObject()->activeInHierarchy()) return {};
    return s->direction();
}
}  // namespace

std::string Helicopter::CountdownText(float secondsLeft) {
    double t = double(secondsLeft) + 1.0;
    // A long frame can overshoot the end by more than the added second: -1.5 becomes -0.5, which
    // is raised to 0 and shown as "00:00".
    if (t < 0) t = 0;
    int minutes = int(std::floor(t / 60.0));
    int seconds = int(std::floor(std::fmod(t, 60.0)));
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
    return buf;
}

void Helicopter::DisplayTime(float t) {
    if (!timerText) return;
    // The text changes once a second: rebuild it only then.
    long long shown = (long long)std::floor(double(t) + 1.0);
    if (shown == shownSecond_ && !timerText->text.empty()) return;
    shownSecond_ = shown;
    timerText->setText(CountdownText(t));
}

// Measured from the bus's own position, not from its wheels. No bus and no ground within reach
// both give nullopt, so callers that need to tell them apart check playerBus themselves.
std::optional<float> Helicopter::BusHeightAboveGround() const {
    VehicleController* bus = playerBus.get();
    if (!bus) return std::nullopt;
    Vec3 from = bus->transform().position();
    auto hit = Physics::raycast(from, {0, -1, 0}, kProbeLength, layerMask);
    if (!hit) return std::nullopt;
    return distance(from, hit->point);
}

void Helicopter::setJoysticks(bool on) {
    for (auto* j : {&joystickLeftRight, &joystickUpDown, &joystickRotation})
        if (*j) (*j)->gameObject()->setActive(on);
}

// Rope tweens run on the ropes' own transforms and the moves on the helicopter's, so both are
// cleared.
void Helicopter::killTweens() {
    Tween::killAll(transform());
    for (auto& r : roshi)
        if (r) Tween::killAll(r->transform());
}

void Helicopter::start() {
    setJoysticks(false);
    show(helicopterBtn, false);
    repairTimeRemaining = repairTime;
    if (ropeZScale > 0) ropeZScale = -ropeZScale;
}

// ---------------------------------------------------------------------------------------------
// Approach
// ---------------------------------------------------------------------------------------------
void Helicopter::TakeHelicopterToBusPosition() {
    // The state is set before the checks and taken back in the else branch if the bus or the
    // ground below it is missing. This method does not test whether a rescue is already running;
    // MoveBus does.
    posSetted = true;
    canControll = true;
    if (timerText) timerText->gameObject()->setActive(true);
    playerBus = VehicleSystem::activePlayerVehicle();
    VehicleController* bus = playerBus.get();
    auto height = BusHeightAboveGround();
    if (bus && height) {
        // Taken while the bus still stands on its own. The value is later the lower limit of the
        // flight in update and the base of the release height in FinishRepair.
        busYpos = *height;
        bus->setCanControl(false);
        bus->killEngine();
        if (loadingPanelTxt) loadingPanelTxt->setText("Calling Helicopter");
        show(repairScene, true);
        // A kinematic body is not moved by gravity or forces, so the bus can follow the
        // helicopter's transform. ResetBusRigidbody turns this off again.
        if (Rigidbody* rb = bus->rigidbody()) rb->setIsKinematic(true);
        startRoutine(SetHelicopterForRepair());
    } else {
        posSetted = false;
        canControll = false;
        if (timerText) timerText->gameObject()->setActive(false);
        if (bus) {
            bus->setCanControl(true);
            bus->startEngine();
        }
        RepairService* rs = repairService.get();
        if (bus && rs) {
            // nothing to lift the bus from (it fell through the road): the rescue the player
            // asked for puts it at the nearest repair spot instead, as a lost flight does
            Log::warning("Helicopter: no ground below the bus; it is taken to the nearest repair spot");
            // The routine is started on the repair service, so it belongs to that object and not
            // to the helicopter.
            rs->startRoutine(rs->RepairRoutine());
        } else {
            Log::warning(bus ? "Helicopter: no ground below the bus and no repair service; no rescue" : "Helicopter: no player bus to rescue");
        }
    }
    if (aud) {
        aud->loop = true;
        aud->play();
    }
}

void Helicopter::MoveBus() {
    if (!canControll && !posSetted) TakeHelicopterToBusPosition();
}

// Hides the overlay, places the helicopter over the bus and lowers it to the hover height, where
// the ropes take over. With the default heights and a bus at y = 2 it appears at 12 and descends
// to 10.
Routine Helicopter::SetHelicopterForRepair() {
    co_await WaitForSeconds{1.0f};
    show(repairScene, false);
    co_await WaitForSeconds{0.5f};
    // Looked up again because the bus may have gone during the waits.
    VehicleController* bus = playerBus.get();
    if (!bus) co_return;
    Vec3 p = bus->transform().position();
    transform().setPosition(p + Vec3{0, yOffset, 0});
    // Only the bus's heading is copied, so the helicopter stays level above a tilted or overturned
    // bus.
    transform().setEulerAngles({0, bus->transform().eulerAngles().y, 0});
    Ref<Helicopter> self = this;
    Tween::moveY(transform(), p.y + yDisFromBusToChoper, choperTweenTime).onComplete([self] {
        if (self) self->IncreseRopeScale();
    });
}

void Helicopter::IncreseRopeScale() {
    Ref<Helicopter> self = this;
    // The ropes stretch at the same time and each one runs the pick-up callback when it is done,
    // so with several ropes the callback's steps are repeated.
    for (auto& rope : roshi) {
        if (!rope) continue;
        // The scale comes out negative whether or not start has already turned the sign of
        // ropeZScale.
        Tween::scaleZ(rope->transform(), -std::fabs(ropeZScale), ropeTweenTime).onComplete([self] {
            Helicopter* h = self.get();
            if (!h) return;
            if (VehicleController* bus = h->playerBus.get()) {
                bus->transform().setParent(&h->transform(), true);
                // It hangs level from the ropes: an overturned bus comes up on its wheels.
                bus->transform().setEulerAngles({0, bus->transform().eulerAngles().y, 0});
            }
            show(h->mobileControll, false);
            h->setJoysticks(true);
            show(h->helicopterBtn, true);
            h->transform().translate({0, 0.5f, 0}, true);
            // The flight time starts here, so the approach and the rope stretch cost the player
            // none of it.
            h->canTimeCount = true;
            h->pullCameraBack(true);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Flight
// ---------------------------------------------------------------------------------------------
void Helicopter::update() {
    // Each frame handles the clock first, then the flight. During the approach canTimeCount is
    // false and time remains, so neither clock branch runs, and the hidden joysticks give no
    // movement.
    if (!posSetted || !canControll) return;
    const float dt = Time::deltaTime();
    if (repairTimeRemaining > 0 && canTimeCount) {
        repairTimeRemaining -= dt;
        DisplayTime(repairTimeRemaining);
    } else if (repairTimeRemaining <= 0) {
        // The bus is detached before ResetBus, which sends the helicopter 500 units up and would
        // take a child along.
        if (VehicleController* bus = playerBus.get()) bus->transform().setParent(static_cast<Transform*>(nullptr), true);
        if (RepairService* rs = repairService.get()) rs->startRoutine(rs->RepairRoutine());
        else Log::error("Helicopter: no repair service to take the bus to a repair spot");
        // Clears the state and refills the time, so this branch runs once per rescue.
        ResetBus();
        return;
    }

    auto height = BusHeightAboveGround();
    if (height) {
        // Stored before the move while there is ground below the bus. If this move carries the bus
        // past the edge, the next frame finds no ground and returns the helicopter to this
        // position.
        lastPos = transform().position();
        Vec2 move = axes(joystickLeftRight);
        float u = axes(joystickUpDown).y;
        // Stops only the descent: with busYpos 1.2 and a height of 1.1, u = -0.5 gives 0, while u
        // = 0.5 still climbs. The height is read before the move, so one frame's step can go
        // slightly below the limit.
        float climb = (*height < busYpos && u < 0) ? 0.0f : u * climbSpeed * dt;
        transform().translate({move.x * moveSpeed * dt, climb, move.y * moveSpeed * dt}, false);
        Vec3 e = transform().eulerAngles();
        float turn = axes(joystickRotation).x * turnSpeed * dt;
        if (turn != 0) transform().setEulerAngles({e.x, e.y + turn, e.z});
    } else if (transform().position() != lastPos) {
        transform().setPosition(lastPos);
    }
}

// ---------------------------------------------------------------------------------------------
// Release and the way home
// ---------------------------------------------------------------------------------------------
void Helicopter::FinishRepair() {
    auto height = BusHeightAboveGround();
    // With busYpos 1.2 the limit is 2.2: a bus at 2.0 is released, one at 2.5 stays on the ropes.
    // Without ground below there is no release.
    if (height && *height <= busYpos + kSetDownHeight) {
        if (VehicleController* bus = playerBus.get()) bus->transform().setParent(static_cast<Transform*>(nullptr), true);
        startRoutine(ResetBusRigidbody());
    }
    if (aud) aud->stop();
}

// Gives the bus back to physics, then chains the departure through tween callbacks: the ropes
// shrink, the helicopter climbs by yOffset, and ResetBus ends the rescue.
Routine Helicopter::ResetBusRigidbody() {
    if (loadingPanelTxt) loadingPanelTxt->setText("Finishing rapaair...");
    show(repairScene, true);
    if (VehicleController* bus = playerBus.get()) {
        if (Rigidbody* rb = bus->rigidbody()) rb->setIsKinematic(false);
        // A bus stranded without fuel drives off again: the repair's fuel, when it has less.
        if (bus->fuelTank() < RepairService::kRepairFuel) bus->setFuelTank(RepairService::kRepairFuel);
        // Raised after the body is released and the tank filled, so listeners find the bus in that
        // state.
        if (RepairService* rs = repairService.get()) rs->onBusPutDown.invoke();
    }
    co_await WaitForSeconds{1.0f};
    show(repairScene, false);
    co_await WaitForSeconds{1.0f};
    Ref<Helicopter> self = this;
    for (auto& rope : roshi) {
        if (!rope) continue;
        Tween::scaleZ(rope->transform(), 0.0f, ropeTweenTime).onComplete([self] {
            Helicopter* h = self.get();
            if (!h) return;
            // The target is worked out when the rope has finished, from the helicopter's height at
            // that moment.
            Tween::moveY(h->transform(), h->transform().position().y + h->yOffset, h->choperTweenTime).onComplete([self] {
                if (self) self->ResetBus();
            });
        });
    }
}

// The common end of a release and of a flight that ran out of time. It returns the controls to the
// driver and prepares the fields for another rescue.
void Helicopter::ResetBus() {
    posSetted = false;
    canControll = false;
    show(repairScene, false);
    setJoysticks(false);
    show(helicopterBtn, false);
    show(mobileControll, true);
    if (VehicleController* bus = playerBus.get()) {
        bus->startEngine();
        bus->setCanControl(true);
    }
    if (timerText) timerText->gameObject()->setActive(false);
    canTimeCount = false;
    // TakeHelicopterToBusPosition does not refill the time; left at or below 0, it would end the
    // next rescue in its first update.
    repairTimeRemaining = repairTime;
    // No remaining time of a running flight gives -1, so the next countdown writes its text on the
    // first frame.
    shownSecond_ = -1;
    pullCameraBack(false);
    // Must come before the departure tween below, which runs on the same transform and would be
    // removed as well.
    killTweens();
    Ref<SceneObject> self = gameObject();
    Tween::moveY(transform(), transform().position().y + 500.0f, choperTweenTime).onComplete([self] {
        if (self) self->setActive(false);
    });
}

void Helicopter::pullCameraBack(bool on) {
    VehicleCamera* cam = VehicleSystem::activePlayerCamera();
    if (!cam || carryCameraDistance <= 0) return;
    // A negative saved distance means the camera is not pulled back. With a chase distance of 12
    // and a carry distance of 25, the first call saves 12; a repeated call from another rope must
    // not save 25, or the camera would stay there after the rescue.
    if (on && savedCameraDistance_ < 0) {
        savedCameraDistance_ = cam->chaseDistance;
        savedCameraHeight_ = cam->chaseHeight;
        cam->chaseDistance = carryCameraDistance;
        cam->chaseHeight = carryCameraHeight;
    } else if (!on && savedCameraDistance_ >= 0) {
        cam->chaseDistance = savedCameraDistance_;
        cam->chaseHeight = savedCameraHeight_;
        savedCameraDistance_ = -1;
    }
}

void Helicopter::ResetRotation() {
    transform().setEulerAngles({0, 0, 0});
    VehicleController* bus = playerBus.get();
    if (!bus) {
        Log::error("Can't get player bus script to reset it's rotation");
        return;
    }
    // Set after the helicopter, because a bus hanging as its child turns with it.
    bus->transform().setEulerAngles({0, 0, 0});
    Vec3 e = bus->transform().eulerAngles();
    Log::info(Log::fmt("Rota: (%.1f, %.1f, %.1f)", double(e.x), double(e.y), double(e.z)));
}
