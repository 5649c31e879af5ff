// Control opacity: the stored choice, the two canvas groups and the marked button.
#include <gtest/gtest.h>

#include <vector>

#include "ShellFixture.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "ui/UISettings.h"

using namespace eng;

// Builds a settings panel wired to two canvas groups and three buttons, then checks that one
// stored opacity drives all of them. The value lives in Settings under canvasGroupAlpha and is
// read when the panel is created and when it is enabled again. SetCanvasGroupAlpha applies a new
// value, stores it and moves the mark. Tests call build themselves, so that they can put a value
// in Settings first.
class UISettingsTest : public ShellTest {
protected:
    const Color select{0.2f, 0.8f, 0.3f, 0.4f};  // the alphas are ignored: buttons show at 1
    const Color normal{0.5f, 0.5f, 0.6f, 0.1f};

    UISettings* settings = nullptr;
    CanvasGroup* controls = nullptr;
    CanvasGroup* dashboard = nullptr;
    std::vector<Image*> images;

    void build() {
        // The groups, colours and buttons are assigned inside the deferred build, so the panel
        // finds them in place when it first applies the opacity.
        buildDeferred([&] {
            SceneObject* c = canvas();
            controls = SceneObject::create("Controls", c)->addComponent<CanvasGroup>();
            dashboard = SceneObject::create("Dashboard", c)->addComponent<CanvasGroup>();
            auto* panel = SceneObject::create("Settings", c);
            settings = panel->addComponent<UISettings>();
            settings->controllCanvasGroup = controls;
            settings->dashboardCanvasGroup = dashboard;
            settings->selectColor = select;
            settings->normalColor = normal;
            // Buttons and images are filled in the same order, so the index markedButton returns
            // is also the button's position in the settings list: 0, 1 or 2.
            for (const char* name : {"Hidden", "Half", "Opaque"}) {
                auto* b = SceneObject::create(name, panel);
                b->addComponent<RectTransform>();
                images.push_back(b->addComponent<Image>());
                settings->buttons.push_back(b->addComponent<Button>());
            }
        });
    }
    // Which button is marked; the others must show the normal colour.
    int markedButton() const {
        // Stays -1 when no button carries the select colour, which matches none of the expected
        // indices.
        int marked = -1;
        for (int i = 0; i < int(images.size()); ++i) {
            Color c = images[size_t(i)]->color;
            if (c == Color{select.r, select.g, select.b, 1}) {
                EXPECT_EQ(marked, -1) << "two buttons marked";
                marked = i;
            } else {
                EXPECT_EQ(c, (Color{normal.r, normal.g, normal.b, 1})) << "button " << i;
            }
        }
        return marked;
    }
};

TEST_F(UISettingsTest, WithNoStoredOpacityTheControlsAreOpaqueAndTheThirdButtonMarked) {
    build();
    EXPECT_EQ(controls->alpha, 1.0f);
    EXPECT_EQ(dashboard->alpha, 1.0f);
    EXPECT_EQ(markedButton(), 2);
    // The fallback of -1 shows that 1 was really written to Settings and is not just a default on
    // reading.
    EXPECT_EQ(Settings::getFloat("canvasGroupAlpha", -1), 1.0f);
}

TEST_F(UISettingsTest, EachOpacityIsAppliedStoredAndMarkedByExactMatch) {
    build();
    struct Row { float value; int button; };
    // Only exactly 0 and 0.5 pick the first two buttons; anything else marks the third.
    const Row rows[] = {{0.0f, 0}, {0.5f, 1}, {1.0f, 2}, {0.25f, 2}, {0.5001f, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        // Cleared for every row, so after the loop only the last row's log line is left, and the
        // count of 1 shows that a call logs exactly once.
        infos.clear();
        settings->SetCanvasGroupAlpha(r.value);
        EXPECT_EQ(controls->alpha, r.value);
        EXPECT_EQ(dashboard->alpha, r.value);
        EXPECT_EQ(Settings::getFloat("canvasGroupAlpha", -1), r.value);
        EXPECT_EQ(markedButton(), r.button);
    }
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Value: 0.5001");
}

TEST_F(UISettingsTest, TheStoredOpacityIsAppliedOnCreationAndOnEveryEnabling) {
    Settings::setFloat("canvasGroupAlpha", 0.5f);
    build();
    EXPECT_EQ(controls->alpha, 0.5f);
    EXPECT_EQ(markedButton(), 1);

    // The stored value changes while the panel is inactive, so only a fresh read on enabling can
    // take the controls from 0.5 to 0 and the mark from button 1 to button 0.
    settings->gameObject()->setActive(false);
    Settings::setFloat("canvasGroupAlpha", 0.0f);  // changed elsewhere meanwhile
    settings->gameObject()->setActive(true);
    EXPECT_EQ(controls->alpha, 0.0f);
    EXPECT_EQ(dashboard->alpha, 0.0f);
    EXPECT_EQ(markedButton(), 0);
}
