// The main menu's online screens. Section map:
//   1. Small builders      cards, notices, arrow rows
//   2. Templates           region button, room entry, player entry
//   3. The version check   ONLINE button, ad gate, check panels
//   4. Online play         the online panel: regions, room browser, creation, room view, prompts
#include "content/OnlineMenu.h"

#include <string>

#include "config/VersionChecker.h"
#include "content/UiKit.h"
#include "online/LobbyController.h"
#include "online/MultiplayerController.h"
#include "online/PlayerView.h"
#include "online/RegionView.h"
#include "online/RoomProperties.h"
#include "online/RoomView.h"
#include "platform/Settings.h"
#include "state/Catalogue.h"
#include "state/Global.h"
#include "ui/UIAnimator.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {

// Builds the online part of the menu as a tree of hidden panels and wires it to three controllers.
// The ONLINE button goes to VersionChecker, which holds the LobbyController that owns the screens
// behind it; MultiplayerController sits beside the lobby on the same object. The small builders
// return the object a caller has to fill or switch, and the templates describe rows and buttons to
// be made later, once regions, rooms and players are known. Nearly all the work is handing widget
// pointers to controller fields, so a widget has to be created before the field or lambda that
// uses it. Screens inside the online panel hide with it, while the cards and notices hang on the
// canvas and have to be closed on their own.
constexpr Color kGrey{0.35f, 0.35f, 0.4f, 1};
// Nearly transparent white, so a row shows as a slightly lighter band on the dark list behind it.
constexpr Color kRow{1, 1, 1, 0.07f};

// ---------------------------------------------------------------------------------------------
// 1. Small builders
// ---------------------------------------------------------------------------------------------
// A full-screen backdrop with a solid card in its middle; returns the card (the backdrop is
// its parent, the object to show and hide).
SceneObject* card(SceneObject* parent, const std::string& name, Vec2 size, const std::string& title) {
    // Two objects are made and the inner one is returned. Callers add their widgets to the card,
    // but must show and hide its parent, because hiding the card alone would leave the backdrop
    // over the screen.
    auto* backdrop = kit::modal(parent, name, {0, 0, 0, 0.6f});
    auto* c = kit::image(backdrop, "Card", kit::kCenter, {0, 0}, size, kit::colors::panelSolid)->gameObject();
    kit::label(c, "Title", title, 30, kit::kTop, {0, -18}, {size.x - 40, 44}, TextAnchor::MiddleCenter, kit::colors::text, true);
    // The backdrop is switched off before the caller adds anything, so the contents are built out
    // of sight.
    backdrop->setActive(false);
    return c;
}

// A notice: a message and an OK button that closes it.
SceneObject* notice(SceneObject* parent, const std::string& name, const std::string& title, const std::string& text) {
    // Returns the backdrop, not the card as card() does, because a notice is already complete and
    // its caller only needs the object to show. Calling parentObject() on the result would give
    // the canvas.
    SceneObject* c = card(parent, name, {620, 280}, title);
    kit::label(c, "Text", text, 22, kit::kCenter, {0, 10}, {560, 90}, TextAnchor::MiddleCenter, kit::colors::dim)->wrap = true;
    SceneObject* backdrop = c->parentObject();
    kit::button(c, "OkButton", "OK", kit::kBottom, {0, 24}, {180, 56}, [backdrop] { backdrop->setActive(false); }, kit::colors::button);
    backdrop->addComponent<UIAnimator>()->tweanTime = 0.2f;
    return backdrop;
}

// A setting row of the creation form: caption, "<" value ">".
Text* arrowRow(SceneObject* parent, const std::string& name, const std::string& caption, float y, std::function<void(bool)> change) {
    // Both arrows call the same function, with false for down and true for up, and each lambda
    // keeps its own copy of it. The value text starts empty and is returned, so that whoever
    // handles the arrows can also write the value. The row spans 250 to 620, the same as the 370
    // wide input fields of the form.
    kit::label(parent, name + "Caption", caption, 20, kit::kTopLeft, {50, y}, {180, 48}, TextAnchor::MiddleLeft, kit::colors::dim, true);
    kit::button(parent, name + "Down", "<", kit::kTopLeft, {250, y}, {56, 48}, [change] { change(false); }, kGrey, 26);
    Text* value = kit::label(parent, name + "Value", "", 24, kit::kTopLeft, {316, y}, {238, 48}, TextAnchor::MiddleCenter,
                             kit::colors::accent, true);
    kit::button(parent, name + "Up", ">", kit::kTopLeft, {564, y}, {56, 48}, [change] { change(true); }, kGrey, 26);
    return value;
}

// ---------------------------------------------------------------------------------------------
// 2. Templates
// ---------------------------------------------------------------------------------------------
Template regionButtonTemplate() {
    // The lambda builds onto whatever root it is given, so the view it captures for the click
    // belongs to that one button. The Button component is on the root itself, which makes the
    // whole area clickable.
    return Template{"RegionButton", [](SceneObject& root) {
        root.addComponent<RectTransform>()->setSize({220, 60});
        root.addComponent<Image>()->color = kit::colors::button;
        auto* view = root.addComponent<RegionView>();
        view->regionText = kit::label(&root, "Text", "", 20, kit::kCenter, {0, 0}, {206, 50}, TextAnchor::MiddleCenter,
                                      kit::colors::text, true);
        root.addComponent<Button>()->onClick.addPersistentListener([view] { view->JoinMultiplayer(); });
    }};
}

Template roomEntryTemplate() {
    return Template{"RoomEntry", [](SceneObject& root) {
        // The width of 900 is a shared figure: list() centres its rows by it, and the column
        // captions of the room browser are placed to match the offsets used here.
        root.addComponent<RectTransform>()->setSize({900, 56});
        root.addComponent<Image>()->color = kRow;
        auto* view = root.addComponent<RoomView>();
        // The columns must not overlap within the 900: name 16 to 356, players 370 to 480, status
        // 490 to 640, badge 650 to 754, JOIN 770 to 890.
        view->roomName = kit::label(&root, "Name", "", 22, kit::kLeft, {16, 0}, {340, 44}, TextAnchor::MiddleLeft, kit::colors::text, true);
        view->playersInRoom = kit::label(&root, "Players", "", 22, kit::kLeft, {370, 0}, {110, 44}, TextAnchor::MiddleCenter, kit::colors::text);
        view->roomStatus = kit::label(&root, "Status", "", 20, kit::kLeft, {490, 0}, {150, 44}, TextAnchor::MiddleCenter, kit::colors::dim);
        // LOCKED and OPEN occupy exactly the same place and both start visible, so the row reads
        // correctly only once one of them is hidden. The view gets both objects for that purpose.
        auto* locked = kit::image(&root, "Locked", kit::kLeft, {650, 0}, {104, 34}, kit::colors::bad);
        // The badge is decoration, so it must not take pointer hits meant for the row beneath it.
        locked->raycastTarget = false;
        kit::label(locked->gameObject(), "Text", "LOCKED", 16, kit::kCenter, {0, 0}, {96, 28}, TextAnchor::MiddleCenter, kit::colors::text, true);
        auto* open = kit::image(&root, "Open", kit::kLeft, {650, 0}, {104, 34}, kit::colors::good);
        open->raycastTarget = false;
        kit::label(open->gameObject(), "Text", "OPEN", 16, kit::kCenter, {0, 0}, {96, 28}, TextAnchor::MiddleCenter, kit::colors::text, true);
        view->locked = locked->gameObject();
        view->open = open->gameObject();
        kit::button(&root, "JoinButton", "JOIN", kit::kRight, {-10, 0}, {120, 44}, [view] { view->JoinRoom(); }, kit::colors::good, 20);
    }};
}

Template playerEntryTemplate() {
    return Template{"PlayerEntry", [](SceneObject& root) {
        // Same width as a room entry so that both fit list(), but lower, with 52 instead of 56.
        // The columns run: name 16 to 276, bus icon 290 to 356, bus name 366 to 586, mark 600 to
        // 620, status 630 to 760, KICK 780 to 890.
        root.addComponent<RectTransform>()->setSize({900, 52});
        root.addComponent<Image>()->color = kRow;
        auto* view = root.addComponent<PlayerView>();
        view->playerNameText = kit::label(&root, "Name", "", 22, kit::kLeft, {16, 0}, {260, 44}, TextAnchor::MiddleLeft, kit::colors::text, true);
        view->busIcon = kit::image(&root, "BusIcon", kit::kLeft, {290, 0}, {66, 44}, Color::white());
        view->busIcon->raycastTarget = false;
        view->busNameText = kit::label(&root, "Bus", "", 18, kit::kLeft, {366, 0}, {220, 44}, TextAnchor::MiddleLeft, kit::colors::dim);
        // The two marks lie on top of each other like the room entry's badges, so the view has to
        // show one and hide the other.
        auto* ready = kit::image(&root, "ReadyMark", kit::kLeft, {600, 0}, {20, 20}, kit::colors::good);
        auto* notReady = kit::image(&root, "NotReadyMark", kit::kLeft, {600, 0}, {20, 20}, kit::colors::bad);
        ready->raycastTarget = notReady->raycastTarget = false;
        view->readySprite = ready->gameObject();
        view->notReadySprite = notReady->gameObject();
        view->statusText = kit::label(&root, "Status", "", 20, kit::kLeft, {630, 0}, {130, 44}, TextAnchor::MiddleLeft, kit::colors::text);
        // The field takes the button's object and not the Button component, so the whole button,
        // caption included, can be hidden from players who may not use it.
        view->kickButton = kit::button(&root, "KickButton", "KICK", kit::kRight, {-10, 0}, {110, 42}, [view] { view->Kick(); },
                                       kit::colors::bad, 18)->gameObject();
    }};
}

// A list inside a masked scroll view; returns the content object that holds the entries.
SceneObject* list(SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size, float spacing) {
    // Three layers work together: the outer image clips what sticks out, the content inside it
    // stacks the entries, and the scroll component moves the content. Entries must go into the
    // content object, which is why that one is returned; the clipped frame is its parent.
    auto* view = kit::image(parent, name, kit::kTop, pos, size, {0, 0, 0, 0.3f})->gameObject();
    view->addComponent<RectMask2D>();
    auto* content = kit::rect(view, "Content", kit::kTopLeft, {0, 0}, {size.x, size.y});
    auto* layout = content->addComponent<VerticalLayoutGroup>();
    layout->spacing = spacing;
    // The left padding centres rows 900 wide: for a list of 960 it is (960 - 900) / 2 = 30. A list
    // narrower than 900 would get a negative padding.
    layout->padding = {(size.x - 900) / 2, 0, 8, 8};
    // The content begins as tall as the frame and then follows its entries, which gives the scroll
    // component something to move when they no longer fit.
    layout->fitContent = true;
    auto* scroll = view->addComponent<ScrollRect>();
    scroll->content = content->getComponent<RectTransform>();
    return content;
}

// ---------------------------------------------------------------------------------------------
// 3. The version check
// ---------------------------------------------------------------------------------------------
VersionChecker* versionCheck(SceneObject* canvas, SceneObject* mainPanel, Vec2 buttonPos) {
    // Creates the checker on its own object, reads its settings, then builds each panel it can
    // show and stores the pointer. lobbyController is not set here because the lobby does not
    // exist yet; buildOnlineMenu adds it before the player can click.
    auto* host = SceneObject::create("VersionChecker");
    auto* vc = host->addComponent<VersionChecker>();
    // The check is off until a deployment turns it on (the stored setting "isTesting" 0), and
    // the document's address is the deployment's unless "remoteConfigUrl" names another.
    vc->isTesting = Settings::getInt("isTesting", 1) != 0;
    vc->remoteSecretWordsUrl = Settings::getString("remoteConfigUrl", GameContent::get().deployment.remoteConfigUrl);
    vc->gameConfig = GameConfig::Installed();
    // A negative setting counts as 0, and 0 means that no ads are asked for and the gate below
    // stays hidden.
    vc->adLimitToPlayMultiplayer = std::max(0, Settings::getInt("online.adsToPlay", 0));
    vc->autoPanelDisable = true;

    // The click goes to the checker and not straight to the online panel, so the version check and
    // the ad gate come first.
    vc->multiplayerBtn = kit::button(mainPanel, "OnlineButton", "ONLINE", kit::kLeft, buttonPos, {300, 60},
                                     [vc] { vc->PlayMultiplayer(); });
    // the gate's progress under the button, when ads open online play
    auto* gate = kit::rect(mainPanel, "AdGate", kit::kLeft, {buttonPos.x + 310, buttonPos.y}, {200, 60});
    vc->watchAdProgressSlider = kit::slider(gate, "AdProgress", kit::kTopLeft, {0, -8}, {200, 14}, kit::colors::accent, false);
    vc->sliveValueTxt = kit::label(gate, "AdCount", "0/" + std::to_string(vc->adLimitToPlayMultiplayer), 16, kit::kBottomLeft, {0, 4},
                                   {200, 26}, TextAnchor::MiddleLeft, kit::colors::dim);
    // With a limit of 3 the gate shows and its text starts at "0/3". With 0 it is hidden, but the
    // slider and text still exist, so the checker's pointers to them stay valid.
    gate->setActive(vc->adLimitToPlayMultiplayer > 0);

    // This card has no button, so the player cannot dismiss it. It goes away through the checker
    // or through closeAll.
    SceneObject* checking = card(canvas, "CheckerPanel", {560, 200}, "ONLINE");
    kit::label(checking, "Text", "Checking the game version...", 22, kit::kCenter, {0, -20}, {500, 40}, TextAnchor::MiddleCenter,
               kit::colors::dim);
    vc->checkerPanel = checking->parentObject();
    // One close action shared by three panels. It keeps only vc and reads the panel fields at the
    // click, so it can be defined here before three of the four panels exist, and it skips a field
    // that is still empty. The two ad notices are not in the list; they close through their own OK
    // button.
    auto closeAll = [vc] {
        for (auto* p : {&vc->checkerPanel, &vc->mismatchPanel, &vc->failedPanel, &vc->maintainancePanel})
            if (*p) (*p)->setActive(false);
    };

    SceneObject* mismatch = card(canvas, "MismatchPanel", {640, 300}, "UPDATE NEEDED");
    kit::label(mismatch, "Text", "A new version of the game is out. Update it to play online.", 22, kit::kCenter, {0, 20}, {580, 80},
               TextAnchor::MiddleCenter, kit::colors::dim)->wrap = true;
    kit::button(mismatch, "UpdateButton", "UPDATE", kit::kBottom, {-200, 24}, {180, 56}, [vc] { vc->GotoStore(); }, kit::colors::good);
    kit::button(mismatch, "MoreGamesButton", "OUR GAMES", kit::kBottom, {0, 24}, {180, 56}, [vc] { vc->GotoStorePage(); });
    kit::button(mismatch, "CloseButton", "CLOSE", kit::kBottom, {200, 24}, {180, 56}, closeAll, kGrey);
    // The field needs the backdrop, hence the parent of the card. The same step follows for the
    // failed and maintenance panels.
    vc->mismatchPanel = mismatch->parentObject();

    SceneObject* failed = card(canvas, "FailedPanel", {640, 300}, "NO CONNECTION");
    kit::label(failed, "Text", "The game's server could not be reached. Check the connection and try again.", 22, kit::kCenter,
               {0, 20}, {580, 80}, TextAnchor::MiddleCenter, kit::colors::dim)->wrap = true;
    // TRY AGAIN only calls the checker. Hiding this panel during the new attempt is not done here.
    kit::button(failed, "TryAgainButton", "TRY AGAIN", kit::kBottom, {-110, 24}, {200, 56}, [vc] { vc->TryAgain(); }, kit::colors::good);
    kit::button(failed, "CloseButton", "CLOSE", kit::kBottom, {110, 24}, {200, 56}, closeAll, kGrey);
    vc->failedPanel = failed->parentObject();

    SceneObject* maintenance = card(canvas, "MaintenancePanel", {640, 300}, "MAINTENANCE");
    kit::label(maintenance, "Text", "Online play is closed for maintenance. Please come back later.", 22, kit::kCenter, {0, 20},
               {580, 80}, TextAnchor::MiddleCenter, kit::colors::dim)->wrap = true;
    kit::button(maintenance, "CloseButton", "CLOSE", kit::kBottom, {0, 24}, {200, 56}, closeAll, kGrey);
    vc->maintainancePanel = maintenance->parentObject();

    // notice() already returns the backdrop, so no parentObject() call is needed as it was for the
    // cards above.
    vc->adloadingPanel = notice(canvas, "AdLoadingPanel", "ONLINE", "The ad is still loading. Please try again in a moment.");
    vc->adFailedPanel = notice(canvas, "AdFailedPanel", "ONLINE", "The ad could not be shown. Please try again.");
    return vc;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. Online play
// ---------------------------------------------------------------------------------------------
OnlineMenu buildOnlineMenu(SceneObject* canvas, SceneObject* mainPanel, Vec2 buttonPos) {
    // The order follows the pointers: the version check first, then the two controllers, then the
    // screens whose widgets go into the lobby's fields. The struct handed back gives the caller
    // the checker, the multiplayer controller and the lobby.
    OnlineMenu m;
    m.versionChecker = versionCheck(canvas, mainPanel, buttonPos);

    auto* controllers = SceneObject::create("OnlineControllers");
    auto* mc = controllers->addComponent<MultiplayerController>();
    // The names are added in enum order, so a position in regionOptions equals the value of the
    // region it names.
    for (int r = 0; r < regions::kCount; ++r) mc->regionOptions.push_back(regions::display(Regions(r)));
    m.multiplayer = mc;
    auto* lobby = controllers->addComponent<LobbyController>();
    m.lobby = lobby;
    // Completes the checker made above, which needs the lobby to continue into online play once
    // its checks allow it.
    m.versionChecker->lobbyController = lobby;
    // Both fields point to the same main panel in this scene, so switching one off also switches
    // off the other.
    lobby->mainMenuPanel = mainPanel;
    lobby->goDrivePanel = mainPanel;
    // These three are recipes and not objects in the scene. The lobby creates entries from them as
    // regions, rooms and players come in.
    lobby->regionButton = regionButtonTemplate();
    lobby->roomEntry = roomEntryTemplate();
    lobby->playerView = playerEntryTemplate();

    // the online screen: a header with the region, ping and players online, and a body
    auto* panel = kit::modal(canvas, "MultiplayerPanel", {0.05f, 0.07f, 0.10f, 1});
    // Hiding this panel also hides the region choice, the room browser and the room view, which
    // are its children. Of those three only the region choice starts switched on, so it is what
    // shows when the panel first opens.
    panel->setActive(false);
    lobby->multiplayerPanel = panel;
    auto* header = kit::strip(panel, "Header", true, 80, kit::colors::bar)->gameObject();
    kit::label(header, "Title", "ONLINE", 34, kit::kLeft, {30, 0}, {180, 50}, TextAnchor::MiddleLeft, kit::colors::text, true);
    // Makes a small caption with a larger value under it and returns the value's text for the
    // lobby to update. Until then it shows "--". The lambda captures by reference, which is fine
    // as it is used only within this function.
    auto stat = [&](const std::string& name, const std::string& caption, float x, float width) {
        kit::label(header, name + "Caption", caption, 14, kit::kLeft, {x, 16}, {width, 20}, TextAnchor::MiddleLeft, kit::colors::dim);
        return kit::label(header, name + "Text", "--", 22, kit::kLeft, {x, -10}, {width, 30}, TextAnchor::MiddleLeft, kit::colors::accent,
                          true);
    };
    lobby->regionText = stat("Region", "REGION", 240, 220);
    lobby->pingText = stat("Ping", "PING (ms)", 480, 120);
    lobby->currentPlayerText = stat("Players", "PLAYERS ONLINE", 620, 170);
    // BACK goes through Disconnect instead of just hiding the panel, because a connection may be
    // open behind it.
    kit::button(header, "DisconnectButton", "BACK", kit::kRight, {-30, 0}, {160, 52}, [lobby] { lobby->Disconnect(); }, kGrey);

    // regions
    auto* select = kit::image(panel, "ServerSelect", kit::kCenter, {0, -40}, {1000, 520}, kit::colors::panel)->gameObject();
    kit::label(select, "Heading", "CHOOSE A REGION", 28, kit::kTop, {0, -20}, {600, 44}, TextAnchor::MiddleCenter, kit::colors::text, true);
    auto* holder = kit::rect(select, "RegionHolder", kit::kTop, {0, -90}, {940, 300});
    auto* grid = holder->addComponent<GridLayoutGroup>();
    // Four columns fill the holder exactly: 4 x 220 + 3 x 20 = 940. Its height of 300 takes four
    // rows, 4 x 60 + 3 x 20, so there is room for 16 regions. A change to the cell size has to
    // keep both sums.
    grid->cellSize = {220, 60};
    grid->spacing = {20, 20};
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 4;
    lobby->regionHolder = holder;
    auto* noRegion = kit::label(select, "NoRegionAlert", "No region is offered.", 22, kit::kCenter, {0, 0}, {600, 40},
                                TextAnchor::MiddleCenter, kit::colors::bad);
    // Lies over the middle of the region grid, so it has to stay hidden as long as there are
    // buttons to show.
    noRegion->gameObject()->setActive(false);
    lobby->noRegionAlert = noRegion->gameObject();
    lobby->serverSelect = select;

    // the room browser
    auto* browser = kit::image(panel, "RoomBrowser", kit::kCenter, {0, -40}, {1000, 560}, kit::colors::panel)->gameObject();
    browser->setActive(false);
    lobby->roomBrowser = browser;
    kit::label(browser, "Heading", "ROOMS", 28, kit::kTop, {0, -16}, {400, 40}, TextAnchor::MiddleCenter, kit::colors::text, true);
    // The captions line up with the columns of roomEntryTemplate. The 960 wide list starts 20
    // inside the 1000 wide browser and pads its rows by 30, so a row begins at 50: ROOM is at 50 +
    // 16 = 66, PLAYERS at 50 + 370 = 420 and STATUS at 50 + 490 = 540. The test on x aligns the
    // first caption left and centres the others, as the row texts are.
    for (auto [name, caption, x, w] : {std::tuple{"RoomColumn", "ROOM", 66.0f, 340.0f}, std::tuple{"PlayersColumn", "PLAYERS", 420.0f, 110.0f},
                                       std::tuple{"StatusColumn", "STATUS", 540.0f, 150.0f}})
        kit::label(browser, name, caption, 14, kit::kTopLeft, {x, -62}, {w, 22}, x > 100 ? TextAnchor::MiddleCenter : TextAnchor::MiddleLeft,
                   kit::colors::dim);
    // The list ends 468 below the top, which leaves 92 of the browser's 560. The buttons at the
    // bottom reach up 76, so 16 stay free between them.
    lobby->roomsContent = list(browser, "Rooms", {0, -88}, {960, 380}, 8);
    // in the empty list's middle (beside its content, so the entries never push it about)
    auto* none = kit::label(lobby->roomsContent->parentObject(), "NoRoomsYet", "No rooms yet. Create the first one!", 22, kit::kCenter,
                            {0, 0}, {600, 40}, TextAnchor::MiddleCenter, kit::colors::dim);
    lobby->noRoomsYet = none->gameObject();

    // the room-creation form
    SceneObject* form = card(canvas, "RoomCreationPanel", {680, 560}, "CREATE A ROOM");
    SceneObject* formRoot = form->parentObject();
    lobby->roomCreationPanel = formRoot;
    // RoomProperties and the animator go on the backdrop and not on the card, so they are switched
    // on and off together with the whole form.
    auto* props = formRoot->addComponent<RoomProperties>();
    formRoot->addComponent<UIAnimator>()->tweanTime = 0.2f;
    kit::label(form, "NameCaption", "NAME", 20, kit::kTopLeft, {50, -80}, {180, 48}, TextAnchor::MiddleLeft, kit::colors::dim, true);
    props->roomNameIF = kit::inputField(form, "RoomNameInput", "Room name", kit::kTopLeft, {250, -80}, {370, 48}, 32);
    kit::label(form, "PasswordCaption", "PASSWORD", 20, kit::kTopLeft, {50, -140}, {180, 48}, TextAnchor::MiddleLeft, kit::colors::dim,
               true);
    props->passwordIF = kit::inputField(form, "RoomPasswordInput", "none (open room)", kit::kTopLeft, {250, -140}, {370, 48}, 32);
    // Each arrow row hands its value text to RoomProperties and sends its clicks back there, so
    // the limits and the wording of a value are decided in that class and not in the form.
    props->maxPlayerText = arrowRow(form, "Players", "PLAYERS", -210, [props](bool up) { props->ManagePlayerCount(up); });
    props->startTerminalText = arrowRow(form, "Terminal", "START", -270, [props](bool up) { props->ManageStartTerminal(up); });
    props->dayNightText = arrowRow(form, "DayNight", "TIME", -330, [props](bool up) { props->ManageDayNight(up); });
    kit::button(form, "CreateRoomButton", "CREATE", kit::kBottom, {-120, 30}, {200, 60}, [props] { props->CreateRoom(); },
                kit::colors::good, 26);
    // BACK only hides the form, so what was typed is not cleared here.
    kit::button(form, "BackButton", "BACK", kit::kBottom, {120, 30}, {200, 60}, [formRoot] { formRoot->setActive(false); }, kGrey);

    // the private-room form
    SceneObject* priv = card(canvas, "PrivateRoomPanel", {640, 400}, "JOIN A ROOM BY NAME");
    SceneObject* privRoot = priv->parentObject();
    lobby->privateRoomPanel = privRoot;
    lobby->privateRoomIF = kit::inputField(priv, "PrivateRoomInput", "Room name", kit::kTop, {0, -84}, {460, 52}, 32);
    lobby->privatePasswordIF = kit::inputField(priv, "PrivatePasswordInput", "Password (if any)", kit::kTop, {0, -150}, {460, 52}, 32);
    lobby->privateRoomErrorText = kit::label(priv, "Error", "", 20, kit::kTop, {0, -214}, {460, 32}, TextAnchor::MiddleCenter, kit::colors::bad);
    kit::button(priv, "JoinButton", "JOIN", kit::kBottom, {-110, 28}, {200, 58}, [lobby] { lobby->JoinPrivateRoom(); }, kit::colors::good);
    kit::button(priv, "CancelButton", "CANCEL", kit::kBottom, {110, 28}, {200, 58}, [privRoot] { privRoot->setActive(false); }, kGrey);

    // The browser's two buttons are added only now because their lambdas copy the pointers to the
    // forms, which must exist first.
    kit::button(browser, "CreateRoomOpenButton", "CREATE ROOM", kit::kBottom, {-150, 20}, {260, 56}, [formRoot] { formRoot->setActive(true); },
                kit::colors::good);
    kit::button(browser, "PrivateRoomOpenButton", "JOIN BY NAME", kit::kBottom, {150, 20}, {260, 56}, [privRoot] { privRoot->setActive(true); });

    // the room view
    auto* room = kit::image(panel, "LobbyPanel", kit::kCenter, {0, -40}, {1000, 560}, kit::colors::panel)->gameObject();
    room->setActive(false);
    lobby->lobbyPanel = room;
    lobby->startTerminalText = kit::label(room, "StartTerminal", "", 26, kit::kTop, {-190, -20}, {340, 40}, TextAnchor::MiddleRight,
                                          kit::colors::text, true);
    kit::label(room, "To", "to", 20, kit::kTop, {0, -20}, {40, 40}, TextAnchor::MiddleCenter, kit::colors::dim);
    lobby->endTerminalText = kit::label(room, "EndTerminal", "", 26, kit::kTop, {190, -20}, {340, 40}, TextAnchor::MiddleLeft,
                                        kit::colors::text, true);
    kit::label(room, "PlayersCaption", "PLAYERS", 14, kit::kTopRight, {-30, -14}, {100, 20}, TextAnchor::MiddleRight, kit::colors::dim);
    lobby->playersText = kit::label(room, "PlayersText", "", 24, kit::kTopRight, {-30, -34}, {100, 30}, TextAnchor::MiddleRight,
                                    kit::colors::accent, true);
    lobby->playerHolder = list(room, "PlayerList", {0, -76}, {960, 390}, 6);
    // READY and START share one place at the bottom. START begins hidden and READY visible, and
    // whatever shows one has to hide the other.
    lobby->readyButton = kit::button(room, "ReadyButton", "Ready", kit::kBottom, {0, 20}, {240, 58}, [lobby] { lobby->ManageReady(); },
                                     kit::colors::good, 26);
    // kit::button returns the button and not its caption, so the caption is looked up by name.
    // This relies on the kit calling that child "Label"; the result is used without a check, so
    // renaming it there would break this line.
    lobby->readyButtonText = lobby->readyButton->gameObject()->transform().find("Label")->gameObject()->getComponent<Text>();
    lobby->startButton = kit::button(room, "StartButton", "START", kit::kBottom, {0, 20}, {240, 58}, [lobby] { lobby->OnStart(); },
                                     kit::colors::good, 26);
    lobby->startButton->gameObject()->setActive(false);
    kit::button(room, "LeaveRoomButton", "LEAVE", kit::kBottomRight, {-30, 20}, {180, 58}, [lobby] { lobby->LeaveRoom(); }, kit::colors::bad);

    // the password prompt
    SceneObject* prompt = card(canvas, "PasswordInputPanel", {600, 340}, "THIS ROOM IS LOCKED");
    SceneObject* promptRoot = prompt->parentObject();
    lobby->passwordInputPanel = promptRoot;
    lobby->passwordIF = kit::inputField(prompt, "PasswordInput", "Password", kit::kTop, {0, -90}, {440, 52}, 32);
    lobby->passwordErrorText = kit::label(prompt, "Error", "", 20, kit::kTop, {0, -154}, {440, 32}, TextAnchor::MiddleCenter, kit::colors::bad);
    kit::button(prompt, "JoinButton", "JOIN", kit::kBottom, {-110, 28}, {200, 58}, [lobby] { lobby->JoinPasswordedRoom(); }, kit::colors::good);
    kit::button(prompt, "CancelButton", "CANCEL", kit::kBottom, {110, 28}, {200, 58}, [promptRoot] { promptRoot->setActive(false); }, kGrey);

    // The notices are made last so that they lie above the online panel and the forms when the
    // lobby shows them.
    lobby->kickedPanel = notice(canvas, "KickedPanel", "REMOVED", "The host of the room removed you from it.");
    lobby->roomFullPanel = notice(canvas, "RoomFullPanel", "ROOM FULL", "This room is full. Choose another one.");
    lobby->roomInGamePanel = notice(canvas, "RoomInGamePanel", "RACE STARTED", "This room's race has already started.");
    return m;
}

}  // namespace content
