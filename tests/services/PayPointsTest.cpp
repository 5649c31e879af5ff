// Pay points built by the game's own builders: a toll plaza, a fuel station and a restaurant
// stop the bus, open their dialog, take coins or an ad, and let the bus go; nobody is held for
// ever. The barrier goes down for the bus and up for anything that leaves.
#include "ServicesFixture.h"
#include "content/RoadServices.h"
#include "content/ServiceUi.h"
#include "services/PayPointPrompt.h"
#include "services/Popup.h"
#include "services/TollGate.h"
#include "services/TriggerPass.h"
#include "state/Global.h"

using namespace eng;
namespace svc = content::services;

namespace {

class PayPoints : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto* c = canvas();
        ui = c->addComponent<Game_UIController>();
        universal = content::ui::modal(c, "UniversalPanel");
        universal->setActive(false);
        ui->universalPanel = universal;
        dialogs = svc::buildPayPointDialogs(universal, ui);
    }
    // Puts the bus at `at` (a teleport) and runs a few physics steps.
    void moveBus(VehicleController* v, Vec3 at) {
        v->transform().setPosition(at);
        if (auto* rb = v->rigidbody()) rb->setVelocity({});
        Engine::runFrames(6);
    }
    static bool shown(Popup* p) { return p->isShown(); }
    static std::string text(Button* b) { return b->gameObject()->getComponentInChildren<Text>(true)->text; }
    static float armAngle(TollGate* g) {
        float z = g->tollGate->transform().localEulerAngles().z;
        return z > 180 ? z - 360 : z;
    }

    Game_UIController* ui = nullptr;
    SceneObject* universal = nullptr;
    svc::PayPointDialogs dialogs;
};

}  // namespace

TEST_F(PayPoints, TollOf50Point9IsRefusedWith50CoinsAndTakes50Of51) {
    auto plaza = svc::placeTollPlaza({{0, 0, 0}, 0}, 50.9f);
    TriggerPass* pass = plaza.passes[0];
    VehicleController* v = bus({-2.5f, 0.2f, -60});
    Engine::runFrames(30);
    Global::totalCoin = 50;
    // Arriving at speed: the bus is held, and brought to rest before the barrier.
    v->transform().setPosition({-2.5f, 0.2f, -44});
    v->rigidbody()->setVelocity({0, 0, 14});
    ASSERT_TRUE(runUntil([&] { return pass->HoldsBus(); }, 2.0));
    EXPECT_FALSE(v->canControl());
    EXPECT_FALSE(v->engineRunning());
    EXPECT_TRUE(universal->activeSelf());
    Engine::runSeconds(3.0);
    EXPECT_LT(v->speed(), 1.0f);
    EXPECT_LT(v->transform().position().z, -8.0f);  // stopped short of the barrier
    EXPECT_TRUE(shown(dialogs.toll));
    EXPECT_NE(dialogs.toll->titleText->text.find("TOLL PLAZA"), std::string::npos);
    EXPECT_NEAR(armAngle(plaza.gates[0]), 0, 1);  // lowered for the bus

    Ui::click(dialogs.toll->payCoinButton.get());
    EXPECT_EQ(Global::totalCoin, 50);  // 50.9 > 50
    EXPECT_TRUE(pass->HoldsBus());
    // Another vehicle passing through the volume lets nobody off.
    VehicleController* car = nullptr;
    buildDeferred([&] {
        auto* c = SceneObject::create("Car");
        c->transform().setPosition({-2.5f, 0.2f, -41});
        c->addComponent<BoxCollider>(Vec3{1.8f, 1.4f, 4}, Vec3{0, 1, 0});
        car = c->addComponent<VehicleController>();
        car->wheels = VehicleController::busWheels(2.6f, 1.6f);
    });
    Engine::runFrames(5);
    car->transform().setPosition({-2.5f, 0.2f, 60});
    Engine::runFrames(5);
    EXPECT_TRUE(pass->HoldsBus());
    EXPECT_FALSE(v->canControl());
    // No ad to watch either: the way out takes what the player has.
    Engine::step();
    auto* wayOut = dialogs.toll->getComponent<PayPointPrompt>()->wayOutButton.get();
    EXPECT_TRUE(wayOut->gameObject()->activeSelf());
    EXPECT_EQ(text(wayOut), "PAY WHAT I HAVE (50)");

    Global::totalCoin = 51;
    Engine::step();
    EXPECT_FALSE(wayOut->gameObject()->activeSelf());  // the coins are enough now
    Ui::click(dialogs.toll->payCoinButton.get());
    EXPECT_EQ(Global::totalCoin, 1);  // truncated to 50
    EXPECT_FALSE(pass->HoldsBus());
    EXPECT_TRUE(v->canControl());
    EXPECT_TRUE(v->engineRunning());
    EXPECT_FALSE(universal->activeSelf());
    Engine::runSeconds(1.2);
    EXPECT_NEAR(armAngle(plaza.gates[0]), 80, 1);  // raised
    EXPECT_FALSE(shown(dialogs.toll));
}

TEST_F(PayPoints, TheWayOutOfATollPlazaAndARestaurant) {
    auto plaza = svc::placeTollPlaza({{0, 0, 0}, 0}, 100);
    TriggerPass* rest = svc::placeRestaurant({{0, 0, 200}, 0}, 150);
    VehicleController* v = bus({-2.5f, 0.2f, -80});
    Engine::runFrames(10);

    Global::totalCoin = 30;
    moveBus(v, {-2.5f, 0.2f, -30});
    ASSERT_TRUE(plaza.passes[0]->HoldsBus());
    Engine::step();
    Ui::click(dialogs.toll->getComponent<PayPointPrompt>()->wayOutButton.get());
    EXPECT_EQ(Global::totalCoin, 0);
    EXPECT_FALSE(plaza.passes[0]->HoldsBus());
    EXPECT_TRUE(v->canControl());

    // The restaurant: paid in coins, the bus gets its control and engine back.
    Global::totalCoin = 500;
    moveBus(v, {-12, 0.2f, 200});
    ASSERT_TRUE(rest->HoldsBus());
    EXPECT_TRUE(shown(dialogs.restaurant));
    Ui::click(dialogs.restaurant->payCoinButton.get());
    EXPECT_EQ(Global::totalCoin, 350);
    EXPECT_TRUE(v->canControl());
    EXPECT_TRUE(v->engineRunning());
    EXPECT_FALSE(universal->activeSelf());

    // Back in with too few coins: "NO, THANKS" leaves without a charge.
    moveBus(v, {-12, 0.2f, 300});
    Global::totalCoin = 100;
    moveBus(v, {-12, 0.2f, 200});
    ASSERT_TRUE(rest->HoldsBus());
    Ui::click(dialogs.restaurant->payCoinButton.get());
    EXPECT_EQ(Global::totalCoin, 100);
    Engine::step();
    Ui::click(dialogs.restaurant->getComponent<PayPointPrompt>()->wayOutButton.get());
    EXPECT_EQ(Global::totalCoin, 100);
    EXPECT_FALSE(rest->HoldsBus());
    EXPECT_TRUE(v->engineRunning());
}

TEST_F(PayPoints, AFuelStationPumpsToExactlyFullAndChargesWhatTheMeterShows) {
    TriggerPass* station = svc::placeFuelStation({{0, 0, 0}, 0}, 1.0f, nullptr, 1.0f);
    VehicleController* v = bus({-2.5f, 0.2f, -80});
    Engine::runFrames(10);
    Global::totalCoin = 1000;

    // Half a unit missing: straight through.
    v->setFuelTank(v->fuelTankCapacity() - 0.5f);
    moveBus(v, {-12, 0.2f, 0});
    EXPECT_FALSE(station->HoldsBus());
    EXPECT_TRUE(v->canControl());
    EXPECT_FALSE(universal->activeSelf());

    moveBus(v, {-2.5f, 0.2f, -80});
    v->setFuelTank(50);
    moveBus(v, {-12, 0.2f, 0});
    ASSERT_TRUE(station->HoldsBus());
    Popup* p = dialogs.fuel;
    EXPECT_EQ(p->currentFuelPercentage->text, "50%");
    Ui::click(p->startRefuelButton.get());
    EXPECT_TRUE(station->startRefill);
    EXPECT_FALSE(p->payCoinButton->interactable());
    Engine::runFrames(6);  // 0.1 s: 5 steps of 0.02 units
    EXPECT_NEAR(v->fuelTank(), 50.1f, 1e-3f);
    ASSERT_TRUE(runUntil([&] { return !station->startRefill; }, 60.0));
    EXPECT_EQ(v->fuelTank(), v->fuelTankCapacity());
    EXPECT_EQ(p->currentFuelPercentage->text, "100%");
    EXPECT_TRUE(p->payCoinButton->interactable());
    EXPECT_TRUE(p->startRefuelButton->activeSelf());
    EXPECT_EQ(p->costText->text, "50");
    Ui::click(p->payCoinButton.get());
    EXPECT_EQ(Global::totalCoin, 950);
    EXPECT_TRUE(v->engineRunning());
    EXPECT_TRUE(v->canControl());

    // Coins for 5 units at 2 a unit: the pump stops there and the payment takes them all.
    station->amount = 2;
    Global::totalCoin = 10;
    moveBus(v, {-2.5f, 0.2f, -80});
    v->setFuelTank(50);
    moveBus(v, {-12, 0.2f, 0});
    ASSERT_TRUE(station->HoldsBus());
    Ui::click(p->startRefuelButton.get());
    ASSERT_TRUE(runUntil([&] { return !station->startRefill; }, 20.0));
    EXPECT_NEAR(v->fuelTank(), 55.0f, 1e-3f);
    EXPECT_EQ(p->costText->text, "10");
    Engine::step();
    EXPECT_EQ(p->getComponent<PayPointPrompt>()->hintText->text, "Your coins pay for no more fuel");
    Ui::click(p->payCoinButton.get());
    EXPECT_EQ(Global::totalCoin, 0);
    EXPECT_FALSE(station->HoldsBus());

    // No coins at all: nothing pumps, and paying nothing lets the bus go without fuel.
    moveBus(v, {-2.5f, 0.2f, -80});
    moveBus(v, {-12, 0.2f, 0});
    ASSERT_TRUE(station->HoldsBus());
    Ui::click(p->startRefuelButton.get());
    Engine::runFrames(5);
    EXPECT_NEAR(v->fuelTank(), 55.0f, 1e-3f);
    Ui::click(p->payCoinButton.get());
    EXPECT_FALSE(station->HoldsBus());
    EXPECT_TRUE(v->canControl());
}

TEST_F(PayPoints, AWatchedAdFillsTheTankAndOpensTheBarrier) {
    placeBroker();
    TriggerPass* station = svc::placeFuelStation({{0, 0, 0}, 0}, 3.0f);
    auto plaza = svc::placeTollPlaza({{0, 0, 300}, 0}, 500);
    VehicleController* v = bus({-2.5f, 0.2f, -80});
    Engine::runFrames(10);
    Global::totalCoin = 0;
    v->setFuelTank(20);
    moveBus(v, {-12, 0.2f, 0});
    ASSERT_TRUE(station->HoldsBus());
    Engine::step();
    EXPECT_TRUE(dialogs.fuel->payAdsButton->interactable());
    Ui::click(dialogs.fuel->payAdsButton.get());
    watchAd();
    EXPECT_EQ(v->fuelTank(), v->fuelTankCapacity());
    EXPECT_EQ(Global::totalCoin, 0);
    EXPECT_FALSE(station->HoldsBus());
    EXPECT_TRUE(v->engineRunning());
    EXPECT_FALSE(universal->activeSelf());

    moveBus(v, {-2.5f, 0.2f, 270});
    ASSERT_TRUE(plaza.passes[0]->HoldsBus());
    ASSERT_TRUE(runUntil([] { return Ads::rewarded().isLoaded(); }, 3.0));
    Engine::step();
    // An ad is ready: no way out, the ad is the way.
    EXPECT_FALSE(dialogs.toll->getComponent<PayPointPrompt>()->wayOutButton->gameObject()->activeSelf());
    Ui::click(dialogs.toll->payAdsButton.get());
    watchAd();
    EXPECT_FALSE(plaza.passes[0]->HoldsBus());
    Engine::runSeconds(2.5);
    EXPECT_NEAR(armAngle(plaza.gates[0]), 80, 1);
}

TEST_F(PayPoints, AnythingLeavingTheGateRaisesTheBarrier) {
    auto plaza = svc::placeTollPlaza({{0, 0, 0}, 0}, 10);
    TollGate* gate = plaza.gates[0];
    auto* cart = SceneObject::create("Cart");
    cart->transform().setPosition({-2.5f, 1, -20});
    cart->addComponent<Rigidbody>()->setIsKinematic(true);
    cart->addComponent<BoxCollider>(Vec3{1, 1, 1});
    Engine::runFrames(5);
    gate->CloseBar();
    Engine::runSeconds(1.2);
    EXPECT_NEAR(armAngle(gate), 0, 1);
    cart->transform().setPosition({-2.5f, 1, 100});
    Engine::runSeconds(1.2);
    EXPECT_NEAR(armAngle(gate), 80, 1);
}
