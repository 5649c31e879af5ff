// RenderBackend.h - what the two renderer backends (engine/render/null, engine/render/gl)
// share: 4x4 matrices, the per-frame draw list built from the scene, the screen state, and
// the backend interface behind the static calls of platform/Render.h.
// Engine code only; game code sees platform/Render.h.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Render.h"

namespace eng::render {

// ---------------------------------------------------------------------------------------------
// Column-major 4x4 matrix (m[col * 4 + row]), the layout OpenGL takes.
// ---------------------------------------------------------------------------------------------
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    void store(float out[16]) const { std::memcpy(out, m, sizeof m); }

    Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(row, k) * b.at(k, c);
                r.at(row, c) = s;
            }
        return r;
    }
    Vec3 transformPoint(Vec3 p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }
    // Translation * rotation * scale.
    static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
        Mat4 r;
        float x = q.x, y = q.y, z = q.z, w = q.w;
        float r00 = 1 - 2 * (y * y + z * z), r01 = 2 * (x * y - z * w), r02 = 2 * (x * z + y * w);
        float r10 = 2 * (x * y + z * w), r11 = 1 - 2 * (x * x + z * z), r12 = 2 * (y * z - x * w);
        float r20 = 2 * (x * z - y * w), r21 = 2 * (y * z + x * w), r22 = 1 - 2 * (x * x + y * y);
        r.at(0, 0) = r00 * s.x; r.at(0, 1) = r01 * s.y; r.at(0, 2) = r02 * s.z; r.at(0, 3) = t.x;
        r.at(1, 0) = r10 * s.x; r.at(1, 1) = r11 * s.y; r.at(1, 2) = r12 * s.z; r.at(1, 3) = t.y;
        r.at(2, 0) = r20 * s.x; r.at(2, 1) = r21 * s.y; r.at(2, 2) = r22 * s.z; r.at(2, 3) = t.z;
        return r;
    }
    // World to camera space for a camera at `pos` turned by `rot` (camera looks along +Z).
    static Mat4 view(Vec3 pos, Quat rot) {
        Quat inv = rot.inverse();
        Mat4 r = trs({}, inv, Vec3::one());
        Vec3 t = inv * (-pos);
        r.at(0, 3) = t.x; r.at(1, 3) = t.y; r.at(2, 3) = t.z;
        return r;
    }
    // Left-handed perspective: camera-space +Z maps into the screen, depth -1..1 from near to far.
    static Mat4 perspective(float fovYDeg, float aspect, float nearZ, float farZ) {
        Mat4 r;
        float f = 1.0f / std::tan(std::max(1.0f, std::min(179.0f, fovYDeg)) * kDeg2Rad * 0.5f);
        nearZ = std::max(1e-4f, nearZ);
        farZ = std::max(nearZ * 1.001f, farZ);
        r.at(0, 0) = f / (aspect > 0 ? aspect : 1.0f);
        r.at(1, 1) = f;
        r.at(2, 2) = (farZ + nearZ) / (farZ - nearZ);
        r.at(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
        r.at(3, 2) = 1.0f;
        r.at(3, 3) = 0.0f;
        return r;
    }
    // Determinant sign of the upper 3x3: negative for a mirroring transform.
    float det3() const {
        return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) - at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
               at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    }
    Mat4 inverse() const;  // general inverse (identity when singular)
};

// The object's world matrix through its whole parent chain (exact under non-uniform scale).
Mat4 worldMatrix(const Transform& t);

// ---------------------------------------------------------------------------------------------
// The frame's draw list
// ---------------------------------------------------------------------------------------------
struct DrawItem {
    const MeshRenderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    int submesh = 0;
    Mat4 model;
    float distance = 0;  // from the camera, for sorting transparent items
};

struct LightInfo {
    bool on = false;
    Vec3 direction{0, -1, 0};  // the way the light travels
    Color color = Color::white();
    float intensity = 0;
};

struct FrameList {
    const Camera* camera = nullptr;  // nullptr: nothing 3D this frame (the clear colour only)
    Mat4 view, projection, viewProjection;
    Vec3 cameraPosition{};
    Color clearColor = Color::black();
    const Material* sky = nullptr;   // drawn behind everything when the camera clears to the sky
    LightInfo light;
    Color ambient = Color::black();  // ambientLight x ambientIntensity
    bool fog = false;
    Color fogColor;
    float fogDensity = 0;
    std::vector<DrawItem> opaque, transparent;  // transparent: far to near
    int renderersDrawn = 0, renderersCulled = 0;
};

// Fills `out` from the scene: the main camera, the light, the settings, and every visible
// renderer inside the camera's view (one item per submesh). Keeps out's capacity.
void collectFrame(FrameList& out, int width, int height);

// ---------------------------------------------------------------------------------------------
// The backend behind Renderer and Screen
// ---------------------------------------------------------------------------------------------
class Backend : public Subsystem {
public:
    Backend();
    ~Backend() override;
    int order() const override { return 1000; }  // draws after every other subsystem's late step

    virtual const char* backendName() const = 0;
    virtual bool hasWindow() const { return false; }
    virtual bool saveScreenshot(const std::string& path);
    virtual Color readPixel(int x, int y);
    virtual void applyFullScreen(bool) {}                  // the window's mode changed by the game
    virtual std::vector<Resolution> displayModes() const;  // largest first
    // Brings `stats` up to date before they are read (a backend may count lazily).
    virtual void refreshStats() {}

    RenderStats stats;
};

Backend* current();  // nullptr before the engine starts and after it stops

// The drawing resolution and the full-screen flag (platform/Render.h Screen).
struct ScreenState {
    int width = 1280, height = 720;
    bool fullscreen = false;
};
ScreenState& screen();

// Adds the windowed or the headless renderer to the engine (engine/Backends.cpp). Without a
// display the windowed one fails with one log line and the null renderer serves instead;
// Renderer::hasWindow() then answers false.
void installRenderer(const EngineConfig& cfg);

}  // namespace eng::render
