// Render.h - what the game draws and how: meshes, materials, textures, mesh renderers, the
// camera, the light, the scene's render settings, quality levels, the screen, text metrics
// and screenshots.
//
// Section map
//   1. Texture          RGBA pixels, shared between materials
//   2. Mesh             vertices in material slots; procedural primitives; merged meshes
//   3. Material         named colours, floats and textures, keywords; shared or per renderer
//   4. MeshRenderer     draws a mesh with one material per slot
//   5. Camera           perspective view; Camera::main()
//   6. Light            the directional light
//   7. RenderSettings   ambient, fog, the sky
//   8. QualitySettings  named quality levels
//   9. Screen           drawing resolution and the window's full-screen mode
//  10. Font             text metrics from the game's font file (works headless)
//  11. Renderer         frame statistics and screenshots
//
// Everything here works headless: the null renderer keeps every state, counts what it would
// draw, and draws nothing. Meshes, materials and textures are shared values held by
// std::shared_ptr; the renderers and the GPU caches hold them, nothing in a scene owns them.
//
// Conventions: the world of platform/Math.h (left-handed, +Y up, +Z forward); colours are
// RGBA floats 0..1 drawn as they stand (no colour-space conversion); screen positions are in
// pixels of the drawing resolution with the origin at the bottom-left corner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace eng {

class Texture;
class Mesh;
class Material;
using TexturePtr = std::shared_ptr<Texture>;
using MeshPtr = std::shared_ptr<Mesh>;
using MaterialPtr = std::shared_ptr<Material>;

// An axis-aligned box.
struct Bounds {
    Vec3 min{}, max{};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    bool contains(Vec3 p) const {
        return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
    }
};

// ---------------------------------------------------------------------------------------------
// 1. Texture
// ---------------------------------------------------------------------------------------------
// RGBA8 pixels, row 0 at the top. The GPU copy is made on first use and remade after
// setPixels. Textures are sampled with linear filtering and repeat.
class Texture {
public:
    // nullptr (and one warning) when the size is not positive, larger than 8192 on a side, or
    // the pixel count does not match width * height * 4 bytes.
    static TexturePtr fromPixels(int width, int height, std::vector<uint8_t> rgba, std::string name = "Texture");
    static TexturePtr solid(Color c, std::string name = "Solid");  // 1x1
    // Reads a PNG or JPEG file (at most 8192 on a side); nullptr with one warning otherwise.
    static TexturePtr load(const std::string& path);
    // The live texture with this id, or nullptr: an interface Sprite names a run-time texture
    // by `textureId = uint32_t(texture->id())`.
    static TexturePtr find(uint64_t id);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& name() const { return name_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    bool setPixels(std::vector<uint8_t> rgba);  // same size; false (and a warning) otherwise
    Color pixel(int x, int y) const;            // clamped to the edges
    uint64_t id() const { return id_; }          // unique per texture (never 0), for caches
    uint64_t version() const { return version_; }
    ~Texture();

private:
    Texture() = default;
    int width_ = 0, height_ = 0;
    std::string name_;
    std::vector<uint8_t> pixels_;
    uint64_t id_ = 0, version_ = 1;
};

// ---------------------------------------------------------------------------------------------
// 2. Mesh
// ---------------------------------------------------------------------------------------------
struct Vertex {
    Vec3 position{};
    Vec3 normal{0, 1, 0};
    Color color = Color::white();  // multiplied with the material's "_Color"
    Vec2 uv{};
};

// A run of triangles drawn with one material slot of the renderer.
struct Submesh {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// Triangles grouped in submeshes; submesh i is drawn with the renderer's material slot i.
// The outward side of a triangle is the side its vertex normals point to (the primitives and
// merge() keep that so; fromData() reorders triangles whose winding disagrees).
class Mesh {
public:
    // One-submesh data with indices into `vertices` (3 per triangle). nullptr with one warning
    // when an index is out of range or the index count is not a multiple of 3.
    static MeshPtr fromData(std::vector<Vertex> vertices, std::vector<uint32_t> indices, std::string name = "Mesh");
    // Several submeshes: `submeshIndices[i]` are the triangles of slot i.
    static MeshPtr fromSubmeshes(std::vector<Vertex> vertices, const std::vector<std::vector<uint32_t>>& submeshIndices,
                                 std::string name = "Mesh");

    // Primitives, centred on the origin unless said otherwise, in one submesh, vertex colour
    // `color`. Segment counts are clamped to sane ranges (3..128 around, 2..64 rings).
    static MeshPtr box(Vec3 size = Vec3::one(), Color color = Color::white());
    static MeshPtr cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16, Color color = Color::white());  // axis +Y
    static MeshPtr sphere(float radius = 0.5f, int segments = 16, int rings = 12, Color color = Color::white());
    static MeshPtr capsule(float radius = 0.5f, float height = 2.0f, int segments = 16, Color color = Color::white());  // axis +Y, total height
    static MeshPtr plane(Vec2 size = {10, 10}, int subdivisions = 1, Color color = Color::white());  // XZ, faces +Y; uv 0..1
    static MeshPtr quad(Vec2 size = {1, 1}, Color color = Color::white());  // XY, faces -Z (toward a camera looking +Z)

    // One piece of a merged mesh: `mesh` placed by position/rotation/scale, its vertex colours
    // multiplied by `color`, its triangles put in submesh `slot` of the result.
    struct Part {
        MeshPtr mesh;
        Vec3 position{};
        Quat rotation{};
        Vec3 scale = Vec3::one();
        Color color = Color::white();
        int slot = 0;
    };
    // The parts in one mesh with as many submeshes as the highest slot + 1 (an unused slot is
    // an empty submesh). Parts without a mesh are skipped; a negative slot counts as 0.
    static MeshPtr merge(const std::vector<Part>& parts, std::string name = "Merged");

    const std::string& name() const { return name_; }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<Submesh>& submeshes() const { return submeshes_; }
    int vertexCount() const { return int(vertices_.size()); }
    int triangleCount() const { return int(indices_.size() / 3); }
    int submeshCount() const { return int(submeshes_.size()); }
    const Bounds& bounds() const { return bounds_; }  // local space
    uint64_t id() const { return id_; }                // unique per mesh, for caches

private:
    Mesh() = default;
    static MeshPtr build(std::vector<Vertex> v, std::vector<uint32_t> idx, std::vector<Submesh> subs, std::string name);
    std::string name_;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Submesh> submeshes_;
    Bounds bounds_;
    uint64_t id_ = 0;
};

// ---------------------------------------------------------------------------------------------
// 3. Material
// ---------------------------------------------------------------------------------------------
// How a material is shaded.
enum class ShaderKind {
    Lit,    // "_Color" x vertex colour x "_MainTex", lit by ambient and the directional light,
            // plus "_EmissionColor" while "_EMISSION" is on, then fog
    Unlit,  // "_Color" x vertex colour x "_MainTex", no light, fog
    Sky,    // a sky material for RenderSettings::skybox: "_SkyColor" overhead, "_HorizonColor"
            // at the horizon, "_GroundColor" below, scaled by the float "_Exposure"
};

// Named properties in the style of shader properties. A new material has "_Color" white,
// "_ReflectColor" black, "_EmissionColor" black, "_Exposure" 1, no texture and no keyword.
// While "_EMISSION" is on and "_EmissionColor" is black, the material glows in its "_Color".
// Copies (clone, or the copy a renderer makes for itself) share the textures, not the colours.
class Material {
public:
    explicit Material(std::string name = "Material", ShaderKind shader = ShaderKind::Lit);
    static MaterialPtr create(std::string name = "Material", ShaderKind shader = ShaderKind::Lit, Color color = Color::white());
    static MaterialPtr sky(Color skyColor, Color horizonColor, Color groundColor, std::string name = "Sky");
    MaterialPtr clone() const;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    ShaderKind shader() const { return shader_; }
    void setShader(ShaderKind s) { shader_ = s; touch(); }

    void setColor(const std::string& property, Color c);
    Color getColor(const std::string& property) const;  // black (0,0,0,0) when never set
    bool hasColor(const std::string& property) const { return colors_.count(property) != 0; }
    Color color() const { return getColor("_Color"); }
    void setColor(Color c) { setColor("_Color", c); }

    void setFloat(const std::string& property, float v);
    float getFloat(const std::string& property) const;  // 0 when never set

    void setTexture(const std::string& property, TexturePtr t);  // nullptr clears
    TexturePtr getTexture(const std::string& property) const;
    TexturePtr mainTexture() const { return getTexture("_MainTex"); }
    void setMainTexture(TexturePtr t) { setTexture("_MainTex", std::move(t)); }
    Vec2 textureScale() const { return texScale_; }  // repeats of "_MainTex" across the uv range
    void setTextureScale(Vec2 s) { texScale_ = s; touch(); }

    void enableKeyword(const std::string& keyword);
    void disableKeyword(const std::string& keyword);
    bool isKeywordEnabled(const std::string& keyword) const;

    // Transparent materials blend by their alpha and are drawn after the opaque ones.
    bool transparent() const { return transparent_; }
    void setTransparent(bool t) { transparent_ = t; touch(); }

    uint64_t version() const { return version_; }  // bumped by every change

private:
    void touch() { ++version_; }
    std::string name_;
    ShaderKind shader_;
    std::unordered_map<std::string, Color> colors_;
    std::unordered_map<std::string, float> floats_;
    std::unordered_map<std::string, TexturePtr> textures_;
    std::vector<std::string> keywords_;
    Vec2 texScale_{1, 1};
    bool transparent_ = false;
    uint64_t version_ = 1;
};

// ---------------------------------------------------------------------------------------------
// 4. MeshRenderer
// ---------------------------------------------------------------------------------------------
// Draws `mesh` at its object's transform while enabled and active in the hierarchy. Submesh i
// uses material slot i; submeshes beyond the last slot use the last material; a renderer
// without materials or without a mesh draws nothing.
//
// sharedMaterial is the material as the template gave it, possibly shared with many
// renderers. material() gives this renderer its own copy on the first call (and from then on
// returns that copy), so painting one bus never changes another made from the same template.
// A prototype copy (instantiate) starts with the original's current materials as its shared
// ones and makes its own copies again when asked.
class MeshRenderer : public Copyable<MeshRenderer, Component> {
public:
    MeshRenderer();
    explicit MeshRenderer(MeshPtr mesh, MaterialPtr material = nullptr);
    MeshRenderer(const MeshRenderer& o);
    ~MeshRenderer() override;

    const MeshPtr& mesh() const { return mesh_; }
    void setMesh(MeshPtr m) { mesh_ = std::move(m); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    // Slot 0.
    MaterialPtr sharedMaterial() const { return slots_.empty() ? nullptr : slots_[0].material; }
    void setSharedMaterial(MaterialPtr m);
    // All slots, as shared (a slot whose own copy was made answers the copy).
    std::vector<MaterialPtr> sharedMaterials() const;
    void setSharedMaterials(std::vector<MaterialPtr> ms);
    int materialCount() const { return int(slots_.size()); }
    // Slot `slot` as sharedMaterials() gives it, without copying the list; null out of range.
    const Material* sharedMaterialAt(int slot) const {
        return slot >= 0 && slot < int(slots_.size()) ? slots_[size_t(slot)].material.get() : nullptr;
    }

    // This renderer's own copy of slot `slot` (made on the first call). Asserts on a slot out
    // of range (call setSharedMaterials first) and answers nullptr in release builds.
    MaterialPtr material(int slot = 0);
    // Own copies of every slot.
    std::vector<MaterialPtr> materials();
    bool hasOwnMaterial(int slot = 0) const { return slot >= 0 && slot < int(slots_.size()) && slots_[size_t(slot)].own; }

    Bounds worldBounds() const;  // the mesh's bounds moved by the transform (empty at the origin without a mesh)
    bool isVisible() const;       // enabled, active in the hierarchy, with a mesh and a material

    // Every live renderer (for the renderer backends; the order changes as renderers go; do
    // not store the list).
    static const std::vector<MeshRenderer*>& all();

private:
    struct Slot { MaterialPtr material; bool own = false; };
    MeshPtr mesh_;
    std::vector<Slot> slots_;
    bool enabled_ = true;
    size_t registryIndex_ = 0;
};

// ---------------------------------------------------------------------------------------------
// 5. Camera
// ---------------------------------------------------------------------------------------------
enum class CameraClear { Skybox, SolidColor };

// A perspective camera looking along its transform's +Z. Camera::main() is the enabled
// camera on an active object tagged "MainCamera" (the lowest depth first), else any enabled,
// active camera; behaviours that follow the bus move its transform.
class Camera : public Copyable<Camera, Component> {
public:
    float fieldOfView = 60.0f;         // vertical, degrees
    float nearClipPlane = 0.3f;        // metres
    float farClipPlane = 1000.0f;      // metres
    CameraClear clearFlags = CameraClear::Skybox;  // Skybox without RenderSettings::skybox clears to backgroundColor
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    uint32_t cullingMask = 0xFFFFFFFFu;  // layers drawn (bit n = layer n)
    float depth = 0;                     // the lowest-depth main camera wins

    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    static Camera* main();

    float aspect() const;  // of the current drawing resolution
    // World point to screen pixels (origin bottom-left); z is the distance along the view
    // direction (negative behind the camera).
    Vec3 worldToScreenPoint(Vec3 world) const;
    // The world ray through a screen pixel: origin on the near plane and a unit direction.
    void screenPointToRay(Vec2 screen, Vec3& origin, Vec3& direction) const;

    // Column-major 4x4 matrices of this camera (for the backends and for tests).
    void viewMatrix(float out[16]) const;
    void projectionMatrix(float out[16]) const;

    Camera();
    Camera(const Camera& o);
    ~Camera() override;
    static const std::vector<Camera*>& all();

private:
    bool enabled_ = true;
};

// ---------------------------------------------------------------------------------------------
// 6. Light
// ---------------------------------------------------------------------------------------------
// The directional light: it shines along its transform's +Z. The renderer uses the brightest
// enabled light on an active object (day and night light objects are switched by activating
// one of them).
class Light : public Copyable<Light, Component> {
public:
    Color color = Color::white();
    float intensity = 1.0f;

    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    Vec3 direction() const { return transform().forward(); }

    static Light* active();  // the one the renderer uses, or nullptr
    Light();
    Light(const Light& o);
    ~Light() override;

private:
    bool enabled_ = true;
};

// ---------------------------------------------------------------------------------------------
// 7. RenderSettings
// ---------------------------------------------------------------------------------------------
// The scene's lighting environment. Reset to the defaults when the engine starts.
// Ambient light = ambientLight x ambientIntensity, added to the directional light.
struct RenderSettings {
    static float ambientIntensity();              // default 1
    static void setAmbientIntensity(float v);     // clamped to >= 0
    static Color ambientLight();                  // default (0.45, 0.45, 0.5)
    static void setAmbientLight(Color c);
    static bool fog();                            // default off
    static void setFog(bool on);
    static Color fogColor();
    static void setFogColor(Color c);
    static float fogDensity();                    // exponential squared, per metre; default 0.01
    static void setFogDensity(float d);           // clamped to >= 0
    static MaterialPtr skybox();                  // a Sky material, or nullptr (the camera's colour)
    static void setSkybox(MaterialPtr m);
    static void reset();
};

// ---------------------------------------------------------------------------------------------
// 8. QualitySettings
// ---------------------------------------------------------------------------------------------
// The game's quality levels: "LOW", "MEDIUM", "HIGH", "ULTRA" (index 0..3), default "HIGH".
// The level is a state that the settings screen sets and reads; drawing does not change
// with it.
struct QualitySettings {
    static const std::vector<std::string>& names();
    static int getQualityLevel();
    // An index outside the list (for example from a damaged settings file) is ignored with one
    // warning and false.
    static bool setQualityLevel(int index, bool applyExpensiveChanges = true);
    static void reset();
};

// ---------------------------------------------------------------------------------------------
// 9. Screen
// ---------------------------------------------------------------------------------------------
struct Resolution {
    int width = 0, height = 0;
    int refreshRate = 60;
    bool operator==(const Resolution&) const = default;
};

// The drawing resolution. A window draws at this resolution and scales the picture to its
// size, so a lower resolution (a lower quality level) takes effect even when the window
// cannot change size. Resizing the window by hand sets the resolution to the window's size.
// Headless, the resolution is a state that starts at the configured window size.
struct Screen {
    static int width();
    static int height();
    static Resolution currentResolution();
    // Sizes are clamped to 16..8192. The full-screen flag is recorded (fullScreen()); a window
    // changes its mode only through setFullScreen, so a settings screen that always asks for
    // full screen does not take over a desktop.
    static void setResolution(int width, int height, bool fullscreen);
    static bool fullScreen();
    static void setFullScreen(bool on);
    // The display's modes, largest first (headless: a fixed list of common sizes).
    static std::vector<Resolution> resolutions();
};

// ---------------------------------------------------------------------------------------------
// 10. Font
// ---------------------------------------------------------------------------------------------
// Metrics of the game's font (DejaVu Sans) at a pixel size, read from the font file, so they
// are the same headless and in a window. Text is UTF-8; '\n' starts a new line; invalid bytes
// count as U+FFFD. Without the font file every call answers estimates (and one warning is
// logged once).
// `bold` picks DejaVu Sans Bold.
struct Font {
    static bool available();                         // the font file was loaded
    static float lineHeight(float size);             // pixels between baselines
    static float ascent(float size);                 // baseline below the line's top
    // Widest line x (lines x lineHeight); an empty text is 0 x 0.
    static Vec2 measure(std::string_view text, float size, bool bold = false);
    // Splits text into lines no wider than maxWidth (at spaces, or inside a word too long for
    // a line); maxWidth <= 0 only splits at '\n'.
    static std::vector<std::string> wrap(std::string_view text, float size, float maxWidth, bool bold = false);
};

// ---------------------------------------------------------------------------------------------
// 11. Renderer
// ---------------------------------------------------------------------------------------------
struct RenderStats {
    uint64_t frames = 0;        // frames drawn (or counted, headless)
    int drawCalls = 0;          // last frame: draw submissions of meshes, sky and interface batches
    int meshesDrawn = 0;        // last frame: renderers drawn (after culling)
    int meshesCulled = 0;       // last frame: visible renderers outside the view
    int widgetsDrawn = 0;       // last frame: interface rectangles and text runs
    double prepareSeconds = 0;  // last frame: CPU time spent walking the scene and the interface
                                // into draw lists (the game's own share of drawing)
    double submitSeconds = 0;   // last frame: CPU time from the start of drawing until the
                                // picture is handed to the window (excludes waiting for it)
    double presentSeconds = 0;  // last frame: time spent handing the picture to the window
                                // (buffer swap: vsync, and a software rasteriser finishing)
};

struct Renderer {
    static const char* backendName();    // "opengl", "null", or "none" before the engine starts
    static bool hasWindow();              // a real window is open
    static RenderStats stats();
    // Writes the last drawn frame as a PNG. False (with one log line) without a window, before
    // the first frame, or when the file cannot be written.
    static bool saveScreenshot(const std::string& pngPath);
    // The last drawn frame's pixel at screen coordinates (origin bottom-left); clear black
    // without a window. For tests and tools.
    static Color readPixel(int x, int y);
};

}  // namespace eng
