// LoadScene.h - loads a scene by build index or by name, for buttons. Both replace the
// current scenes.
#pragma once

#include <string>

#include "platform/SceneObject.h"

class LoadScene : public eng::Behaviour {
public:
    void ChangeScene(int index);
    void LoadSceneNow(const std::string& scene);
};
