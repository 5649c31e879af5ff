// The online race on the route. Section map:
//   1. The course     spawn grid, checkpoints and the finish along the road
//   2. The screens    place and lap, alerts, chat, the waiting screen, the result panel
//   3. The run        the room's parts on the run manager, the spawner
#include "content/OnlineRun.h"

#include <algorithm>
#include <cmath>

#include "career/BusTemplates.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "content/Props.h"
#include "content/RouteWorld.h"
#include "content/UiKit.h"
#include "online/CarCube.h"
#include "online/ChatManager.h"
#include "online/Checkpoint.h"
#include "online/NetworkGameManager.h"
#include "online/RaceController.h"
#include "online/RacerPositionController.h"
#include "online/WaiterView.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Physics.h"
#include "services/RepairService.h"
#include "state/Global.h"
#include "ui/UIAnimator.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

// Optional cap on the course length in metres, read by placeCourse when the run is built. Zero or
// less, or a value not shorter than the real course, leaves the full distance in place.
float raceCourseMetres = 0;

namespace {

// ---------------------------------------------------------------------------------------------
// 1. The course
// ---------------------------------------------------------------------------------------------
struct Course {
    // Grid positions indexed by seat, with seat 0 foremost. buildOnlineRun hands them on in this
    // order as the spawn points.
    std::vector<SceneObject*> seats;
    // In driving order with the start line at index 0. The finish is not among them.
    std::vector<CheckpointVEMO*> checkpoints;
    // The whole finish gate, posts and banner included, not just its trigger volume.
    SceneObject* finish = nullptr;
};

// Heading of the road at distance d, turned round for a run toward the start of the route. Only
// yaw is taken, so gates and buses stand upright on a slope. A direction of (1, 0, 0) gives
// atan2(1, 0), a yaw of 90 degrees; with towardEnd false it becomes -90.
Quat facing(const Route& route, float d, bool towardEnd) {
    Vec3 dir = route.directionAt(d) * (towardEnd ? 1.0f : -1.0f);
    return Quat::euler({0, std::atan2(dir.x, dir.z) * kRad2Deg, 0});
}

// A gate across the road: two posts and a banner, and a trigger volume wide enough that no
// bus on the road passes beside it.
SceneObject* gate(SceneObject* parent, const std::string& name, Vec3 at, Quat rot, Color banner, const std::string& tag) {
    auto* g = SceneObject::create(name, parent);
    g->transform().setPosition(at);
    g->transform().setRotation(rot);
    auto post = material("GatePost", {0.2f, 0.2f, 0.22f, 1});
    box("PostLeft", g, {-9, 3, 0}, {0.5f, 6, 0.5f}, post);
    box("PostRight", g, {9, 3, 0}, {0.5f, 6, 0.5f}, post);
    // The first six letters of the name pick the banner material, so "Checkpoint1" and
    // "Checkpoint2" both ask for "CheckpBanner", while the start and finish get names of their
    // own. A new kind of gate needs a different six-letter beginning to keep its own colour.
    box("Banner", g, {0, 5.6f, 0}, {18.5f, 0.9f, 0.3f}, material(name.substr(0, 6) + "Banner", banner));
    auto* volume = SceneObject::create("Volume", g);
    volume->setTag(tag);
    volume->transform().setLocalPosition({0, 3, 0});
    volume->addComponent<BoxCollider>(Vec3{40, 8, 4}, Vec3{}, true);
    // Callers get the trigger volume, because the checkpoint components belong on it. The gate
    // itself is reached through parentObject().
    return volume;
}

// Lays the course out as distances along the route, turned into world positions only when objects
// are placed. Every offset is multiplied by sign, so the same arithmetic serves both driving
// directions.
Course placeCourse(const RouteLayout& layout) {
    Course c;
    const Route& route = *layout.route;
    // Any selection other than 0 counts as terminal 1, which keeps both from and 1 - from valid
    // indices.
    int from = Global::selectedTerminal == 0 ? 0 : 1;
    bool towardEnd = from == 0;
    float sign = towardEnd ? 1.0f : -1.0f;
    float spawnAt = route.project(layout.terminals[from].spawn);
    // The finish lies 30 m short of the destination's volume. If that volume projects to 5000 m, a
    // run toward the end finishes at 4970; in the other direction, a volume at 50 m gives 80.
    float finishAt = route.project(layout.terminals[1 - from].volumeCentre) - sign * 30.0f;

    // the grid: seat 0 in front, each seat one gap behind, all in the run's lane
    auto* grid = SceneObject::create("SpawnPoints");
    for (int s = 0; s < kOnlineSeats; ++s) {
        // The last seat sits on the terminal's spawn and the others extend forward from it. With
        // four seats and a 10 m gap, seat 0 would be 30 m ahead of the spawn and seat 3 exactly on
        // it.
        float d = spawnAt + sign * kSeatGap * float(kOnlineSeats - 1 - s);
        auto* p = SceneObject::create("Spawn" + std::to_string(s), grid);
        p->transform().setPosition(route.lanePoint(d, towardEnd) + Vec3{0, route.placeLift, 0});
        p->transform().setRotation(facing(route, d, towardEnd));
        c.seats.push_back(p);
    }
    // the start line just ahead of the grid, then gates about kCheckpointGap apart to the finish
    float startAt = spawnAt + sign * (kSeatGap * float(kOnlineSeats - 1) + 25.0f);
    float length = std::abs(finishAt - startAt);
    if (raceCourseMetres > 0 && raceCourseMetres < length) {
        length = raceCourseMetres;
        // The finish has to move with the shortened length, since the finish gate and the last
        // marker are placed from finishAt while the checkpoints are spaced from length.
        finishAt = startAt + sign * length;
    }
    // Rounding keeps the legs equal and near the wanted gap: 2600 m with a 1000 m gap gives 3 legs
    // of about 867 m. The minimum of 2 means even a very short course has one checkpoint between
    // start and finish.
    int legs = std::max(2, int(std::round(length / kCheckpointGap)));
    auto* course = SceneObject::create("RaceCourse");
    for (int i = 0; i < legs; ++i) {
        // i stops at legs - 1, so the last leg ends at the finish gate and not at a checkpoint.
        float d = startAt + sign * length * float(i) / float(legs);
        std::string name = i == 0 ? "StartLine" : "Checkpoint" + std::to_string(i);
        SceneObject* v = gate(course, name, route.pointAt(d), facing(route, d, towardEnd),
                              i == 0 ? Color{0.95f, 0.95f, 0.95f, 1} : Color{0.95f, 0.6f, 0.1f, 1}, "chk");
        v->addComponent<Checkpoint>();
        c.checkpoints.push_back(v->addComponent<CheckpointVEMO>());
    }
    SceneObject* finish = gate(course, "FinishLine", route.pointAt(finishAt), facing(route, finishAt, towardEnd),
                               {0.2f, 0.75f, 0.3f, 1}, "Finish");
    // the navigation arrow's markers: every gate after the start line, in driving order, and the
    // finish, so the arrow over the player's bus points at the next gate of the race
    auto* markers = SceneObject::create("Destinations");
    // Runs from 1 up to and including the checkpoint count: index 0, the start line, gets no
    // marker, and the extra last step stands for the finish. Three checkpoints give Marker 1,
    // Marker 2 and Marker Finish.
    for (size_t i = 1; i <= c.checkpoints.size(); ++i) {
        bool last = i == c.checkpoints.size();
        // Must use the same formula as the checkpoint loop above, or the markers drift away from
        // their gates.
        float d = last ? finishAt : startAt + sign * length * float(i) / float(legs);
        auto* m = SceneObject::create(last ? "Marker Finish" : "Marker " + std::to_string(i), markers);
        m->setTag("Destination");
        m->setLayer(kDestinationLayer);
        m->transform().setPosition(route.pointAt(d));
        m->transform().setRotation(facing(route, d, towardEnd));
        m->addComponent<BoxCollider>(Vec3{40, 10, 4}, Vec3{0, 4, 0}, true);
    }
    // gate() returned the volume; its parent is kept so that one setActive call switches posts,
    // banner and trigger together.
    c.finish = finish->parentObject();
    Log::info(Log::fmt("race course: %d checkpoints over %.0f m from %s", legs, std::abs(finishAt - startAt),
                       layout.terminals[from].name.c_str()));
    c.finish->setActive(false);  // opens when the local player has driven the last lap
    return c;
}

// ---------------------------------------------------------------------------------------------
// 2. The screens
// ---------------------------------------------------------------------------------------------
Template alertTemplate() {
    // The lambda fills in the root object it is given, so the template itself holds no scene
    // objects.
    return Template{"Alert", [](SceneObject& root) {
        root.addComponent<RectTransform>()->setSize({520, 40});
        root.addComponent<Image>()->color = {0, 0, 0, 0.6f};
        kit::label(&root, "Text", "", 20, kit::kCenter, {0, 0}, {500, 34}, TextAnchor::MiddleCenter, kit::colors::accent, true);
    }};
}

Template chatLineTemplate() {
    return Template{"ChatLine", [](SceneObject& root) {
        root.addComponent<RectTransform>()->setSize({420, 26});
        // The view is added before the labels because its remoteSender colour is used for the name
        // label, and its two text fields are then pointed at those labels.
        auto* view = root.addComponent<ChatView>();
        view->nameText = kit::label(&root, "Name", "", 17, kit::kLeft, {8, 0}, {120, 24}, TextAnchor::MiddleLeft, view->remoteSender, true);
        view->msgTxt = kit::label(&root, "Message", "", 17, kit::kLeft, {132, 0}, {284, 24}, TextAnchor::MiddleLeft, kit::colors::text);
    }};
}

// An empty rectangle that stacks its children vertically; callers or the running game add the
// rows.
SceneObject* vlist(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, float spacing) {
    auto* l = kit::rect(parent, name, anchor, pos, size);
    auto* layout = l->addComponent<VerticalLayoutGroup>();
    layout->spacing = spacing;
    return l;
}

void raceBox(SceneObject* canvas, RaceController* rc) {
    // top right, under the coins: the top left holds the fuel units, the left the chat
    auto* box = kit::image(canvas, "RaceBox", kit::kTopRight, {-20, -90}, {230, 84}, kit::colors::bar)->gameObject();
    kit::label(box, "PlaceCaption", "PLACE", 14, kit::kTopLeft, {12, -6}, {100, 20}, TextAnchor::MiddleLeft, kit::colors::dim);
    rc->positionText = kit::label(box, "PositionText", "--", 40, kit::kTopLeft, {12, -26}, {100, 50}, TextAnchor::MiddleLeft,
                                  kit::colors::accent, true);
    kit::label(box, "LapCaption", "LAP", 14, kit::kTopLeft, {124, -6}, {100, 20}, TextAnchor::MiddleLeft, kit::colors::dim);
    // The lap total is written into the text here, so numberOfLaps must be set before this
    // function is called.
    rc->lapsCountText = kit::label(box, "LapsCountText", "0/" + std::to_string(rc->numberOfLaps), 32, kit::kTopLeft, {124, -30},
                                   {100, 44}, TextAnchor::MiddleLeft, kit::colors::text, true);
}

ChatManager* chat(SceneObject* canvas) {
    // The manager lives on its own object, apart from the panel on the canvas that shows its lines
    // and input.
    auto* host = SceneObject::create("Chat");
    auto* cm = host->addComponent<ChatManager>();
    auto* panel = kit::image(canvas, "ChatPanel", kit::kLeft, {20, -20}, {440, 290}, {0, 0, 0, 0.35f})->gameObject();
    // Eight 26-high lines with 2 between them take 222 of the 224 available. The list ends 232
    // below the panel's top, and the input begins at 238.
    cm->chatHolder = vlist(panel, "ChatLines", kit::kTop, {0, -8}, {424, 224}, 2);
    cm->chatView = chatLineTemplate();
    cm->chatTextIF = kit::inputField(panel, "ChatInput", "Say something...", kit::kBottomLeft, {8, 8}, {320, 44}, 80);
    kit::button(panel, "SendButton", "SEND", kit::kBottomRight, {-8, 8}, {96, 44}, [cm] { cm->SendMessageRPC(); }, kit::colors::good, 18);
    // Return in the input sends as well
    cm->chatTextIF->onEndEdit.addListener([cm](const std::string&) {
        // Editing can end without Return, so the key is checked to keep such an ending from
        // sending the message.
        if (Input::getKeyDown(Key::Return)) cm->SendMessageRPC();
    });
    return cm;
}

WaiterView* waitingScreen(SceneObject* canvas) {
    auto* screen = kit::modal(canvas, "WaitingScreen", {0.05f, 0.06f, 0.08f, 0.92f});
    kit::label(screen, "Title", "WAITING FOR PLAYERS", 40, kit::kCenter, {0, 60}, {800, 60}, TextAnchor::MiddleCenter, kit::colors::text,
               true);
    auto* w = screen->addComponent<WaiterView>();
    w->playersCountText = kit::label(screen, "PlayersCountText", "0/0", 56, kit::kCenter, {0, -20}, {400, 80},
                                     TextAnchor::MiddleCenter, kit::colors::accent, true);
    kit::label(screen, "Hint", "The race starts when every bus is on the grid.", 20, kit::kCenter, {0, -90}, {800, 30},
               TextAnchor::MiddleCenter, kit::colors::dim);
    // Unlike the result panel, this screen is not deactivated here: it starts in the waiting
    // state, and the caller keeps the view on the manager.
    w->isWaiting = true;
    return w;
}

// Builds the end-of-race panel and hands its texts to the results controller, while both claim
// buttons call the network manager directly. Both controllers must therefore exist first.
void resultPanel(SceneObject* canvas, RacerPositionController* results, NetworkGameManager* ngm) {
    auto* panel = kit::modal(canvas, "RaceFinishedPanel", {0, 0, 0, 0.6f});
    auto* card = kit::image(panel, "Card", kit::kCenter, {0, 0}, {620, 600}, kit::colors::panelSolid)->gameObject();
    auto* anim = panel->addComponent<UIAnimator>();
    anim->tweanType = TweanType::ZoomIn;
    anim->tweanTime = 0.25f;
    kit::label(card, "Title", "RACE FINISHED", 36, kit::kTop, {0, -22}, {580, 48}, TextAnchor::MiddleCenter, kit::colors::accent, true);
    results->placeText = kit::label(card, "PlaceText", "", 24, kit::kTop, {0, -72}, {580, 32}, TextAnchor::MiddleCenter,
                                    kit::colors::text, true);
    auto* names = vlist(card, "Finishers", kit::kTop, {0, -112}, {520, 300}, 0);
    for (int i = 0; i < kOnlineSeats; ++i) {
        auto* row = kit::rect(names, "Finisher" + std::to_string(i + 1), kit::kTopLeft, {0, 0}, {520, 30});
        kit::label(row, "Place", std::to_string(i + 1) + ".", 18, kit::kLeft, {0, 0}, {40, 28}, TextAnchor::MiddleRight, kit::colors::dim);
        // Names are pushed in place order, so index 0 is first place. Each label's row starts
        // hidden, and filling in a name does not show it; the label's parent must be activated
        // too.
        results->racerNames.push_back(kit::label(row, "Name", "", 20, kit::kLeft, {52, 0}, {460, 28}, TextAnchor::MiddleLeft,
                                                 kit::colors::text));
        row->setActive(false);
    }
    results->rewardText = kit::label(card, "RewardText", "Reward: ...", 30, kit::kBottom, {0, 100}, {580, 40}, TextAnchor::MiddleCenter,
                                     kit::colors::accent, true);
    kit::button(card, "ClaimButton", "CLAIM", kit::kBottom, {-130, 28}, {220, 60}, [ngm] { ngm->ClaimReward(); }, kit::colors::good);
    kit::button(card, "Claim2XButton", "2X  (watch ad)", kit::kBottom, {130, 28}, {220, 60}, [ngm] { ngm->ClaimDoubleReward(); },
                kit::colors::button, 20);
    // Hidden only after everything is built; the results controller holds the panel through the
    // field set next.
    panel->setActive(false);
    results->racefinishedPanel = panel;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. The run
// ---------------------------------------------------------------------------------------------
void buildOnlineRun(GameManager* manager, const RouteLayout& layout) {
    // Another player's bus is shown where its owner was a tenth of a second ago: were it solid,
    // the local bus would crash into where it had been. Buses of a race pass through each
    // other (the checkpoints and the road still meet both).
    Physics::ignoreLayerCollision(kLocalBusLayer, kRemoteBusLayer);
    Physics::ignoreLayerCollision(kRemoteBusLayer, kRemoteBusLayer);
    // other players' buses arrive by their online template names
    Network::setTemplateResolver([](const std::string& name) { return BusTemplates::find(name); });

    // The course comes first because the controllers below take their checkpoints, finish and
    // spawn points from it.
    Course course = placeCourse(layout);
    SceneObject* managerObject = manager->gameObject();
    auto* rc = managerObject->addComponent<RaceController>();
    // Set before raceBox runs, which prints it as "0/1".
    rc->numberOfLaps = 1;
    // The order is kept, so the race controller's first checkpoint is the start line.
    for (CheckpointVEMO* cp : course.checkpoints) rc->checkpoints.push_back(Ref<CheckpointVEMO>(cp));
    rc->raceFinishTrigger = course.finish;
    rc->repairService = findObjectOfType<RepairService>();  // the run's, built with its HUD
    manager->raceController = rc;

    auto* ngm = managerObject->addComponent<NetworkGameManager>();
    for (SceneObject* s : course.seats) ngm->multiPlayerSpawnPoints.push_back(Ref<SceneObject>(s));
    ngm->raceController = rc;
    manager->networkGameManager = ngm;

    auto* results = managerObject->addComponent<RacerPositionController>();
    results->raceController = rc;
    results->rewards = {3000, 2000, 1000};

    auto* canvas = kit::canvas("OnlineHUD", 20);
    raceBox(canvas, rc);
    chat(canvas);
    results->alertHolder = vlist(canvas, "Alerts", kit::kTop, {0, -130}, {520, 200}, 6);
    results->alert = alertTemplate();
    // Built after the race box, chat and alerts on the same canvas, so that it covers them while
    // players are awaited.
    manager->waiterView = waitingScreen(canvas);
    resultPanel(canvas, results, ngm);

    // Created last, when the manager already holds its race controller, network manager with spawn
    // points, and waiting view.
    SceneObject::create("TerminalPlayerSpawner")->addComponent<TerminalPlayerSpawner>();
}

}  // namespace content
