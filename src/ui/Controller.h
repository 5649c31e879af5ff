// Controller.h - the main menu's holder of its controllers, through which the online screens
// reach them.
//
// Fields a scene sets: sceneController, menuController, multiplayerController, lobbyController.
// The first live instance registers in `self`; a later one removes its own behaviour.
#pragma once

#include "platform/SceneObject.h"

class SceneController;
class MenuController;
class MultiplayerController;
class LobbyController;

class Controller : public eng::Behaviour {
public:
    static eng::Ref<Controller> self;

    eng::Ref<SceneController> sceneController;
    eng::Ref<MenuController> menuController;
    eng::Ref<MultiplayerController> multiplayerController;
    eng::Ref<LobbyController> lobbyController;

    void awake() override;
    void onDestroy() override;
};
