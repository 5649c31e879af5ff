// Text in Bengali: shaped into its conjuncts and vowel signs from the fallback face, broken into
// lines only between whole clusters, and kept shaped in the pool of shaped texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/FontAtlas.h"
#include "platform/Render.h"

using namespace eng;
using eng::render::GlyphAtlas;
using eng::render::GlyphQuad;

namespace {

// The glyph quads a label of `text` draws, left to right.
std::vector<GlyphQuad> glyphs(const std::string& text, float size = 32) {
    std::vector<GlyphQuad> out;
    GlyphAtlas::instance().beginFrame();
    GlyphAtlas::instance().layout(text, size, false, 0, 0, 2000, 100, 0, 0.5f, false,
                                  [&](const GlyphQuad& q) { out.push_back(q); });
    return out;
}

// U+09CD, the virama that joins two consonants into a conjunct.
const std::string kVirama = "\u09CD";

TEST(BengaliText, ConjunctsAndVowelSignsJoin) {
    ASSERT_TRUE(Font::available());
    struct Case { const char* what; std::string text; size_t codePoints, atMostGlyphs; };
    const Case cases[] = {
        {"ka + virama + ssa: one conjunct", "\u0995" + kVirama + "\u09B7", 3, 1},
        {"ka + virama + ta: one conjunct", "\u0995" + kVirama + "\u09A4", 3, 1},
        {"sha + virama + ra + ii", "\u09B6" + kVirama + "\u09B0\u09C0", 4, 2},
        {"Rahim", "\u09B0\u09B9\u09BF\u09AE", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = glyphs(c.text);
        ASSERT_FALSE(g.empty()) << "drawn from a face that has Bengali";
        EXPECT_LE(g.size(), c.atMostGlyphs) << "shaped, not " << c.codePoints << " separate letters";
        for (auto& q : g) EXPECT_GT((q.x1 - q.x0) * (q.y1 - q.y0), 4.0f) << "a real glyph, not an empty box";
    }
    // In "রহিম" the vowel sign i (written after ha) is drawn before it: the second glyph from
    // the left is the sign, which reaches far above the letters.
    auto rahim = glyphs("\u09B0\u09B9\u09BF\u09AE");
    ASSERT_EQ(rahim.size(), 4u);
    auto ha = glyphs("\u09B9");
    ASSERT_EQ(ha.size(), 1u);
    EXPECT_GT(rahim[1].y1, ha[0].y1 + 3) << "the i-sign's loop stands over the next letter";
    EXPECT_GT(Font::measure("\u09B0\u09B9\u09BF\u09AE", 20).x, 20);
}

TEST(BengaliText, LinesBreakAtSpacesAndNeverInsideACluster) {
    std::string first = "\u09B0\u09B9\u09BF\u09AE";                                          // রহিম
    std::string second = "\u0995" + kVirama + "\u09B7\u09C1\u09A6" + kVirama + "\u09B0";     // ক্ষুদ্র
    auto lines = Font::wrap(first + " " + second, 20, Font::measure(first, 20).x + 2);
    EXPECT_EQ(lines, (std::vector<std::string>{first, second}));
    // A word longer than the line is cut, but never between a consonant and its virama or sign.
    auto cut = Font::wrap(second, 20, 1);
    std::string joined;
    for (auto& l : cut) {
        ASSERT_FALSE(l.empty());
        std::string lead = l.substr(0, 3);
        EXPECT_NE(lead, kVirama) << "a line starts with a virama";
        EXPECT_NE(lead, "\u09C1") << "a line starts with a vowel sign";
        joined += l;
    }
    EXPECT_EQ(joined, second);
    EXPECT_LT(cut.size(), 4u) << "whole clusters: ক্ষু and দ্র";
}

// More distinct texts than the pool holds: the oldest give their entries back, and a text seen
// again is shaped again the same.
TEST(BengaliText, ThePoolOfShapedTextsRecyclesItsEntries) {
    std::vector<float> widths;
    for (int i = 0; i < 2000; ++i) widths.push_back(Font::measure("stop " + std::to_string(i) + " \u09B0\u09B9\u09BF\u09AE", 18).x);
    for (int i = 1999; i >= 0; i -= 7) EXPECT_FLOAT_EQ(Font::measure("stop " + std::to_string(i) + " \u09B0\u09B9\u09BF\u09AE", 18).x, widths[size_t(i)]);
    EXPECT_EQ(Font::wrap("Dhaka Narayanganj", 18, Font::measure("Narayanganj", 18).x + 1),
              (std::vector<std::string>{"Dhaka", "Narayanganj"}));
}

}  // namespace
