#include "ui/HideWhileActive.h"

void HideWhileActive::onEnable() {
    hidden_.clear();
    for (auto& t : targets)
        if (t && t->activeSelf()) {
            t->setActive(false);
            hidden_.push_back(t);
        }
}

void HideWhileActive::onDisable() {
    for (auto& t : hidden_)
        if (t) t->setActive(true);
    hidden_.clear();
}
