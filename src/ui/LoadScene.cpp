/*
 * Passes a scene's build index or name straight on to SceneManager::loadScene.
 */
#include "ui/LoadScene.h"

#include "platform/Scene.h"

void LoadScene::ChangeScene(int index) { eng::SceneManager::loadScene(index); }

void LoadScene::LoadSceneNow(const std::string& scene) { eng::SceneManager::loadScene(scene); }
