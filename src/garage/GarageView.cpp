/*
 * Puts the display model of the bus chosen in GarageData on the stand, and remembers that choice
 * so that a repeated call for it changes nothing.
 */
#include "garage/GarageView.h"

#include "garage/BusModelView.h"
#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "platform/Log.h"

using namespace eng;

void GarageView::SpawnBus(const Template* displayModel) {
    GarageController* g = GarageController::self.get();
    GarageData* data = g ? g->garageData.get() : nullptr;
    if (!data) return;
    if (data->selectedBrand == lastBrand && data->selectedBus == lastBus) return;  // already on the stand
    // lastBrand and lastBus keep their old values on this path, so the next call for the same bus
    // tries again.
    if (!displayModel || !*displayModel) {
        Log::warning("GarageView: no display model is registered for brand " + std::to_string(data->selectedBrand) + ", bus " +
                     std::to_string(data->selectedBus));
        return;
    }
    if (instantiatedBus) destroy(instantiatedBus);
    SceneObject* holder = busHolder.get();
    Vec3 at = holder ? holder->transform().position() : Vec3{};
    Quat turn = holder ? holder->transform().rotation() : Quat{};
    SceneObject* model = instantiate(*displayModel, at, turn, holder);
    instantiatedBus = model;
    // GarageData gets the new model's view here, as the model shown before has just been
    // destroyed.
    data->selectedBusModel = model->getComponent<BusModelView>();
    lastBrand = data->selectedBrand;
    lastBus = data->selectedBus;
}
