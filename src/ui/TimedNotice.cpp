/*
 * Each enabling starts a routine that deactivates the object after `seconds`.
 */
#include "ui/TimedNotice.h"

void TimedNotice::onEnable() { startRoutine(hideLater()); }

eng::Routine TimedNotice::hideLater() {
    co_await eng::WaitForSecondsRealtime{seconds};
    gameObject()->setActive(false);
}
