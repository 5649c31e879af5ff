// GarageController.h - the garage scene's hub: the garage's dialog, browser, shop, selection
// and model stand, reached through `self`.
//
// Fields a scene sets: every one. The first live instance registers in `self`; a later one
// removes its own behaviour (its scene object stays). `self` reads null once the garage scene
// is gone.
#pragma once

#include "platform/SceneObject.h"

class Popup;
class GarageUIController;
class ShopController;
class GarageData;
class GarageView;

class GarageController : public eng::Behaviour {
public:
    static eng::Ref<GarageController> self;

    eng::Ref<Popup> popup;  // the garage's confirmation dialog
    eng::Ref<GarageUIController> garageUIController;
    eng::Ref<ShopController> shopController;
    eng::Ref<GarageData> garageData;
    eng::Ref<GarageView> garageView;

    void awake() override;
    void onDestroy() override;
};
