// "Traffic Sandbox": a crossroads with traffic lights on a two-lane-each-way road, busy with
// traffic, and the free-drive car (CustomPlayer) to drive among it: arrow keys slide it, H
// honks and the cars ahead move over. A navigation arrow over the car walks three markers. Day
// or night follows Global::dayNightMode (bus-game --scene "Traffic Sandbox" [--night]).
#include <cmath>

#include "career/CompassArrow.h"
#include "career/CustomPlayer.h"
#include "career/DayNightController.h"
#include "career/GameManager.h"
#include "career/TraficRanmonize.h"
#include "content/Props.h"
#include "content/RoadKit.h"
#include "content/RoadsideKit.h"
#include "content/Scenes.h"
#include "content/TrafficCars.h"
#include "content/UiKit.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "state/Global.h"
#include "traffic/TrafficManager.h"
#include "traffic/TrafficReadout.h"
#include "ui/FollowCamera.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {
// Builds a signalled crossroads with running traffic and a car to drive through it. sandboxRoads
// describes the roads and the junction as data; buildTrafficSandbox draws the roads from that
// description and gives the same one to TrafficRoad, so what is seen and what the traffic follows
// agree. The free-drive car is made before the traffic and the camera because both are centred on
// it. Global::dayNightMode is read while the street lamps, sky and fog are made, so it must be set
// before the scene is built.
constexpr float kLane = 3.5f;
// Half widths from the centre line, 7 here and 3.5 for the cross road. Stop lines, poles, trees
// and buildings are all placed from these two.
constexpr float kMainHalf = 2 * kLane;   // the main road: two lanes each way
constexpr float kCrossHalf = kLane;      // the cross road: one lane each way

// The main road runs north (+Z) through the crossroads at the origin and bends east further
// on; the cross road runs east (+X).
traffic::PieceDesc sandboxRoads() {
    traffic::PieceDesc d;
    d.name = "Traffic Sandbox";
    traffic::JunctionDesc j;
    j.position = {0, 0, 0};
    // One green time per signal group: index 0 for the main road, index 1 for the cross road. With
    // amber and all-red after each green, a full cycle is 18 + 3 + 2 + 12 + 3 + 2 = 40 seconds.
    // The offset of 21 is the main road's green plus its amber, which leaves the all-red before
    // the cross road's turn.
    j.greenSeconds = {18.0f, 12.0f};
    j.amberSeconds = 3.0f;
    j.allRedSeconds = 2.0f;
    j.startOffset = 21.0f;  // the main road's green has just ended when the scene opens
    d.junctions.push_back(j);

    traffic::RoadDesc main;
    // The first stretch is straight and starts 600 before the origin, which is why the crossing
    // below is at distance 600. Moving the first point means changing that distance too.
    main.centre = {{0, 0, -600}, {0, 0, 300}, {12, 0, 380}, {32, 0, 450}, {40, 0, 520}, {40, 0, 800}};
    main.lanesForward = main.lanesBackward = 2;
    main.laneWidth = kLane;
    main.speedLimit = 13.9f;  // 50 km/h
    // Junction 0, signal group 0, the distance along the road, and how far the crossing reaches to
    // either side: 3.5 + 2.5 = 6.
    main.crossings.push_back({0, 0, 600.0f, kCrossHalf + 2.5f});
    d.roads.push_back(main);

    traffic::RoadDesc cross;
    cross.centre = {{-400, 0, 0}, {400, 0, 0}};
    cross.lanesForward = cross.lanesBackward = 1;
    cross.laneWidth = kLane;
    cross.speedLimit = 11.1f;  // 40 km/h
    // The same junction with signal group 1. The road starts at x = -400, so the crossing is 400
    // along it, and its reach of 7 + 2 = 9 clears the wider main road.
    cross.crossings.push_back({0, 1, 400.0f, kMainHalf + 2.0f});
    d.roads.push_back(cross);
    return d;
}

void dressing(SceneObject* world) {
    // A fixed seed with a local generator gives the same sequence on every run. Adding or removing
    // a draw shifts all the later ones, and with them the rest of the scenery.
    uint32_t seed = 777;
    auto rnd = [&seed](float lo, float hi) {
        // Unsigned arithmetic wraps by definition, which the generator relies on. The upper 24
        // bits are divided by 2 to the 24th, giving a fraction from 0 to just under 1 between lo
        // and hi.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    const Color walls[] = {{0.85f, 0.78f, 0.65f, 1}, {0.78f, 0.55f, 0.45f, 1}, {0.70f, 0.72f, 0.75f, 1},
                           {0.90f, 0.86f, 0.70f, 1}, {0.62f, 0.66f, 0.58f, 1}};
    // along the main road's straight part, both sides, leaving the crossroads open
    for (float z = -560; z < 290; z += 34) {
        // Rows fall at -50, -16, 18 and 52 around the crossing, so the two at -16 and 18 are
        // dropped and the corners stay open.
        if (std::fabs(z) < 28) continue;
        for (float side : {-1.0f, 1.0f}) {
            Vec3 size{rnd(9, 15), rnd(6, 18), rnd(10, 16)};
            // Half the building's width is added to the offset, so its near wall is 16 to 20 from
            // the centre line however wide it is. The colour index is cut from a range ending at
            // 4.99, so it stays within 0 to 4, the five walls.
            building(world, {side * (kMainHalf + 9 + size.x / 2 + rnd(0, 4)), 0, z + rnd(-4, 4)}, 0, size, walls[int(rnd(0, 4.99f))]);
            // Trees stand half a step, 17, further along than the buildings, give or take 3, so
            // they fall between them.
            tree(world, {side * (kMainHalf + 4.5f), 0, z + 17 + rnd(-3, 3)}, rnd(4, 6.5f));
        }
    }
    // along the cross road
    for (float x = -380; x < 380; x += 36) {
        if (std::fabs(x) < 30) continue;
        for (float side : {-1.0f, 1.0f}) {
            Vec3 size{rnd(10, 16), rnd(5, 12), rnd(8, 12)};
            // Here the depth faces the road, so half of size.z is added, and the near wall is 11.5
            // to 14.5 from the centre line.
            building(world, {x + rnd(-4, 4), 0, side * (kCrossHalf + 8 + size.z / 2 + rnd(0, 3))}, 0, size, walls[int(rnd(0, 4.99f))]);
        }
    }
    // Lamps are gathered first and built once after the loop, so each must be added before build.
    // Whether it is night is passed at that moment.
    RoadsideChunk lamps;
    for (float z = -580; z < 290; z += 45)
        for (float side : {-1.0f, 1.0f})
            if (std::fabs(z) > 20) lamps.streetLamp({side * (kMainHalf + 1.6f), 0, z}, {-side, 0, 0}, 0.0f);
    lamps.build(world, "StreetLamps", Global::dayNightMode == int(GameManager::TypeOfDay::Night));
}

void lighting(GameManager* manager) {
    auto* env = SceneObject::create("Environment");
    auto* day = SceneObject::create("DayLight", env);
    day->transform().setEulerAngles({48, -35, 0});
    auto* sun = day->addComponent<Light>();
    sun->color = {1.0f, 0.95f, 0.86f, 1};
    sun->intensity = 1.05f;
    auto* night = SceneObject::create("NightLight", env);
    night->transform().setEulerAngles({65, 30, 0});
    auto* moon = night->addComponent<Light>();
    moon->color = {0.45f, 0.52f, 0.8f, 1};
    moon->intensity = 0.22f;
    // The night light starts switched off whatever the mode; both lights and both skies go to the
    // DayNightController, while sky, ambient light and fog for the chosen mode are set directly
    // below.
    night->setActive(false);
    auto* dn = env->addComponent<DayNightController>();
    dn->dayLight = day;
    dn->nightLight = night;
    dn->daySkybox = Material::sky({0.35f, 0.57f, 0.88f, 1}, {0.80f, 0.87f, 0.95f, 1}, {0.40f, 0.44f, 0.40f, 1}, "SandboxDaySky");
    dn->nightSkybox = Material::sky({0.01f, 0.02f, 0.06f, 1}, {0.07f, 0.08f, 0.15f, 1}, {0.03f, 0.03f, 0.04f, 1}, "SandboxNightSky");
    bool byNight = Global::dayNightMode == int(GameManager::TypeOfDay::Night);
    RenderSettings::setSkybox(byNight ? dn->nightSkybox : dn->daySkybox);
    RenderSettings::setAmbientLight(byNight ? Color{0.30f, 0.33f, 0.45f, 1} : Color{0.45f, 0.45f, 0.5f, 1});
    RenderSettings::setFog(true);
    RenderSettings::setFogColor(byNight ? Color{0.05f, 0.06f, 0.10f, 1} : Color{0.78f, 0.85f, 0.92f, 1});
    RenderSettings::setFogDensity(byNight ? 0.006f : 0.0035f);
    // The manager receives the controller here, so it has to exist before lighting is called.
    manager->dayNightController = dn;
}

// The free-drive car: a yellow taxi with a horn and the navigation arrow over its roof.
SceneObject* freeDriveCar(Vec3 at) {
    auto* car = SceneObject::create("FreeDriveCar");
    car->transform().setPosition(at);
    buildTrafficCar(*car, "Saloon");
    // buildTrafficCar has just added the repainting component with the saloon's colours. Replacing
    // them with a single yellow leaves the random choice nothing else to pick.
    if (auto* dress = car->getComponent<TraficRanmonize>()) dress->color = {{0.98f, 0.78f, 0.08f, 1}};
    auto* rb = car->addComponent<Rigidbody>();  // kinematic: it moves the arrow's trigger along
    rb->setIsKinematic(true);
    // The box has the saloon's footprint, and its centre at 0.73 with a height of 1.45 puts its
    // underside 0.005 above the ground.
    car->addComponent<BoxCollider>(Vec3{1.8f, 1.45f, 4.6f}, Vec3{0, 0.73f, 0});
    auto* horn = car->addComponent<AudioSource>();
    horn->clip = AudioClips::get("horn");
    horn->volume = 0.6f;
    // Sent through the mixer's SFX group, so the horn follows that group's level.
    horn->output = AudioMixer::main().findGroup("SFX");
    auto* player = car->addComponent<CustomPlayer>();
    player->audioSource = horn;
    player->speed = 15.0f;

    compassArrow(car, {0, 2.7f, 0});
    return car;
}

void markers() {
    auto* list = SceneObject::create("Destinations");
    auto flag = material("MarkerFlag", {1.0f, 0.55f, 0.05f, 1});
    int i = 0;
    // The first two markers are centred on the northbound half of the straight road. The third
    // lies beyond the bend, where the centre line has moved to x = 40, so it is shifted along with
    // it.
    for (Vec3 at : {Vec3{-3.5f, 0, 60}, Vec3{-3.5f, 0, 250}, Vec3{36, 0, 520}}) {
        auto* m = SceneObject::create("Marker" + std::to_string(i++), list);
        m->setTag("Destination");
        m->transform().setPosition(at);
        // The volume is 9 wide around x = -3.5, from -8 to 1, so it covers both northbound lanes,
        // and raising it by 3 rests its 6 of height on the ground.
        m->addComponent<BoxCollider>(Vec3{9, 6, 6}, Vec3{0, 3, 0}, true);
        box("Pole", m, {kMainHalf - 3.0f, 3.0f, 0}, {0.2f, 6.0f, 0.2f}, material("MarkerPole", {0.9f, 0.9f, 0.9f, 1}));
        // The flag is 1.2 wide and centred 0.6 beyond the pole, so its inner edge meets the pole's
        // middle.
        box("Flag", m, {kMainHalf - 2.4f, 5.4f, 0}, {1.2f, 0.8f, 0.05f}, flag);
    }
}
}  // namespace

void buildTrafficSandbox(Scene&) {
    auto* managerObject = SceneObject::create("GameManager");
    auto* manager = managerObject->addComponent<GameManager>();

    auto* world = SceneObject::create("World");
    auto* ground = SceneObject::create("Ground", world);
    ground->transform().setPosition({0, -0.5f, 100});
    // Ground and grass span z from -700 to 900 and x from -500 to 500, which leaves 100 spare
    // beyond the ends of both roads.
    ground->addComponent<BoxCollider>(Vec3{1000, 1, 1600});
    meshObject("Grass", world, Mesh::plane({1000, 1600}, 1), material("Grass", {0.36f, 0.55f, 0.26f, 1}), {0, 0, 100});

    traffic::PieceDesc roads = sandboxRoads();
    // Index 0 is the main road and 1 the cross road, in the order sandboxRoads adds them.
    drawRoad(world, "MainRoad", roads.roads[0]);
    drawRoad(world, "CrossRoad", roads.roads[1]);
    junctionPad(world, {0, 0, 0}, 2 * kMainHalf + 1.6f);
    auto* roadObject = SceneObject::create("SandboxRoads", world);
    auto* road = roadObject->addComponent<TrafficRoad>();
    // The description is set before the signal poles are made, since they are given this road
    // along with a junction and group number.
    road->road = roads;
    // the four approaches: main road northbound (left of travel is -X) and southbound, cross
    // road eastbound (its left is +Z) and westbound
    float mainStop = kCrossHalf + 2.5f, crossStop = kMainHalf + 2.0f;
    // The numbers are the junction and the signal group, and the last vector points against the
    // direction of travel: northbound traffic drives towards +Z, so its pole faces -Z.
    signalPole(world, road, 0, 0, {-(kMainHalf + 1.2f), 0, -mainStop - 0.6f}, {0, 0, -1});
    signalPole(world, road, 0, 0, {kMainHalf + 1.2f, 0, mainStop + 0.6f}, {0, 0, 1});
    signalPole(world, road, 0, 1, {-crossStop - 0.6f, 0, kCrossHalf + 1.2f}, {-1, 0, 0});
    signalPole(world, road, 0, 1, {crossStop + 0.6f, 0, -(kCrossHalf + 1.2f)}, {1, 0, 0});
    dressing(world);
    markers();

    // The kerb lane lies between x = -7 and -3.5, so its middle is -5.25.
    SceneObject* car = freeDriveCar({-1.5f * kLane, 0, -40});  // the northbound kerb lane, 40 m before the lights
    auto* trafficObject = SceneObject::create("Traffic");
    auto* traffic = trafficObject->addComponent<TrafficManager>();
    traffic->bodies = trafficBodies();
    traffic->seed = 2024;
    traffic->config.density = 26;
    traffic->config.maxCars = 60;
    // Distances are taken around the focus, the player's car. Recycling lies 80 beyond the spawn
    // radius, so a car placed at the edge is not taken away at once, and the minimum distance
    // keeps new cars from appearing right beside the player.
    traffic->config.spawnRadius = 200;
    traffic->config.recycleRadius = 280;
    traffic->config.minSpawnDistance = 30;
    traffic->focus = car;

    auto* cam = SceneObject::create("MainCamera");
    cam->setTag("MainCamera");
    auto* camera = cam->addComponent<Camera>();
    camera->farClipPlane = 1200;
    auto* follow = cam->addComponent<FollowCamera>();
    follow->target = car;
    follow->distance = 13;
    follow->height = 6;

    lighting(manager);

    auto* hud = kit::canvas("SandboxHud", 10);
    kit::image(hud, "TopBar", kit::kTop, {0, 0}, {1280, 58}, {0, 0, 0, 0.45f});
    kit::label(hud, "Title", "TRAFFIC SANDBOX", 24, kit::kTopLeft, {20, -16}, {320, 28}, TextAnchor::MiddleLeft, kit::colors::accent, true);
    kit::label(hud, "Help", "arrow keys: drive    H: honk, the cars ahead move over", 18, kit::kTopRight, {-20, -16}, {620, 26},
               TextAnchor::MiddleRight, kit::colors::dim);
    auto* readout = hud->addComponent<TrafficReadout>();
    readout->title = "Traffic Sandbox";
    kit::image(hud, "BottomBar", kit::kBottom, {0, 0}, {1280, 34}, {0, 0, 0, 0.45f});
    readout->text = kit::label(hud, "Readout", "", 16, kit::kBottomLeft, {20, 5}, {1000, 24}, TextAnchor::MiddleLeft, kit::colors::text);
}

}  // namespace content
