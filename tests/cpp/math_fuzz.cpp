// Bounded, seeded fuzz of the math typesetter: random bytes and random soups
// of its own tokens typeset under both font sets, and math faces whose MATH
// table is scribbled on. Nothing may throw or crash. TESSIVOR_MATH_FUZZ_INPUTS
// raises the number of labels for a long run (under the sanitizers), and
// TESSIVOR_MATH_FUZZ_SEED varies the labels between runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "math/label.hpp"
#include "math/vocabulary.hpp"
#include "text/builtin_fonts.hpp"
#include "text/sfnt.hpp"
#include "math_faces.hpp"

using namespace tessivor_math;
using tessivor_text::BuiltinFont;
using tessivor_math::testing::Faces;

namespace {

size_t from_env(const char* name, size_t fallback) {
    const char* env = std::getenv(name);
    return env && std::atol(env) > 0 ? size_t(std::atol(env)) : fallback;
}
size_t inputs(size_t fallback) { return from_env("TESSIVOR_MATH_FUZZ_INPUTS", fallback); }

const Faces& faces() {
    static const Faces f;
    return f;
}

void typeset(const MathFonts& fonts, const std::string& label, float size) {
    MathBox box = build_layout(fonts, label, size);
    (void)unknown_commands(fonts, label, size);
    // A finite size gives a finite box.
    if (std::isfinite(size) && size < 1e6f) {
        EXPECT_TRUE(std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.depth)) << label;
    }
}

// Tokens of the input language, weighted towards the structure-building ones.
std::vector<std::string> tokens() {
    std::vector<std::string> t = {"$", "$", "$", "{", "}", "{", "}", "^", "_", "^", "_", " ", "\\", "\\\\", "\\$",
                                  "[", "]", "&", "(", ")", "|", ".", "<", ">", "-", "+", "=", "*", "!", ",", "'",
                                  "x", "y", "1", "2", "α", "∑", "中", "\U0001D465", "\t", "\\limits", "\\nolimits",
                                  "\\displaystyle", "\\textstyle", "\\scriptstyle", "\\foo", "\\end", "\\begin",
                                  "{pmatrix}", "{cases}", "{matrix}", "#f00", "{#00ff0080}", "\\Alpha", "\\middle"};
    for (const Command& c : vocabulary()) t.push_back("\\" + std::string(c.name));
    return t;
}

}  // namespace

TEST(MathFuzz, TokenSoupsAndRandomBytes) {
    std::mt19937 rng(uint32_t(from_env("TESSIVOR_MATH_FUZZ_SEED", 1515)));
    const std::vector<std::string> vocabulary_tokens = tokens();
    const float sizes[] = {10.0f, 0.0f, 4.5f, 100.0f, NAN, -3.0f, INFINITY, 1e-30f};
    const size_t count = inputs(4000);
    for (size_t n = 0; n < count; ++n) {
        std::string label;
        if (n % 4 == 3) {
            // Random bytes, mostly ASCII punctuation and the characters the
            // parser reacts to.
            size_t len = rng() % 40;
            static const char interesting[] = "$\\{}^_[]&  ab";
            for (size_t i = 0; i < len; ++i)
                label += rng() % 3 ? interesting[rng() % (sizeof interesting - 1)] : char(rng() % 256);
        } else {
            size_t len = rng() % 30;
            if (n % 2 == 0) label += "$";
            for (size_t i = 0; i < len; ++i) label += vocabulary_tokens[rng() % vocabulary_tokens.size()];
        }
        const bool stix = rng() % 3 == 0;
        typeset(faces().set(stix), label, sizes[rng() % std::size(sizes)]);
    }
}

// Deep nesting stays within the stack; long runs of one construction stay
// linear (a quadratic one would hold the suite for seconds here).
TEST(MathFuzz, DeepAndLongLabels) {
    for (const char* unit : {"{", "x^{", "\\frac{", "\\left(", "\\sqrt{", "\\mathbf{", "\\begin{matrix}", "\\sqrt[",
                             "a&", "x_1", "\\hat{x}", "\\text{"}) {
        std::string label = "$";
        for (int i = 0; i < 20000; ++i) label += unit;
        typeset(faces().set(false), label, 10.0f);
    }
    std::string scripts = "$x";
    for (int i = 0; i < 2000; ++i) scripts += "^2";
    typeset(faces().set(false), scripts + "$", 10.0f);
}

// Groups left open inside bounded ranges end with the range: thousands of
// such ranges side by side are each typeset once, so the drawings stay
// within one or two per character (a group that ran on past its range made
// every repeat typeset the rest of the label again).
TEST(MathFuzz, OpenGroupsInBoundedRanges) {
    for (const char* unit : {"\\left({\\right)", "\\sqrt[{]", "\\sqrt[{]x", "\\begin{matrix}{&\\end{matrix}",
                             "\\left(x^{\\right)", "\\left(\\frac{\\right)", "\\left(\\hat{\\right)",
                             "\\left(\\sqrt{\\right)", "\\left(\\text{\\right)", "\\sqrt[\\left(]{"}) {
        std::string label = "$";
        for (int i = 0; i < 5000; ++i) label += unit;
        for (bool stix : {false, true}) {
            MathBox box = build_layout(faces().set(stix), label, 10.0f);
            EXPECT_LE(box.draws.size(), 2 * label.size()) << unit;
            EXPECT_TRUE(std::isfinite(box.width) && box.width < 20.0f * float(label.size())) << unit;
        }
    }
}

TEST(MathFuzz, ScribbledMathTables) {
    std::mt19937 rng(16);
    const size_t rounds = inputs(4000) / 100 + 20;
    const std::string label = "$\\sum_{i=1}^n x_i^2 + \\int\\limits_0^1 f\\,dx \\frac{a}{b} \\sqrt[3]{y} "
                              "\\left( \\begin{pmatrix} a & b \\end{pmatrix} \\right) T_j^k P^2_3$";
    for (BuiltinFont which : {BuiltinFont::FiraMath, BuiltinFont::StixTwoMath}) {
        std::span<const uint8_t> original = tessivor_text::builtin_font_bytes(which);
        std::optional<tessivor_text::Face> face = tessivor_text::parse_face(original, 0);
        ASSERT_TRUE(face);
        const tessivor_text::Face::Table* math = nullptr;
        for (const auto& t : face->tables)
            if (t.tag == tessivor_text::tag("MATH")) math = &t;
        ASSERT_TRUE(math);
        for (size_t round = 0; round < rounds; ++round) {
            std::vector<uint8_t> bytes(original.begin(), original.end());
            // Scribble on the MATH table's header and offsets more than on
            // its records.
            size_t span = round % 2 ? std::min<size_t>(math->length, 64) : math->length;
            for (int k = 0; k < 20; ++k) bytes[math->offset + rng() % span] = uint8_t(rng());
            FontData damaged{tessivor_core::share(std::move(bytes)), 0};
            typeset(faces().set(which == BuiltinFont::StixTwoMath, &damaged), label, 12.0f);
        }
    }
}
