/*
 * Plays a scripted visit to the garage by pressing its real buttons, and reports what came of it.
 * Parse turns the script into steps; start launches play, which opens the garage, runs the steps
 * in order and returns to the main menu. The routines wait by yielding frames, with a limit on how
 * long a button or panel may take. They share failed_: the first failure sets it, callers test it
 * after an awaited routine and return, and play stops there. report writes the outcomes and the
 * game's current state as JSON.
 */
#include "garage/GarageAutopilot.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "garage/GarageUIController.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "services/Popup.h"
#include "state/Global.h"
#include "state/InventoryData.h"

using namespace eng;

namespace {
constexpr int kSettleFrames = 15;          // after a press: dialogs zoom in for 0.2 s
constexpr int kShowFrames = 300;           // how long a button may take to appear
constexpr double kAdWatchSeconds = 6;      // real seconds: past the ads' countdown

std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The whole string must be one number of at most 6 characters and not negative, which also keeps
// it within an int: "12" gives 12, while "", "1x", "-1" and "1234567" are refused.
bool number(const std::string& s, int& out) {
    if (s.empty() || s.size() > 6) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

GarageUIController* browser() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageUIController.get() : nullptr;
}
GarageData* selection() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageData.get() : nullptr;
}

// Empty both for a null button and for one without a text; the buy step words an empty label as
// "the current bus".
std::string labelOf(SceneObject* button) {
    if (!button) return "";
    const Text* t = button->getComponentInChildren<Text>(true);
    return t ? t->text : "";
}

Routine pause(int frames) {
    for (int i = 0; i < frames; ++i) co_await NextFrame{};
}
}  // namespace

// Looks up the first name among the scene's objects and the rest below it:
// "MainPanel/GarageButton" finds MainPanel, then GarageButton from its transform. A path without a
// slash is the first lookup alone, since substr up to npos is the whole string.
SceneObject* GarageAutopilot::Find(const std::string& path) {
    size_t slash = path.find('/');
    SceneObject* first = findObject(path.substr(0, slash));
    if (!first || slash == std::string::npos) return first;
    Transform* t = first->transform().find(path.substr(slash + 1));
    return t ? t->gameObject() : nullptr;
}

// Splits the script at semicolons and skips blank pieces, so "buy 1:1;; paint 5;" gives two steps.
// A bad step returns false with a message, and out then still holds the steps read before it.
bool GarageAutopilot::Parse(const std::string& script, std::vector<Step>& out, std::string& error) {
    out.clear();
    size_t from = 0;
    while (from <= script.size()) {
        size_t end = script.find(';', from);
        std::string text = trim(script.substr(from, end == std::string::npos ? std::string::npos : end - from));
        // Moved on before the blank-piece test, whose continue would otherwise repeat the same
        // piece forever. After the last piece, size + 1 ends the loop; a closing semicolon leaves
        // from equal to size, which gives one more, empty piece.
        from = end == std::string::npos ? script.size() + 1 : end + 1;
        if (text.empty()) continue;
        size_t space = text.find(' ');
        std::string verb = text.substr(0, space), arg = space == std::string::npos ? "" : trim(text.substr(space));
        Step s;
        s.text = text;
        if (verb == "paint") {
            s.kind = Step::Kind::Paint;
            if (!number(arg, s.colour)) {
                error = "\"" + text + "\": paint takes a colour number (paint 5)";
                return false;
            }
        } else if (verb == "buy" || verb == "select" || verb == "rent") {
            s.kind = verb == "buy" ? Step::Kind::Buy : verb == "select" ? Step::Kind::Select : Step::Kind::Rent;
            size_t colon = arg.find(':');
            // The parts around the colon are not trimmed and from_chars skips no blanks, so "1:2"
            // passes and "1: 2" is refused.
            if (colon == std::string::npos || !number(arg.substr(0, colon), s.brand) || !number(arg.substr(colon + 1), s.bus)) {
                error = "\"" + text + "\": " + verb + " takes BRAND:BUS (" + verb + " 1:1)";
                return false;
            }
        } else {
            error = "\"" + text + "\": steps are buy BRAND:BUS, select BRAND:BUS, paint COLOUR, rent BRAND:BUS";
            return false;
        }
        out.push_back(s);
    }
    if (out.empty()) error = "no steps";
    return !out.empty();
}

void GarageAutopilot::note(const std::string& line) {
    events_.push_back(line);
    Log::info("garage autopilot: " + line);
}

// Keeps the first failure only, since later ones tend to follow from it. play takes the last event
// as the step's outcome, so a second line here would hide the cause.
void GarageAutopilot::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    note("failed: " + why);
}

void GarageAutopilot::start() {
    // Taken before the first step can spend anything, so that report can set it against the final
    // amount.
    coinsBefore_ = Global::totalCoin;
    startRoutine(play());
}

// Looks the path up afresh on each frame, because the panel that holds the button may not exist
// yet or may still be hidden.
Routine GarageAutopilot::press(std::string path) {
    for (int i = 0; i < kShowFrames; ++i) {
        SceneObject* o = Find(path);
        if (o && o->activeInHierarchy()) {
            co_await pressButton(o, path);
            co_return;
        }
        co_await NextFrame{};
    }
    fail(path + " never showed");
}

Routine GarageAutopilot::pressButton(SceneObject* button, std::string what) {
    if (!button || !button->activeInHierarchy()) {
        fail(what + " is not on screen");
        co_return;
    }
    // A weak handle, because the click may destroy the button: it then reads as null and the test
    // below does not touch a dead object.
    Ref<SceneObject> pressed = button;
    UiClickResult r = Ui::click(button);
    // A button that hides its own panel is gone once its click ran: that press took.
    if (!r && pressed && pressed->activeInHierarchy())
        fail("pressing " + what + " did nothing" + (r.hit ? " (" + r.hit->name() + " is in front of it)" : ""));
    co_await pause(kSettleFrames);
}

// The garage dialog is up with a title that starts as expected: press its left button, which
// must carry `buttonLabel`. Otherwise close it and fail with what it said.
Routine GarageAutopilot::confirm(std::string expectTitle, std::string buttonLabel) {
    Popup* p = nullptr;
    for (int i = 0; i < kShowFrames && !(p && p->isShown()); ++i) {
        GarageController* g = GarageController::self.get();
        p = g ? g->popup.get() : nullptr;
        if (!(p && p->isShown())) co_await NextFrame{};
    }
    if (!p || !p->isShown()) {
        fail("the garage dialog did not open");
        co_return;
    }
    std::string title = p->titleText ? p->titleText->text : "";
    std::string left = p->leftButton ? labelOf(p->leftButton->gameObject()) : "";
    // rfind at position 0 matches the start of the title alone, so a title may go on with details:
    // "Do you want to select" accepts any ending. The label must match in full.
    if (title.rfind(expectTitle, 0) != 0 || left != buttonLabel) {
        fail("the dialog says \"" + title + "\" (" + left + ")");
        // The failure is already recorded, so a problem with this press cannot replace it.
        if (p->rightButton) co_await pressButton(p->rightButton->gameObject(), "the dialog's " + labelOf(p->rightButton->gameObject()));
        co_return;
    }
    co_await pressButton(p->leftButton->gameObject(), "the dialog's " + buttonLabel);
}

// Copes with whichever screen is up: a pass saves a name if the name panel shows, presses the
// garage button if that shows, and then waits a frame before looking again.
Routine GarageAutopilot::openGarage() {
    for (int i = 0; i < kShowFrames && !GarageController::self; ++i) {
        SceneObject* names = findObject("NamePanel");
        if (names && names->activeInHierarchy()) {
            note("entering the name " + playerName);
            // The order matters: the field is pressed before the text is typed, and two frames
            // pass before the save button is pressed.
            co_await press("NameInput");
            Input::typeText(playerName);
            co_await pause(2);
            co_await press("SaveNameButton");
        }
        SceneObject* garageButton = Find("MainPanel/GarageButton");
        if (garageButton && garageButton->activeInHierarchy()) {
            note("opening the garage");
            co_await pressButton(garageButton, "GARAGE");
            // Opening takes a while; waiting here keeps the outer loop from pressing the button
            // again in the meantime.
            for (int f = 0; f < kShowFrames && !GarageController::self; ++f) co_await NextFrame{};
        }
        if (failed_) co_return;
        co_await NextFrame{};
    }
    if (!GarageController::self) fail("the garage did not open");
    co_await pause(kSettleFrames);  // its rows are built before the first frame
}

// Brings (brand, bus) onto the stand through the brand and bus rows.
Routine GarageAutopilot::showBus(int brand, int bus) {
    GarageUIController* ui = browser();
    GarageData* data = selection();
    if (!ui || !data) {
        fail("the garage is not open");
        co_return;
    }
    // Compares the index stored in the button, not its place in the row, and gives null when no
    // button carries it.
    auto find = [](const std::vector<Ref<GarageButtonView>>& row, int index) -> SceneObject* {
        for (const auto& b : row)
            if (b && b->index == index) return b->gameObject();
        return nullptr;
    };
    if (data->selectedBrand != brand) {
        SceneObject* b = find(ui->busBrands, brand);
        if (!b) {
            fail("brand " + std::to_string(brand) + " is not offered in the garage");
            co_return;
        }
        co_await pressButton(b, "the brand " + std::to_string(brand));
        if (failed_) co_return;
    }
    // Fetched again because frames have passed since the brand press, and the earlier pointer may
    // no longer hold.
    ui = browser();
    SceneObject* b = ui ? find(ui->buses, bus) : nullptr;
    if (!b) {
        fail("bus " + std::to_string(bus) + " of brand " + std::to_string(brand) + " is not offered in the garage");
        co_return;
    }
    co_await pressButton(b, "the bus " + std::to_string(brand) + ":" + std::to_string(bus));
    // A press that took is not enough: the garage's own selection must name the wanted brand and
    // bus.
    data = selection();
    if (!failed_ && (!data || data->selectedBrand != brand || data->selectedBus != bus))
        fail("the stand does not show " + std::to_string(brand) + ":" + std::to_string(bus));
}

Routine GarageAutopilot::watchAd() {
    for (int i = 0; i < kShowFrames; ++i) {
        SceneObject* panel = findObject("HouseAdPanel");
        if (panel && panel->activeInHierarchy()) {
            note("watching an ad");
            // Unscaled time, so a paused or slowed game clock does not stretch the wait.
            double since = Time::unscaledTime();
            while (Time::unscaledTime() - since < kAdWatchSeconds) co_await NextFrame{};
            co_await press("HouseAdPanel/Close");
            co_return;
        }
        co_await NextFrame{};
    }
    fail("no ad was shown");
}

// Carries out one step and then checks the game's state, so that presses which went through but
// changed nothing still fail. The step comes by value, which gives the coroutine its own copy
// across its waits.
Routine GarageAutopilot::run(Step s) {
    const std::string where = std::to_string(s.brand) + ":" + std::to_string(s.bus);
    switch (s.kind) {
        case Step::Kind::Buy: {
            co_await showBus(s.brand, s.bus);
            if (failed_) co_return;
            const Bus* bus = selection() ? selection()->SelectedBus() : nullptr;
            if (!bus) {
                fail(where + " is not in the catalogue");
                co_return;
            }
            // Read before the purchase for the exact check below: with 5000 coins and a price of
            // 1200, the step passes at 3800 and fails at any other amount.
            int before = Global::totalCoin;
            std::string action = labelOf(browser()->buyButton ? browser()->buyButton->gameObject() : nullptr);
            // The same button also serves the select and rent steps, so its label decides whether
            // this bus can be bought.
            if (action != "BUY NOW") {
                fail(where + " is not for sale (" + (action.empty() ? "the current bus" : action) + ")");
                co_return;
            }
            co_await press("BusPanel/BuyButton");
            if (failed_) co_return;
            co_await confirm("Are you sure you want to buy", "BUY NOW");
            if (failed_) co_return;
            if (!InventoryData::BusExists(s.brand, s.bus)) fail(where + " is not owned after buying");
            else if (Global::totalCoin != before - bus->price)
                fail("coins went from " + std::to_string(before) + " to " + std::to_string(Global::totalCoin) + ", not by the price " +
                     std::to_string(bus->price));
            else note("bought " + bus->busName + " for " + std::to_string(bus->price) + " coins");
            break;
        }
        case Step::Kind::Select: {
            co_await showBus(s.brand, s.bus);
            if (failed_) co_return;
            // A bus that is already current needs no press and no dialog; the check below then
            // passes at once.
            bool current = Global::playerData && Global::playerData->selectedBrand == s.brand && Global::playerData->selectedBus == s.bus;
            if (!current) {
                co_await press("BusPanel/BuyButton");
                if (failed_) co_return;
                co_await confirm("Do you want to select", "SELECT");
                if (failed_) co_return;
            }
            if (!Global::playerData || Global::playerData->selectedBrand != s.brand || Global::playerData->selectedBus != s.bus)
                fail(where + " is not the current bus after selecting it");
            else note("selected " + where);
            break;
        }
        case Step::Kind::Paint: {
            // Painting applies to the current bus, since Parse fills no brand or bus for this
            // step. Without player data it falls back to 0:0.
            int brand = Global::playerData ? Global::playerData->selectedBrand : 0;
            int bus = Global::playerData ? Global::playerData->selectedBus : 0;
            co_await showBus(brand, bus);
            if (failed_) co_return;
            co_await press("BusPanel/CustomizeButton");
            if (failed_) co_return;
            GarageUIController* ui = browser();
            // Parse refuses negative colours, so the upper end alone is tested: with 8 skins, 7
            // passes and 8 fails.
            if (!ui || s.colour >= int(ui->skins.size()) || !ui->skins[size_t(s.colour)]) {
                fail("there is no colour " + std::to_string(s.colour));
                co_return;
            }
            co_await pressButton(ui->skins[size_t(s.colour)]->gameObject(), "the colour " + std::to_string(s.colour));
            if (failed_) co_return;
            co_await press("CustomizePanel/SkinSelectButton");
            if (failed_) co_return;
            co_await confirm("Do you want to select", "SELECT");
            if (failed_) co_return;
            // Ownership comes first, so that a rented or merely selected bus gets its own message.
            // For an owned bus both the applied colour and the skin kept in the inventory must
            // match.
            if (!InventoryData::BusExists(brand, bus))
                fail("the current bus " + std::to_string(brand) + ":" + std::to_string(bus) +
                     " is not owned (rented, or only selected), so its colour stays");
            else if (Global::colorIndex != s.colour || InventoryData::SkinIndex(brand, bus) != s.colour)
                fail("the current bus is not painted in colour " + std::to_string(s.colour));
            else note("painted the current bus in colour " + std::to_string(s.colour));
            // Also runs after a failed check above, so leaving the panel is tried in either case.
            co_await press("CustomizePanel/DoneButton");
            break;
        }
        case Step::Kind::Rent: {
            co_await showBus(s.brand, s.bus);
            if (failed_) co_return;
            if (labelOf(browser()->buyButton ? browser()->buyButton->gameObject() : nullptr) != "RENT") {
                fail(where + " is not for rent");
                co_return;
            }
            co_await press("BusPanel/BuyButton");
            if (failed_) co_return;
            co_await confirm("Watch an ad to rent", "WATCH");
            if (failed_) co_return;
            co_await watchAd();
            if (failed_) co_return;
            // Gives the game more frames after the ad closes before the rental is read.
            co_await pause(kSettleFrames);
            if (!Global::hasRented || Global::rentedCarIndex != s.bus || Global::rentedBrandIndex != s.brand)
                fail(where + " is not rented after the ad");
            else note("rented " + where + " for the next run");
            break;
        }
    }
}

Routine GarageAutopilot::play() {
    co_await openGarage();
    for (const Step& s : steps) {
        if (failed_) break;
        note("step: " + s.text);
        co_await run(s);
        // On a failure the last event is the failure line, because the routines note nothing more
        // once fail has run.
        outcomes_.push_back({s.text, failed_ ? events_.back() : "ok"});
        if (!failed_) ++stepsDone_;
    }
    // After a failure the game is left where it stopped, with no attempt to return to the menu.
    if (!failed_) {
        note("back to the main menu");
        co_await press("GarageCanvas/BackButton");
        for (int i = 0; i < kShowFrames && GarageController::self; ++i) co_await NextFrame{};
    }
    // Settled before finished_ is set, so that whoever sees finished_ also finds the final result.
    succeeded_ = !failed_;
    finished_ = true;
}

// Reads the game's globals at the moment of the call, so coins, buses and colour describe the
// visit's end only once play is done.
std::string GarageAutopilot::report() const {
    nlohmann::json j;
    j["mode"] = "garage";
    j["succeeded"] = succeeded_;
    j["coinsBefore"] = coinsBefore_;
    j["coinsAfter"] = Global::totalCoin;
    j["ownedBuses"] = nlohmann::json::array();
    if (Global::ownedVehicles)
        for (const auto& brand : Global::ownedVehicles->vehicles) {
            if (!brand) continue;
            for (const auto& bus : brand->ownedBuses)
                if (bus) j["ownedBuses"].push_back({{"brand", brand->brandIndex}, {"bus", bus->busIndex}, {"skin", bus->skinIndex}});
        }
    if (Global::playerData)
        j["selectedBus"] = {{"brand", Global::playerData->selectedBrand}, {"bus", Global::playerData->selectedBus}};
    j["colorIndex"] = Global::colorIndex;
    // Both branches are written as json because the conditional operator needs a common type;
    // without a rental the entry is null.
    j["rented"] = Global::hasRented ? nlohmann::json{{"brand", Global::rentedBrandIndex}, {"bus", Global::rentedCarIndex}}
                                    : nlohmann::json(nullptr);
    j["steps"] = nlohmann::json::array();
    for (const auto& [step, outcome] : outcomes_) j["steps"].push_back({{"step", step}, {"outcome", outcome}});
    return j.dump(2) + "\n";
}
