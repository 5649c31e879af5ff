// DebugConsole.h - the in-game log console: collects the engine log's lines with their
// levels, keeps the last `maxLines`, and shows the newest `visibleLines` as text labels on a
// canvas of its own, drawn over everything and never taking clicks.
//
// The canvas is on the console's own object (made in awake() when the object has none), so
// whoever holds the console can show or hide it by enabling or disabling that canvas, or with
// show()/hide(). Lines logged from any thread are collected; the labels change on the frame
// loop, in the console's frame call.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Ui.h"

namespace eng {

struct ConsoleLine {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class DebugConsole : public Behaviour {
public:
    int maxLines = 200;      // kept (older lines are dropped)
    int visibleLines = 12;   // shown
    float fontSize = 16;     // canvas units
    int sortingOrder = 30000;
    float bandWidth = 1.0f;  // the band's share of the screen's width, from the left edge

    void awake() override;
    void update() override;
    void onDestroy() override;
    ~DebugConsole() override;

    Canvas* canvas() const;
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void setVisible(bool visible);
    bool isVisible() const;

    std::vector<ConsoleLine> lines() const;   // oldest first
    void clear();
    // The labels currently shown, oldest first (what the player sees).
    std::vector<const Text*> labels() const;
    static Color colorFor(LogLevel level);

private:
    void receive(LogLevel level, const std::string& line);
    void refresh();
    mutable std::mutex mutex_;
    std::deque<ConsoleLine> lines_;
    bool dirty_ = false;
    int subscription_ = 0;
    Ref<Canvas> canvas_;
    Ref<SceneObject> panel_;
    std::vector<Ref<Text>> labels_;
};

}  // namespace eng
