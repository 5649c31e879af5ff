// TrafficManager.cpp - the simulation shown with scene objects and physics bodies.
//
// Section map
//   1. Set-up            registration, stored settings, the pool
//   2. The step          focus, obstacles, view, honk -> simulation -> bodies
//   3. Cars as objects   showing, hiding, hits, physics and back
//   4. Pieces, obstacles, queries
//   5. TrafficRoad, TrafficSignalHead
#include "traffic/TrafficManager.h"

#include <algorithm>
#include <cmath>

#include "career/CustomPlayer.h"
#include "career/TraficRanmonize.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

using eng::Vec3;
using namespace traffic;

// Ties the cars of a lane simulation to scene objects, with control passing both ways. awake
// builds the simulation on the lane graph, and start fills the object pool and takes in waiting
// roads. Each fixed step hands in obstacles and the camera view, steps, then applies the spawn,
// despawn and hit lists to slots_, where index i stands for the simulation's car i. The simulation
// moves driven cars; physics moves hit ones, which are reported back until they recover or are
// recycled.
eng::Ref<TrafficManager> TrafficManager::instance;

TrafficManager::TrafficManager() = default;
TrafficManager::~TrafficManager() = default;

// ---------------------------------------------------------------------------------------------
// 1. Set-up
// ---------------------------------------------------------------------------------------------
void TrafficManager::awake() {
    if (instance && instance.get() != this) {
        eng::Log::warning("TrafficManager: a second traffic manager in the scenes stays idle");
        return;
    }
    instance = this;
    eng::Physics::setLayerName(kTrafficLayer, "Traffic");
    if (useStoredSettings) {
        float density = eng::Settings::getFloat("trafficDensity", config.density);
        int cars = eng::Settings::getInt("trafficMaxCars", config.maxCars);
        if (!std::isfinite(density) || density < 0 || density > 200) {
            eng::Log::warning("TrafficManager: the stored traffic density is not 0..200 cars per lane-km; using " +
                              std::to_string(config.density));
            density = config.density;
        }
        if (cars < 0 || cars > 2000) {
            eng::Log::warning("TrafficManager: the stored traffic pool is not 0..2000 cars; using " + std::to_string(config.maxCars));
            cars = config.maxCars;
        }
        config.density = density;
        config.maxCars = cars;
    }
    config.bodies.clear();
    for (const TrafficBody& b : bodies) config.bodies.push_back(b.type);
    if (bodies.empty()) {
        eng::Log::warning("TrafficManager: no car bodies are set; the roads stay empty");
        // TrafficSim adds a default body when its list is empty, so the pool size of 0 is what
        // keeps cars from spawning; showCar could not clamp a body index into an empty list.
        config.maxCars = 0;
    }
    sim_ = std::make_unique<TrafficSim>(graph_, config, seed);
    slots_.resize(size_t(sim_->poolSize()));
    spare_.resize(bodies.size());
    for (auto& list : spare_) list.reserve(size_t(sim_->poolSize()));
    TraficRanmonize::seed(seed);
}

// Roads that started before this manager existed (a slice loaded first) join now.
void TrafficManager::start() {
    if (instance.get() != this) return;
    fillPool();
    for (TrafficRoad* r : eng::findObjectsOfType<TrafficRoad>())
        if (!r->registered()) r->registerWith(*this);
}

void TrafficManager::onDestroy() {
    if (instance.get() == this) instance.reset();
}

void TrafficManager::setDensity(float carsPerLaneKm) {
    config.density = carsPerLaneKm;
    if (sim_) sim_->setConfig(config);
}

// Growing adds slots and, once start has filled the pool, objects. Shrinking frees neither: going
// from 48 to 30 keeps 48 slots, and populate despawns cars 30 to 47 at the next step that has a
// focus.
void TrafficManager::setMaxCars(int cars) {
    config.maxCars = bodies.empty() ? 0 : cars;
    if (!sim_) return;
    sim_->setConfig(config);
    slots_.resize(std::max(slots_.size(), size_t(sim_->poolSize())));
    for (auto& list : spare_) list.reserve(size_t(sim_->poolSize()));
    if (poolFilled_) fillPool();
}

// ---------------------------------------------------------------------------------------------
// 2. The step
// ---------------------------------------------------------------------------------------------
void TrafficManager::fixedUpdate() {
    if (!sim_ || instance.get() != this) return;
    float dt = eng::Time::fixedDeltaTime();
    // step clears the event lists first, so whatever was raised since the last one has to reach
    // the slots here. Lists left from that step come round again without effect: reconcile finds
    // the serial unchanged, and a hit car is already dynamic.
    applyEvents();  // what was asked between steps (ResetTraffic, scripted cars)
    readFocus();

    int n = 0;
    auto add = [&](Tracked& t) {
        eng::SceneObject* o = t.object.get();
        if (!o || !o->activeInHierarchy() || n >= TrafficSim::kMaxObstacles) return;
        const eng::Transform& tr = o->transform();
        Vec3 c = tr.transformPoint(t.centre);
        c.y = tr.position().y;
        Obstacle& ob = obstacles_[n++];
        ob.position = c;
        ob.forward = tr.forward();
        // Velocity is the move since the last step over dt, and zero for a vehicle seen for the
        // first time. At a dt of 0.02, 1.2 m is 60 m/s; a longer move counts as standing, so a
        // teleport does not look like a fast leader.
        ob.velocity = t.seen ? (c - t.last) / dt : Vec3{};
        if (ob.velocity.sqrLength() > 60.0f * 60.0f) ob.velocity = {};  // a jump (a reset), not a speed
        ob.halfLength = t.half.z;
        ob.halfWidth = t.half.x;
        t.last = c;
        t.seen = true;
    };
    // The focus goes in first so that the array limit cannot drop it. The loop below leaves it out
    // when it is registered as well, or it would be listed twice.
    add(focusTrack_);
    for (Tracked& t : tracked_)
        if (t.object.get() != focusTrack_.object.get()) add(t);
    sim_->setObstacles(obstacles_, n);

    View view = makeView();
    sim_->step(dt, CustomPlayer::isHonked, view);
    // Slots must match the simulation before the loop below: a new car needs its body to be moved,
    // and a hit car must be dynamic before followPhysics reads its velocity.
    applyEvents();

    for (int i = 0; i < sim_->poolSize(); ++i) {
        const Car& c = sim_->car(i);
        if (!c.active()) continue;
        if (c.mode == CarMode::External) {
            followPhysics(i, dt, view);
            continue;
        }
        if (eng::Rigidbody* rb = slots_[size_t(i)].body.get()) {
            rb->movePosition(c.position);
            rb->moveRotation(eng::Quat::lookRotation(c.forward));
        }
    }
    maxActive_ = std::max(maxActive_, sim_->activeCount());
}

void TrafficManager::readFocus() {
    eng::SceneObject* f = focus.get();
    if (!f)
        if (eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle()) f = v->gameObject();
    // Measured again only when the object changes, which keeps the collider lookup out of ordinary
    // steps. The fresh entry has not been seen yet, so a change of vehicle gives no false speed.
    if (f != focusTrack_.object.get()) focusTrack_ = measure(f, {});
    if (!f && !warnedNoFocus_ && sim_->graph().laneCount() > 0) {
        eng::Log::info("TrafficManager: no player vehicle to put traffic around yet");
        warnedNoFocus_ = true;
    }
}

// Given half extents win and keep the centre at the origin. Otherwise the first box collider
// decides, and without one the footprint is 2.5 m by 12 m. A box's size is in its own space, so
// its world scale goes in: length 10 at scale 1.2 gives a half length of 6.
TrafficManager::Tracked TrafficManager::measure(eng::SceneObject* o, Vec3 halfExtents) {
    Tracked t;
    t.object = o;
    t.half = {1.25f, 0, 6.0f};
    if (!o) return t;
    if (halfExtents.x > 0 && halfExtents.z > 0) {
        t.half = {halfExtents.x, 0, halfExtents.z};
    } else if (auto* box = o->getComponentInChildren<eng::BoxCollider>()) {
        Vec3 scale = box->transform().lossyScale();
        Vec3 size = eng::scale(box->size(), scale);
        t.half = {size.x * 0.5f, 0, size.z * 0.5f};
        Vec3 c = o->transform().inverseTransformPoint(box->transform().transformPoint(box->center()));
        t.centre = {c.x, 0, c.z};
    }
    return t;
}

View TrafficManager::makeView() const {
    View v;
    if (eng::SceneObject* f = focusTrack_.object.get()) {
        v.hasFocus = true;
        v.focus = f->transform().position();
    }
    if (eng::Camera* cam = eng::Camera::main()) {
        v.hasCamera = true;
        v.cameraPosition = cam->transform().position();
        v.cameraRotation = cam->transform().rotation();
        v.tanHalfFov = std::tan(cam->fieldOfView * 0.5f * eng::kDeg2Rad);
        v.aspect = cam->aspect();
        v.farClip = cam->farClipPlane;
    }
    return v;
}

// ---------------------------------------------------------------------------------------------
// 3. Cars as objects
// ---------------------------------------------------------------------------------------------
void TrafficManager::applyEvents() {
    for (int i : sim_->despawned()) reconcile(i);
    for (int i : sim_->spawned()) reconcile(i);
    for (int i : sim_->hits()) {
        Slot& s = slots_[size_t(i)];
        eng::Rigidbody* rb = s.body.get();
        if (!rb || s.dynamic) continue;
        // physics takes over: the car keeps the speed it had and the bus shoves it about
        rb->setIsKinematic(false);
        rb->setVelocity(sim_->car(i).velocity);
        s.dynamic = true;
        s.still = 0;
    }
}

// The object of a pool slot follows the simulation's car: shown while it is on the road (the
// object of its body kind, enabled afresh for each new life), pooled otherwise.
void TrafficManager::reconcile(int i) {
    if (size_t(i) >= slots_.size()) slots_.resize(size_t(i) + 1);
    const Car& c = sim_->car(i);
    Slot& s = slots_[size_t(i)];
    if (!c.active()) {
        hideCar(i);
        return;
    }
    // The serial tells two lives apart when a slot is freed and refilled between two calls. The
    // body kind may match, but life 41 in place of life 40 still has to be hidden and shown again
    // to be dressed anew.
    if (s.object && s.kind == int(c.body) && s.serial == c.serial) return;
    hideCar(i);
    showCar(i);
}

void TrafficManager::showCar(int i) {
    const Car& c = sim_->car(i);
    Slot& s = slots_[size_t(i)];
    int kind = std::clamp(int(c.body), 0, int(bodies.size()) - 1);
    eng::Quat rot = eng::Quat::lookRotation(c.forward);
    eng::SceneObject* o = nullptr;
    auto& spare = spare_[size_t(kind)];
    while (!spare.empty() && !o) {
        o = spare.back().get();
        spare.pop_back();
    }
    if (o) {
        o->transform().setPositionAndRotation(c.position, rot);
        o->setActive(true);  // TraficRanmonize dresses it anew
    } else {
        o = makeCar(kind, c.position, rot);  // the pool ran short (it grew since it was filled)
    }
    s.object = o;
    s.body = o->getComponent<eng::Rigidbody>();
    s.kind = kind;
    s.serial = c.serial;
    s.dynamic = false;
    s.still = 0;
}

eng::SceneObject* TrafficManager::makeCar(int kind, Vec3 position, eng::Quat rotation) {
    const TrafficBody& b = bodies[size_t(kind)];
    eng::SceneObject* o = eng::instantiate(b.look, position, rotation, gameObject());
    o->setLayerRecursively(kTrafficLayer);
    // The origin is at the ground, so the box is raised by half its height: 1.5 m puts its middle
    // at 0.75 m. The centre of mass goes lower, at 0.6 m, which makes a shoved car harder to tip
    // over.
    o->addComponent<eng::BoxCollider>(Vec3{b.type.params.width, b.height, b.type.params.length}, Vec3{0, b.height * 0.5f, 0});
    auto* rb = o->addComponent<eng::Rigidbody>();
    rb->setMass(b.mass);
    rb->setIsKinematic(true);
    rb->setCenterOfMass({0, b.height * 0.4f, 0});
    ++made_[size_t(kind)];
    return o;
}

// Every body kind gets as many objects as the simulation has cars, made now (when the traffic
// starts, or its pool grows), so that no car has to be built while the bus drives.
void TrafficManager::fillPool() {
    poolFilled_ = true;
    made_.resize(bodies.size());
    const int want = sim_ ? sim_->poolSize() : 0;
    for (size_t kind = 0; kind < bodies.size(); ++kind) {
        // Each kind needs the full count because all cars could draw the same body: 48 cars and 5
        // kinds make 240 objects. made_ counts shown and spare ones alike, so raising the pool to
        // 60 adds just 12 per kind.
        while (made_[kind] < want) {
            eng::SceneObject* o = makeCar(int(kind), transform().position(), eng::Quat{});
            o->setActive(false);
            spare_[kind].push_back(o);
        }
    }
}

void TrafficManager::hideCar(int i) {
    Slot& s = slots_[size_t(i)];
    if (eng::SceneObject* o = s.object.get()) {
        if (eng::Rigidbody* rb = s.body.get(); rb && s.dynamic) {
            rb->setVelocity({});
            rb->setAngularVelocity({});
            rb->setIsKinematic(true);
        }
        o->setActive(false);
        if (s.kind >= 0 && size_t(s.kind) < spare_.size()) spare_[size_t(s.kind)].push_back(o);
    }
    // Emptying the slot makes a second call do nothing. Otherwise the object would be pushed to
    // spare_ twice and later handed to two cars.
    s = Slot{};
}

// A car physics is pushing about: the simulation learns where it is (the cars behind brake for
// it); once it lies still it drives on from there, or, knocked off its lane or over, goes back
// to the pool when the camera does not see it.
void TrafficManager::followPhysics(int i, float dt, const View& view) {
    Slot& s = slots_[size_t(i)];
    eng::SceneObject* o = s.object.get();
    eng::Rigidbody* rb = s.body.get();
    if (!o || !rb) {
        sim_->despawn(i);
        hideCar(i);
        return;
    }
    const eng::Transform& t = o->transform();
    Vec3 vel = rb->velocity();
    sim_->setExternalPose(i, t.position(), t.forward(), vel);
    bool still = vel.length() < 0.4f && rb->angularVelocity().length() < 0.4f;
    s.still = still ? s.still + dt : 0.0f;
    const Car& c = sim_->car(i);
    // Waits for one second of rest, about 50 steps of 0.02 s, or for 12 seconds since the hit, so
    // a car that keeps being nudged gets its turn too. The simulation's step advances
    // externalSeconds and release zeroes it.
    if (s.still < 1.0f && c.externalSeconds < 12.0f) return;
    // An up.y above 0.9 allows a tilt of nearly 26 degrees. recover refuses a car more than 2 m
    // from its lane, turned over 35 degrees from it, or still close against an obstacle; a refused
    // car tries again each step until it is recycled below.
    if (t.up().y > 0.9f && sim_->recover(i)) {
        rb->setIsKinematic(true);
        s.dynamic = false;
        s.still = 0;
        return;
    }
    if (!view.sees(t.position()) || c.externalSeconds > 60.0f) {
        sim_->despawn(i);
        hideCar(i);
    }
}

eng::SceneObject* TrafficManager::carObject(int car) const {
    return car >= 0 && size_t(car) < slots_.size() ? slots_[size_t(car)].object.get() : nullptr;
}

void TrafficManager::ResetTraffic() {
    if (!sim_) return;
    sim_->despawnAll();
    // Applied now, so the cars vanish at once instead of at the next step. despawnAll also asks
    // for a full refill, in which populate places cars in view too.
    applyEvents();
}

// ---------------------------------------------------------------------------------------------
// 4. Pieces, obstacles, queries
// ---------------------------------------------------------------------------------------------
PieceId TrafficManager::addPiece(const PieceDesc& desc) {
    std::string why;
    PieceId id = graph_.addPiece(desc, &why);
    if (id == kNoPiece) eng::Log::warning("TrafficManager: " + why + "; it gets no traffic");
    return id;
}

void TrafficManager::removePiece(PieceId piece) { graph_.removePiece(piece); }

void TrafficManager::addObstacle(eng::SceneObject* vehicle, Vec3 halfExtents) {
    if (!vehicle) return;
    // Drops an earlier entry, so adding a vehicle again measures it afresh, and clears out
    // destroyed vehicles before the limit is checked. That limit is one short of the obstacle
    // array, which leaves a place for the focus.
    removeObstacle(vehicle);
    if (int(tracked_.size()) >= TrafficSim::kMaxObstacles - 1) {
        eng::Log::warning("TrafficManager: too many vehicles to keep traffic clear of; '" + vehicle->name() + "' is not one");
        return;
    }
    tracked_.push_back(measure(vehicle, halfExtents));
}

void TrafficManager::removeObstacle(eng::SceneObject* vehicle) {
    tracked_.erase(std::remove_if(tracked_.begin(), tracked_.end(),
                                  [vehicle](const Tracked& t) { return !t.object || t.object.get() == vehicle; }),
                   tracked_.end());
}

TrafficManager::RoadAhead TrafficManager::lookAhead(Vec3 centre, Vec3 forward, float halfLength, float horizon) const {
    RoadAhead r;
    if (!sim_) return r;
    LaneGraph::LanePoint lp = graph_.nearest(centre, forward, 6.0f);
    if (!lp) return r;
    r.onLane = true;
    r.lane = lp.lane;
    r.s = lp.s;
    r.lateral = lp.lateral;
    // Both queries start at the front bumper. With the centre at 100 and a half length of 6, a 4 m
    // car centred at 130 has its rear at 128, a gap of 22. The vehicle's own entry has its rear
    // behind that point and is skipped.
    r.leader = sim_->leaderAhead(lp.lane, lp.s + halfLength, horizon);
    r.stop = sim_->nextStopLine(lp.lane, lp.s + halfLength, horizon);
    return r;
}

// ---------------------------------------------------------------------------------------------
// 5. TrafficRoad, TrafficSignalHead
// ---------------------------------------------------------------------------------------------
void TrafficRoad::start() {
    if (registered()) return;
    if (TrafficManager* m = TrafficManager::instance.get()) registerWith(*m);
    else eng::Log::warning("TrafficRoad '" + name() + "': no traffic manager in the scenes; this road gets no traffic");
}

void TrafficRoad::registerWith(TrafficManager& m) {
    // A copy is converted, so road keeps the local coordinates it was written in.
    PieceDesc d = road;
    if (d.name.empty()) d.name = name();
    if (localSpace) {
        const eng::Transform& t = transform();
        for (RoadDesc& r : d.roads)
            for (Vec3& p : r.centre) p = t.transformPoint(p);
        for (LaneDesc& l : d.connectors)
            for (Vec3& p : l.points) p = t.transformPoint(p);
        for (JunctionDesc& j : d.junctions) j.position = t.transformPoint(j.position);
    }
    piece_ = m.addPiece(d);
    manager_ = &m;
}

void TrafficRoad::onDestroy() {
    if (registered())
        if (TrafficManager* m = manager_.get()) m->removePiece(piece_);
    piece_ = kNoPiece;
}

JunctionId TrafficRoad::junctionId(int index) const {
    TrafficManager* m = manager_.get();
    if (!registered() || !m) return kNoJunction;
    const auto& js = m->graph().junctionsOf(piece_);
    return index >= 0 && index < int(js.size()) ? js[size_t(index)] : kNoJunction;
}

void TrafficSignalHead::update() {
    TrafficManager* m = TrafficManager::instance.get();
    TrafficRoad* r = road.get();
    if (!m || !r) return;
    Signal now = m->graph().signal(r->junctionId(junction), group);
    if (int(now) == shown_) return;
    shown_ = int(now);
    struct Lamp { eng::MeshRenderer* renderer; Signal lit; eng::Color colour; };
    for (Lamp l : {Lamp{red.get(), Signal::Red, {1.0f, 0.10f, 0.06f, 1}}, Lamp{amber.get(), Signal::Amber, {1.0f, 0.62f, 0.05f, 1}},
                   Lamp{green.get(), Signal::Green, {0.10f, 1.0f, 0.35f, 1}}}) {
        if (!l.renderer || l.renderer->materialCount() == 0) continue;
        // An unlit lamp keeps 12 percent of its lit colour, so a channel at 1.0 drops to 0.12.
        eng::Color c = l.lit == now ? l.colour : eng::Color{l.colour.r * 0.12f, l.colour.g * 0.12f, l.colour.b * 0.12f, 1};
        l.renderer->material()->setColor("_Color", c);
    }
}
