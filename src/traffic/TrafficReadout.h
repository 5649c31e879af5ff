// TrafficReadout.h - a line of text about the traffic (cars on the road, cars waiting at a red
// light, the honk), refreshed twice a second, and the same as one log line when it goes, so a
// run that ends can be checked from its log.
#pragma once

#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class TrafficReadout : public eng::Behaviour {
public:
    eng::Ref<eng::Text> text;   // optional
    std::string title = "traffic";

    std::string summary() const;
    static int waitingAtRed();  // cars standing in a queue at a light that is not green

    void update() override;
    void onDestroy() override;

private:
    float clock_ = 0;
    std::string last_;  // the summary as of the last refresh (the manager may go first)
};
