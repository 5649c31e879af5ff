// Rects, canvas scaling, layout groups, scroll views and the draw list a renderer reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"

using namespace eng;

// Checks the geometry of the UI against rects worked out by hand, in screen pixels with the origin
// at the bottom left and y pointing up. Anchors and scale are read straight back, while layout
// groups take effect through Ui::applyLayouts or a stepped frame, so a test changes a field, runs
// one of these and then compares. The scroll view test joins scrolling with clipping and clicks,
// and the last test reads the flat list handed to a renderer.
class Layout : public UiTest {};

TEST_F(Layout, RectsFollowAnchorsPivotAndScale) {
    auto* c = canvas();
    auto* panel = box(c, "Panel", {100, 100}, {400, 200});
    auto* child = SceneObject::create("Child", panel)->addComponent<RectTransform>();
    child->stretchToParent();
    // With stretched anchors sizeDelta is the difference from the parent's size, not a size: 400 -
    // 20 = 380 and 200 - 20 = 180.
    child->sizeDelta = {-20, -20};  // 10 in from every edge
    EXPECT_EQ(child->screenRect(), (UiRect{110, 110, 380, 180}));

    auto* corner = SceneObject::create("Corner", panel)->addComponent<RectTransform>();
    // The panel's top-right corner is (500, 300). The offset puts this rect's top-right at (495,
    // 295), and taking off its size gives (445, 275).
    corner->place({1, 1}, {-5, -5}, {50, 20});  // top-right corner, pivot there too
    EXPECT_EQ(corner->screenRect(), (UiRect{445, 275, 50, 20}));

    // Distances from (100, 100) halve: the child's offset of 10 becomes 5, and its 380 by 180
    // becomes 190 by 90.
    panel->transform().setLocalScale({0.5f, 0.5f, 1});  // about the panel's pivot (bottom-left)
    EXPECT_EQ(child->screenRect(), (UiRect{105, 105, 190, 90}));
}

TEST_F(Layout, TheCanvasScalesItsReferenceResolutionToTheScreen) {
    Ui::setScreenSize(2560, 1440);
    auto* c = canvas();
    int clicks = 0;
    Button* b = button(c, "B", {100, 100}, {200, 80}, &clicks);
    EXPECT_FLOAT_EQ(c->getComponent<Canvas>()->scaleFactor(), 2.0f);
    EXPECT_EQ(b->getComponent<RectTransform>()->screenRect(), (UiRect{200, 200, 400, 160}));
    // The point lies inside the scaled rect, which ends at (600, 360), but outside the unscaled
    // one, which ends at (300, 180).
    Ui::clickAt({590, 350});
    EXPECT_EQ(clicks, 1) << "hit testing works in screen pixels";

    Ui::setScreenSize(1280, 1440);  // width halves the scale, height doubles it: blended
    // The two ratios are 1 and 2, and the blend is their geometric mean, sqrt(1 * 2). A plain
    // average would give 1.5.
    EXPECT_NEAR(c->getComponent<Canvas>()->scaleFactor(), 1.41421f, 1e-4);
}

TEST_F(Layout, AVerticalListPlacesRowsFromTheTop) {
    auto* c = canvas();
    auto* list = box(c, "List", {0, 0}, {300, 600});
    auto* g = list->addComponent<VerticalLayoutGroup>();
    g->spacing = 10;
    // The order is left, right, top, bottom, so each row starts at x = 5 and is 300 - 5 - 5 = 290
    // wide.
    g->padding = {5, 5, 20, 0};
    g->childControlWidth = true;
    std::vector<RectTransform*> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(box(list, "Row" + std::to_string(i), {0, 0}, {100, 50})->getComponent<RectTransform>());
    box(list, "Hidden", {0, 0}, {100, 50})->setActive(false);  // takes no place
    Ui::applyLayouts();
    // The first row's bottom is 600 - 20 - 50 = 530. Each further row lies 50 + 10 = 60 lower.
    EXPECT_EQ(rows[0]->screenRect(), (UiRect{5, 530, 290, 50}));
    EXPECT_EQ(rows[1]->screenRect(), (UiRect{5, 470, 290, 50}));
    EXPECT_EQ(rows[2]->screenRect(), (UiRect{5, 410, 290, 50}));

    g->fitContent = true;  // the list's height follows its rows
    Ui::applyLayouts();
    // Top padding, three rows and two gaps make 190. The hidden fourth row adds neither height nor
    // a gap.
    EXPECT_FLOAT_EQ(list->getComponent<RectTransform>()->size().y, 20 + 3 * 50 + 2 * 10);
}

// Groups are laid out again only when something they read changed: every kind of change has
// to reach the screen within the frame that makes it (the UI lays out before drawing).
TEST_F(Layout, AListFollowsEveryChangeOfItsRowsWithinAFrame) {
    auto* c = canvas();
    auto* list = box(c, "List", {0, 0}, {300, 600});
    auto* g = list->addComponent<VerticalLayoutGroup>();
    g->spacing = 10;
    std::vector<RectTransform*> rows;
    std::vector<Text*> labels;
    for (int i = 0; i < 3; ++i) {
        auto* row = box(list, "Row" + std::to_string(i), {0, 0}, {100, 50});
        rows.push_back(row->getComponent<RectTransform>());
        labels.push_back(row->addComponent<Text>());
    }
    // The index is the order in which the rows were made, not their place in the list, so topOf(2)
    // follows the same row after a reorder.
    auto topOf = [&](int i) { return rows[size_t(i)]->screenRect().yMax(); };
    Engine::step();
    EXPECT_FLOAT_EQ(topOf(1), 540);
    Engine::runFrames(3);  // nothing changed: the places hold
    EXPECT_FLOAT_EQ(topOf(2), 480);

    // A label's text grows, and the game code sizes its row to fit (two lines): the rows below move.
    labels[0]->setText("Coins\n1500");
    // The taller row pushes the others down by 40: the second starts at 600 - 90 - 10 = 500, the
    // third at 500 - 50 - 10 = 440.
    rows[0]->setSize({100, 90});
    Engine::step();
    EXPECT_FLOAT_EQ(topOf(1), 500);
    EXPECT_FLOAT_EQ(topOf(2), 440);

    struct Change { const char* what; std::function<void()> make; float row2Top; };
    // The entries build on each other, so their order matters. Hiding row 1 lifts row 2 to 600 -
    // 90 - 10 = 500, and the reorder makes it first at 600. From there only padding and list size
    // move it: 600 - 25 = 575, then 700 - 25 = 675.
    const Change changes[] = {
        {"a row hidden", [&] { rows[1]->gameObject()->setActive(false); }, 500},
        {"the row shown again", [&] { rows[1]->gameObject()->setActive(true); }, 440},
        {"rows reordered", [&] { rows[2]->transform().setAsFirstSibling(); }, 600},
        {"a row moved by other code is put back", [&] { rows[2]->setAnchoredPosition({40, -300}); }, 600},
        {"the group's spacing", [&] { g->spacing = 0; }, 600},
        {"the group's padding", [&] { g->padding.top = 25; }, 575},
        {"the group's own size", [&] { list->getComponent<RectTransform>()->setSize({300, 700}); }, 675},
    };
    for (const Change& ch : changes) {
        SCOPED_TRACE(ch.what);
        ch.make();
        // A single frame has to be enough. Spacing and padding are plain fields written directly,
        // so the group must notice them without a setter call.
        Engine::step();
        EXPECT_FLOAT_EQ(topOf(2), ch.row2Top);
    }
    // A row that leaves the layout keeps its last place; the others close the gap.
    rows[2]->gameObject()->addComponent<LayoutElement>()->ignoreLayout = true;
    Engine::step();
    EXPECT_FLOAT_EQ(topOf(2), 675);
    EXPECT_FLOAT_EQ(topOf(0), 675);
    // 675 - 90 = 585 leaves no gap, which also proves the spacing change that row 2, being first,
    // could not show.
    EXPECT_FLOAT_EQ(topOf(1), 585);
}

TEST_F(Layout, AHorizontalRowCentresOrSharesItsSpace) {
    auto* c = canvas();
    auto* row = box(c, "Row", {0, 0}, {500, 100});
    auto* g = row->addComponent<HorizontalLayoutGroup>();
    g->spacing = 20;
    g->childAlignment = TextAnchor::MiddleCenter;
    auto* a = box(row, "A", {0, 0}, {100, 40})->getComponent<RectTransform>();
    auto* b = box(row, "B", {0, 0}, {100, 40})->getComponent<RectTransform>();
    Ui::applyLayouts();
    // The two boxes and the gap take 220 of 500, so half of the remaining 280 goes to the left: x
    // = 140. Vertically (100 - 40) / 2 = 30.
    EXPECT_EQ(a->screenRect(), (UiRect{140, 30, 100, 40}));
    EXPECT_EQ(b->screenRect(), (UiRect{260, 30, 100, 40}));

    g->childControlWidth = g->childForceExpandWidth = true;
    Ui::applyLayouts();
    // Without the gap 480 is left, so each child gets 240. The height is not controlled and stays
    // 40.
    EXPECT_EQ(a->screenRect(), (UiRect{0, 30, 240, 40}));
    EXPECT_EQ(b->screenRect(), (UiRect{260, 30, 240, 40}));
}

TEST_F(Layout, AGridWrapsCellsIntoRows) {
    auto* c = canvas();
    auto* grid = box(c, "Grid", {0, 0}, {250, 400});
    auto* g = grid->addComponent<GridLayoutGroup>();
    g->cellSize = {100, 50};
    g->spacing = {10, 10};
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(box(grid, "C" + std::to_string(i), {0, 0}, {1, 1})->getComponent<RectTransform>());
    Ui::applyLayouts();
    // two columns fit in 250; rows go down from the top (y = 400)
    EXPECT_EQ(cells[0]->screenRect(), (UiRect{0, 350, 100, 50}));
    EXPECT_EQ(cells[1]->screenRect(), (UiRect{110, 350, 100, 50}));
    EXPECT_EQ(cells[2]->screenRect(), (UiRect{0, 290, 100, 50}));
    EXPECT_EQ(cells[4]->screenRect(), (UiRect{0, 230, 100, 50}));
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->constraintCount = 3;
    Ui::applyLayouts();
    // A fixed column count ignores the width: the third cell starts at 2 * 110 = 220 and runs to
    // 320, past the grid's edge at 250.
    EXPECT_EQ(cells[2]->screenRect(), (UiRect{220, 350, 100, 50}));
}

TEST_F(Layout, AScrollViewShowsTheTopFirstAndScrollsToTheBottom) {
    auto* c = canvas();
    auto* view = box(c, "View", {0, 0}, {300, 200});
    view->addComponent<Image>();
    // The mask limits hits on the content to the view's rect, which the clicks on the far row
    // depend on.
    view->addComponent<RectMask2D>();
    auto* sr = view->addComponent<ScrollRect>();
    auto* content = SceneObject::create("Content", view)->addComponent<RectTransform>();
    content->place({0, 1}, {0, 0}, {300, 1000});
    content->pivot = {0, 1};
    sr->content = content;
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
    // 1 is the top and 0 the bottom. The range is 1000 - 200 = 800, so 0.5 lifts the content by
    // 400 and its top from 200 to 600.
    sr->setVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content->screenRect().yMin(), 0.0f);
    sr->setVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(content->screenRect().yMax(), 200 + 400);

    // Clipping: a row scrolled out of the view takes no clicks.
    int clicks = 0;
    button(content->gameObject(), "FarRow", {0, 0}, {300, 50}, &clicks);  // the content's bottom
    sr->setVerticalNormalizedPosition(1);
    // At the top position the row spans y from -800 to -750, so this point is on the row but
    // outside the view. The next point is inside the view, where the row is not.
    Ui::clickAt({150, -780});
    Ui::clickAt({150, 10});
    EXPECT_EQ(clicks, 0);
    sr->setVerticalNormalizedPosition(0);
    Ui::clickAt({150, 10});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Layout, TheDrawListIsInDrawOrderWithFinalColours) {
    auto* back = canvas("Back", 0);
    auto* front = canvas("Front", 3);
    // The front canvas gets its image before the back one has anything, so creation order cannot
    // produce the expected list.
    image(front, "Top", {0, 0}, {10, 10});
    auto* panel = box(back, "Panel", {0, 0}, {100, 100});
    panel->addComponent<CanvasGroup>()->alpha = 0.5f;
    Image* bg = panel->addComponent<Image>();
    bg->color = {1, 1, 1, 0.8f};
    auto* label = box(panel, "Label", {10, 10}, {80, 20})->addComponent<Text>();
    label->text = "Coins";
    label->fontSize = 20;
    image(back, "Hidden", {0, 0}, {10, 10})->setEnabled(false);

    std::vector<UiDrawItem> items = Ui::drawList();
    // The panel's image, its label and the front image remain. The disabled image adds no item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].graphic, bg);
    // The group's alpha multiplies the graphic's own: 0.5 * 0.8 = 0.4. The label starts from 1 and
    // ends at 0.5.
    EXPECT_FLOAT_EQ(items[0].color.a, 0.4f);
    EXPECT_EQ(items[1].kind, UiDrawItem::Kind::Text);
    EXPECT_EQ(*items[1].text, "Coins");
    EXPECT_FLOAT_EQ(items[1].color.a, 0.5f);
    EXPECT_FLOAT_EQ(items[1].fontSizePixels, 20);
    EXPECT_EQ(items[1].screenRect, (UiRect{10, 10, 80, 20}));
    EXPECT_EQ(items[2].graphic->name(), "Top") << "the higher canvas draws last";
}
