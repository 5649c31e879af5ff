// The garage: the chosen bus turning on its stand in a hall, the brand row along the top, the
// bus row (or the colour row of the current bus, or the paint shop) along the bottom, the
// bus's name, stats, state and actions on the right, and the garage's dialog.
#include "ads/AdsSetup.h"
#include "content/Props.h"
#include "content/Scenes.h"
#include "content/UiKit.h"
#include "content/UiShapes.h"
#include "garage/ColorApply.h"
#include "garage/GarageButtonView.h"
#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "garage/GarageUI.h"
#include "garage/GarageUIController.h"
#include "garage/GarageView.h"
#include "garage/ItemColorDataHolder.h"
#include "garage/ShopController.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "services/Popup.h"
#include "state/Catalogue.h"
#include "ui/AudioManager.h"
#include "ui/DragHandler.h"
#include "ui/GRCamRotate.h"
#include "ui/UIAnimator.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {

// The templates below use kButton twice, as the root image's starting colour and as normalColor,
// so a new button already looks unselected before any selection code runs.
const Color kButton{0.20f, 0.24f, 0.32f, 1};
const Color kSelected{0.95f, 0.55f, 0.10f, 1};

// The hall: a floor, walls, a lit turntable and a camera rig that slowly circles it.
SceneObject* hall() {
    // The camera hangs off a rig left at the origin, so turning the rig carries the camera round
    // the stand. Its horizontal distance is the root of 6.5² + 15.5², about 16.8, well inside the
    // walls' inner faces at 25.75; moving the camera out or the walls in has to keep that margin.
    auto* rig = SceneObject::create("CameraRig");
    rig->addComponent<GRCamRotate>();
    auto* cam = SceneObject::create("GarageCamera", rig);
    cam->setTag("MainCamera");
    cam->transform().setLocalPosition({-6.5f, 5.0f, -15.5f});
    // The rig is still unrotated here, so local and world positions agree. The aim point lies 3.2
    // along x from the stand's centre, which draws the bus off the middle of the screen instead of
    // right at its centre.
    cam->transform().lookAt({3.2f, 0.2f, 0});
    cam->addComponent<Camera>()->fieldOfView = 42;
    auto* light = SceneObject::create("Lamp");
    light->transform().setEulerAngles({55, 35, 0});
    light->addComponent<Light>()->intensity = 1.05f;
    RenderSettings::setSkybox(Material::sky({0.16f, 0.17f, 0.20f, 1}, {0.30f, 0.31f, 0.34f, 1}, {0.12f, 0.12f, 0.13f, 1}, "GarageSky"));
    RenderSettings::setFog(false);
    // The floor lies at -0.02, slightly under the markings at 0, so the two surfaces don't flicker
    // through each other.
    meshObject("Floor", nullptr, Mesh::plane({80, 80}), material("GarageFloor", {0.28f, 0.29f, 0.31f, 1}), {0, -0.02f, 0});
    for (int i = 0; i < 12; ++i)  // floor markings
        meshObject("Mark", nullptr, Mesh::box({0.2f, 0.01f, 3.0f}), material("GarageMark", {0.85f, 0.68f, 0.15f, 1}),
                   {-30.0f + 5.5f * float(i), 0, 12.0f});
    // Each wall is 12 high and centred at y 6, so it stands on y 0. The first and last run along
    // x, the middle two along z.
    for (auto [pos, size] : {std::pair{Vec3{0, 6, 26}, Vec3{80, 12, 0.5f}}, std::pair{Vec3{26, 6, 0}, Vec3{0.5f, 12, 80}},
                             std::pair{Vec3{-26, 6, 0}, Vec3{0.5f, 12, 80}}, std::pair{Vec3{0, 6, -26}, Vec3{80, 12, 0.5f}}})
        box("Wall", nullptr, pos, size, material("GarageWall", {0.42f, 0.44f, 0.48f, 1}));
    // The cylinder is centred on its position, so its top is at 0.06 + 0.16 / 2 = 0.14, the height
    // given to BusStand below. Change the two together, or the bus will float or sink.
    meshObject("Turntable", nullptr, Mesh::cylinder(8.0f, 0.16f, 64), material("Turntable", {0.18f, 0.19f, 0.22f, 1}), {0, 0.06f, 0});
    // The ring is 0.15 wider in radius and its top is at 0.03 + 0.05 = 0.08, below the turntable's
    // 0.14, so it shows as a thin coloured edge around the foot.
    meshObject("TurntableRing", nullptr, Mesh::cylinder(8.15f, 0.1f, 64), material("TurntableRing", {0.85f, 0.68f, 0.15f, 1}),
               {0, 0.03f, 0});
    auto* stand = SceneObject::create("BusStand");
    stand->transform().setPosition({0, 0.14f, 0});
    stand->addComponent<::DragHandler>()->smoothness = 6;  // a finger or the mouse turns the bus
    return stand;
}

// A row of buttons laid out left to right inside a scroll view; returns the row's holder.
SceneObject* row(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
    // The outer image is the window that clips, and the inner Content object is what ScrollRect
    // slides sideways. Content starts at the window's size and fitContent lets it follow its
    // buttons. Callers get Content, since buttons must be added there; to hide the whole row, with
    // its background, they have to go to its parent.
    auto* view = kit::image(parent, name, anchor, pos, size, {0, 0, 0, 0.35f})->gameObject();
    view->addComponent<RectMask2D>();
    auto* content = kit::rect(view, "Content", kit::kTopLeft, {0, 0}, {size.x, size.y});
    auto* layout = content->addComponent<HorizontalLayoutGroup>();
    layout->spacing = 10;
    // With 10 above and below, the height left matches the button templates: 90 - 20 = 70 for the
    // brand row and 152 - 20 = 132 for the bus row. A change to a template's height needs the row
    // changed too.
    layout->padding = {10, 10, 10, 10};
    layout->fitContent = true;
    auto* scroll = view->addComponent<ScrollRect>();
    scroll->content = content->getComponent<RectTransform>();
    scroll->horizontal = true;
    scroll->vertical = false;
    return content;
}

// The row templates: a tinted frame with a picture, a name and a dot, bound to its click.
Template brandButton() {
    // The function builds one button on the root it is handed, so every button made from the
    // template gets its own view, picture and listener. The children give up their raycasts where
    // set, leaving the click to the root's Button. The listener holds a plain pointer to the view,
    // which is on the same object as the Button.
    return Template{"BrandButton", [](SceneObject& root) {
        root.addComponent<RectTransform>()->setSize({210, 70});
        root.addComponent<Image>()->color = kButton;
        auto* view = root.addComponent<GarageButtonView>();
        view->normalColor = kButton;
        view->selectedColor = kSelected;
        view->iconImage = kit::image(&root, "Icon", kit::kLeft, {6, 0}, {62, 62}, Color::white());
        view->iconImage->raycastTarget = false;
        // The text starts at 74, which is the icon's left offset 6 plus its width 62 and a gap of
        // 6, and ends at 204 inside the 210 wide button.
        view->nameText = kit::label(&root, "Name", "", 18, kit::kLeft, {74, 0}, {130, 60}, TextAnchor::MiddleLeft, kit::colors::text, true);
        auto* dot = kit::image(&root, "Dot", kit::kBottom, {0, 0}, {210, 5}, kit::colors::text);
        dot->raycastTarget = false;
        view->dot = dot->gameObject();
        root.addComponent<Button>()->onClick.addPersistentListener([view] { view->OnBrandClick(); });
    }};
}

Template busButton() {
    // Same build as the brand button, but stacked: the icon fills 4 to 102 from the top, the name
    // 102 to 126, and the dot is a 4 high strip along the bottom of the 132. The click goes to
    // OnBusClick, so the two templates can't be swapped although they share a view class.
    return Template{"BusButton", [](SceneObject& root) {
        root.addComponent<RectTransform>()->setSize({180, 132});
        root.addComponent<Image>()->color = kButton;
        auto* view = root.addComponent<GarageButtonView>();
        view->normalColor = kButton;
        view->selectedColor = kSelected;
        view->iconImage = kit::image(&root, "Icon", kit::kTop, {0, -4}, {168, 98}, Color::white());
        view->iconImage->raycastTarget = false;
        view->nameText = kit::label(&root, "Name", "", 15, kit::kBottom, {0, 6}, {172, 24}, TextAnchor::MiddleCenter, kit::colors::text, true);
        auto* dot = kit::image(&root, "Dot", kit::kBottom, {0, 0}, {180, 4}, kit::colors::text);
        dot->raycastTarget = false;
        view->dot = dot->gameObject();
        root.addComponent<Button>()->onClick.addPersistentListener([view] { view->OnBusClick(); });
    }};
}

// A round swatch in a frame; the row tints the swatch with its colour.
SceneObject* swatchFrame(SceneObject& root, Image*& swatch, Image*& dot) {
    // Sets both reference parameters before returning, so callers can start them at null and use
    // them straight after the call. The 50 wide swatch in the 64 wide frame leaves a border of 7
    // on each side where the frame's own colour shows. Neither child takes raycasts, which keeps
    // the whole frame clickable.
    root.addComponent<RectTransform>()->setSize({64, 64});
    root.addComponent<Image>()->color = kButton;
    swatch = kit::image(&root, "Swatch", kit::kCenter, {0, 0}, {50, 50}, Color::white());
    swatch->sprite = kit::circleSprite();
    swatch->raycastTarget = false;
    dot = kit::image(&root, "Dot", kit::kBottom, {0, -2}, {40, 5}, kit::colors::text);
    dot->raycastTarget = false;
    return &root;
}

Template skinButton() {
    // The swatch takes the place of the icon, so tinting iconImage colours the circle and not the
    // frame. No nameText is set here, so code in GarageButtonView that is shared with the other
    // buttons can't count on having one.
    return Template{"SkinButton", [](SceneObject& root) {
        Image *swatch = nullptr, *dot = nullptr;
        swatchFrame(root, swatch, dot);
        auto* view = root.addComponent<GarageButtonView>();
        view->normalColor = kButton;
        view->selectedColor = kSelected;
        view->iconImage = swatch;
        view->dot = dot->gameObject();
        root.addComponent<Button>()->onClick.addPersistentListener([view] { view->OnSkinClick(); });
    }};
}

Template colorItem() {
    // Looks like a skin button but carries ItemColorDataHolder, the item type of the paint shop.
    // That type takes the dot as an Image, where GarageButtonView takes the dot's object.
    return Template{"ColorItem", [](SceneObject& root) {
        Image *swatch = nullptr, *dot = nullptr;
        swatchFrame(root, swatch, dot);
        auto* item = root.addComponent<ItemColorDataHolder>();
        item->normalColor = kButton;
        item->selectedColor = kSelected;
        item->img = swatch;
        item->dot = dot;
        root.addComponent<Button>()->onClick.addPersistentListener([item] { item->OnBtnClick(); });
    }};
}

// One stat: a caption and a bar that only shows its value.
Slider* stat(SceneObject* panel, const std::string& name, const char* caption, float y) {
    // The bar is placed 6 lower than the caption so that their middles line up: for y = -70 the 22
    // high caption is centred at -81, and the 10 high bar starting at -76 is centred at -81 too.
    kit::label(panel, name + "Caption", caption, 15, kit::kTopLeft, {20, y}, {150, 22}, TextAnchor::MiddleLeft, kit::colors::dim);
    return kit::slider(panel, name, kit::kTopLeft, {160, y - 6}, {180, 10}, kit::colors::accent, false);
}

// The garage's dialog: a backdrop that takes every click behind it, with the card on it;
// both zoom in on Show and out on Close.
Popup* dialog(SceneObject* canvas) {
    // The popup, its holder and the animator are all on the backdrop object, so showing or hiding
    // that one object covers the card as well. The title is left empty and the buttons get no
    // action here; both have to be supplied through the Popup's fields before the dialog is of
    // use.
    auto* modal = kit::modal(canvas, "GarageDialog", {0, 0, 0, 0.55f});
    auto* popup = modal->addComponent<Popup>();
    popup->popupHolder = modal;
    auto* anim = modal->addComponent<UIAnimator>();
    anim->tweanType = TweanType::ZoomIn;
    anim->tweanTime = 0.2f;
    auto* card = kit::image(modal, "Card", kit::kCenter, {0, 0}, {580, 300}, {0.09f, 0.11f, 0.16f, 0.97f})->gameObject();
    popup->titleText = kit::label(card, "Title", "", 26, kit::kTop, {0, -24}, {540, 150}, TextAnchor::MiddleCenter,
                                  kit::colors::text, true);
    // The buttons are 240 wide and centred 135 either side of the middle, so each spans 15 to 255:
    // a gap of 30 between them and 35 to the card's edge at 290.
    popup->leftButton = kit::button(card, "Left", "YES", kit::kBottom, {-135, 40}, {240, 64}, nullptr, kit::colors::good);
    popup->rightButton = kit::button(card, "Right", "CLOSE", kit::kBottom, {135, 40}, {240, 64}, nullptr, kit::colors::bad);
    // Hidden only after all parts are built and wired, so the garage opens without the dialog.
    modal->setActive(false);
    return popup;
}

}  // namespace

// Builds from the back forward: the hall, then the controllers, then the canvas whose widgets
// point at them. The button handlers capture plain pointers to components and objects made earlier
// in this function, so those must exist before the button that uses them and must live as long as
// it does.
void buildGarage(Scene&) {
    placeAdManager();
    SceneObject::create("AudioManager")->addComponent<AudioManager>();
    SceneObject* stand = hall();

    auto* hub = SceneObject::create("GarageController");
    // The logic components share one object, and GarageController is the one that gets references
    // to the others. Two of its links can't be set yet: garageUIController follows once the canvas
    // exists, and popup comes at the very end.
    auto* garage = hub->addComponent<GarageController>();
    auto* data = hub->addComponent<GarageData>();
    auto* view = hub->addComponent<GarageView>();
    auto* shop = hub->addComponent<ShopController>();
    hub->addComponent<GarageUI>();
    view->busHolder = stand;
    garage->garageData = data;
    garage->garageView = view;
    garage->shopController = shop;

    auto* canvas = kit::canvas("GarageCanvas", 0);
    auto* ui = canvas->addComponent<GarageUIController>();
    garage->garageUIController = ui;
    // Templates are only stored here. The rows below start empty, and their buttons are to be made
    // from these at run time.
    ui->brandButtonTemplate = brandButton();
    ui->busButtonTemplate = busButton();
    ui->skinButtonTemplate = skinButton();

    // top bar: back, title, coins
    kit::image(canvas, "TopBar", kit::kTop, {0, 0}, {1280, 60}, {0, 0, 0, 0.55f});
    kit::button(canvas, "BackButton", "\u25C0 MENU", kit::kTopLeft, {12, -8}, {150, 44}, [] { SceneManager::loadScene("MainMenu"); },
                {0.35f, 0.35f, 0.4f, 1}, 20);
    kit::label(canvas, "Title", "GARAGE", 30, kit::kTop, {0, -8}, {300, 44}, TextAnchor::MiddleCenter, kit::colors::text, true);
    kit::label(canvas, "CoinCaption", "COINS", 16, kit::kTopRight, {-190, -8}, {80, 44}, TextAnchor::MiddleLeft, kit::colors::dim);
    ui->coinText = kit::label(canvas, "CoinText", "00", 28, kit::kTopRight, {-20, -8}, {160, 44}, TextAnchor::MiddleRight,
                              kit::colors::accent, true);

    // the brand row
    ui->brandHolder = row(canvas, "BrandRow", kit::kTopLeft, {16, -72}, {880, 90});

    // the bus row
    auto* busRow = row(canvas, "BusRow", kit::kBottomLeft, {16, 16}, {880, 152});
    // Not the same thing as view->busHolder: this one holds the row of bus buttons, the other is
    // the stand that carries the model.
    ui->busHolder = busRow;
    // row() returns the inner Content, so its parent is the window with the background and mask.
    // The handlers below switch this object, because hiding Content alone would leave an empty
    // dark strip on screen.
    SceneObject* busRowView = busRow->transform().parent()->gameObject();

    // the chosen bus: name, stats, state and actions
    auto* panel = kit::image(canvas, "BusPanel", kit::kTopRight, {-16, -72}, {360, 632}, kit::colors::panel)->gameObject();
    ui->busNameText = kit::label(panel, "BusName", "", 26, kit::kTop, {0, -14}, {340, 40}, TextAnchor::MiddleCenter,
                                 kit::colors::text, true);
    // The stat rows are 30 apart, from -70 to -190, and the price follows at -226. A further stat
    // would need the price and everything under it moved down.
    ui->speedSlider = stat(panel, "Speed", "SPEED", -70);
    ui->accelerationSlider = stat(panel, "Acceleration", "ACCELERATION", -100);
    ui->controlSlider = stat(panel, "Control", "CONTROL", -130);
    ui->fuelSlider = stat(panel, "Fuel", "FUEL", -160);
    ui->integritySlider = stat(panel, "Integrity", "INTEGRITY", -190);
    ui->priceText = kit::label(panel, "PriceText", "", 34, kit::kTop, {0, -226}, {340, 44}, TextAnchor::MiddleCenter,
                               kit::colors::accent, true);
    ui->buyButton = kit::button(panel, "BuyButton", "BUY NOW", kit::kTop, {0, -284}, {300, 64}, [shop] { shop->BuyVehicle(); },
                                kit::colors::good, 26);
    // Takes exactly the same place and size as the buy button, so only one of the two should be
    // active at a time; ui holds both to make that choice.
    auto* mark = kit::image(panel, "CurrentBus", kit::kTop, {0, -284}, {300, 64}, {0.15f, 0.45f, 0.25f, 0.6f})->gameObject();
    kit::label(mark, "Text", "\u2714 YOUR BUS", 24, kit::kCenter, {0, 0}, {300, 64}, TextAnchor::MiddleCenter, kit::colors::text, true);
    ui->busSelectedInfo = mark;

    // the colour row of the current bus
    auto* customize = kit::image(canvas, "CustomizePanel", kit::kBottomLeft, {16, 16}, {880, 152}, kit::colors::panel)->gameObject();
    // Unlike the rows made by row(), this one has no mask or scrolling. With 4 of padding at each
    // side 612 is usable; eight swatches need 8 × 64 + 7 × 8 = 568, while nine would need 640 and
    // run past the edge.
    auto* skinRow = kit::rect(customize, "SkinRow", kit::kTopLeft, {8, -8}, {620, 80});
    auto* skinLayout = skinRow->addComponent<HorizontalLayoutGroup>();
    skinLayout->spacing = 8;
    skinLayout->padding = {4, 4, 8, 8};
    ui->skinHolder = skinRow;
    ui->skinNameText = kit::label(customize, "SkinName", "", 20, kit::kBottomLeft, {16, 14}, {300, 36}, TextAnchor::MiddleLeft,
                                  kit::colors::text, true);
    ui->skinPriceText = kit::label(customize, "SkinPrice", "", 16, kit::kBottomLeft, {330, 14}, {300, 36}, TextAnchor::MiddleLeft,
                                   kit::colors::dim);
    auto* skinSelect = kit::button(customize, "SkinSelectButton", "SELECT", kit::kTopRight, {-16, -14}, {200, 56},
                                   [shop] { shop->OnBuySkin(); }, kit::colors::good, 22);
    // The same button is handed over twice, once as the Button itself and once as its object,
    // which is what gets switched on and off. The APPLIED mark below has the same rectangle, so
    // the two take turns.
    ui->buyButtonSkin = skinSelect;
    ui->skinSelectButton = skinSelect->gameObject();
    auto* applied = kit::image(customize, "SkinApplied", kit::kTopRight, {-16, -14}, {200, 56}, {0.15f, 0.45f, 0.25f, 0.6f})->gameObject();
    kit::label(applied, "Text", "\u2714 APPLIED", 20, kit::kCenter, {0, 0}, {200, 56}, TextAnchor::MiddleCenter, kit::colors::text, true);
    ui->skinSelectedInfo = applied;
    // Has the same anchor, position and size as SkinRow and is created after it, so while active
    // it covers the swatches without their having to be hidden.
    auto* custom = kit::image(customize, "CustomSkinInfo", kit::kTopLeft, {8, -8}, {620, 80}, {0.05f, 0.06f, 0.09f, 0.95f})->gameObject();
    kit::label(custom, "Text", "Paint your own: the skin template shows every panel of this bus", 16, kit::kLeft, {12, 0}, {420, 70},
               TextAnchor::MiddleLeft, kit::colors::text);
    kit::button(custom, "TemplateButton", "GET TEMPLATE", kit::kRight, {-10, 0}, {170, 50}, [data] { data->OpenTemplateURL(); },
                kit::colors::button, 16);
    ui->customSkinInfo = custom;
    kit::button(customize, "CustomSkinButton", "CUSTOM SKIN", kit::kBottomRight, {-232, 14}, {190, 48}, [ui] { ui->SetCustomSkin(); },
                {0.35f, 0.35f, 0.4f, 1}, 18);
    // The customize panel and the bus row fill the same 880 by 152 area, so closing one goes with
    // showing the other. SetTexture then puts the applied look back on the bus, as it does when
    // the paint shop closes.
    kit::button(customize, "DoneButton", "DONE", kit::kBottomRight, {-16, 14}, {200, 48},
                [customize, busRowView, data] {
                    customize->setActive(false);
                    busRowView->setActive(true);
                    data->SetTexture();
                },
                {0.35f, 0.35f, 0.4f, 1}, 20);
    // The bus row is the one visible at the start; its handlers already hold the pointer, so
    // hiding the panel now doesn't affect them.
    customize->setActive(false);
    // The panel is made active before OnCustomize is called, so the controller works on widgets
    // that are already showing.
    auto* customizeButton = kit::button(panel, "CustomizeButton", "CUSTOMIZE", kit::kTop, {0, -362}, {300, 60},
                                        [ui, customize, busRowView] {
                                            busRowView->setActive(false);
                                            customize->setActive(true);
                                            ui->OnCustomize();
                                        },
                                        kit::colors::button, 24);
    ui->customizeButton = customizeButton->gameObject();

    // the paint shop: previews a colour on the stand, applies it after a confirmation
    auto* paint = kit::image(canvas, "PaintShop", kit::kBottomLeft, {16, 16}, {880, 152}, kit::colors::panel)->gameObject();
    // ColorApply sits on the panel it serves and is therefore inactive whenever the panel is. That
    // is why the button that opens the shop activates the panel first.
    auto* colors = paint->addComponent<ColorApply>();
    colors->garageData = data;
    colors->itemTemplate = colorItem();
    // Also a plain row without scrolling. Its usable width is 720 - 8 = 712, which is exactly ten
    // swatches: 10 × 64 + 9 × 8 = 712.
    auto* itemRow = kit::rect(paint, "Swatches", kit::kTopLeft, {8, -8}, {720, 80});
    auto* itemLayout = itemRow->addComponent<HorizontalLayoutGroup>();
    itemLayout->spacing = 8;
    itemLayout->padding = {4, 4, 8, 8};
    colors->itemHolder = itemRow;
    colors->colorNameText = kit::label(paint, "ColorName", "", 20, kit::kBottomLeft, {16, 14}, {300, 36}, TextAnchor::MiddleLeft,
                                       kit::colors::text, true);
    auto* paintApplied = kit::image(paint, "Applied", kit::kBottomLeft, {330, 16}, {150, 36}, {0.15f, 0.45f, 0.25f, 0.6f})->gameObject();
    kit::label(paintApplied, "Text", "\u2714 APPLIED", 16, kit::kCenter, {0, 0}, {150, 36}, TextAnchor::MiddleCenter, kit::colors::text, true);
    colors->selectedImage = paintApplied;
    // Applies nothing by itself: it only asks for the confirmation, so a swatch that was merely
    // tried out is still a preview at this point.
    kit::button(paint, "ApplyButton", "APPLY", kit::kBottomRight, {-232, 14}, {190, 48}, [colors] { colors->ShowColorConfirmPopup(); },
                kit::colors::good, 20);
    kit::button(paint, "CloseButton", "CLOSE", kit::kBottomRight, {-16, 14}, {200, 48},
                [paint, busRowView, data] {
                    paint->setActive(false);
                    busRowView->setActive(true);
                    data->SetTexture();  // back to the applied colour
                },
                {0.35f, 0.35f, 0.4f, 1}, 20);
    paint->setActive(false);
    kit::button(panel, "PaintShopButton", "PAINT SHOP", kit::kTop, {0, -432}, {300, 60},
                [paint, busRowView, customize, colors] {
                    // The shop can be opened from the bus row or from the customize panel, and all
                    // three share one place on screen, so both others are hidden whichever was
                    // showing. SpawnColors comes last, once the panel and its ColorApply are
                    // active.
                    customize->setActive(false);
                    busRowView->setActive(false);
                    paint->setActive(true);
                    colors->SpawnColors();
                },
                {0.55f, 0.30f, 0.65f, 1}, 24);
    kit::label(panel, "Hint", "drag the bus to turn it", 14, kit::kBottom, {0, 14}, {340, 20}, TextAnchor::MiddleCenter, kit::colors::dim);

    // Created after every other widget on the canvas, so its backdrop lies over them all. A widget
    // added to the canvas after this would end up in front of the dialog and stay clickable while
    // it is open.
    garage->popup = dialog(canvas);
}

}  // namespace content
