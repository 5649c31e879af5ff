/*
 * Registers the switch-off by name in awake(), so that start() can schedule it.
 */
#include "ui/AutoTurnOff.h"

void AutoTurnOff::awake() { registerOperation("TurnOff", [this] { TurnOff(); }); }

void AutoTurnOff::start() { invoke("TurnOff", turnOffTime); }

void AutoTurnOff::TurnOff() { gameObject()->setActive(false); }
