// CheckPointManager.h - standings driven by the scene alone: the checkpoints are the objects
// tagged "chk" and the tracked cars those tagged "ChkTrigger" (each with a CheckTrigger), both
// collected once when the manager is created (cars made later are not tracked). While
// isGameRunning, each tracker measures its distance to its next checkpoint every frame and the
// manager scores and sorts them every physics step; equal scores share a place.
//
// The search by tag keeps the scene's creation order, so a course builds its "chk" objects in
// driving order.
#pragma once

#include <map>
#include <vector>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class CheckTrigger;

class CheckPointManager : public eng::Behaviour {
public:
    static eng::Ref<CheckPointManager> Instance;

    eng::Ref<eng::Text> positionDisplay;
    int numberOfLaps = 2;
    bool isGameRunning = false;
    std::vector<eng::Ref<eng::SceneObject>> checkPointTrans;
    std::vector<eng::Ref<CheckTrigger>> checkPointTriggers;
    std::vector<eng::Ref<CheckTrigger>> sortedChkTriggers;
    std::vector<float> distanceFromNextChkPoint;
    std::vector<int> scoreList;
    // Scores in standings order (a map would lose the order the stable sort gives).
    std::vector<std::pair<eng::Ref<CheckTrigger>, int>> scoreDic;

    void Initialization();
    void SortCarPositions();
    int GetCurrentPlayerPosition(int targetChkTriggerIndex) const;
    void PosUpdate(int playerID);
    int checkpointIndex(const eng::SceneObject* o) const;  // -1 when not a checkpoint

    void awake() override;
    void onDestroy() override;
    void fixedUpdate() override;
};

class CheckTrigger : public eng::Behaviour {
public:
    int lapsCompleted = 0;
    int numberOfChkCrossed = 0;
    int nextCheckPointIndex = 0;
    int lastCrossedChkPointIndex = 0;
    int indexInCarList = 0;

    void start() override;
    void update() override;
    void onTriggerEnter(eng::Collider& other) override;
};
