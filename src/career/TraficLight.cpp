// TraficLight.cpp - night glow.
#include "career/TraficLight.h"

#include "career/GameManager.h"
#include "platform/Log.h"

namespace {
// Without a run manager it counts as day, so lamps stay dark.
bool nightRun() { return GameManager::instance && GameManager::instance->typeOfDay == GameManager::TypeOfDay::Night; }
}  // namespace

void TraficLight::awake() {
    eng::MeshRenderer* r = body.get();
    // The material check keeps awake quiet on a lamp with nothing to light; start then calls
    // LightsControll unchecked, and the warning comes from there.
    if (r && r->materialCount() > 0) LightsControll(nightRun());
}

void TraficLight::start() { LightsControll(nightRun()); }

void TraficLight::LightsControll(bool on) {
    eng::MeshRenderer* r = body.get();
    if (!r || r->materialCount() == 0) {
        eng::Log::warning("TraficLight on '" + name() + "': no body renderer with a material to light");
        return;
    }
    eng::MaterialPtr m = r->material();
    if (on) m->enableKeyword("_EMISSION");
    else m->disableKeyword("_EMISSION");
}
