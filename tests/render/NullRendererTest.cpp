// The headless renderer: what it counts per frame, and the render state it keeps (screen,
// quality, render settings, camera projections, text metrics).
#include <gtest/gtest.h>

#include "common/EngineFixture.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"

using namespace eng;

namespace {
// The helpers put objects straight into the running scene and return component pointers; a test
// then changes them and steps the engine to have them counted.
class NullRendererTest : public EngineTest {
protected:
    // A camera at the origin looking along +Z.
    Camera* makeCamera() {
        SceneObject* o = SceneObject::create("Main Camera");
        o->setTag("MainCamera");
        return o->addComponent<Camera>();
    }
    // Without a mesh the object gets a box, and each call creates a separate material, so no two
    // of these objects share one.
    MeshRenderer* box(Vec3 at, MeshPtr mesh = nullptr) {
        SceneObject* o = SceneObject::create("Box");
        o->transform().setPosition(at);
        return o->addComponent<MeshRenderer>(mesh ? mesh : Mesh::box(), Material::create());
    }
};
}  // namespace

TEST_F(NullRendererTest, CountsOneDrawPerVisibleSubmeshInView) {
    EXPECT_STREQ(Renderer::backendName(), "null");
    EXPECT_FALSE(Renderer::hasWindow());
    makeCamera();
    // Places the boxes at x = -2 to 2, ten units ahead, all inside the view.
    for (int i = 0; i < 5; ++i) box({float(i) - 2.0f, 0, 10});
    MeshRenderer* hidden = box({0, 0, 12});
    // An inactive object and a disabled renderer are left out before culling, so neither shows up
    // in the drawn or the culled count.
    hidden->gameObject()->setActive(false);
    MeshRenderer* disabled = box({0, 1, 12});
    disabled->setEnabled(false);
    box({0, 0, -10});                                  // behind the camera
    box({0, 0, 5000});                                 // past the far plane
    MeshRenderer* noMaterial = box({1, 1, 10});
    // With no materials there is nothing to draw it with, and it is not counted as culled either,
    // although it stands in view.
    noMaterial->setSharedMaterials({});
    auto twoSlots = Mesh::merge({{Mesh::box(), {}, {}, Vec3::one(), Color::white(), 0},
                                 {Mesh::box(), {0, 1, 0}, {}, Vec3::one(), Color::white(), 1}});
    MeshRenderer* bus = box({0, -1, 8}, twoSlots);
    bus->setSharedMaterials({Material::create("Body"), Material::create("Glass")});

    Engine::step();
    RenderStats s = Renderer::stats();
    EXPECT_EQ(s.frames, 1u);
    // Five boxes and the bus are drawn; the two culled ones are those behind the camera and past
    // the far plane.
    EXPECT_EQ(s.meshesDrawn, 6);
    EXPECT_EQ(s.meshesCulled, 2);
    EXPECT_EQ(s.drawCalls, 7) << "five boxes, plus two submeshes of the bus";

    // The sky is one more draw, and only when the camera clears to it.
    RenderSettings::setSkybox(Material::sky(Color{0.2f, 0.4f, 0.9f}, Color::white(), Color::gray()));
    Engine::step();
    // Draw calls are counted afresh for each frame: 7 + 1 for the sky, not added to the earlier 7.
    EXPECT_EQ(Renderer::stats().drawCalls, 8);
    // The skybox stays set, so the drop back to 7 comes from the clear mode alone.
    Camera::main()->clearFlags = CameraClear::SolidColor;
    Engine::step();
    EXPECT_EQ(Renderer::stats().drawCalls, 7);
}

TEST_F(NullRendererTest, LayersOutsideTheCullingMaskAndFramesWithoutCameraDrawNothing) {
    box({0, 0, 10});
    Engine::step();
    EXPECT_EQ(Renderer::stats().drawCalls, 0) << "no camera, no 3D";
    Camera* cam = makeCamera();
    MeshRenderer* onUiLayer = box({0, 0, 10});
    onUiLayer->gameObject()->setLayer(5);
    // Clears bit 5 and leaves the other layers visible, so the first box is still drawn and the
    // one on layer 5 is not.
    cam->cullingMask = ~(1u << 5);
    Engine::step();
    EXPECT_EQ(Renderer::stats().meshesDrawn, 1);
}

TEST_F(NullRendererTest, MainCameraPrefersTaggedEnabledCameras) {
    SceneObject* other = SceneObject::create("Other");
    Camera* untagged = other->addComponent<Camera>();
    EXPECT_EQ(Camera::main(), untagged) << "any camera when none is tagged";
    Camera* tagged = makeCamera();
    EXPECT_EQ(Camera::main(), tagged);
    // A tag does not help a disabled camera: the choice falls back to the untagged one.
    tagged->setEnabled(false);
    EXPECT_EQ(Camera::main(), untagged);
    // Deactivating the object rules its camera out as well. With none left the result is null, so
    // callers must be ready for that.
    other->setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(NullRendererTest, CameraProjectsTheViewCentreToTheScreenCentre) {
    // Fixes the size so that the centre is known to be (400, 300).
    Screen::setResolution(800, 600, false);
    Camera* cam = makeCamera();
    cam->transform().setPosition({0, 2, -10});
    cam->transform().lookAt({0, 0, 0});
    Vec3 p = cam->worldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(p.x, 400, 0.5f);
    EXPECT_NEAR(p.y, 300, 0.5f);
    // z is the depth in world units: from (0, 2, -10) to the origin it is the root of 4 + 100,
    // about 10.2. Behind the camera it turns negative, which is how a caller tells such points
    // apart.
    EXPECT_NEAR(p.z, std::sqrt(104.0f), 1e-3f);
    EXPECT_LT(cam->worldToScreenPoint({0, 2, -20}).z, 0) << "behind the camera";
    EXPECT_GT(cam->worldToScreenPoint({3, 0, 0}).x, 400) << "+X is to the right";
    Vec3 origin, dir;
    // The reverse trip: the centre pixel must give a ray towards the point looked at. A dot
    // product of 1 means both unit vectors agree.
    cam->screenPointToRay({400, 300}, origin, dir);
    EXPECT_NEAR(dot(dir, (Vec3{0, 0, 0} - cam->transform().position()).normalized()), 1.0f, 1e-4f);
}

TEST_F(NullRendererTest, ScreenAndQualityKeepSaneValues) {
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    Screen::setResolution(648, 1404, true);  // what the lowest quality makes of a 1080x2340 phone
    EXPECT_EQ(Screen::currentResolution(), (Resolution{648, 1404, 60}));
    EXPECT_TRUE(Screen::fullScreen());
    // Each side is clamped on its own, -5 up to 16 and 100000 down to 8192, instead of the call
    // being refused.
    Screen::setResolution(-5, 100000, false);
    EXPECT_EQ(Screen::width(), 16);
    EXPECT_EQ(Screen::height(), 8192);
    EXPECT_FALSE(Screen::resolutions().empty());

    const auto& names = QualitySettings::names();
    ASSERT_EQ(names.size(), 4u);
    // Level 2 of 0 to 3 is the default, and the restart below must bring it back.
    EXPECT_EQ(QualitySettings::getQualityLevel(), 2);
    EXPECT_TRUE(QualitySettings::setQualityLevel(0));
    EXPECT_EQ(QualitySettings::getQualityLevel(), 0);
    // One below the range, one just past its end, and one far outside.
    for (int bad : {-1, 4, 1 << 30}) {
        EXPECT_FALSE(QualitySettings::setQualityLevel(bad)) << bad;
        EXPECT_EQ(QualitySettings::getQualityLevel(), 0) << "an unknown level keeps the current one";
    }

    RenderSettings::setAmbientIntensity(-3);
    EXPECT_EQ(RenderSettings::ambientIntensity(), 0.0f);
    // Differs from the default 1.0, so the check after the restart can tell a reset from a value
    // carried over.
    RenderSettings::setAmbientIntensity(0.5f);  // the night value

    // A new engine starts from the defaults again.
    Engine::shutdown();
    startEngine();
    EXPECT_EQ(QualitySettings::getQualityLevel(), 2);
    EXPECT_EQ(RenderSettings::ambientIntensity(), 1.0f);
    EXPECT_EQ(Screen::width(), 1280);
}

TEST_F(NullRendererTest, ScreenshotWithoutAWindowFailsWithOneLine) {
    int lines = 0;
    // Adds one for each log line that names the call. The callback holds a reference to the local
    // `lines`, so it must be unsubscribed before the test returns.
    int id = Log::subscribe([&](LogLevel, const std::string& l) { lines += l.find("saveScreenshot") != std::string::npos; });
    Engine::step();
    EXPECT_FALSE(Renderer::saveScreenshot((dir_ / "shot.png").string()));
    Log::unsubscribe(id);
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shot.png"));
}

// Text metrics come from the font file and need no window.
TEST(Font, MeasuresAndWrapsUtf8Text) {
    ASSERT_TRUE(Font::available()) << "DejaVu Sans (fonts-dejavu-core) is missing";
    Vec2 one = Font::measure("Dhaka", 20);
    Vec2 two = Font::measure("Dhaka Dhaka", 20);
    EXPECT_GT(one.x, 30);
    // More than double, because the space between the words has a width too.
    EXPECT_GT(two.x, 2 * one.x);
    EXPECT_NEAR(one.y, Font::lineHeight(20), 1e-3f);
    EXPECT_NEAR(Font::measure("Dhaka", 40).x, 2 * one.x, 0.5f) << "widths scale with the size";
    EXPECT_GT(Font::measure("Dhaka", 20, true).x, one.x) << "bold is wider";
    EXPECT_NEAR(Font::measure("a\nb\nc", 20).y, 3 * Font::lineHeight(20), 1e-3f);
    // Empty text has no height either, whereas any non-empty single line has the full line height.
    EXPECT_EQ(Font::measure("", 20), Vec2(0, 0));

    // Malformed UTF-8 and characters beyond ASCII measure without trouble.
    EXPECT_GT(Font::measure("\xff\xfe\xc3", 20).x, 0);
    EXPECT_GT(Font::measure("\xe0\xa6\xa2\xe0\xa6\xbe\xe0\xa6\x95\xe0\xa6\xbe", 20).x, 0);

    // The extra unit keeps rounding from pushing "Service" to the next line when the text fits
    // exactly.
    auto lines = Font::wrap("Local Service pays 500 coins per stop", 20, Font::measure("Local Service", 20).x + 1);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Local Service");
    for (auto& l : lines) EXPECT_LE(Font::measure(l, 20).x, Font::measure("Local Service", 20).x + 1) << l;
    // Room for about four letters, and no space to break at, so the word itself has to be split.
    auto cut = Font::wrap("Narayanganj", 20, Font::measure("Nara", 20).x + 0.5f);
    EXPECT_GE(cut.size(), 2u) << "a word longer than the line is cut";
    std::string joined;
    for (auto& l : cut) joined += l;
    EXPECT_EQ(joined, "Narayanganj") << "no character is lost when cutting";
    // Even at width 0 each letter gets a line, and the empty line between the two newlines makes
    // the third.
    EXPECT_EQ(Font::wrap("a\n\nb", 20, 0).size(), 3u) << "empty lines are kept";
}
