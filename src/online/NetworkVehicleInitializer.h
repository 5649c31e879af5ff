// NetworkVehicleInitializer.h - sits on every networked bus template; when the service builds
// the bus on a client (the local player's own included) it registers it with the run: the
// bus-position list, its owner's colour (the instantiation data's first value), the waiting
// screen, the race standings, and the bus's room-wide calls ("CompleteJourney", "HornRPC").
// Another player's bus goes to layer 14 and only follows its owner's poses, so the run's
// triggers for layer 13 react to the local bus alone.
#pragma once

#include "platform/Network.h"
#include "platform/SceneObject.h"

class NetworkVehicleInitializer : public eng::Behaviour, public eng::NetworkInstantiateHandler {
public:
    bool registered = false;
    void onNetworkInstantiate(const eng::NetInstantiateInfo& info) override;
    void start() override;
    // After BusSystem, whose start paints the bus in the local player's colour.
    int executionOrder() const override { return 50; }

private:
    void registerWithRun();
    int colorIndex_ = 0;
    bool mine_ = false;
    bool pending_ = false;
};
