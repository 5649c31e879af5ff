#include "career/DriverHud.h"

#include <cmath>
#include <cstdio>

#include "career/BusSystem.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "platform/Input.h"
#include "platform/Vehicle.h"
#include "state/Global.h"

using namespace eng;

namespace {
bool localService() {
    return !GameManager::instance || GameManager::instance->gameMode == GameManager::GameMode::LocalService;
}
const char* destinationName() { return Route::runHeadsToEnd() ? "Narayanganj" : "Dhaka"; }

// Distances as the readout shows them: whole tens of metres below a kilometre, then tenths of
// a kilometre, negative once the bus has overshot; the value is in metres so a change of it is
// a change of the text.
int roundedDistance(float metres) {
    float m = std::fabs(metres);
    int r = m < 1000 ? int(std::lround(m / 10)) * 10 : int(std::lround(m / 100)) * 100;
    return metres < 0 ? -r : r;
}
}  // namespace

std::string DriverHud::distanceText(float metres) {
    int m = roundedDistance(metres);
    char buf[24];
    if (m < 0) std::snprintf(buf, sizeof buf, "%d m back", -m);  // overshot: the stop is behind
    else if (m < 1000) std::snprintf(buf, sizeof buf, "%d m", m);
    else std::snprintf(buf, sizeof buf, "%d.%d km", m / 1000, (m % 1000) / 100);
    return buf;
}

std::string DriverHud::warningFor(bool stop) {
    return std::string(stop ? "Stop" : "Terminal") + " ahead \u2014 150 m";
}

void DriverHud::start() { configureForJob(); }

// What each job asks of the driver: Local Service serves the stops with the doors; City
// Service drives straight to the far terminal.
void DriverHud::configureForJob() {
    bool local = localService();
    if (guideText) {
        guideText->setText(local ? "Drive to the stop, halt, open the doors"
                                 : std::string("Drive to the ") + destinationName() + " terminal");
        // a race is no job: its own box says place and lap, and the hint's box stays away
        if (SceneObject* box = guideText->gameObject()->parentObject(); box && Global::isMultiplayer) box->setActive(false);
    }
    if (passengerPanel) passengerPanel->setActive(local);
    if (destinationPanel) destinationPanel->setActive(!local);
    if (destinationText) destinationText->setText(destinationName());
    for (auto& o : localServiceOnly)
        if (o) o->setActive(local);
    if (warningText) warningText->setText(warningFor(local));
}

void DriverHud::update() {
    pauseKey();
    readGauges();
    readRoute();
}

// Escape opens the pause panel, and closes it again (as RESUME does). A reward screen holds
// the run on its own and is left alone, as is a text field being typed in.
void DriverHud::pauseKey() {
    if (!Input::getKeyDown(Key::Escape) || Ui::focusedInputField()) return;
    GameManager* gm = GameManager::instance.get();
    UiController* ui = gm ? gm->uiController.get() : nullptr;
    if (!ui) return;
    if (ui->universalPanel && ui->universalPanel->activeSelf() && ui->pausePanel && ui->pausePanel->activeSelf()) {
        gm->ClosePausePanel();
        return;
    }
    if (ui->rewardUI && ui->rewardUI->activeSelf()) return;
    gm->PauseGame();
}

void DriverHud::readGauges() {
    VehicleController* v = VehicleSystem::activePlayerVehicle();
    if (!v) return;
    int kmh = int(std::lround(v->speed()));
    if (kmh != speed_) {
        speed_ = kmh;
        if (speedText) speedText->setText(std::to_string(kmh));
    }
    float capacity = v->fuelTankCapacity();
    float level = capacity > 0 ? std::clamp(v->fuelTank() / capacity, 0.0f, 1.0f) : 0.0f;
    if (fuelFill) fuelFill->fillAmount = level;
    int litres = int(std::ceil(v->fuelTank()));
    if (litres != fuelLitres_) {
        fuelLitres_ = litres;
        if (fuelText) fuelText->setText(std::to_string(litres) + " L");
    }
    int low = level < 0.15f ? 1 : 0;
    if (low != fuelLow_) {
        fuelLow_ = low;
        if (fuelFill) fuelFill->color = low ? fuelLowColor : fuelColor;
    }
}

// Markers are children of the strip's track: their anchors are fractions of its width.
void DriverHud::placeOnStrip(RectTransform* marker, float fraction) {
    if (!marker) return;
    marker->anchorMin.x = marker->anchorMax.x = std::clamp(fraction, 0.0f, 1.0f);
}

void DriverHud::readRoute() {
    Route* route = Route::instance.get();
    VehicleController* v = VehicleSystem::activePlayerVehicle();
    if (!route || !v || route->waypoints.size() < 2) return;
    float length = route->length();
    float s = route->project(v->transform().position());

    // the strip: the bus and the state of every stop
    float f = length > 0 ? s / length : 0;
    if (std::fabs(f - busFraction_) > 1e-4f) {
        busFraction_ = f;
        placeOnStrip(busMarker.get(), f);
    }
    if (stopState_.size() != stopMarkers.size()) stopState_.assign(stopMarkers.size(), 2);
    bool local = localService();
    for (size_t i = 0; i < stopMarkers.size(); ++i) {
        Image* marker = stopMarkers[i].get();
        const Route::Stop* stop = i < route->stops.size() ? &route->stops[i] : nullptr;
        // a stop this run does not serve is hidden; served ones are greyed
        signed char state = !stop || Global::isMultiplayer || (!local && !stop->terminalFlag) ? -1 : stop->served ? 1 : 0;
        if (!marker || state == stopState_[i]) continue;
        if (stopState_[i] == 2 && stop)  // first seen: stops do not move
            placeOnStrip(marker->getComponent<RectTransform>(), length > 0 ? stop->distance / length : 0);
        stopState_[i] = state;
        marker->gameObject()->setActive(state >= 0);
        marker->color = state == 1 ? servedColor : stopColor;
    }

    // the next place to serve, its distance, and the warning before it
    Route::Target next = route->nextTarget(s, local, kOvershootShown);
    int key = next.found ? next.stop : -2;
    if (key != target_) {
        target_ = key;
        distance_ = -1;
        if (targetCaption) targetCaption->setText(!next.found ? "" : next.isStop() ? "NEXT STOP" : "TERMINAL");
        if (targetName)
            targetName->setText(!next.found ? "" : next.isStop() ? route->stops[size_t(next.stop)].name : std::string(destinationName()));
    }
    int shown = next.found ? roundedDistance(next.ahead) : -1;
    if (shown != distance_) {
        distance_ = shown;
        if (targetDistance) targetDistance->setText(next.found ? distanceText(next.ahead) : "");
    }
    BusSystem* bus = v->getComponent<BusSystem>();
    TargetTrigger* at = !next.found ? nullptr : next.isStop() ? route->stops[size_t(next.stop)].trigger.get() : route->destinationTerminal();
    bool arrived = bus && at && bus->trigger.get() == at;
    int warn = next.found && !arrived && next.ahead > 0 && next.ahead <= kWarningDistance ? (next.isStop() ? 1 : 2) : 0;
    if (warn != warnFor_) {
        warnFor_ = warn;
        if (warningText && warn) warningText->setText(warningFor(warn == 1));
        if (warning) warning->setActive(warn != 0);
    }
}
