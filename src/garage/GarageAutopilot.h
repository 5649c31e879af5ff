// GarageAutopilot.h - plays the garage the way a player does, for tests and demos: from the
// main menu it opens the garage with the GARAGE button and performs a script of steps through
// the same buttons and dialogs a player uses, checking after each that it took effect.
//
// Script: steps separated by ";" (spaces allowed), brands and buses by catalogue index:
//   buy BRAND:BUS      the bus row's button, "BUY NOW", the dialog's "BUY NOW"
//   select BRAND:BUS   the bus row's button, "SELECT", the dialog's "SELECT"
//   paint COLOUR       CUSTOMIZE on the current bus, the colour, "SELECT", the dialog's "SELECT"
//   rent BRAND:BUS     the bus row's button, "RENT", the dialog's "WATCH", the ad to its end
// Showing a brand's buses clicks its brand button, which (as in the garage) also makes that
// brand's bus the current one; a step on the brand already shown does not click it again.
//
// It lives on a kept object, stops at the first step that did not take effect, and goes back
// to the main menu when every step did.
#pragma once

#include <string>
#include <vector>

#include "platform/Routine.h"
#include "platform/SceneObject.h"

class GarageAutopilot : public eng::Behaviour {
public:
    struct Step {
        enum class Kind { Buy, Select, Paint, Rent } kind = Kind::Buy;
        int brand = 0, bus = 0, colour = 0;
        std::string text;  // as written
    };
    // The object at "Name/Child/..." where Name is found anywhere (nullptr when none).
    static eng::SceneObject* Find(const std::string& path);
    // The steps of a script, or false with a message naming the step that is not understood.
    static bool Parse(const std::string& script, std::vector<Step>& out, std::string& error);

    std::vector<Step> steps;
    std::string playerName = "Autopilot";  // entered when the menu asks for a name

    bool finished() const { return finished_; }
    bool succeeded() const { return succeeded_; }
    const std::vector<std::string>& events() const { return events_; }
    int stepsDone() const { return stepsDone_; }
    int coinsBefore() const { return coinsBefore_; }
    // What the run did, as one JSON object: coinsBefore, coinsAfter, the owned buses with their
    // colours, the current bus, the applied colour, and each step with its outcome.
    std::string report() const;

    void start() override;

private:
    eng::Routine play();
    eng::Routine openGarage();
    eng::Routine press(std::string path);
    eng::Routine pressButton(eng::SceneObject* button, std::string what);
    eng::Routine confirm(std::string expectTitle, std::string buttonLabel);
    eng::Routine showBus(int brand, int bus);
    eng::Routine watchAd();
    eng::Routine run(Step step);
    void fail(const std::string& why);
    void note(const std::string& line);

    bool finished_ = false, succeeded_ = false, failed_ = false;
    int stepsDone_ = 0, coinsBefore_ = 0;
    std::vector<std::string> events_;
    std::vector<std::pair<std::string, std::string>> outcomes_;  // step, "ok" or why not
};
