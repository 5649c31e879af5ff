// VehicleSystem.cpp - the registry of the player's vehicle and camera, and the mobile control
// kind. Weak handles only: a destroyed vehicle or camera reads as null, so nothing here needs
// resetting between scenes or engine sessions.
#include "platform/Log.h"
#include "platform/Vehicle.h"

namespace eng {

namespace {
Ref<VehicleController> gPlayer;
Ref<VehicleCamera> gCamera;
MobileControl gControl = MobileControl::Buttons;
}  // namespace

VehicleController* VehicleSystem::activePlayerVehicle() { return gPlayer.get(); }
VehicleCamera* VehicleSystem::activePlayerCamera() { return gCamera.get(); }

void VehicleSystem::registerPlayerVehicle(VehicleController* v, bool withControl, bool engineRunning) {
    gPlayer = v;
    if (!v) return;
    v->setCanControl(withControl);
    if (engineRunning) v->startEngine();
    else v->killEngine();
    if (VehicleCamera* c = gCamera.get()) c->setTarget(v);
}

void VehicleSystem::deregisterPlayerVehicle() { gPlayer.reset(); }

void VehicleSystem::setActivePlayerCamera(VehicleCamera* c) {
    gCamera = c;
    if (c && !c->target && gPlayer) c->setTarget(gPlayer.get());
}

void VehicleSystem::setCameraTarget(VehicleController* v) {
    if (VehicleCamera* c = gCamera.get()) c->setTarget(v);
}

void VehicleSystem::setCameraMode(CameraMode m) {
    if (VehicleCamera* c = gCamera.get()) c->setMode(m);
}

MobileControl VehicleSystem::mobileControl() { return gControl; }
void VehicleSystem::setMobileControl(MobileControl kind) { gControl = kind; }

void VehicleSystem::setMobileControlKind(int kind) {
    if (kind < 0 || kind > 3) {
        Log::warning("VehicleSystem: mobile control kind " + std::to_string(kind) + " is not 0..3; using " + (kind < 0 ? "0" : "3"));
        kind = kind < 0 ? 0 : 3;
    }
    gControl = MobileControl(kind);
}

}  // namespace eng
