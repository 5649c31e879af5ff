// Bus painting: one material slot of one renderer, both colours, nothing else; indices and
// slots that do not exist paint nothing and say so.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ShellFixture.h"
#include "garage/BusModelView.h"
#include "garage/BusView.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "state/Catalogue.h"

using namespace eng;

// Paints buses through the SetColor methods of BusView and BusModelView, then reads the colours
// back from the renderers. The buses start from one list of material pointers, so a painted
// renderer has to take its own copy of one slot while the list and the other users keep their
// colours. The colour table reaches a view either through its colorSO field or through the
// installed GameContent, and both routes are covered. Bad indices, bad slots and a missing
// renderer must leave the renderer without any material of its own.
class BusPaintTest : public ShellTest {
protected:
    // The template's materials, shared by every bus made from it: glass, body (slot 1), trim.
    const Color glassColor{0.1f, 0.2f, 0.3f, 0.5f};
    // Differs from both main colours in the table, so a comparison with it tells a painted slot
    // from an untouched one.
    const Color bodyColor{0.9f, 0.9f, 0.9f, 1};
    const Color trimColor{0.2f, 0.2f, 0.2f, 1};
    // The order fixes the slot numbers 0 to 2. Members initialise in declaration order, so the
    // three colours must stay declared above this list.
    std::vector<MaterialPtr> shared = {Material::create("Glass", ShaderKind::Lit, glassColor),
                                       Material::create("Body", ShaderKind::Lit, bodyColor),
                                       Material::create("Trim", ShaderKind::Lit, trimColor)};
    // Two entries make 0 and 1 the valid indices. The out-of-range rows further down count on 2
    // being the first index past the end.
    std::shared_ptr<ColorSettings> table = std::make_shared<ColorSettings>(ColorSettings{{
        {"Ivory", {1, 1, 0.9f, 1}, {1, 1, 1, 1}},
        {"Signal Red", {0.8f, 0.1f, 0.1f, 1}, {1, 0.4f, 0.4f, 1}},
    }});

    // The builder captures this fixture and reads its shared list and table when it runs, so the
    // template must not be used after the test ends.
    Template busTemplate() {
        return {"Bus", [this](SceneObject& root) {
                    auto* body = SceneObject::create("Body", &root);
                    auto* r = body->addComponent<MeshRenderer>(Mesh::box());
                    r->setSharedMaterials(shared);
                    auto* view = root.addComponent<BusView>();
                    view->busModel = r;
                    view->skinMaterialID = 1;
                    view->colorSO = table;
                }};
    }
    // Searches the hierarchy instead of reading the view's busModel, so it still finds the
    // renderer in the row where that field is cleared.
    static MeshRenderer* rendererOf(SceneObject* bus) { return bus->getComponentInChildren<MeshRenderer>(); }
    // The slot's colours as drawn (the renderer's own copy when it made one).
    static std::pair<Color, Color> colours(MeshRenderer* r, int slot) {
        MaterialPtr m = r->sharedMaterials()[size_t(slot)];
        return {m->getColor("_Color"), m->getColor("_ReflectColor")};
    }
};

TEST_F(BusPaintTest, PaintingSetsBothColoursOnOneSlotOfOneBusOnly) {
    Template t = busTemplate();
    SceneObject* painted = instantiate(t);
    SceneObject* other = instantiate(t);
    // The fixture sets no reflection colour on its materials, so the starting value is read before
    // painting and compared on the unpainted bus afterwards.
    const Color oldReflect = shared[1]->getColor("_ReflectColor");

    painted->getComponent<BusView>()->SetColor(1);

    MeshRenderer* r = rendererOf(painted);
    EXPECT_TRUE(r->hasOwnMaterial(1));
    EXPECT_EQ(colours(r, 1).first, table->vehicleColors[1].mainColor);
    EXPECT_EQ(colours(r, 1).second, table->vehicleColors[1].reflectionColor);
    EXPECT_EQ(colours(r, 0).first, glassColor) << "another slot was painted";
    EXPECT_EQ(colours(r, 2).first, trimColor) << "another slot was painted";
    EXPECT_FALSE(r->hasOwnMaterial(0));
    EXPECT_FALSE(r->hasOwnMaterial(2));

    MeshRenderer* o = rendererOf(other);
    EXPECT_EQ(colours(o, 1).first, bodyColor) << "the other bus changed colour";
    EXPECT_EQ(colours(o, 1).second, oldReflect);
    EXPECT_EQ(shared[1]->getColor("_Color"), bodyColor) << "the template's material was painted";
    EXPECT_TRUE(warnings.empty());
}

TEST_F(BusPaintTest, TheDisplayModelPaintsTheSameWayFromTheGamesTable) {
    // Neither view is given a table: both read the game's.
    GameContent c;
    // Only the colours are filled in, and colorSO stays unset on both views below, so a painted
    // slot proves that the table came from the installed content.
    c.colors = table;
    GameContent::install(c);
    auto* bus = SceneObject::create("Bus");
    auto* busRenderer = bus->addComponent<MeshRenderer>(Mesh::box());
    busRenderer->setSharedMaterials(shared);
    auto* busView = bus->addComponent<BusView>();
    busView->busModel = busRenderer;
    busView->skinMaterialID = 1;
    auto* model = SceneObject::create("DisplayModel");
    auto* modelRenderer = model->addComponent<MeshRenderer>(Mesh::box());
    modelRenderer->setSharedMaterials(shared);
    auto* modelView = model->addComponent<BusModelView>();
    modelView->busModel = modelRenderer;
    // A different slot from the bus's 1, with the same three materials behind both. The model's
    // slot 1 must still show the body colour at the end, although the bus has painted its own slot
    // 1.
    modelView->skinMaterialID = 2;

    busView->SetColor(1);
    modelView->SetColor(1);
    EXPECT_EQ(colours(busRenderer, 1).second, table->vehicleColors[1].reflectionColor);
    EXPECT_EQ(colours(modelRenderer, 2).first, table->vehicleColors[1].mainColor);
    EXPECT_EQ(colours(modelRenderer, 2).second, table->vehicleColors[1].reflectionColor);
    EXPECT_EQ(colours(modelRenderer, 1).first, bodyColor);
    // Puts empty content back so that later tests do not find this table. The checks above are
    // EXPECTs, which do not return early, so a failed one still reaches this line.
    GameContent::install(GameContent{});
}

TEST_F(BusPaintTest, AnIndexOrSlotThatDoesNotExistPaintsNothingWithOneWarning) {
    struct Row { const char* what; int index; int slot; bool setRenderer; };
    // Each row breaks one thing and keeps the rest valid: slot 3 is one past the trim in slot 2
    // and is paired with the valid index 0.
    const Row rows[] = {
        {"negative index", -1, 1, true},
        {"index past the table", 2, 1, true},
        {"far past the table", 1000000, 1, true},
        {"slot the renderer does not have", 0, 3, true},
        {"no renderer set", 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SceneObject* bus = instantiate(busTemplate());
        auto* view = bus->getComponent<BusView>();
        view->skinMaterialID = row.slot;
        if (!row.setRenderer) view->busModel = nullptr;
        auto* model = bus->addComponent<BusModelView>();
        model->busModel = row.setRenderer ? view->busModel : nullptr;
        model->skinMaterialID = row.slot;
        model->colorSO = table;
        // Drops whatever the set-up logged, so the count of 2 below is one warning from each of
        // the two SetColor calls.
        warnings.clear();

        view->SetColor(row.index);
        model->SetColor(row.index);

        EXPECT_EQ(warnings.size(), 2u);
        MeshRenderer* r = rendererOf(bus);
        for (int s = 0; s < 3; ++s) EXPECT_FALSE(r->hasOwnMaterial(s)) << "slot " << s;
        EXPECT_EQ(colours(r, 1).first, bodyColor);
    }
}
