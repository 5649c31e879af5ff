// GlRenderer.cpp - the windowed renderer: an SDL2 window with an OpenGL 3.3 core context
// (through libepoxy), drawing the scene and the interface every frame.
//
// Implements:
//   [x] a resizable window from EngineConfig (size, full screen), vsync, closing on the
//       window's close button (App::quit)
//   [x] the window's event pump, first in every frame: every SDL event goes to the input
//       system (Input::handleSdlEvent)
//   [x] every visible MeshRenderer from the main camera: one directional light, ambient,
//       exponential-squared fog, emission while "_EMISSION" is on, "_MainTex", transparency
//   [x] the sky: a three-colour gradient from RenderSettings::skybox, else the camera colour
//   [x] the interface: images (colour, texture, filled) and labels from platform/Ui.h, with
//       clip rectangles
//   [x] drawing at Screen's resolution into an offscreen picture that is scaled to the
//       window, so a lower resolution works when the window cannot change size; screenshots
//       and readPixel read that picture
//   [ ] shadows, reflections ("_ReflectColor" is kept but not drawn), normal maps, MSAA
// Uses only what OpenGL ES 3.0 also has: shaders, vertex arrays, framebuffer objects, R8
// textures; no fixed-function pipeline and no geometry shaders.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

#include "engine/render/FontAtlas.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/UiDraw.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Ui.h"
#include "stb_image_write.h"

namespace eng::render {

namespace {

// ---------------------------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------------------------
const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
layout(location = 4) in vec4 aModel0;   // per instance: the model matrix's columns
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
layout(location = 8) in vec3 aNormal0;  // per instance: the normal matrix's columns
layout(location = 9) in vec3 aNormal1;
layout(location = 10) in vec3 aNormal2;
uniform mat4 uViewProj;
uniform vec2 uTexScale;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
void main() {
    vec4 w = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
    vColor = aColor;
    vUV = vec2(aUV.x * uTexScale.x, 1.0 - aUV.y * uTexScale.y);  // textures keep row 0 on top
    gl_Position = uViewProj * w;
}
)";

// A lit surface takes base colour times ambient plus the directional light, then adds emission; an
// unlit one keeps its base colour and gets no emission. Fog is applied last, to both kinds, and
// leaves alpha alone. It keeps exp(-k*k) of the surface colour, where k is density times distance:
// density 0.01 at 100 units gives k = 1, so about 37% surface and 63% fog.
const char* kMeshFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEmission;
uniform vec3 uCamPos;
uniform int uFog;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
    vec4 base = uColor * vColor * texture(uTex, vUV);
    vec3 c = base.rgb;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float d = max(dot(n, uToLight), 0.0);
        c = base.rgb * (uAmbient + uLightColor * d) + uEmission;
    }
    if (uFog == 1) {
        float k = uFogDensity * length(vWorld - uCamPos);
        c = mix(uFogColor, c, clamp(exp(-k * k), 0.0, 1.0));
    }
    fragColor = vec4(c, base.a);
}
)";

// Builds one oversized triangle from gl_VertexID alone, with corners (-1,-1), (3,-1) and (-1,3).
// It covers the whole clip square without a vertex buffer, so the draw call asks for exactly 3
// vertices.
const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.999, 1.0);
}
)";

// Turns each pixel back into a world-space view ray by unprojecting a point on the far plane and
// subtracting the camera position. The ray's height picks the gradient: up blends horizon to sky,
// down blends horizon to ground. The square root makes the blend leave the horizon quickly, so a
// height of 0.25 is already halfway.
const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform float uExposure;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    vec3 c = dir.y >= 0.0 ? mix(uHorizon, uSky, sqrt(dir.y)) : mix(uHorizon, uGround, sqrt(-dir.y));
    fragColor = vec4(c * uExposure, 1.0);
}
)";

// Maps pixels with a bottom-left origin to clip space: with uScreen at 1920 wide, x = 0 becomes
// -1, x = 960 becomes 0 and x = 1920 becomes 1. There is no y flip, because GL's clip space also
// points up.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The glyph atlas has a single red channel holding coverage, so with uAlphaOnly set that channel
// scales only the vertex alpha. Multiplying by the whole texel, as images do, would tint the text
// with the atlas's missing green and blue.
const char* kUiFs = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uAlphaOnly;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUV);
    fragColor = uAlphaOnly == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

// Returns 0 on failure, with the driver's log in error and the shader object already deleted, so
// the caller has nothing to clean up. Logs longer than 1023 characters are cut off.
GLuint compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns a linked program, or 0 with the reason in error. Both stages are compiled first, and
// whatever was created is deleted on each failing path.
GLuint link(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) { glDeleteShader(v); return 0; }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting the shaders while they are attached only marks them; GL releases them together with
    // the program, so this is right whether or not the link worked.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Uniform locations of the mesh program, looked up once because they stay fixed after linking.
// locate() must run after id holds a linked program; until then the locations are uninitialised. A
// uniform the driver dropped gets -1, which glUniform calls ignore.
struct MeshProgram {
    GLuint id = 0;
    GLint viewProj, texScale, color, tex, lit, toLight, lightColor, ambient, emission, camPos, fog, fogColor, fogDensity;
    void locate() {
        auto u = [&](const char* n) { return glGetUniformLocation(id, n); };
        viewProj = u("uViewProj"); texScale = u("uTexScale");
        color = u("uColor"); tex = u("uTex"); lit = u("uLit"); toLight = u("uToLight"); lightColor = u("uLightColor");
        ambient = u("uAmbient"); emission = u("uEmission"); camPos = u("uCamPos"); fog = u("uFog");
        fogColor = u("uFogColor"); fogDensity = u("uFogDensity");
    }
};

// The GPU copy of one mesh. The weak pointer does not keep the mesh alive; it only lets
// sweepCaches see when the mesh has gone. The struct has no destructor that frees its GL names, so
// an entry must be deleted explicitly before it is erased.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::weak_ptr<Mesh> source;
};

// The GPU copy of one texture, along with the version of the pixels last uploaded. gpuTexture
// compares that version with the texture's own to decide whether to upload again.
struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    std::weak_ptr<Texture> source;
};

// ---------------------------------------------------------------------------------------------
// The window and its renderer
// ---------------------------------------------------------------------------------------------
class GlRenderer final : public Backend {
public:
    ~GlRenderer() override { close(); }
    const char* name() const override { return "OpenGL renderer"; }
    const char* backendName() const override { return "opengl"; }
    bool hasWindow() const override { return window_ != nullptr; }

    bool open(const EngineConfig& cfg, std::string& error);
    void pumpEvents();
    void render() override;
    void onShutdown() override { close(); }
    bool saveScreenshot(const std::string& path) override;
    Color readPixel(int x, int y) override;
    // Only asks SDL for the mode change. The new drawing size arrives later as a size-changed
    // event, which pumpEvents handles.
    void applyFullScreen(bool on) override {
        if (window_ && SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            Log::warning(std::string("Screen: cannot change the full-screen mode: ") + SDL_GetError());
    }
    std::vector<Resolution> displayModes() const override;

private:
    void close();
    bool ensureTarget(int w, int h);
    GpuMesh* gpuMesh(const MeshPtr& m);
    GLuint gpuTexture(const TexturePtr& t);
    // Draws the items, one instanced draw per run of items that share mesh, submesh, material
    // and winding (opaque items are sorted into such runs first). Returns the draws made.
    int drawItems(const std::vector<DrawItem>& items, bool sortable);
    void bindInstances(size_t first);
    void drawSky();
    void drawInterface(int w, int h);
    void sweepCaches();
    // The interface lays out and hit-tests in pixels of the drawing resolution.
    void syncInterfaceSize() {
        // Runs every frame and after each resize, so it passes the size on only when it differs
        // from the last one sent.
        if (screen().width == uiSyncedW_ && screen().height == uiSyncedH_) return;
        uiSyncedW_ = screen().width;
        uiSyncedH_ = screen().height;
        Ui::setScreenSize(uiSyncedW_, uiSyncedH_);
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoInit_ = false;
    MeshProgram mesh_;
    GLuint skyProg_ = 0, uiProg_ = 0, emptyVao_ = 0, uiVao_ = 0, uiVbo_ = 0;
    GLuint instanceVbo_ = 0;  // this frame's per-instance matrices, refilled for each item list
    // One element of the instance buffer: 25 tightly packed floats, 100 bytes, both matrices
    // column by column. bindInstances works out its attribute offsets from this layout, so the two
    // must change together, along with the vertex shader's locations 4 to 10.
    struct Instance { float model[16]; float normal[9]; };
    std::vector<Instance> instances_;
    // Indices into the current item list in drawing order, without the items that have no mesh.
    // The entry at position k matches instances_[k].
    std::vector<uint32_t> order_;
    // What two items must share to go into one instanced draw. The mesh pointer points into
    // meshes_, whose elements keep their address while others are inserted, so keys stay usable
    // until sweepCaches erases entries.
    struct DrawKey { GpuMesh* g; int submesh; const Material* m; bool mirrored; };
    std::vector<DrawKey> keys_;
    GLuint white_ = 0, atlasTex_ = 0;
    uint64_t atlasVersion_ = 0;
    GLuint fbo_ = 0, colorTex_ = 0, depthRb_ = 0;
    int targetW_ = 0, targetH_ = 0;
    // True once the current offscreen picture has been drawn in full. saveScreenshot and readPixel
    // depend on it, since a newly made picture has undefined contents.
    bool hasFrame_ = false;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    FrameList frame_;
    UiList ui_;
    int uiSyncedW_ = 0, uiSyncedH_ = 0;
};

// True when SDL may pick a video driver that shows nothing: without a display SDL falls back
// to its "offscreen" driver, which would make a window nobody can see.
static bool noDisplay(std::string& error) {
    auto set = [](const char* v) { const char* s = std::getenv(v); return s && *s; };
    if (set("SDL_VIDEODRIVER")) return false;  // the user chose a driver: take it as it is
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return true;
    }
    return false;
}

// Each step needs the one before: display check, video subsystem, window, context, programs, then
// GL objects. A failure returns false with the reason in error and leaves what was already made in
// the members, for close() to release.
bool GlRenderer::open(const EngineConfig& cfg, std::string& error) {
    if (noDisplay(error)) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    videoInit_ = true;
    // Even with a display variable set, SDL may fail to connect and settle on a driver that shows
    // nothing, so the driver it really chose is checked as well.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!std::getenv("SDL_VIDEODRIVER") && driver &&
        (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) {
        error = std::string("no display (SDL found only its '") + driver + "' video driver)";
        return false;
    }
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Keeps the configured size within 16 to 8192 on each side, so a width of 0 gives a 16-pixel
    // window rather than an error from SDL.
    int w = std::clamp(cfg.windowWidth, 16, 8192), h = std::clamp(cfg.windowHeight, 16, 8192);
    window_ = SDL_CreateWindow("Bus Game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        error = std::string("window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("OpenGL 3.3 context: ") + SDL_GetError();
        return false;
    }
    // epoxy reports the version as ten times major plus minor, so 33 means 3.3, and a 3.1 driver
    // gives 31 and is turned down with "3.1" in the message.
    if (epoxy_gl_version() < 33) {
        error = Log::fmt("OpenGL 3.3 is needed, the driver offers %d.%d", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        return false;
    }
    SDL_GL_SetSwapInterval(1);  // vsync; a driver that refuses keeps drawing unpaced

    mesh_.id = link(kMeshVs, kMeshFs, error);
    if (!mesh_.id) return false;
    mesh_.locate();
    skyProg_ = link(kSkyVs, kSkyFs, error);
    uiProg_ = link(kUiVs, kUiFs, error);
    if (!skyProg_ || !uiProg_) return false;

    // The core profile refuses to draw without a bound vertex array. The sky has no attributes, so
    // it binds this empty one.
    glGenVertexArrays(1, &emptyVao_);
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    // The vertex array remembers the attribute layout and the buffer name, so drawInterface only
    // has to refill uiVbo_ each frame. The offsets follow UiVertex and the locations follow the
    // interface vertex shader.
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, x));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, u));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, r));
    glBindVertexArray(0);

    // A single white texel lets untextured rectangles and materials use the same shaders as
    // textured ones: multiplying by white leaves the colour unchanged.
    const uint8_t whitePx[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePx);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Only the sampling state is set here; drawInterface gives the texture its storage with the
    // first atlas upload. GL's default minifying filter expects mipmaps, which the atlas does not
    // have, so a filter without them must be chosen.
    glGenTextures(1, &atlasTex_);
    glBindTexture(GL_TEXTURE_2D, atlasTex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The drawing resolution starts as the window's real size (a full-screen window has the
    // desktop's).
    SDL_GL_GetDrawableSize(window_, &w, &h);
    screen().width = std::clamp(w, 16, 8192);
    screen().height = std::clamp(h, 16, 8192);
    screen().fullscreen = cfg.fullscreen;
    syncInterfaceSize();  // before the first frame's layout and hit testing
    Log::info(Log::fmt("renderer: OpenGL %s on %s, window %dx%d", (const char*)glGetString(GL_VERSION),
                       (const char*)glGetString(GL_RENDERER), w, h));
    return true;
}

// Releases things in reverse order of creation: GL objects while the context still exists, then
// the context, the window and the video subsystem. Each handle is cleared once released, so a
// shutdown followed by the destructor does no harm, and neither does a call after open() stopped
// halfway.
void GlRenderer::close() {
    if (context_) {
        for (auto& [id, m] : meshes_) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
        meshes_.clear();
        textures_.clear();
        SDL_GL_DeleteContext(context_);  // frees every GL object of the context
        context_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoInit_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
    }
}

// Lists each size of the first display once, with the refresh rate of the first mode that has it.
// A rate of 0 means SDL does not know it, and 60 is reported instead. If no mode can be read, the
// base class's list is used.
std::vector<Resolution> GlRenderer::displayModes() const {
    std::vector<Resolution> out;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        Resolution r{m.w, m.h, m.refresh_rate ? m.refresh_rate : 60};
        if (std::none_of(out.begin(), out.end(), [&](const Resolution& o) { return o.width == r.width && o.height == r.height; }))
            out.push_back(r);
    }
    if (out.empty()) return Backend::displayModes();
    return out;
}

// Every event goes to the input system, with mouse positions moved from the window's pixels to
// the drawing resolution (a lower quality level draws fewer pixels than the window shows);
// the window's own events (close, size) are handled here too.
void GlRenderer::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        // Rescales in place from window coordinates to the drawing resolution. With a 1920x1080
        // window and a 1280x720 picture, a click at (960, 540) becomes (640, 360). A zero-sized
        // window is left out to avoid dividing by zero.
        auto scale = [&](Sint32& x, Sint32& y) {
            if (ww > 0 && wh > 0 && (ww != screen().width || wh != screen().height)) {
                x = Sint32(float(x) * float(screen().width) / float(ww));
                y = Sint32(float(y) * float(screen().height) / float(wh));
            }
        };
        if (e.type == SDL_MOUSEMOTION) scale(e.motion.x, e.motion.y);
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) scale(e.button.x, e.button.y);
        if (e.type == SDL_QUIT) App::quit();
        // A resize sets the drawing resolution to the window's new drawable size, replacing a
        // different one chosen earlier. Drawable pixels are used because a high-density display
        // can have more of them than window units. The interface is told at once, so that later
        // events in this loop are hit-tested against the new size.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(window_, &dw, &dh);
            screen().width = std::clamp(dw, 16, 8192);
            screen().height = std::clamp(dh, 16, 8192);
            syncInterfaceSize();
        }
        // Comes last, so the input system sees mouse positions that are already rescaled, and any
        // new screen size is already in place.
        Input::handleSdlEvent(e);
    }
}

// The offscreen picture at the drawing resolution.
bool GlRenderer::ensureTarget(int w, int h) {
    // The usual case: the picture is rebuilt only when the drawing size changes.
    if (fbo_ && w == targetW_ && h == targetH_) return true;
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &colorTex_);
        glDeleteRenderbuffers(1, &depthRb_);
        fbo_ = colorTex_ = depthRb_ = 0;
    }
    glGenTextures(1, &colorTex_);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depthRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::error(Log::fmt("renderer: cannot make a %dx%d drawing surface; nothing is drawn", w, h));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
        return false;
    }
    targetW_ = w;
    targetH_ = h;
    // The new picture holds nothing yet, so screenshots and pixel reads are refused until render()
    // has filled it.
    hasFrame_ = false;
    return true;
}

// Looks the mesh up by id and uploads it the first time it is seen. There is no version check as
// there is for textures, so vertices or indices changed later under the same id are not sent
// again. The mesh must not be null; drawItems filters those out.
GpuMesh* GlRenderer::gpuMesh(const MeshPtr& m) {
    auto it = meshes_.find(m->id());
    if (it != meshes_.end()) return &it->second;
    GpuMesh g;
    g.source = m;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m->vertices().size() * sizeof(Vertex)), m->vertices().data(), GL_STATIC_DRAW);
    // The index buffer binding is part of the vertex array's state, so it has to be made while
    // g.vao is bound, and stay bound until that array is released.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m->indices().size() * sizeof(uint32_t)), m->indices().data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, color));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
    // Locations 4 to 10 carry the two per-instance matrices. Divisor 1 advances them once per
    // instance instead of once per vertex. Their pointers are not set here, because bindInstances
    // has to set them again for every draw.
    for (GLuint a = 4; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    return &meshes_.emplace(m->id(), g).first->second;
}

// Returns a texture name that can be bound: white for null, otherwise the cached copy, refreshed
// if its pixels changed. It may change the texture bound to the active unit, so callers bind the
// result afterwards.
GLuint GlRenderer::gpuTexture(const TexturePtr& t) {
    if (!t) return white_;
    auto& g = textures_[t->id()];
    if (!g.id) {
        glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        g.source = t;
    }
    // Uploads when the stored version, 0 in a new entry, differs from the texture's. The mipmaps
    // are rebuilt with it, since the minifying filter reads them and would otherwise show the old
    // picture at a distance.
    if (g.version != t->version()) {
        glBindTexture(GL_TEXTURE_2D, g.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels().data());
        glGenerateMipmap(GL_TEXTURE_2D);
        g.version = t->version();
    }
    return g.id;
}

// Frees GPU copies of meshes and textures nobody holds any more.
void GlRenderer::sweepCaches() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Points the bound mesh's instance attributes at the instances from `first` on.
void GlRenderer::bindInstances(size_t first) {
    // glVertexAttribPointer records whichever array buffer is bound at that moment, so this bind
    // must come first. The mesh's vertex array must already be bound by the caller.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // OpenGL 3.3 cannot start a draw at a later instance, so the pointers are moved instead. For
    // first = 3 the base is 300 bytes; model column 2 then starts at 300 + 32 = 332, and normal
    // column 1 at 300 + 64 + 12 = 376.
    const size_t base = first * sizeof(Instance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              (void*)(base + offsetof(Instance, model) + c * 4 * sizeof(float)));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              (void*)(base + offsetof(Instance, normal) + c * 3 * sizeof(float)));
}

int GlRenderer::drawItems(const std::vector<DrawItem>& items, bool sortable) {
    // Resolve the GPU meshes first; items without one are skipped.
    auto& keys = keys_;  // kept between frames
    // Keys are indexed like items. An item without a mesh leaves its slot unset or stale, which
    // does not matter because its index never enters order_.
    keys.resize(items.size());
    order_.clear();
    for (uint32_t i = 0; i < items.size(); ++i) {
        const MeshPtr& meshPtr = items[i].renderer->mesh();
        if (!meshPtr) continue;
        // A negative determinant means the matrix mirrors the mesh, as a scale of (-1, 1, 1) does.
        // Mirroring reverses the triangles' winding, so such items cannot share a draw with
        // unmirrored ones.
        keys[i] = {gpuMesh(meshPtr), items[i].submesh, items[i].material, items[i].model.det3() < 0};
        order_.push_back(i);
    }
    // Material comes first, so that all runs of one material are neighbours and its uniforms and
    // texture are set once. The pointer order itself has no meaning; it only brings equal keys
    // together.
    auto less = [&](uint32_t a, uint32_t b) {
        const DrawKey &x = keys[a], &y = keys[b];
        if (x.m != y.m) return x.m < y.m;
        if (x.g != y.g) return x.g < y.g;
        if (x.submesh != y.submesh) return x.submesh < y.submesh;
        return x.mirrored < y.mirrored;
    };
    auto same = [&](uint32_t a, uint32_t b) { return !less(a, b) && !less(b, a); };
    // Opaque order does not matter to the picture; transparent items keep far-to-near order.
    // Ties keep the items' order (what a stable sort gives, without its scratch buffer).
    if (sortable) std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return less(a, b) || (!less(b, a) && a < b); });

    instances_.resize(order_.size());
    for (size_t k = 0; k < order_.size(); ++k) {
        const Mat4& model = items[order_[k]].model;
        Instance& in = instances_[k];
        std::copy(model.m, model.m + 16, in.model);
        // Normals need the inverse transpose to stay perpendicular under uneven scaling.
        // Stretching x by 2 halves a normal's x part. The lengths this changes are put right by
        // the normalize in the fragment shader.
        Mat4 inv = model.inverse();
        float nm[9] = {inv.at(0, 0), inv.at(0, 1), inv.at(0, 2), inv.at(1, 0), inv.at(1, 1), inv.at(1, 2),
                       inv.at(2, 0), inv.at(2, 1), inv.at(2, 2)};  // transpose of the inverse, column-major
        std::copy(nm, nm + 9, in.normal);
    }
    // Uploads all instances of this list at once, in order_ sequence. Replacing the whole store
    // lets the transparent list reuse the buffer after the opaque list's draws have been issued.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances_.size() * sizeof(Instance)), instances_.data(), GL_STREAM_DRAW);

    GLuint boundTex = 0;
    const Material* boundMaterial = nullptr;
    int draws = 0;
    // Each pass finds the longest run of equal neighbours from k and draws it with one call.
    // Unsorted items merge only where they already touch: keys A A B A make three draws, not two.
    for (size_t k = 0; k < order_.size();) {
        size_t end = k + 1;
        while (end < order_.size() && same(order_[k], order_[end])) ++end;
        const DrawItem& it = items[order_[k]];
        const DrawKey& key = keys[order_[k]];
        const Material& m = *it.material;
        // Uniforms belong to the program, which render() has already made current, so they need
        // setting only when the material changes from one run to the next.
        if (&m != boundMaterial) {
            boundMaterial = &m;
            Color c = m.getColor("_Color");
            glUniform4f(mesh_.color, c.r, c.g, c.b, c.a);
            Vec2 ts = m.textureScale();
            glUniform2f(mesh_.texScale, ts.x, ts.y);
            bool lit = m.shader() != ShaderKind::Unlit;
            glUniform1i(mesh_.lit, lit ? 1 : 0);
            Color e = Color::black();
            // Emission counts only while the keyword is on. If the emission colour is black even
            // so, the material's own colour is used, so the surface still glows.
            if (m.isKeywordEnabled("_EMISSION")) {
                e = m.getColor("_EmissionColor");
                if (e.r <= 0 && e.g <= 0 && e.b <= 0) e = c;
            }
            glUniform3f(mesh_.emission, e.r, e.g, e.b);
            GLuint tex = gpuTexture(m.mainTexture());
            if (tex != boundTex) {
                glBindTexture(GL_TEXTURE_2D, tex);
                boundTex = tex;
            }
        }
        // Clockwise triangles face the viewer here, and render() culls back faces. Mirrored items
        // have reversed winding, so the front face is swapped for them; otherwise they would show
        // their inside.
        glFrontFace(key.mirrored ? GL_CCW : GL_CW);
        glBindVertexArray(key.g->vao);
        // The run starts at position k of order_ and therefore at instance k of the buffer. The
        // vertex array has to be bound first, as the pointers are stored in it.
        bindInstances(k);
        const Submesh& sm = it.mesh->submeshes()[size_t(it.submesh)];
        // The offset is in bytes, hence the factor of 4 for 32-bit indices: a submesh starting at
        // index 300 begins at byte 1200. The instance count is the length of the run.
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(sm.indexCount), GL_UNSIGNED_INT,
                                (void*)(uintptr_t(sm.firstIndex) * sizeof(uint32_t)), GLsizei(end - k));
        ++draws;
        k = end;
    }
    return draws;
}

// Expects frame_.sky to be set, which render() checks. It runs before the meshes with depth
// testing and writing off, so the sky leaves the cleared depth untouched and all geometry can be
// drawn over it.
void GlRenderer::drawSky() {
    const Material& s = *frame_.sky;
    glUseProgram(skyProg_);
    Mat4 inv = frame_.viewProjection.inverse();
    glUniformMatrix4fv(glGetUniformLocation(skyProg_, "uInvViewProj"), 1, GL_FALSE, inv.m);
    Vec3 cp = frame_.cameraPosition;
    glUniform3f(glGetUniformLocation(skyProg_, "uCamPos"), cp.x, cp.y, cp.z);
    auto col = [&](const char* u, const char* prop) {
        Color c = s.getColor(prop);
        glUniform3f(glGetUniformLocation(skyProg_, u), c.r, c.g, c.b);
    };
    col("uSky", "_SkyColor");
    col("uHorizon", "_HorizonColor");
    col("uGround", "_GroundColor");
    glUniform1f(glGetUniformLocation(skyProg_, "uExposure"), s.getFloat("_Exposure"));
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Depth writes are turned back on here, or the opaque meshes that follow would not hide one
    // another.
    glDepthMask(GL_TRUE);
}

void GlRenderer::drawInterface(int w, int h) {
    if (ui_.batches.empty()) return;
    auto& atlas = GlyphAtlas::instance();
    // Layout may add glyphs to the atlas, which render() runs before this call, so the texture is
    // brought up to date here, before any label is drawn. An unchanged version skips the upload.
    if (atlas.version() != atlasVersion_) {
        glBindTexture(GL_TEXTURE_2D, atlasTex_);
        // The atlas has one byte per pixel, while GL assumes rows padded to 4 bytes. Alignment 1
        // makes any atlas width work, and the default is restored for later uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphAtlas::kSize, GlyphAtlas::kSize, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.pixels().data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        atlasVersion_ = atlas.version();
    }
    glUseProgram(uiProg_);
    glUniform2f(glGetUniformLocation(uiProg_, "uScreen"), float(w), float(h));
    GLint alphaOnly = glGetUniformLocation(uiProg_, "uAlphaOnly");
    glDisable(GL_DEPTH_TEST);
    // Interface quads wind counter-clockwise (bottom-left, bottom-right, top-right), which the
    // mesh pass treats as back-facing, so culling has to be off for them.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colour is blended by alpha, while the alpha channel uses factor ONE. Over an opaque pixel, a
    // source alpha of 0.25 leaves 0.25 + 0.75 = 1, so the picture stays opaque there; using the
    // source alpha twice would leave 0.8125.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ui_.vertices.size() * sizeof(UiVertex)), ui_.vertices.data(), GL_STREAM_DRAW);
    for (const UiBatch& b : ui_.batches) {
        GLuint tex = white_;
        if (b.texture == kFontAtlas) tex = atlasTex_;
        else if (b.texture != kWhiteTexture) tex = gpuTexture(Texture::find(b.texture));
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform1i(alphaOnly, b.texture == kFontAtlas ? 1 : 0);
        if (b.clipped) {
            glEnable(GL_SCISSOR_TEST);
            // Clip rectangles and glScissor both count from the bottom-left, so no flip is needed.
            // A negative size is a GL error, which the max with 0 prevents.
            glScissor(GLint(std::floor(b.clipX)), GLint(std::floor(b.clipY)), GLsizei(std::ceil(std::max(0.0f, b.clipW))),
                      GLsizei(std::ceil(std::max(0.0f, b.clipH))));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glDrawArrays(GL_TRIANGLES, GLint(b.firstVertex), GLsizei(b.vertexCount));
    }
    // The scissor test also limits glClear and the blit to the window, so leaving it on would cut
    // off the scaled picture and the next frame's clear.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

// A frame has three stages: gather the scene and interface lists on the CPU, draw both into the
// offscreen picture, then scale that to the window and swap. The interface list is built before
// drawInterface, because building it may add the glyphs that must be uploaded.
void GlRenderer::render() {
    if (!window_) return;
    auto t0 = std::chrono::steady_clock::now();
    int w = screen().width, h = screen().height;
    syncInterfaceSize();  // Screen::setResolution may have changed the drawing size
    if (!ensureTarget(w, h)) return;
    collectFrame(frame_, w, h);
    GlyphAtlas::instance().beginFrame();
    buildInterface(ui_, w, h);
    stats.prepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, w, h);
    // glClear obeys the depth mask, so writing must be on or the old depth values would remain.
    glDepthMask(GL_TRUE);
    glClearColor(frame_.clearColor.r, frame_.clearColor.g, frame_.clearColor.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int calls = 0;
    if (frame_.camera) {
        if (frame_.sky) {
            drawSky();
            calls++;
        }
        glUseProgram(mesh_.id);
        glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, frame_.viewProjection.m);
        // The shader wants the direction towards the light, hence the minus sign. Without a light
        // the intensity is 0, leaving ambient and emission; the upward vector is just a valid
        // placeholder.
        Vec3 toLight = frame_.light.on ? -frame_.light.direction : Vec3{0, 1, 0};
        float li = frame_.light.on ? frame_.light.intensity : 0.0f;
        glUniform3f(mesh_.toLight, toLight.x, toLight.y, toLight.z);
        glUniform3f(mesh_.lightColor, frame_.light.color.r * li, frame_.light.color.g * li, frame_.light.color.b * li);
        glUniform3f(mesh_.ambient, frame_.ambient.r, frame_.ambient.g, frame_.ambient.b);
        glUniform3f(mesh_.camPos, frame_.cameraPosition.x, frame_.cameraPosition.y, frame_.cameraPosition.z);
        glUniform1i(mesh_.fog, frame_.fog ? 1 : 0);
        glUniform3f(mesh_.fogColor, frame_.fogColor.r, frame_.fogColor.g, frame_.fogColor.b);
        glUniform1f(mesh_.fogDensity, frame_.fogDensity);
        glUniform1i(mesh_.tex, 0);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        calls += drawItems(frame_.opaque, true);
        // Drawn after everything opaque. Depth testing stays on, so solid objects hide transparent
        // ones, but depth writing is off, so a transparent surface does not block another one
        // behind it. These items are not sorted here, because blending depends on their order.
        if (!frame_.transparent.empty()) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            calls += drawItems(frame_.transparent, false);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
    }
    drawInterface(w, h);
    calls += int(ui_.batches.size());

    // Scale the picture to the window.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // At equal size nearest copying reproduces the pixels exactly; otherwise linear filtering
    // smooths the scaling. The picture is stretched to fill the window, whatever its proportions.
    glBlitFramebuffer(0, 0, w, h, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, (w == dw && h == dh) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    hasFrame_ = true;

    stats.frames++;
    stats.drawCalls = calls;
    stats.meshesDrawn = frame_.renderersDrawn;
    stats.meshesCulled = frame_.renderersCulled;
    stats.widgetsDrawn = ui_.widgets;
    // Measured from the start of render(), so it includes prepareSeconds. The swap is timed
    // separately because it may wait for vsync.
    stats.submitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto t1 = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(window_);
    stats.presentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    if (stats.frames % 300 == 0) sweepCaches();
}

// Saves the last drawn picture at the drawing resolution, not the window's size. Returns false,
// with a log entry, if there is no picture yet or the file cannot be written.
bool GlRenderer::saveScreenshot(const std::string& path) {
    if (!hasFrame_ || !fbo_) {
        Log::warning("saveScreenshot: no frame has been drawn yet; nothing written to " + path);
        return false;
    }
    std::vector<uint8_t> px(size_t(targetW_) * size_t(targetH_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, targetW_, targetH_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // the picture is opaque
    int stride = targetW_ * 4;
    // GL rows start at the bottom; PNG rows at the top.
    if (!stbi_write_png(path.c_str(), targetW_, targetH_, 4, px.data() + size_t(stride) * size_t(targetH_ - 1), -stride)) {
        Log::error("saveScreenshot: cannot write " + path);
        return false;
    }
    Log::info(Log::fmt("screenshot %dx%d written to %s", targetW_, targetH_, path.c_str()));
    return true;
}

// Coordinates are pixels of the drawing resolution with y counted from the bottom, as GL stores
// them. Outside the picture, or before the first frame, the result is Color::clear(); a pixel that
// was read has alpha 1.
Color GlRenderer::readPixel(int x, int y) {
    if (!hasFrame_ || !fbo_ || x < 0 || y < 0 || x >= targetW_ || y >= targetH_) return Color::clear();
    uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
}

// The event pump runs first in the frame so that the input system applies this frame's
// events before any behaviour reads them.
class WindowEvents final : public Subsystem {
public:
    explicit WindowEvents(GlRenderer* r) : renderer_(r) {}
    const char* name() const override { return "window events"; }
    int order() const override { return -1000; }
    void beginFrame() override {
        // The pointer does not own the renderer, so it is followed only while that renderer is the
        // current backend.
        if (current() == renderer_) renderer_->pumpEvents();
    }

private:
    GlRenderer* renderer_;
};

}  // namespace

// Returns null with the reason in error if the window or OpenGL cannot be set up. The event pump
// is registered only after open() succeeds, so a failed attempt leaves no subsystem behind.
std::shared_ptr<Backend> createGlRenderer(const EngineConfig& cfg, std::string& error) {
    auto r = std::make_shared<GlRenderer>();
    if (!r->open(cfg, error)) return nullptr;  // the destructor closes what was opened
    Engine::addSubsystem(std::make_shared<WindowEvents>(r.get()));
    return r;
}

}  // namespace eng::render
