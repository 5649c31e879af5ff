// TrafficReadout.cpp - what the traffic is doing, in words.
#include "traffic/TrafficReadout.h"

#include "career/CustomPlayer.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "traffic/TrafficManager.h"

// Turns the state of the simulation into one line of text. update counts a clock down in unscaled
// time and rebuilds the line through summary, which takes figures from the manager and the queue
// count from waitingAtRed. onDestroy logs a fresh summary while the manager exists, and the last
// text otherwise.
int TrafficReadout::waitingAtRed() {
    TrafficManager* m = TrafficManager::instance.get();
    if (!m) return 0;
    int n = 0;
    const traffic::TrafficSim& sim = m->sim();
    for (int i = 0; i < sim.poolSize(); ++i) {
        const traffic::Car& c = sim.car(i);
        if (c.mode != traffic::CarMode::Driving || !c.queued || c.v > 1.0f) continue;  // standing, or creeping up
        // Searched from the front bumper: a 4 m car centred at 100 asks from 102, up to 120 m
        // ahead.
        traffic::TrafficSim::StopAhead st = sim.nextStopLine(c.lane, c.s + c.p.length * 0.5f, 120.0f);
        n += st.found && st.signal != traffic::Signal::Green;
    }
    return n;
}

std::string TrafficReadout::summary() const {
    TrafficManager* m = TrafficManager::instance.get();
    if (!m) return title + ": no traffic";
    return title + ": " + std::to_string(m->activeCars()) + " cars on the road, " + std::to_string(waitingAtRed()) +
           " waiting at a red light, " + std::to_string(m->collisions()) + " hit" + (CustomPlayer::isHonked ? ", HONK" : "");
}

void TrafficReadout::update() {
    clock_ -= eng::Time::unscaledDeltaTime();
    if (clock_ > 0) return;
    clock_ = 0.5f;
    last_ = summary();
    if (eng::Text* t = text.get()) t->setText(last_);
}

void TrafficReadout::onDestroy() { eng::Log::info(TrafficManager::instance ? summary() : last_); }
