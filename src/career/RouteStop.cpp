#include "career/RouteStop.h"

#include "career/Passenger.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
#include "platform/Log.h"

void RouteStop::awake() {
    Route* route = Route::instance.get();
    TargetTrigger* t = trigger.get();
    if (!route || !t) return;  // a stop without a route (a test scene) works on its own
    if (!route->bindStop(stopName, t)) {
        eng::Log::warning("RouteStop: the route has no stop named '" + stopName + "'");
        return;
    }
    if (t->used)  // served on an earlier pass: those who waited are on their way
        for (auto& p : t->passengers)
            if (p) p->gameObject()->setActive(false);
}
