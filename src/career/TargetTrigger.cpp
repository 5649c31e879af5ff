// TargetTrigger.cpp - stops and terminals along the route.
#include "career/TargetTrigger.h"

#include "career/BusSystem.h"
#include "career/GameManager.h"
#include "career/Passenger.h"
#include "career/UiController.h"
#include "platform/Log.h"
#include "platform/Vehicle.h"
#include "state/Global.h"

namespace {
BusSystem* playerBus() {
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    return v ? v->getComponent<BusSystem>() : nullptr;
}
bool isPlayerBus(const eng::Collider& c) { return c.gameObject()->layer() == eng::kLocalBusLayer; }
}  // namespace

void TargetTrigger::awake() {
    // invoke finds these operations by name, so the strings here must match those in the delayed
    // calls below.
    registerOperation("AllIn", [this] { AllIn(); });
    registerOperation("GetTerminal", [this] { GetTerminal(); });
    registerOperation("CallReward", [this] { CallReward(); });
}

void TargetTrigger::start() {
    // The stop's parent carries its scenery and figures; switching it off removes them all.
    eng::SceneObject* stopRoot = gameObject()->parentObject() ? gameObject()->parentObject() : gameObject();
    // Online runs return before gameManager is fetched, so it is not set here for them.
    if (Global::isMultiplayer) {
        stopRoot->setActive(false);
        return;
    }
    gameManager = GameManager::instance;
    // The terminal flag decides this, not triggerType: a BusTerminal without the flag is switched
    // off too.
    if (gameManager && gameManager->gameMode == GameManager::GameMode::CityService && !terminal)
        stopRoot->setActive(false);
}

void TargetTrigger::onTriggerEnter(eng::Collider& other) {
    if (!isPlayerBus(other)) return;
    if (triggerType == TriggerType::BusTerminal) {
        // Backing into the yard the run left from is not an arrival.
        if (isStartTerminal()) return;
        // The trip ends here: the bus stops for good and the doors open.
        eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
        if (!v) {
            eng::Log::warning("TargetTrigger: a bus reached the terminal but no player vehicle is active");
            return;
        }
        v->killEngine();
        // UiController reads this link to see that the bus stands in a terminal. That makes the
        // reward claim end the run, and it keeps a traffic reset from giving control back.
        if (BusSystem* bus = v->getComponent<BusSystem>()) bus->trigger = this;
        if (eng::Rigidbody* rb = v->rigidbody()) rb->setVelocity({});
        v->setCanControl(false);
        // The doors open after one second and the reward screen follows a second later.
        invoke("GetTerminal", 1.0f);
        invoke("CallReward", 2.0f);
    } else if (triggerType == TriggerType::BusCounter) {
        if (BusSystem* bus = playerBus()) bus->trigger = this;
    }
}

void TargetTrigger::onTriggerStay(eng::Collider& other) {
    if (!isPlayerBus(other) || triggerType != TriggerType::BusCounter || used) return;
    if (gameManager && gameManager->uiController && gameManager->uiController->busStopSign)
        gameManager->uiController->busStopSign->setActive(true);
    // Figures frozen by an earlier door closing may walk again.
    for (auto& p : passengers)
        if (p && p->gameObject()->activeSelf() && p->agent && !p->agent->enabled()) p->agent->setEnabled(true);
}

// Driving off before the stop is used up closes the doors but leaves the volume enabled, so the
// bus can come back for the remaining boardings. Figures still walking are stopped here and walk
// again through onTriggerStay.
void TargetTrigger::onTriggerExit(eng::Collider& other) {
    if (triggerType != TriggerType::BusCounter) return;
    if (!other.getComponentInParent<eng::VehicleController>()) return;
    AllIn();
    stopFigures();
}

void TargetTrigger::stopFigures() {
    for (auto* list : {&passengers, &Outpassengers})
        for (auto& p : *list)
            if (p && p->gameObject()->activeSelf()) p->StopWalk();
}

bool TargetTrigger::isStartTerminal() const {
    // Any selectedTerminal other than 0 counts as 1, so a value of 2 matches terminalIndex 1. A
    // terminalIndex of -1 matches no start, and such a terminal ends the run on arrival.
    return triggerType == TriggerType::BusTerminal && terminalIndex >= 0 &&
           terminalIndex == (Global::selectedTerminal == 0 ? 0 : 1);
}

// Counts down to 1, not to 0. With PCount 3 the first two boardings leave 2 and then 1 and return;
// the third finds 1, sets used, pays and schedules the closing. A fourth finds used already set
// and stops before the reward.
void TargetTrigger::PassengerCount() {
    bool servedBefore = used;
    if (PCount <= 1) {
        used = true;
    } else {
        --PCount;
        // A stop that is already used goes on even with boardings left in PCount, so that its
        // alighting figures are still halted.
        if (!used) return;
    }
    for (auto& p : Outpassengers)
        if (p && p->gameObject()->activeSelf()) p->StopWalk();
    // A served stop pays once and closes its doors once: a figure that was already on its way
    // boards (the bus counts it) but earns nothing more.
    if (servedBefore) return;
    // Only Local Service pays per stop; in City Service the stop just closes.
    if (gameManager && gameManager->gameMode == GameManager::GameMode::LocalService && gameManager->uiController)
        gameManager->uiController->CallReward();
    // The delay leaves the doors open for two more seconds after the last boarding.
    invoke("AllIn", 2.0f);
}

void TargetTrigger::AllIn() {
    // Without its collider a used stop gets no further trigger events. An unused one keeps it,
    // since this also runs when the bus merely drives off.
    if (used)
        if (auto* box = getComponent<eng::Collider>()) box->setEnabled(false);
    BusSystem* bus = playerBus();
    if (bus) {
        bus->trigger.reset();
        bus->RemoteDoor(false);
    }
    if (gameManager && gameManager->uiController) {
        UiController* ui = gameManager->uiController.get();
        // The doors were closed just above. A notifying change would reach
        // UiController::CallPassenger and send the bus a second door command.
        if (ui->DoorButton) ui->DoorButton->setIsOnWithoutNotify(false);
        if (ui->busStopSign) ui->busStopSign->setActive(false);
    }
}

void TargetTrigger::GetTerminal() {
    if (BusSystem* bus = playerBus()) bus->RemoteDoor(true);
}

void TargetTrigger::CallReward() {
    // This opens the HUD's reward screen, which also stops the clock. Without a HUD there is only
    // the warning.
    if (gameManager && gameManager->uiController) gameManager->uiController->CallReward();
    else eng::Log::warning("TargetTrigger: no trip HUD to pay the reward");
}
