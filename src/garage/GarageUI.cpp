/*
 * Keeps the last accepted bus name; select() copies it to busName and then loads scene 0.
 */
#include "garage/GarageUI.h"

#include "platform/Scene.h"

eng::Ref<GarageUI> GarageUI::_instance;

// A later instance takes over _instance from an earlier one.
void GarageUI::awake() { _instance = this; }

void GarageUI::busSelection(const std::string& name) {
    if (name == "kiwi" || name == "white" || name == "black") _busInstanceSelected = name;
}

void GarageUI::select() {
    if (!_busInstanceSelected) return;
    busName = *_busInstanceSelected;
    eng::SceneManager::loadScene(0);
}
