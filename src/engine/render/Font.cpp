// Font.cpp - the game's font: DejaVu Sans (regular and bold) read with stb_truetype.
//
// Implements: platform/Render.h Font (metrics, measuring, wrapping), which needs no window,
// and the glyph atlas of FontAtlas.h that the interface drawing uses.
// Does not: shape complex scripts (no ligatures or right-to-left runs); a code point the font
// lacks is drawn as the font's missing-glyph box.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "engine/render/FontAtlas.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "stb_truetype.h"

namespace eng::render {

namespace {
constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr size_t kMaxFontBytes = 64u << 20;

struct Face {
    bool ok = false;
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float ascent = 0.9f, descent = -0.25f, lineGap = 0.05f;  // in em units
    float unitsToEm = 1;                                       // font units -> em
    std::unordered_map<uint32_t, float> advance;               // em units

    float advanceEm(uint32_t cp) {
        if (!ok) return 0.55f;
        auto it = advance.find(cp);
        if (it != advance.end()) return it->second;
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, int(cp), &adv, &lsb);
        float a = float(adv) * unitsToEm;
        advance.emplace(cp, a);
        return a;
    }
    float kernEm(uint32_t a, uint32_t b) const {
        if (!ok) return 0;
        return float(stbtt_GetCodepointKernAdvance(&info, int(a), int(b))) * unitsToEm;
    }
};

bool loadFace(Face& f, const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    auto len = in.tellg();
    if (len <= 0 || size_t(len) > kMaxFontBytes) return false;
    in.seekg(0);
    f.data.resize(size_t(len));
    if (!in.read(reinterpret_cast<char*>(f.data.data()), len)) return false;
    int offset = stbtt_GetFontOffsetForIndex(f.data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&f.info, f.data.data(), offset)) return false;
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&f.info, &asc, &desc, &gap);
    f.unitsToEm = stbtt_ScaleForMappingEmToPixels(&f.info, 1.0f);
    f.ascent = float(asc) * f.unitsToEm;
    f.descent = float(desc) * f.unitsToEm;
    f.lineGap = float(gap) * f.unitsToEm;
    f.ok = true;
    return true;
}

std::mutex gFaceMutex;  // faces load once, on first use
Face* gFaces[2] = {nullptr, nullptr};

Face& face(bool bold) {
    std::lock_guard<std::mutex> lock(gFaceMutex);
    Face*& slot = gFaces[bold ? 1 : 0];
    if (!slot) {
        slot = new Face();  // lives for the process: measuring is needed up to the last frame
        const char* path = bold ? kBoldPath : kRegularPath;
        if (!loadFace(*slot, path)) {
            if (bold && loadFace(*slot, kRegularPath)) {
                Log::warning(std::string("Font: cannot read ") + path + "; bold text uses the regular face");
            } else {
                Log::warning(std::string("Font: cannot read ") + path + "; text sizes are estimates and no text is drawn");
            }
        }
    }
    return *slot;
}

float lineWidth(Face& f, const std::vector<uint32_t>& cps, size_t from, size_t to, float size) {
    float em = 0;
    for (size_t i = from; i < to; ++i) {
        em += f.advanceEm(cps[i]);
        if (i + 1 < to) em += f.kernEm(cps[i], cps[i + 1]);
    }
    return em * size;
}

void encodeUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
    else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
}

// Line breaking on code points: [begin, end) ranges of each line, without the break itself.
std::vector<std::pair<size_t, size_t>> breakLines(Face& f, const std::vector<uint32_t>& cps, float size, float maxWidth) {
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (start <= cps.size()) {
        size_t end = start;
        while (end < cps.size() && cps[end] != '\n') ++end;  // one paragraph: [start, end)
        if (maxWidth <= 0) {
            lines.push_back({start, end});
        } else {
            size_t ls = start;  // current line start
            while (true) {
                if (lineWidth(f, cps, ls, end, size) <= maxWidth) {
                    lines.push_back({ls, end});
                    break;
                }
                // the longest prefix that fits, cut at the last space in it if there is one
                size_t fit = ls;
                float w = 0;
                while (fit < end) {
                    float add = (f.advanceEm(cps[fit]) + (fit > ls ? f.kernEm(cps[fit - 1], cps[fit]) : 0.0f)) * size;
                    if (w + add > maxWidth && fit > ls) break;
                    w += add;
                    ++fit;
                }
                size_t cut = fit;
                if (fit >= end || cps[fit] != ' ')  // else the line ends right at a space
                    for (size_t k = fit; k > ls; --k)
                        if (cps[k - 1] == ' ') { cut = k - 1; break; }
                if (cut == ls && cps[ls] != ' ') cut = fit;  // one word longer than the line
                size_t lineEnd = cut;
                while (lineEnd > ls && cps[lineEnd - 1] == ' ') --lineEnd;  // no trailing spaces
                lines.push_back({ls, lineEnd});
                size_t next = cut;
                while (next < end && cps[next] == ' ') ++next;  // the break's spaces vanish
                if (next >= end) break;
                ls = next;
            }
        }
        if (end >= cps.size()) break;
        start = end + 1;
    }
    return lines;
}
}  // namespace

std::vector<uint32_t> decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size()) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Glyph atlas
// ---------------------------------------------------------------------------------------------
struct GlyphAtlas::Map {
    std::unordered_map<uint64_t, Entry> entries;
};

GlyphAtlas::GlyphAtlas() : pixels_(size_t(kSize) * kSize, 0), map_(new Map()) {}

GlyphAtlas& GlyphAtlas::instance() {
    static GlyphAtlas* a = new GlyphAtlas();  // lives for the process, like the faces
    return *a;
}

void GlyphAtlas::beginFrame() {
    if (!full_) return;
    std::fill(pixels_.begin(), pixels_.end(), 0);
    map_->entries.clear();
    shelfX_ = shelfY_ = 1;
    shelfH_ = 0;
    full_ = false;
    ++version_;
}

const GlyphAtlas::Entry* GlyphAtlas::entry(uint32_t cp, int px, bool bold) {
    uint64_t key = (uint64_t(bold) << 63) | (uint64_t(px) << 32) | cp;
    auto it = map_->entries.find(key);
    if (it != map_->entries.end()) return &it->second;
    if (full_) return nullptr;
    Face& f = face(bold);
    if (!f.ok) return nullptr;
    float sc = stbtt_ScaleForMappingEmToPixels(&f.info, float(px));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&f.info, int(cp), sc, sc, &x0, &y0, &x1, &y1);
    int w = std::max(0, x1 - x0), h = std::max(0, y1 - y0);
    Entry e{0, 0, w, h, x0, y0, float(px)};
    if (w > 0 && h > 0) {
        if (w + 2 > kSize || h + 2 > kSize) return nullptr;
        if (shelfX_ + w + 1 > kSize) {  // next shelf
            shelfY_ += shelfH_ + 1;
            shelfX_ = 1;
            shelfH_ = 0;
        }
        if (shelfY_ + h + 1 > kSize) {
            full_ = true;
            return nullptr;
        }
        e.x = shelfX_;
        e.y = shelfY_;
        stbtt_MakeCodepointBitmap(&f.info, &pixels_[size_t(e.y) * kSize + size_t(e.x)], w, h, kSize, sc, sc, int(cp));
        shelfX_ += w + 1;
        shelfH_ = std::max(shelfH_, h);
        ++version_;
    }
    return &map_->entries.emplace(key, e).first->second;
}

static int rasterSize(float size) { return std::clamp(int(std::lround(size)), 4, 128); }

bool GlyphAtlas::glyphFor(uint32_t cp, float size, bool bold, GlyphQuad& q) {
    const Entry* e = entry(cp, rasterSize(size), bold);
    if (!e) return false;
    float k = 1.0f / kSize;
    q = {0, 0, float(e->w), float(e->h), e->x * k, e->y * k, (e->x + e->w) * k, (e->y + e->h) * k};
    return true;
}

int GlyphAtlas::layout(std::string_view text, float size, bool bold, float x, float y, float w, float h, float ax, float ay,
                       bool wrap, const std::function<void(const GlyphQuad&)>& emit) {
    if (text.empty() || size <= 0) return 0;
    Face& f = face(bold);
    if (!f.ok) return 0;
    auto cps = decodeUtf8(text);
    auto lines = breakLines(f, cps, size, wrap ? w : 0);
    float lh = (f.ascent - f.descent + f.lineGap) * size;
    float blockH = float(lines.size()) * lh;
    float top = y + blockH + (h - blockH) * ay;
    int px = rasterSize(size);
    float k = size / float(px);
    float inv = 1.0f / kSize;
    int missed = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        auto [b, e] = lines[li];
        float lw = lineWidth(f, cps, b, e, size);
        float pen = x + (w - lw) * ax;
        float baseline = std::round(top - float(li) * lh - f.ascent * size);
        for (size_t i = b; i < e; ++i) {
            uint32_t cp = cps[i];
            const Entry* g = entry(cp, px, bold);
            if (!g) ++missed;
            else if (g->w > 0 && g->h > 0) {
                float gx = std::round(pen + float(g->xoff) * k);
                float gTop = baseline - float(g->yoff) * k;
                emit({gx, gTop - float(g->h) * k, gx + float(g->w) * k, gTop, g->x * inv, g->y * inv, (g->x + g->w) * inv,
                      (g->y + g->h) * inv});
            }
            pen += f.advanceEm(cp) * size;
            if (i + 1 < e) pen += f.kernEm(cp, cps[i + 1]) * size;
        }
    }
    return missed;
}

}  // namespace eng::render

// ---------------------------------------------------------------------------------------------
// platform/Render.h Font
// ---------------------------------------------------------------------------------------------
namespace eng {

bool Font::available() { return render::face(false).ok; }

float Font::lineHeight(float size) {
    auto& f = render::face(false);
    return f.ok ? (f.ascent - f.descent + f.lineGap) * size : 1.2f * size;
}

float Font::ascent(float size) {
    auto& f = render::face(false);
    return f.ok ? f.ascent * size : 0.9f * size;
}

Vec2 Font::measure(std::string_view text, float size, bool bold) {
    if (text.empty() || size <= 0) return {0, 0};
    auto& f = render::face(bold);
    auto cps = render::decodeUtf8(text);
    auto lines = render::breakLines(f, cps, size, 0);
    float w = 0;
    for (auto [b, e] : lines) w = std::max(w, render::lineWidth(f, cps, b, e, size));
    float lh = f.ok ? (f.ascent - f.descent + f.lineGap) * size : 1.2f * size;
    return {w, float(lines.size()) * lh};
}

std::vector<std::string> Font::wrap(std::string_view text, float size, float maxWidth, bool bold) {
    auto& f = render::face(bold);
    auto cps = render::decodeUtf8(text);
    std::vector<std::string> out;
    for (auto [b, e] : render::breakLines(f, cps, size, maxWidth)) {
        std::string line;
        for (size_t i = b; i < e; ++i) render::encodeUtf8(cps[i], line);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace eng
