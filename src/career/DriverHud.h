// DriverHud.h - what the driver reads at a glance during a run: the speedometer, the tank's
// fuel gauge, the distance to the next stop (the terminal in City Service, or once the stops
// are done) with a warning banner before it, and the route strip with the bus, the stops and
// both terminals. It also shows the hints of the job being driven, and opens and closes the
// pause panel with the Escape key.
//
// Values come from the active player vehicle (speed, fuel tank) and the career route (Route.h),
// read every frame; a label is rewritten only when the value it shows changes, so a steady
// frame changes no text.
//
// Fields a scene sets (all optional): speedText, fuelFill (a Filled image), fuelText,
// targetCaption, targetDistance, targetName, warning (inactive) with warningText, strip (the
// route strip's track: markers are placed along its width), busMarker, stopMarkers (one per
// route stop, in the route's order), terminalMarkers, guideText, passengerPanel,
// destinationPanel with destinationText, localServiceOnly (objects City Service hides).
#pragma once

#include <string>
#include <vector>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class DriverHud : public eng::Behaviour {
public:
    static constexpr float kWarningDistance = 150;  // metres before a stop or terminal
    static constexpr float kOvershootShown = 60;    // metres past a stop it is still the next one

    eng::Ref<eng::Text> speedText;
    eng::Ref<eng::Image> fuelFill;
    eng::Ref<eng::Text> fuelText;
    eng::Ref<eng::Text> targetCaption;   // "NEXT STOP" / "TERMINAL"
    eng::Ref<eng::Text> targetDistance;  // "340 m", "1.2 km"
    eng::Ref<eng::Text> targetName;
    eng::Ref<eng::SceneObject> warning;  // banner shown from kWarningDistance until arrival
    eng::Ref<eng::Text> warningText;
    eng::Ref<eng::RectTransform> strip;
    eng::Ref<eng::RectTransform> busMarker;
    std::vector<eng::Ref<eng::Image>> stopMarkers;
    eng::Ref<eng::Image> terminalMarkers[2];
    eng::Ref<eng::Text> guideText;
    eng::Ref<eng::SceneObject> passengerPanel;
    eng::Ref<eng::SceneObject> destinationPanel;
    eng::Ref<eng::Text> destinationText;
    std::vector<eng::Ref<eng::SceneObject>> localServiceOnly;

    eng::Color fuelColor{0.30f, 0.78f, 0.38f, 1};
    eng::Color fuelLowColor{0.90f, 0.25f, 0.20f, 1};
    eng::Color stopColor{0.98f, 0.72f, 0.10f, 1};
    eng::Color servedColor{0.45f, 0.47f, 0.50f, 1};

    // The texts, for the scene and tests.
    static std::string distanceText(float metres);  // "0 m", "340 m", "1.2 km", "30 m back"
    static std::string warningFor(bool stop);       // "Stop ahead — 150 m" / "Terminal ahead — 150 m"

    // Shown state, for tests.
    int shownSpeed() const { return speed_; }
    int shownDistance() const { return distance_; }

    void start() override;
    void update() override;

private:
    void configureForJob();
    void readGauges();
    void readRoute();
    void pauseKey();
    static void placeOnStrip(eng::RectTransform* marker, float fraction);
    int speed_ = -1;
    int fuelLitres_ = -1;
    int fuelLow_ = -1;             // -1 not shown yet, 0 enough fuel, 1 low
    int distance_ = -1;            // metres shown, rounded as distanceText shows them
    int target_ = -3;              // the stop the readout is about (-1 the terminal, -2 none)
    int warnFor_ = 0;              // 0 none, 1 stop, 2 terminal
    std::vector<signed char> stopState_;  // per stop marker: -1 hidden, 0 to serve, 1 served
    float busFraction_ = -1;
};
