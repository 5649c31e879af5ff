// GarageUI.h - a small selector of one of three named buses ("kiwi", "white", "black") that
// returns to the first scene of the build once one is chosen. Any other name is ignored and
// the earlier choice stays; select() does nothing until a name has been kept.
#pragma once

#include <optional>
#include <string>

#include "platform/SceneObject.h"

class GarageUI : public eng::Behaviour {
public:
    static eng::Ref<GarageUI> _instance;
    static GarageUI* Instance() { return _instance.get(); }

    std::string busName;
    std::optional<std::string> _busInstanceSelected;

    void busSelection(const std::string& name);
    void select();

    void awake() override;
};
