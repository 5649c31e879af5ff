/*
 * Polls the watched object and acts only when its state changes, remembering what it hid so that
 * only those objects return.
 */
#include "ui/HideWhileActive.h"

// An object already active at this point counts as no change, so nothing is hidden for it.
void HideWhileActive::start() { was_ = watchedActive(); }

void HideWhileActive::update() {
    bool now = watchedActive();
    if (now == was_) return;
    was_ = now;
    if (now) {
        hidden_.clear();
        for (auto& t : targets)
            if (t && t->activeSelf()) {
                t->setActive(false);
                hidden_.push_back(t);
            }
        return;
    }
    for (auto& t : hidden_)
        if (t) t->setActive(true);
    hidden_.clear();
}
