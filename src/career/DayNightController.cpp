// DayNightController.cpp - day or night lights, sky and ambient intensity.
#include "career/DayNightController.h"

void DayNightController::CheckDirectionalLight(bool activeStatus) {
    if (nightLight) nightLight->setActive(activeStatus);
    if (dayLight) dayLight->setActive(!activeStatus);
    eng::MaterialPtr sky = activeStatus ? nightSkybox : daySkybox;
    if (sky) eng::RenderSettings::setSkybox(sky);
    eng::RenderSettings::setAmbientIntensity(activeStatus ? 0.5f : 1.2f);
}
