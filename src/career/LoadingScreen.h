// LoadingScreen.h - the generic busy overlay online play shows while it waits for the service.
//
// Field a scene sets: loadingScreen (the overlay object). The first LoadingScreen created
// registers in `instance`; a later one stays unregistered and does nothing on its own.
#pragma once

#include "platform/SceneObject.h"

class LoadingScreen : public eng::Behaviour {
public:
    static eng::Ref<LoadingScreen> instance;
    eng::Ref<eng::SceneObject> loadingScreen;

    void ShowLoading();  // activates loadingScreen
    void HideLoading();  // deactivates it

    void awake() override;
    void onDestroy() override;
};
