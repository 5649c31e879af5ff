// Font.cpp - the game's text: HarfBuzz shapes it and FreeType draws it. DejaVu Sans (regular and
// bold) serves Latin and the common symbols; Noto Sans Bengali is the fallback for every
// character DejaVu lacks, so a name typed in Bengali shows its conjuncts and vowel signs joined.
//
// Implements: platform/Render.h Font (metrics, measuring, wrapping), which needs no window, and
// the glyph atlas of FontAtlas.h that the interface drawing uses.
// Does not: lay out right-to-left runs (every line is drawn left to right), hyphenate, or break
// lines anywhere but at spaces (a word longer than a line is cut between its letters).
//
// Section map
//   1. Faces          the font files, loaded once: a HarfBuzz font for shaping, FreeType for glyphs
//   2. Shaping        code points split into runs by the face that has them, shaped in em units
//   3. Shaped texts   a fixed pool of shaped texts reused from the least recently used, with their
//                     last line breaking: a label is shaped when its text changes, not every frame
//   4. Glyph atlas    glyph bitmaps rasterised on demand into one alpha texture
//   5. Font           the platform API
//
// Units: shaping runs at the face's design units and is kept in em (1 em = the font size), so a
// text is shaped once for every size it is drawn at; pixels = em x size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "engine/render/FontAtlas.h"
#include "platform/Log.h"
#include "platform/Render.h"

namespace eng::render {

namespace {
// ---------------------------------------------------------------------------------------------
// 1. Faces
// ---------------------------------------------------------------------------------------------
constexpr size_t kMaxFontBytes = 64u << 20;
constexpr int kFacesPerStyle = 2;  // the primary face and its fallback
constexpr const char* kFontPaths[2][kFacesPerStyle] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/noto/NotoSansBengali-Regular.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/noto/NotoSansBengali-Bold.ttf"},
};

struct Face {
    bool ok = false;
    std::vector<unsigned char> data;  // the file; FreeType and HarfBuzz read it in place
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    float upem = 1;
    float ascent = 0.9f, descent = -0.25f, lineGap = 0.05f;  // em
    int pixelSize = 0;                                          // FreeType's current size

    bool has(uint32_t cp) const {
        hb_codepoint_t g = 0;
        return ok && hb_font_get_nominal_glyph(hb, cp, &g);
    }
};

FT_Library gFreeType = nullptr;

bool readFile(const char* path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    auto len = in.tellg();
    if (len <= 0 || size_t(len) > kMaxFontBytes) return false;
    in.seekg(0);
    out.resize(size_t(len));
    return bool(in.read(reinterpret_cast<char*>(out.data()), len));
}

bool loadFace(Face& f, const char* path) {
    if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) return false;
    if (!readFile(path, f.data)) return false;
    if (FT_New_Memory_Face(gFreeType, f.data.data(), FT_Long(f.data.size()), 0, &f.ft) != 0) {
        f.ft = nullptr;
        return false;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.data.data()), unsigned(f.data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    f.hb = hb_font_create(face);  // HarfBuzz's own OpenType functions: unhinted design units
    hb_face_destroy(face);
    f.upem = float(std::max(1u, hb_face_get_upem(hb_font_get_face(f.hb))));
    hb_font_set_scale(f.hb, int(f.upem), int(f.upem));
    f.ascent = float(f.ft->ascender) / f.upem;
    f.descent = float(f.ft->descender) / f.upem;
    f.lineGap = std::max(0.0f, float(f.ft->height) / f.upem - (f.ascent - f.descent));
    f.ok = true;
    return true;
}

struct Style {
    Face faces[kFacesPerStyle];
    const Face& primary() const { return faces[0]; }
};

// Faces load once, on first use, and live for the process: measuring is needed up to the last
// frame. The lock guards them and the shaped-text pool below (measuring may come from tests
// on their own thread; drawing is the frame loop's).
std::recursive_mutex gMutex;
Style* gStyles[2] = {nullptr, nullptr};

Style& style(bool bold) {
    Style*& slot = gStyles[bold ? 1 : 0];
    if (slot) return *slot;
    slot = new Style();
    for (int i = 0; i < kFacesPerStyle; ++i) {
        const char* path = kFontPaths[bold ? 1 : 0][i];
        if (loadFace(slot->faces[i], path)) continue;
        // a missing bold face borrows the regular one
        if (bold && loadFace(slot->faces[i], kFontPaths[0][i])) {
            Log::warning(std::string("Font: cannot read ") + path + "; bold text uses the regular face");
        } else if (i == 0) {
            Log::warning(std::string("Font: cannot read ") + path + "; text sizes are estimates and no text is drawn");
        } else {
            Log::warning(std::string("Font: cannot read ") + path + "; Bengali text shows as missing-letter boxes");
        }
    }
    return *slot;
}

// ---------------------------------------------------------------------------------------------
// 2. Shaping
// ---------------------------------------------------------------------------------------------
struct Glyph {
    uint32_t id = 0;        // glyph index in its face
    uint32_t cluster = 0;   // index of the first code point it draws
    uint8_t face = 0;       // index in the style's faces
    float advance = 0, xOffset = 0, yOffset = 0;  // em
};

struct Line {
    uint32_t g0 = 0, g1 = 0;  // glyphs [g0, g1)
    uint32_t c0 = 0, c1 = 0;  // code points [c0, c1)
    float width = 0;          // em
};

bool isBlank(uint32_t cp) { return cp == ' ' || cp == '\t'; }

// Which face draws each code point: the first that has it, except that marks, joiners and
// the script-neutral characters (spaces, digits, punctuation, the danda) stay with the face of
// the text around them when it has them, so a Bengali word and its signs shape as one run.
void chooseFaces(const Style& st, const std::vector<uint32_t>& cps, std::vector<uint8_t>& faceOf) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    faceOf.assign(cps.size(), 0);
    int current = -1;
    for (size_t i = 0; i < cps.size(); ++i) {
        uint32_t cp = cps[i];
        hb_script_t script = hb_unicode_script(uf, cp);
        bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || cp == 0x200C || cp == 0x200D;
        int chosen = -1;
        if (neutral && current >= 0 && st.faces[current].has(cp)) chosen = current;
        for (int f = 0; chosen < 0 && f < kFacesPerStyle; ++f)
            if (st.faces[f].has(cp)) chosen = f;
        if (chosen < 0) chosen = current >= 0 ? current : 0;  // drawn as that face's missing-glyph box
        faceOf[i] = uint8_t(chosen);
        current = chosen;
    }
}

hb_buffer_t* shapingBuffer() {
    static hb_buffer_t* buf = hb_buffer_create();  // reused: shaping a text allocates nothing new
    return buf;
}

// Shapes cps[from, to) (one paragraph) and appends its glyphs in drawing order.
void shapeParagraph(const Style& st, const std::vector<uint32_t>& cps, const std::vector<uint8_t>& faceOf, size_t from,
                    size_t to, std::vector<Glyph>& out) {
    size_t runStart = from;
    while (runStart < to) {
        size_t runEnd = runStart + 1;
        while (runEnd < to && faceOf[runEnd] == faceOf[runStart]) ++runEnd;
        const Face& face = st.faces[faceOf[runStart]];
        if (!face.ok) {  // no font at all: estimated advances, nothing to draw
            for (size_t i = runStart; i < runEnd; ++i) out.push_back({0, uint32_t(i), faceOf[runStart], 0.55f, 0, 0});
            runStart = runEnd;
            continue;
        }
        hb_buffer_t* buf = shapingBuffer();
        hb_buffer_reset(buf);
        // the whole paragraph as context, so a run's first and last letters shape with their neighbours
        hb_buffer_add_codepoints(buf, cps.data() + from, int(to - from), unsigned(runStart - from), int(runEnd - runStart));
        hb_buffer_guess_segment_properties(buf);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_shape(face.hb, buf, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        float k = 1.0f / face.upem;
        for (unsigned i = 0; i < n; ++i)
            out.push_back({info[i].codepoint, uint32_t(from + info[i].cluster), faceOf[runStart], float(pos[i].x_advance) * k,
                           float(pos[i].x_offset) * k, float(pos[i].y_offset) * k});
        runStart = runEnd;
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Shaped texts
// ---------------------------------------------------------------------------------------------
struct Shaped {
    std::string text;
    bool bold = false;
    uint64_t hash = 0;
    uint64_t lastUse = 0;
    std::vector<uint32_t> cps;
    std::vector<uint8_t> faceOf;
    std::vector<Glyph> glyphs;
    std::vector<std::array<uint32_t, 4>> paragraphs;  // glyphs [0],[1); code points [2],[3)
    float wrapEm = -1;        // the width the lines below were broken at (0: no wrapping)
    std::vector<Line> lines;
};

uint64_t hashOf(std::string_view text, bool bold) {
    uint64_t h = 1469598103934665603ull ^ (bold ? 0x9E37u : 0);  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h | 1;  // 0 marks an empty slot
}

// A fixed pool of shaped texts with an open-addressing index; a miss reuses the least recently
// used entry, whose buffers keep their capacity, so steady frames do not allocate.
class ShapedPool {
public:
    static constexpr size_t kEntries = 384, kSlots = 1024;  // slots: a power of two, > 2 x entries

    ShapedPool() : entries_(kEntries), slots_(kSlots, -1) {}

    Shaped& get(std::string_view text, bool bold) {
        uint64_t h = hashOf(text, bold);
        ++clock_;
        for (size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            int e = slots_[i];
            if (e < 0) break;
            Shaped& s = entries_[size_t(e)];
            if (s.hash == h && s.bold == bold && s.text == text) {
                s.lastUse = clock_;
                return s;
            }
        }
        Shaped& s = reuse();
        s.text.assign(text);
        s.bold = bold;
        s.hash = h;
        s.lastUse = clock_;
        s.wrapEm = -1;
        shape(s);
        insert(size_t(&s - entries_.data()));
        return s;
    }

private:
    Shaped& reuse() {
        if (used_ < kEntries) return entries_[used_++];
        size_t oldest = 0;
        for (size_t i = 1; i < kEntries; ++i)
            if (entries_[i].lastUse < entries_[oldest].lastUse) oldest = i;
        erase(oldest);
        return entries_[oldest];
    }
    void insert(size_t e) {
        size_t i = entries_[e].hash & (kSlots - 1);
        while (slots_[i] >= 0) i = (i + 1) & (kSlots - 1);
        slots_[i] = int(e);
    }
    // Linear probing with backward-shift deletion: no tombstones to clean up.
    void erase(size_t e) {
        size_t i = entries_[e].hash & (kSlots - 1);
        while (slots_[i] != int(e)) i = (i + 1) & (kSlots - 1);
        slots_[i] = -1;
        for (size_t j = (i + 1) & (kSlots - 1); slots_[j] >= 0; j = (j + 1) & (kSlots - 1)) {
            size_t home = entries_[size_t(slots_[j])].hash & (kSlots - 1);
            bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                slots_[i] = slots_[j];
                slots_[j] = -1;
                i = j;
            }
        }
    }
    void shape(Shaped& s) {
        decodeUtf8Into(s.text, s.cps);
        const Style& st = style(s.bold);
        chooseFaces(st, s.cps, s.faceOf);
        s.glyphs.clear();
        s.paragraphs.clear();
        size_t start = 0;
        while (true) {
            size_t end = start;
            while (end < s.cps.size() && s.cps[end] != '\n') ++end;
            uint32_t g0 = uint32_t(s.glyphs.size());
            shapeParagraph(st, s.cps, s.faceOf, start, end, s.glyphs);
            s.paragraphs.push_back({g0, uint32_t(s.glyphs.size()), uint32_t(start), uint32_t(end)});
            if (end >= s.cps.size()) break;
            start = end + 1;
        }
    }
    std::vector<Shaped> entries_;
    std::vector<int> slots_;
    size_t used_ = 0;
    uint64_t clock_ = 0;
};

ShapedPool& pool() {
    static ShapedPool* p = new ShapedPool();  // lives for the process, like the faces
    return *p;
}

float widthOf(const Shaped& s, uint32_t g0, uint32_t g1) {
    float w = 0;
    for (uint32_t g = g0; g < g1; ++g) w += s.glyphs[g].advance;
    return w;
}

bool blankGlyph(const Shaped& s, uint32_t g) { return isBlank(s.cps[s.glyphs[g].cluster]); }

// The first code point after glyph range [.., g) ends: the next glyph's cluster, or the
// paragraph's end.
uint32_t clusterEnd(const Shaped& s, uint32_t g, uint32_t paraG1, uint32_t paraC1) {
    return g < paraG1 ? s.glyphs[g].cluster : paraC1;
}

void pushLine(Shaped& s, uint32_t g0, uint32_t g1, uint32_t paraG1, uint32_t paraC1) {
    while (g1 > g0 && blankGlyph(s, g1 - 1)) --g1;  // no trailing spaces
    uint32_t c0 = g0 < paraG1 ? s.glyphs[g0].cluster : paraC1;
    s.lines.push_back({g0, g1, std::min(c0, clusterEnd(s, g1, paraG1, paraC1)), clusterEnd(s, g1, paraG1, paraC1),
                       widthOf(s, g0, g1)});
}

// Breaks every paragraph into lines no wider than wrapEm (0: only at '\n'): at the last space
// that fits, or, for a word longer than the line, between two of its letters (never inside a
// cluster, so a conjunct stays whole). The spaces at a break vanish.
void breakLines(Shaped& s, float wrapEm) {
    if (s.wrapEm == wrapEm) return;
    s.wrapEm = wrapEm;
    s.lines.clear();
    for (const auto& p : s.paragraphs) {
        uint32_t g0 = p[0], g1 = p[1], c1 = p[3];
        if (wrapEm <= 0 || widthOf(s, g0, g1) <= wrapEm) {
            pushLine(s, g0, g1, g1, c1);
            if (g0 == g1) s.lines.back().c0 = s.lines.back().c1 = p[2];
            continue;
        }
        uint32_t ls = g0;
        while (ls < g1) {
            float w = 0;
            uint32_t fit = ls, lastSpace = g1;
            while (fit < g1) {
                // a cluster's glyphs go together
                uint32_t next = fit + 1;
                while (next < g1 && s.glyphs[next].cluster == s.glyphs[fit].cluster) ++next;
                float add = widthOf(s, fit, next);
                if (w + add > wrapEm && !(blankGlyph(s, fit)) && fit > ls) break;
                if (blankGlyph(s, fit)) lastSpace = fit;
                w += add;
                fit = next;
            }
            uint32_t cut = fit;
            if (fit < g1 && !blankGlyph(s, fit) && lastSpace != g1 && lastSpace > ls) cut = lastSpace;
            pushLine(s, ls, cut, g1, c1);
            uint32_t next = cut;
            while (next < g1 && blankGlyph(s, next)) ++next;  // the break's spaces vanish
            ls = next;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 4. Glyph atlas
// ---------------------------------------------------------------------------------------------
int rasterSize(float size) { return std::clamp(int(std::lround(size)), 4, 128); }
}  // namespace

void decodeUtf8Into(std::string_view s, std::vector<uint32_t>& out) {
    out.clear();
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
}

std::vector<uint32_t> decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    decodeUtf8Into(s, out);
    return out;
}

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

// The bitmap of glyph `glyphId` of face `faceIndex` of a style at `px` pixels, rasterised into
// the atlas on first use; null when it does not fit (the atlas starts again next frame).
const GlyphAtlas::Entry* GlyphAtlas::entry(int faceIndex, bool bold, uint32_t glyphId, int px) {
    uint64_t key = (uint64_t(bold) << 63) | (uint64_t(faceIndex) << 56) | (uint64_t(px) << 32) | glyphId;
    auto it = map_->entries.find(key);
    if (it != map_->entries.end()) return &it->second;
    if (full_) return nullptr;
    Face& f = style(bold).faces[faceIndex];
    if (!f.ok) return nullptr;
    if (f.pixelSize != px) {
        FT_Set_Pixel_Sizes(f.ft, 0, FT_UInt(px));
        f.pixelSize = px;
    }
    // light hinting: crisp horizontal stems, and advances left as the shaper placed them
    if (FT_Load_Glyph(f.ft, glyphId, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return nullptr;
    const FT_Bitmap& bm = f.ft->glyph->bitmap;
    int w = int(bm.width), h = int(bm.rows);
    Entry e{0, 0, w, h, f.ft->glyph->bitmap_left, f.ft->glyph->bitmap_top, float(px)};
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
        for (int row = 0; row < h; ++row) {
            const unsigned char* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
            std::copy(src, src + w, &pixels_[size_t(e.y + row) * kSize + size_t(e.x)]);
        }
        shelfX_ += w + 1;
        shelfH_ = std::max(shelfH_, h);
        ++version_;
    }
    return &map_->entries.emplace(key, e).first->second;
}

bool GlyphAtlas::glyphFor(uint32_t cp, float size, bool bold, GlyphQuad& q) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    Style& st = style(bold);
    int faceIndex = 0;
    hb_codepoint_t gid = 0;
    for (int f = 0; f < kFacesPerStyle; ++f)
        if (st.faces[f].ok && hb_font_get_nominal_glyph(st.faces[f].hb, cp, &gid)) {
            faceIndex = f;
            break;
        }
    const Entry* e = entry(faceIndex, bold, gid, rasterSize(size));
    if (!e) return false;
    float k = 1.0f / kSize;
    q = {0, 0, float(e->w), float(e->h), e->x * k, e->y * k, (e->x + e->w) * k, (e->y + e->h) * k};
    return true;
}

int GlyphAtlas::layout(std::string_view text, float size, bool bold, float x, float y, float w, float h, float ax, float ay,
                       bool wrap, const std::function<void(const GlyphQuad&)>& emit) {
    if (text.empty() || size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    const Face& primary = style(bold).primary();
    if (!primary.ok) return 0;
    Shaped& s = pool().get(text, bold);
    breakLines(s, wrap && w > 0 ? w / size : 0);
    float lh = (primary.ascent - primary.descent + primary.lineGap) * size;
    float blockH = float(s.lines.size()) * lh;
    float top = y + blockH + (h - blockH) * ay;
    int px = rasterSize(size);
    float k = size / float(px);
    float inv = 1.0f / kSize;
    int missed = 0;
    for (size_t li = 0; li < s.lines.size(); ++li) {
        const Line& line = s.lines[li];
        float pen = x + (w - line.width * size) * ax;
        float baseline = std::round(top - float(li) * lh - primary.ascent * size);
        for (uint32_t gi = line.g0; gi < line.g1; ++gi) {
            const Glyph& g = s.glyphs[gi];
            const Entry* e = entry(g.face, bold, g.id, px);
            if (!e) ++missed;
            else if (e->w > 0 && e->h > 0) {
                float gx = std::round(pen + g.xOffset * size + float(e->xoff) * k);
                float gTop = baseline + g.yOffset * size + float(e->yoff) * k;
                emit({gx, gTop - float(e->h) * k, gx + float(e->w) * k, gTop, e->x * inv, e->y * inv, (e->x + e->w) * inv,
                      (e->y + e->h) * inv});
            }
            pen += g.advance * size;
        }
    }
    return missed;
}

}  // namespace eng::render

// ---------------------------------------------------------------------------------------------
// 5. Font (platform/Render.h)
// ---------------------------------------------------------------------------------------------
namespace eng {

namespace {
void encodeUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
    else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
}
float lineHeightEm(const render::Face& f) { return f.ok ? f.ascent - f.descent + f.lineGap : 1.2f; }
}  // namespace

bool Font::available() {
    std::lock_guard<std::recursive_mutex> lock(render::gMutex);
    return render::style(false).primary().ok;
}

float Font::lineHeight(float size) {
    std::lock_guard<std::recursive_mutex> lock(render::gMutex);
    return lineHeightEm(render::style(false).primary()) * size;
}

float Font::ascent(float size) {
    std::lock_guard<std::recursive_mutex> lock(render::gMutex);
    const auto& f = render::style(false).primary();
    return (f.ok ? f.ascent : 0.9f) * size;
}

Vec2 Font::measure(std::string_view text, float size, bool bold) {
    if (text.empty() || size <= 0) return {0, 0};
    std::lock_guard<std::recursive_mutex> lock(render::gMutex);
    render::Shaped& s = render::pool().get(text, bold);
    render::breakLines(s, 0);
    float w = 0;
    for (const auto& l : s.lines) w = std::max(w, l.width);
    return {w * size, float(s.lines.size()) * lineHeightEm(render::style(bold).primary()) * size};
}

std::vector<std::string> Font::wrap(std::string_view text, float size, float maxWidth, bool bold) {
    std::lock_guard<std::recursive_mutex> lock(render::gMutex);
    render::Shaped& s = render::pool().get(text, bold);
    render::breakLines(s, maxWidth > 0 && size > 0 ? maxWidth / size : 0);
    std::vector<std::string> out;
    for (const auto& l : s.lines) {
        std::string line;
        for (uint32_t i = l.c0; i < l.c1; ++i) encodeUtf8(s.cps[i], line);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace eng
