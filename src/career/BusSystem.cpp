// BusSystem.cpp - doors and passenger count of the player's bus.
#include "career/BusSystem.h"

#include <algorithm>

#include "career/CareerRandom.h"
#include "career/GameManager.h"
#include "career/Passenger.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "garage/BusView.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Vehicle.h"
#include "state/Global.h"

// Links the doors to the passenger flow at a stop. Opening the door lets figures off, or straight
// on when the bus is empty; after figures step out, boarding follows through a delayed call that
// finds GetOnBus by the name registered here, so this must run before the first GetOut. Each
// figure that boards or alights changes the count through PassengerHandle, which updates the HUD
// and rolls the sizes of the next groups.
void BusSystem::awake() {
    // GetOut schedules the waiting figures by name.
    registerOperation("GetOnBus", [this] { GetOnBus(); });
}

void BusSystem::start() {
    gameManager = GameManager::instance;
    // Rolled before anything moves, because the alighting range depends on the start count the
    // scene has set.
    RollPassengers();
    if (gameManager && gameManager->uiController) gameManager->uiController->PassengerCount(currentPassenger);
    if (BusView* view = getComponent<BusView>()) view->SetColor(Global::colorIndex);
}

void BusSystem::update() {
    if (eng::Input::getKeyDown(eng::Key::P)) RemoteDoor(true);
}

// A figure that boards brings 3 to 9 passengers; one that alights takes at least one and
// leaves at least one on board (exactly one when only one is aboard).
void BusSystem::RollPassengers() {
    passengerIn = CareerRandom::range(3, 9);
    passengerOut = currentPassenger <= 1 ? 1 : CareerRandom::range(1, currentPassenger - 1);
}

void BusSystem::RemoteDoor(bool on) {
    if (on) {
        ReadyForPassenger();
        if (animator) animator->crossFade(kDoorOpen, 1.0f);
    } else {
        if (coll) coll->setEnabled(false);
        PassStop();
        if (animator) animator->crossFade(kDoorClose, 1.0f);
    }
}

void BusSystem::RemoteSideDoor(bool on) {
    if (!haveSideDoor) return;
    if (on) {
        // A repeated request is dropped here, so the animation does not begin again on a door that
        // is already open.
        if (sideDoorOpen) return;
        sideDoorOpen = true;
        if (animator) animator->crossFade(kSideOpen, 1.0f);
    } else {
        if (!sideDoorOpen) return;
        sideDoorOpen = false;
        if (animator) animator->crossFade(kSideClose, 1.0f);
    }
}

void BusSystem::ReadyForPassenger() {
    // Passengers move only while the bus stands: below 1 km/h.
    if (auto* v = getComponent<eng::VehicleController>(); v && int(v->speed()) != 0) return;
    if (!trigger || trigger->used) return;
    if (coll) coll->setEnabled(true);
    // An empty bus has nobody to let off, so boarding starts at once.
    if (currentPassenger <= 0) GetOnBus();
    else GetOut();
}

void BusSystem::GetOnBus() {
    if (!trigger) return;
    for (auto& p : trigger->passengers)
        if (p && p->gameObject()->activeSelf()) p->GetIn(targetDoor.get());
}

void BusSystem::GetOut() {
    if (!trigger) return;
    TargetTrigger* stop = trigger.get();
    for (auto& ref : stop->Outpassengers) {
        Passenger* p = ref.get();
        if (!p) continue;
        // Figures still waiting to alight are inactive. An active one has already been let out, so
        // the walk through the list ends there and opening the doors again does not send the same
        // figures out twice.
        if (p->gameObject()->activeSelf()) break;
        // Moved while still inactive, so the figure first appears at the door.
        if (targetDoor) p->transform().setPosition(targetDoor->transform().position());
        p->gameObject()->setActive(true);
        PassengerHandle(false);
        if (!stop->outPost.empty()) {
            int i = CareerRandom::range(0, int(stop->outPost.size()) - 1);
            p->GetIn(stop->outPost[size_t(i)].get());
        }
        invoke("GetOnBus", 3.0f);
    }
}

void BusSystem::PassStop() {
    if (!trigger) return;
    for (auto* list : {&trigger->passengers, &trigger->Outpassengers})
        for (auto& p : *list)
            if (p && p->gameObject()->activeSelf()) p->StopWalk();
}

void BusSystem::PassengerHandle(bool InComing) {
    int count;
    if (InComing) {
        if (currentPassenger >= maxPassenger) return;
        // With 38 aboard, room for 40 and a group of 7, the count becomes 40, not 45. A full bus
        // has already returned above, leaving count, HUD and rolls as they were.
        count = std::min(maxPassenger, currentPassenger + passengerIn);
    } else {
        if (currentPassenger <= 0) return;
        count = std::max(0, currentPassenger - passengerOut);
    }
    currentPassenger = count;
    if (gameManager && gameManager->uiController) gameManager->uiController->PassengerCount(currentPassenger);
    // Must come after the new count is stored: with 5 left aboard the next alighting group is 1 to
    // 4, which the old count could exceed.
    RollPassengers();
}
