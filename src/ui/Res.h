// Res.h - a read-out of the screen resolution ("1280X720") with its own scaling operation.
//
// SetScreenResulation scales the stored base resolution (SettingsView::BaseResolution) by the
// factor of a quality level, so applying a level twice gives the same screen; an index outside
// 0..3 keeps the last factor. The read-out follows the screen when something else (the AUTO
// quality, a resized window) changes it.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class Res : public eng::Behaviour {
public:
    eng::Ref<eng::Text> infoText;   // set by the scene
    float resulation_multi = 1.0f;  // the last factor applied

    void SetScreenResulation(int qualityIndex);

    void start() override;
    void update() override;

private:
    void show();
    int shownW_ = 0, shownH_ = 0;
};
