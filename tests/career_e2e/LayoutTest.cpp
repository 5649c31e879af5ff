// Every screen of the main menu and the run laid out at a desktop, a full-HD, a wide phone and
// a portrait phone size, with each panel shown in turn. On every canvas: no widget leaves the
// screen or its panel (the nearest image above it), every label's text fits its box, no two
// labels overlap, and no label runs over a widget it does not belong to.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "CareerRunFixture.h"
#include "career/MenuController.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Render.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "ui/PlayerNotice.h"

using namespace eng;

namespace {

struct Size { int w, h; };
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}, {2340, 1080}, {1080, 2340}};

std::string pathOf(const SceneObject* o) {
    std::string p = o->name();
    for (const SceneObject* q = o->parentObject(); q; q = q->parentObject()) p = q->name() + "/" + p;
    return p;
}

bool inside(const UiRect& in, const UiRect& out, float tol = 1.0f) {
    return in.x >= out.x - tol && in.y >= out.y - tol && in.xMax() <= out.xMax() + tol && in.yMax() <= out.yMax() + tol;
}

bool overlap(const UiRect& a, const UiRect& b) {
    UiRect i = UiRect::intersect(a, b);
    return i.width > 0.5f && i.height > 0.5f;
}

// Where a label's letters are: its lines as the renderer breaks them, aligned in its box.
UiRect ink(const UiDrawItem& t) {
    const UiRect& r = t.screenRect;
    auto lines = Font::wrap(*t.text, t.fontSizePixels, t.wrap ? r.width : 0, t.bold);
    float w = 0;
    for (auto& l : lines) w = std::max(w, Font::measure(l, t.fontSizePixels, t.bold).x);
    float h = float(lines.size()) * Font::lineHeight(t.fontSizePixels);
    return {r.x + (r.width - w) * anchorX(t.alignment), r.y + (r.height - h) * anchorY(t.alignment), w, h};
}

bool isAncestor(const SceneObject* a, const SceneObject* o) {
    for (const SceneObject* p = o->parentObject(); p; p = p->parentObject())
        if (p == a) return true;
    return false;
}

// The problems of everything drawn now, one line each. A full-screen image (a modal's backdrop)
// starts a new layer: what was drawn before it is behind it, and is only compared with its own
// layer.
std::vector<std::string> layoutProblems() {
    Ui::applyLayouts();
    std::vector<UiDrawItem> items = Ui::drawList();
    Vec2 screen = Ui::screenSize();
    UiRect screenRect{0, 0, screen.x, screen.y};
    std::vector<int> layer(items.size(), 0);
    for (size_t i = 0, n = 0; i < items.size(); ++i) {
        if (i > 0 && items[i].canvas != items[i - 1].canvas) n = 0;
        if (items[i].kind == UiDrawItem::Kind::Image && inside(screenRect, items[i].screenRect)) ++n;
        layer[i] = int(n);
    }
    auto sameLayer = [&](const UiDrawItem& a, const UiDrawItem& b) {
        return a.canvas == b.canvas && layer[size_t(&a - items.data())] == layer[size_t(&b - items.data())];
    };
    std::vector<std::string> out;
    auto say = [&](const std::string& s) { out.push_back(s); };
    for (const UiDrawItem& it : items) {
        if (it.kind == UiDrawItem::Kind::Text && it.text->empty()) continue;
        const SceneObject* o = it.graphic->gameObject();
        if (!inside(it.screenRect, screenRect)) say(pathOf(o) + " leaves the screen");
        for (const UiDrawItem& p : items) {  // its panel: the nearest drawn image above it
            const SceneObject* po = p.graphic->gameObject();
            if (p.kind != UiDrawItem::Kind::Image || p.canvas != it.canvas || !isAncestor(po, o)) continue;
            bool nearer = false;
            for (const UiDrawItem& q : items)
                if (q.kind == UiDrawItem::Kind::Image && isAncestor(q.graphic->gameObject(), o) && isAncestor(po, q.graphic->gameObject()))
                    nearer = true;
            if (!nearer && !inside(it.screenRect, p.screenRect)) say(pathOf(o) + " leaves its panel " + po->name());
        }
        if (it.kind != UiDrawItem::Kind::Text) continue;
        UiRect letters = ink(it);
        if (!inside(letters, it.screenRect)) say(pathOf(o) + " (\"" + *it.text + "\") does not fit its box");
        float margin = 2 * it.canvas->scaleFactor();
        UiRect spaced{letters.x - margin, letters.y - margin, letters.width + 2 * margin, letters.height + 2 * margin};
        for (const UiDrawItem& other : items) {
            if (&other == &it || !sameLayer(other, it)) continue;
            const SceneObject* oo = other.graphic->gameObject();
            if (other.kind == UiDrawItem::Kind::Text) {
                if (!other.text->empty() && &other > &it && overlap(it.screenRect, other.screenRect))
                    say(pathOf(o) + " overlaps the label " + pathOf(oo));
            } else if (!isAncestor(oo, o) && !inside(screenRect, other.screenRect) && overlap(spaced, other.screenRect)) {
                // (a full-screen backdrop is the layer's own ground, not a widget in the way)
                say(pathOf(o) + " (\"" + *it.text + "\") runs over " + pathOf(oo));
            }
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::ostringstream s;
    for (auto& l : v) s << "\n  " << l;
    return s.str();
}

class Layout : public CareerRun {
protected:
    void SetUp() override {
        CareerRun::SetUp();
        // The log console is a developer's view whose long lines are cut by design; the
        // player's screens are checked without it.
        Settings::setInt("debugConsole", 0);
    }
    void TearDown() override {
        App::setPlatformForTests(RuntimePlatform::Other);
        Ui::setScreenSize(1280, 720);
        CareerRun::TearDown();
    }
    // Checks the screen as it is now at every size.
    void check(const std::string& what) {
        for (Size s : kSizes) {
            Ui::setScreenSize(s.w, s.h);
            Engine::runFrames(1);
            ASSERT_GT(Ui::drawList().size(), 10u) << what << ": nothing drawn";
            auto problems = layoutProblems();
            EXPECT_TRUE(problems.empty()) << what << " at " << s.w << "x" << s.h << join(problems);
        }
        Ui::setScreenSize(1280, 720);
    }
    static void show(const char* name, bool on = true) {
        SceneObject* o = findAny(name);
        ASSERT_NE(o, nullptr) << name;
        o->setActive(on);
        Engine::runSeconds(0.5);  // past the panels' opening animations
    }
};

TEST_F(Layout, TheMainMenu) {
    Engine::runFrames(2);
    check("the name panel");
    ASSERT_TRUE(Ui::click(std::string_view("NameInput")));
    Input::typeText("\u09B0\u09B9\u09BF\u09AE \u0995\u09CD\u09B7\u09C1\u09A6\u09CD\u09B0");  // "রহিম ক্ষুদ্র"
    Engine::runFrames(2);
    check("the name panel with a Bengali name typed");
    Ui::click(std::string_view("SaveNameButton"));
    Engine::runFrames(2);
    Global::totalCoin = 123456789;
    Engine::runFrames(2);
    check("the menu");
    // the online screens, each over the menu as the game shows them
    show("MultiplayerPanel");
    for (const char* panel : {"ServerSelect", "RoomBrowser", "LobbyPanel"}) {
        for (const char* other : {"ServerSelect", "RoomBrowser", "LobbyPanel"}) findAny(other)->setActive(other == std::string(panel));
        Engine::runSeconds(0.5);
        check(std::string("the online screen ") + panel);
    }
    for (const char* panel : {"RoomCreationPanel", "PasswordInputPanel", "PrivateRoomPanel", "KickedPanel", "RoomFullPanel",
                              "RoomInGamePanel", "CheckerPanel", "MismatchPanel", "FailedPanel", "MaintenancePanel"}) {
        show(panel);
        check(std::string("the online panel ") + panel);
        show(panel, false);
    }
    show("MultiplayerPanel", false);
    Ui::click(std::string_view("CareerButton"));
    Engine::runFrames(2);
    ASSERT_TRUE(findObject("CareerPanel"));
    check("the career screen");
    Ui::click(std::string_view("JobCityButton"));
    Engine::runFrames(1);
    check("the career screen with City Service");
    ASSERT_TRUE(PlayerNotice::instance);
    for (const std::string& notice : {PlayerNotice::recoveredText(true, 1700000000, true), PlayerNotice::recoveredText(false, 0, true),
                                      PlayerNotice::settingsUnwritableText("/home/a-driver-with-a-long-name/.config/bus-game"),
                                      PlayerNotice::progressUnwritableText("/home/a-driver-with-a-long-name/.local/share/bus-game")}) {
        PlayerNotice::instance->post(notice, notice);
        Engine::runFrames(1);
        check("the notice \"" + notice + "\"");
        PlayerNotice::instance->Dismiss();
    }
}

// The career screen is a solid card over a backdrop: the menu's buttons neither show through
// it nor take its clicks.
TEST_F(Layout, TheCareerScreenCoversTheMenu) {
    Engine::runFrames(2);
    ASSERT_TRUE(Ui::click(std::string_view("NameInput")));
    Input::typeText("Rahim");
    Engine::runFrames(1);
    Ui::click(std::string_view("SaveNameButton"));
    Engine::runFrames(1);
    Ui::click(std::string_view("CareerButton"));
    Engine::runFrames(2);
    SceneObject* card = findObject("CareerPanel");
    ASSERT_NE(card, nullptr);
    EXPECT_FLOAT_EQ(card->getComponent<Image>()->color.a, 1.0f);
    for (const char* button : {"CareerButton", "GarageButton", "OnlineButton"}) {
        UiRect r = screenRectOf(*findAny(button));
        SceneObject* hit = Ui::raycast(r.center());
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == findObject("CareerScreen") || isAncestor(findObject("CareerScreen"), hit)) << button << " " << hit->name();
    }
}

TEST_F(Layout, TheRun) {
    App::setPlatformForTests(RuntimePlatform::Android);  // with the on-screen stick
    for (int job : {0, 1}) {
        SCOPED_TRACE(job == 0 ? "Local Service" : "City Service");
        startRun(job);
        Global::totalCoin = 123456789;  // the widest balance text
        if (job == 0) hud()->DoorButton->setIsOnWithoutNotify(true);  // its lamp lit
        Engine::runFrames(2);
        check("the HUD");
        show("StopWarning");
        show("BusStopSign");
        check("the HUD with the stop warning and the bus-stop sign");
        GameManager::instance->PauseGame();
        Engine::runFrames(1);
        check("the pause panel");
        GameManager::instance->ResumeGame();
        show("UniversalPanel", false);
        hud()->CallReward();
        Engine::runSeconds(0.5);
        check("the reward screen");
        show("RewardUI", false);
        Time::setTimeScale(1);
        // the road services' dialogs, each with every button it can show
        show("UniversalPanel");
        show("PausePanel", false);
        for (const char* dialog : {"TollPopup", "FuelPopup", "RestaurantPopup"}) {
            show(dialog);
            if (SceneObject* w = findAny(dialog)->transform().find("WayOut") ? findAny(dialog)->transform().find("WayOut")->gameObject() : nullptr)
                w->setActive(true);
            check(dialog);
            show(dialog, false);
        }
        show("UniversalPanel", false);
        show("RepairOffer");
        show("UseFuelUnit");
        check("the repair offer");
        show("RepairOffer", false);
        show("RescueHelicopter");  // its flight hides the driving HUD
        show("DriveControls", false);  // as the bus hanging on the ropes does
        show("MoveStick");
        show("ClimbStick");
        show("TurnStick");
        show("SetDownButton");
        show("FlightTime");
        check("the helicopter's controls");
        for (const char* c : {"MoveStick", "ClimbStick", "TurnStick", "SetDownButton", "FlightTime", "RescueHelicopter"}) show(c, false);
        EXPECT_TRUE(findAny("Dashboard")->activeSelf()) << "the driving HUD back after the flight";
        show("DriveControls");
        show("LoadingOverlay");
        check("the loading overlay");
    }
}

}  // namespace
