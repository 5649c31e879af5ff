// CheckPointManager.cpp - the scene-driven standings.
#include "online/CheckPointManager.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/Physics.h"

// Ranks the cars of a course by progress and keeps the result ready for display. Each CheckTrigger
// reports through the shared Instance: entering the expected checkpoint advances its counters, and
// its per-frame update writes the distance still to go into the manager's slot for that car. The
// manager's physics step turns counters and distance into one score per car and re-sorts the
// standings. The lists that indexInCarList addresses must keep their order after Initialization;
// the order of scoreDic and sortedChkTriggers changes with the race. Crossings are counted even
// while isGameRunning is false, but distances and scores stand still.
eng::Ref<CheckPointManager> CheckPointManager::Instance;

void CheckPointManager::awake() {
    Instance = this;
    Initialization();
}

void CheckPointManager::onDestroy() {
    // A newer manager may already have taken over Instance in its awake, so it is cleared only
    // while it still points here.
    if (Instance.get() == this) Instance.reset();
}

void CheckPointManager::Initialization() {
    scoreList.clear();
    checkPointTriggers.clear();
    checkPointTrans.clear();
    sortedChkTriggers.clear();
    distanceFromNextChkPoint.clear();
    scoreDic.clear();
    for (eng::SceneObject* o : eng::findAllWithTag("chk")) checkPointTrans.push_back(eng::Ref<eng::SceneObject>(o));
    for (eng::SceneObject* o : eng::findAllWithTag("ChkTrigger")) {
        CheckTrigger* t = o->getComponent<CheckTrigger>();
        if (!t) continue;
        // The size before the push is the car's slot: the first car gets 0, the second 1. The same
        // slot is then valid in checkPointTriggers, distanceFromNextChkPoint and scoreList, so
        // these must grow together.
        t->indexInCarList = int(checkPointTriggers.size());
        checkPointTriggers.push_back(eng::Ref<CheckTrigger>(t));
        sortedChkTriggers.push_back(eng::Ref<CheckTrigger>(t));
        distanceFromNextChkPoint.push_back(0);
        scoreList.push_back(0);
        scoreDic.emplace_back(eng::Ref<CheckTrigger>(t), 0);
    }
}

int CheckPointManager::checkpointIndex(const eng::SceneObject* o) const {
    for (size_t i = 0; i < checkPointTrans.size(); ++i)
        if (checkPointTrans[i].get() == o) return int(i);
    return -1;
}

void CheckPointManager::fixedUpdate() {
    if (isGameRunning) SortCarPositions();
}

void CheckPointManager::SortCarPositions() {
    for (size_t i = 0; i < checkPointTriggers.size(); ++i) {
        const CheckTrigger* t = checkPointTriggers[i].get();
        if (!t) continue;
        // Being nearer to the next checkpoint raises the score. One lap, 5 crossings and 40.5
        // units to go give 10000 + 5000 - 40.5 = 14959.5, cut to 14959. numberOfChkCrossed is not
        // reset by a lap.
        int score = int(float(t->lapsCompleted) * 10000.0f + float(t->numberOfChkCrossed) * 1000.0f - distanceFromNextChkPoint[i]);
        scoreList[i] = score;
        // scoreDic is in standings order from the last sort, so index i does not address it and
        // the car is looked up by its trigger.
        for (auto& [trigger, s] : scoreDic)
            if (trigger.get() == t) s = score;
    }
    // highest first; equal scores keep the order of the previous step
    std::stable_sort(scoreDic.begin(), scoreDic.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    sortedChkTriggers.clear();
    for (auto& [trigger, s] : scoreDic) sortedChkTriggers.push_back(trigger);
}

int CheckPointManager::GetCurrentPlayerPosition(int t) const {
    if (t < 0 || t >= int(scoreList.size())) return 0;
    int place = 1;
    // Counts strictly higher scores. With scores 14959, 15200 and 14959, slot 1 is first and slots
    // 0 and 2 are both second.
    for (int s : scoreList) place += s > scoreList[size_t(t)];
    return place;
}

void CheckPointManager::PosUpdate(int playerID) {
    if (positionDisplay)
        positionDisplay->setText(std::to_string(GetCurrentPlayerPosition(playerID)) + "/" + std::to_string(checkPointTriggers.size()));
}

void CheckTrigger::start() { lastCrossedChkPointIndex = 0; }

void CheckTrigger::update() {
    CheckPointManager* m = CheckPointManager::Instance.get();
    if (!m || !m->isGameRunning) return;
    if (indexInCarList < 0 || indexInCarList >= int(m->distanceFromNextChkPoint.size())) return;
    // If the next checkpoint does not exist, the last measured distance stays in the slot and goes
    // on counting in the score.
    if (nextCheckPointIndex >= 0 && nextCheckPointIndex < int(m->checkPointTrans.size()) && m->checkPointTrans[size_t(nextCheckPointIndex)])
        m->distanceFromNextChkPoint[size_t(indexInCarList)] =
            eng::distance(transform().position(), m->checkPointTrans[size_t(nextCheckPointIndex)]->transform().position());
    m->PosUpdate(indexInCarList);
}

void CheckTrigger::onTriggerEnter(eng::Collider& other) {
    CheckPointManager* m = CheckPointManager::Instance.get();
    if (!m || !other.gameObject()->compareTag("chk")) return;
    int p = m->checkpointIndex(other.gameObject());
    // Checkpoints count only in driving order. Re-entering the one just crossed, skipping ahead,
    // or touching a "chk" object that was not collected (-1) changes nothing but the log.
    if (p != nextCheckPointIndex) {
        eng::Log::info("Wrong Chk! Name: " + std::to_string(p));
        return;
    }
    int last = int(m->checkPointTrans.size()) - 1;
    // A lap closes at checkpoint 0 coming from the last one. With four checkpoints, the first
    // entry into 0 finds lastCrossedChkPointIndex at 0, not 3, and adds no lap; after 1, 2 and 3
    // the next entry into 0 does.
    if (p == 0 && lastCrossedChkPointIndex == last) {
        ++lapsCompleted;
        eng::Log::info("Laps Completed, LapsCount: " + std::to_string(lapsCompleted) + ", currentChkIndex: " + other.gameObject()->name());
        if (lapsCompleted == m->numberOfLaps) eng::Log::info("Race finished");
    }
    ++numberOfChkCrossed;
    // Wraps to the start: with four checkpoints, 3 is followed by 0. The size cannot be zero here,
    // because p was found in the list.
    nextCheckPointIndex = (p + 1) % int(m->checkPointTrans.size());
    lastCrossedChkPointIndex = p;
}
