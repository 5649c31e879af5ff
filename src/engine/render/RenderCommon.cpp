// RenderCommon.cpp - the part of drawing both backends share: the frame's draw list (camera,
// light, culling), the Screen and Renderer calls of platform/Render.h, and the choice of
// backend at start-up.
#include <algorithm>

#include "engine/render/RenderBackend.h"
#include "platform/Log.h"

namespace eng::render {

// Turns the scene into a per-frame draw list and routes the static Screen and Renderer calls to
// whichever backend is alive. At start-up installRenderer fills the shared screen state and then
// creates a backend, whose base constructor registers it as the current one. For a frame,
// collectFrame reads the main camera, settings and light, builds the matrices, culls renderers
// against the view volume and sorts what remains into opaque and transparent items. The static
// calls look up the current backend each time and fall back to a fixed answer when there is none.
std::shared_ptr<Backend> createNullRenderer();                                     // null/NullRenderer.cpp
std::shared_ptr<Backend> createGlRenderer(const EngineConfig& cfg, std::string& error);  // gl/GlRenderer.cpp

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------
Mat4 Mat4::inverse() const {
    // Cofactor method: inv receives the transposed cofactors, and each is divided by the
    // determinant at the end. For a uniform scale of 2, inv[0] is 2 * 2 * 1 = 4 and det is 8,
    // giving 0.5.
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first column of the matrix times the first row of the transposed cofactors gives the
    // determinant without computing further minors.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // r is still the identity here. A scale of zero on one axis ends up here, and so does a
    // uniform scale of 1e-7, whose determinant is about 1e-21.
    if (std::fabs(det) < 1e-20f) return r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

// Recurses up to the root, with the parent on the left so that the local transform applies first.
// A child at local x = 3 under an unrotated parent at x = 10 with scale 2 lands at 10 + 2 * 3 =
// 16.
Mat4 worldMatrix(const Transform& t) {
    Mat4 local = Mat4::trs(t.localPosition(), t.localRotation(), t.localScale());
    const Transform* p = t.parent();
    return p ? worldMatrix(*p) * local : local;
}

// ---------------------------------------------------------------------------------------------
// The frame's draw list
// ---------------------------------------------------------------------------------------------
namespace {
// Plane a*x + b*y + c*z + d = 0, with (a, b, c) pointing into the view volume.
struct Plane { float a, b, c, d; };

// The six planes of the view volume from a column-major view-projection matrix; a point is
// inside when a*x + b*y + c*z + d >= 0 for every plane.
void frustumPlanes(const Mat4& vp, Plane out[6]) {
    // A point is in view when each of its clip x, y and z lies between -w and w. Clip w is row 3
    // times the point, so x >= -w becomes (row 3 + row 0) >= 0 and x <= w becomes (row 3 - row 0)
    // >= 0.
    auto row = [&](int r) { return Plane{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
    Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Plane x, Plane y, float s) { return Plane{x.a + s * y.a, x.b + s * y.b, x.c + s * y.c, x.d + s * y.d}; };
    out[0] = add(r3, r0, 1); out[1] = add(r3, r0, -1);
    out[2] = add(r3, r1, 1); out[3] = add(r3, r1, -1);
    // Near and far. Adding row 2 for the near plane relies on the projection's depth starting at
    // -1; a 0..1 depth range would need row 2 alone.
    out[4] = add(r3, r2, 1); out[5] = add(r3, r2, -1);
    for (int i = 0; i < 6; ++i) {
        // With a unit normal the plane equation yields a distance in world units, which
        // sphereOutside needs to compare it with a radius.
        float l = std::sqrt(out[i].a * out[i].a + out[i].b * out[i].b + out[i].c * out[i].c);
        if (l > 0) out[i] = {out[i].a / l, out[i].b / l, out[i].c / l, out[i].d / l};
    }
}

// True once the sphere lies wholly behind one plane: with radius 2, a signed distance of -3 is
// outside, while -1 still reaches in. A sphere near a corner of the volume can pass all six tests
// without being in view, which costs a draw but loses nothing visible.
bool sphereOutside(const Plane planes[6], Vec3 c, float r) {
    for (int i = 0; i < 6; ++i)
        if (planes[i].a * c.x + planes[i].b * c.y + planes[i].c * c.z + planes[i].d < -r) return true;
    return false;
}
}  // namespace

// The list is reused between frames, so whatever a frame may leave unset is reset first. It holds
// plain pointers to the camera, renderers, meshes and materials and owns none of them, so it must
// be used while those objects still exist.
void collectFrame(FrameList& out, int width, int height) {
    out.opaque.clear();
    out.transparent.clear();
    out.renderersDrawn = out.renderersCulled = 0;
    out.camera = Camera::main();
    out.sky = nullptr;
    Color amb = RenderSettings::ambientLight();
    float ai = RenderSettings::ambientIntensity();
    out.ambient = {amb.r * ai, amb.g * ai, amb.b * ai, 1};
    out.fog = RenderSettings::fog();
    out.fogColor = RenderSettings::fogColor();
    out.fogDensity = RenderSettings::fogDensity();
    // Clears last frame's light, so that on is false when no light is active.
    out.light = {};
    if (Light* l = Light::active()) out.light = {true, l->direction().normalized(), l->color, l->intensity};
    // The early return leaves the matrices and camera position at their previous values, so
    // readers must check camera before using them.
    if (!out.camera) {
        out.clearColor = Color::black();
        return;
    }
    const Camera& cam = *out.camera;
    out.clearColor = cam.backgroundColor;
    if (cam.clearFlags == CameraClear::Skybox) {
        MaterialPtr sky = RenderSettings::skybox();
        if (sky) out.sky = sky.get();
    }
    float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    out.cameraPosition = cam.transform().position();
    out.view = Mat4::view(out.cameraPosition, cam.transform().rotation());
    out.projection = Mat4::perspective(cam.fieldOfView, aspect, cam.nearClipPlane, cam.farClipPlane);
    out.viewProjection = out.projection * out.view;
    Plane planes[6];
    frustumPlanes(out.viewProjection, planes);

    for (const MeshRenderer* r : MeshRenderer::all()) {
        if (!r->isVisible()) continue;
        // Masking with 31 keeps the shift within 32 bits. Layer 3 tests bit value 8.
        if (!(cam.cullingMask & (1u << (r->gameObject()->layer() & 31)))) continue;
        const Mesh* mesh = r->mesh().get();
        Mat4 model = worldMatrix(r->transform());
        const Bounds& b = mesh->bounds();
        Vec3 centre = model.transformPoint(b.center());
        // The length of each matrix column is the world scale along that local axis, parents
        // included.
        float sx = Vec3{model.at(0, 0), model.at(1, 0), model.at(2, 0)}.length();
        float sy = Vec3{model.at(0, 1), model.at(1, 1), model.at(2, 1)}.length();
        float sz = Vec3{model.at(0, 2), model.at(1, 2), model.at(2, 2)}.length();
        // The half diagonal of the box times the largest axis scale: extents (1, 2, 2) have length
        // 3, and with scales 1, 1 and 4 the radius is 12.
        float radius = b.extents().length() * std::max(sx, std::max(sy, sz));
        if (sphereOutside(planes, centre, radius)) {
            out.renderersCulled++;
            continue;
        }
        // Counts renderers, not draw items, so a mesh with three submeshes adds one.
        out.renderersDrawn++;
        // Measured to the centre of the bounds rather than the object's origin, and shared by all
        // submeshes of the renderer.
        float dist = (centre - out.cameraPosition).length();
        const int mats = r->materialCount();
        for (int s = 0; s < mesh->submeshCount(); ++s) {
            if (mesh->submeshes()[size_t(s)].indexCount == 0) continue;
            // Submeshes beyond the last material reuse it: four submeshes with two materials take
            // 0, 1, 1, 1.
            const Material* mat = r->sharedMaterialAt(std::min(s, mats - 1));
            if (!mat) continue;
            DrawItem item{r, mesh, mat, s, model, dist};
            (mat->transparent() ? out.transparent : out.opaque).push_back(item);
        }
    }
    // Blending needs what lies behind to be drawn first. Opaque items keep the order in which they
    // were gathered.
    std::sort(out.transparent.begin(), out.transparent.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
}

// ---------------------------------------------------------------------------------------------
// Backend base and the static calls
// ---------------------------------------------------------------------------------------------
namespace {
// Does not own the backend; the constructor and destructor below maintain it.
Backend* gCurrent = nullptr;
ScreenState gScreen;
}  // namespace

Backend::Backend() { gCurrent = this; }
Backend::~Backend() {
    // A backend destroyed after a newer one was constructed must not clear the newer one's
    // registration.
    if (gCurrent == this) gCurrent = nullptr;
}
Backend* current() { return gCurrent; }
ScreenState& screen() { return gScreen; }

bool Backend::saveScreenshot(const std::string& path) {
    Log::warning("saveScreenshot: no window is open, so there is no frame to write to " + path);
    return false;
}
Color Backend::readPixel(int, int) { return Color::clear(); }

// Fixed 16:9 list for backends that do not override it.
std::vector<Resolution> Backend::displayModes() const {
    return {{1920, 1080, 60}, {1600, 900, 60}, {1280, 720, 60}, {1024, 576, 60}, {800, 450, 60}};
}

// Stores the screen size and resets the settings before creating a backend. The size is clamped,
// so a configured width of 0 becomes 16 and 10000 becomes 8192.
void installRenderer(const EngineConfig& cfg) {
    gScreen = ScreenState{std::clamp(cfg.windowWidth, 16, 8192), std::clamp(cfg.windowHeight, 16, 8192), cfg.fullscreen};
    RenderSettings::reset();
    QualitySettings::reset();
    if (!cfg.headless) {
        std::string error;
        // A null result means the window could not be opened, with the reason in error; control
        // then falls through to the null renderer.
        if (auto gl = createGlRenderer(cfg, error)) {
            Engine::addSubsystem(gl);
            return;
        }
        Log::error("renderer: cannot open a window: " + error);
    }
    Engine::addSubsystem(createNullRenderer());
}

}  // namespace eng::render

namespace eng {

int Screen::width() { return render::screen().width; }
int Screen::height() { return render::screen().height; }
Resolution Screen::currentResolution() { return {render::screen().width, render::screen().height, 60}; }
// Applies the same limits as installRenderer, so the stored size never reaches zero.
void Screen::setResolution(int width, int height, bool fullscreen) {
    auto& s = render::screen();
    s.width = std::clamp(width, 16, 8192);
    s.height = std::clamp(height, 16, 8192);
    s.fullscreen = fullscreen;
}
bool Screen::fullScreen() { return render::screen().fullscreen; }
// The flag is stored before the backend is told, so a backend that reads screen() during the call
// sees the new value.
void Screen::setFullScreen(bool on) {
    render::screen().fullscreen = on;
    if (auto* b = render::current()) b->applyFullScreen(on);
}
// Without a backend the only mode offered is the current size.
std::vector<Resolution> Screen::resolutions() {
    if (auto* b = render::current()) return b->displayModes();
    return {{render::screen().width, render::screen().height, 60}};
}

const char* Renderer::backendName() { return render::current() ? render::current()->backendName() : "none"; }
bool Renderer::hasWindow() { return render::current() && render::current()->hasWindow(); }
// Returns a copy, taken after the refresh so that lazily counted figures are current; all defaults
// when there is no backend.
RenderStats Renderer::stats() {
    render::Backend* b = render::current();
    if (!b) return RenderStats{};
    b->refreshStats();
    return b->stats;
}
bool Renderer::saveScreenshot(const std::string& path) {
    if (!render::current()) {
        Log::warning("saveScreenshot: the engine is not running; nothing written to " + path);
        return false;
    }
    return render::current()->saveScreenshot(path);
}
Color Renderer::readPixel(int x, int y) { return render::current() ? render::current()->readPixel(x, y) : Color::clear(); }

}  // namespace eng
