// MenuController.cpp - greeting, coins and the display model of the selected bus.
#include "career/MenuController.h"

#include "career/BusTemplates.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "state/CurrencyController.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "ui/Controller.h"

eng::Ref<MenuController> MenuController::Instance;

void MenuController::awake() {
    // The first menu controller ever made stays for the whole process (the lobby reads its
    // catalogue); a later entry into the menu brings a copy that removes itself.
    if (Instance && Instance.get() != this) {
        // The kept controller's widgets went with the menu scene it came from: hand it this
        // scene's widgets, so the returning player sees their name, coins and bus again.
        MenuController* first = Instance.get();
        if (nameInputPanel) first->nameInputPanel = nameInputPanel;
        if (busHolderParent) first->busHolderParent = busHolderParent;
        if (nameInputField) first->nameInputField = nameInputField;
        if (nameText) first->nameText = nameText;
        if (coinText) first->coinText = coinText;
        first->refreshPending_ = true;
        // the menu's registry points at the controller that stays
        if (Controller::self && Controller::self->menuController.get() == this) Controller::self->menuController = first;
        eng::destroy(gameObject());
        return;
    }
    Instance = this;
    eng::keepAcrossLoads(gameObject());
    if (!busData) busData = GameContent::get().busData;
}

void MenuController::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void MenuController::update() {
    if (!refreshPending_) return;
    refreshPending_ = false;
    showMenu();
}

void MenuController::start() {
    if (Instance.get() != this) return;  // a copy on its way out
    showMenu();
}

void MenuController::showMenu() {
    if (eng::Settings::hasKey("pName")) {
        std::string name = eng::Settings::getString("pName");
        if (Global::playerData) Global::playerData->username = name;
        if (nameText) nameText->setText(name);
    } else if (nameInputPanel) {
        nameInputPanel->setActive(true);
    }
    CoinUpdate();
    int brand = Global::playerData ? Global::playerData->selectedBrand : 0;
    int bus = Global::playerData ? Global::playerData->selectedBus : 0;
    Global::selectedBus = "Bus: " + std::to_string(brand) + "," + std::to_string(bus);
    createDisplayModel();
}

// The menu always shows a bus of the first brand, with the selected bus's number.
void MenuController::createDisplayModel() {
    int bus = Global::playerData ? Global::playerData->selectedBus : 0;
    if (!busData || busData->brands.empty() || bus < 0 || bus >= int(busData->brands[0].buses.size())) {
        eng::Log::warning("MenuController: no display model for bus " + std::to_string(bus) + " of the first brand");
        return;
    }
    const std::string& name = busData->brands[0].buses[size_t(bus)].showBusTemplate;
    const eng::Template* tpl = BusTemplates::find(name);
    if (!tpl || !*tpl) {
        eng::Log::warning("MenuController: display model template \"" + name + "\" is not registered");
        return;
    }
    eng::SceneObject* parent = busHolderParent.get();
    eng::Vec3 pos = parent ? parent->transform().position() : eng::Vec3{};
    eng::Quat rot = parent ? parent->transform().rotation() : eng::Quat{};
    eng::instantiate(*tpl, pos, rot, parent);
}

void MenuController::CoinUpdate() {
    coin = Global::totalCoin;
    if (coinText) coinText->setText(CurrencyController::CacualateToShort(float(coin)));
}

namespace {
// The length of the blank (space-like) character at the start of `s`, or 0: ASCII spaces and
// tabs, and the Unicode spaces a phone keyboard may type (no-break, en/em and ideographic
// spaces, zero-width space, byte-order mark).
size_t blankAt(std::string_view s) {
    if (s.empty()) return 0;
    if (s[0] == ' ' || s[0] == '\t') return 1;
    static const std::string_view blanks[] = {"\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                                              "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u200B",
                                              "\u202F", "\u205F", "\u3000", "\uFEFF"};
    for (std::string_view b : blanks)
        if (s.substr(0, b.size()) == b) return b.size();
    return 0;
}
}  // namespace

// The name without blanks at either end; empty when it is nothing but blanks.
std::string MenuController::TrimName(std::string_view name) {
    size_t begin = 0;
    while (size_t n = blankAt(name.substr(begin))) begin += n;
    size_t end = begin, i = begin;
    while (i < name.size()) {
        if (size_t n = blankAt(name.substr(i))) {
            i += n;
            continue;
        }
        // one character (its UTF-8 sequence) that is not blank
        ++i;
        while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
        end = i;
    }
    return std::string(name.substr(begin, end - begin));
}

void MenuController::SaveName() {
    if (!nameInputField) return;
    // an empty name, or one of only blanks, leaves the panel open
    std::string name = TrimName(nameInputField->text());
    if (name.empty()) return;
    eng::Settings::setString("pName", name);
    if (Global::playerData) Global::playerData->username = name;
    // Saved at once: a later reload of the save (the trip reward re-reads it) must not drop it.
    if (GameData::instance) GameData::instance->Save();
    if (nameInputPanel) nameInputPanel->setActive(false);
    nameInputField->clear();
    if (nameText) nameText->setText(name);
}
