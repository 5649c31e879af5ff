/*
 * Passes the looked-up entry's two colours to the shared painter; a null entry paints nothing.
 */
#include "garage/BusModelView.h"

#include "garage/BusView.h"

void BusModelView::SetColor(int index) {
    if (const vehicleColor* c = busPaint::entry(colorSO, index, "BusModelView"))
        busPaint::paint(busModel.get(), skinMaterialID, c->mainColor, c->reflectionColor, "BusModelView");
}
