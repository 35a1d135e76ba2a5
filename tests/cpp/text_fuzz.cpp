// Bounded fuzz of the font readers: damaged copies of the built-in files go
// through the face check, coverage, metrics and shaping without crashing.
#include <gtest/gtest.h>

#include <random>

#include "base/error.hpp"
#include "text/builtin_fonts.hpp"
#include "text/coverage.hpp"
#include "text/metrics.hpp"
#include "text/shape.hpp"

using namespace tessivor_text;

namespace {

// Takes the bytes by value and moves them into the shared buffer, so each call owns its own
// damaged copy.
void exercise(std::vector<uint8_t> bytes, uint32_t index) {
    FontData font{tessivor_core::share(std::move(bytes)), index};
    std::optional<Face> face = parse_face(*font.data, index);
    std::vector<std::string> missing = missing_glyphs(font, "Ab∑ ⨀\U0001f600");
    // When the face check rejects the bytes, coverage must report five missing entries for the
    // six-character text and both metrics and shaping must throw InternalError instead of reading
    // garbage.
    if (!face) {
        EXPECT_EQ(missing.size(), 5u);
        EXPECT_THROW(font_vmetrics(font, 12.0f), tessivor_core::InternalError);
        EXPECT_THROW(shape_text(font, "x", 12.0f), tessivor_core::InternalError);
        return;
    }
    (void)face_info(*face);
    (void)font_vmetrics(font, 12.0f);
    (void)shape_text(font, "Office ∑ x\u0301", 12.0f);
}

}  // namespace

TEST(FontFuzz, DamagedBuiltinFilesNeverCrash) {
    // Fixed seeds make every damaged file the same on each run, so a failure can be replayed.
    std::mt19937 rng(2024);
    for (BuiltinFont which : {BuiltinFont::LiberationSansRegular, BuiltinFont::FiraMath, BuiltinFont::DejaVuSymbols}) {
        std::span<const uint8_t> original = builtin_font_bytes(which);
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> bytes(original.begin(), original.end());
            // The four kinds of damage rotate, so each face gets ten rounds of each.
            switch (round % 4) {
                case 0:  // truncated
                    // The new length is less than the full size and may be zero.
                    bytes.resize(rng() % bytes.size());
                    break;
                case 1:  // the header and table directory scribbled on
                    // Limited to the first 300 bytes, where the header and table records lie.
                    for (int k = 0; k < 8; ++k) bytes[rng() % std::min<size_t>(bytes.size(), 300)] = uint8_t(rng());
                    break;
                case 2:  // bytes anywhere scribbled on
                    for (int k = 0; k < 200; ++k) bytes[rng() % bytes.size()] = uint8_t(rng());
                    break;
                case 3:  // a collection header claiming many faces
                    // Sixteen bytes of collection header go in front, so the original file now
                    // starts at byte 16.
                    bytes.insert(bytes.begin(), {'t', 't', 'c', 'f', 0, 1, 0, 0, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 16});
                    break;
            }
            // Only the collection case asks for a face index other than 0, picked from 0 to 2.
            exercise(std::move(bytes), round % 4 == 3 ? uint32_t(rng() % 3) : 0);
        }
    }
}

TEST(FontFuzz, RandomBytes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 511, so empty input is covered.
        std::vector<uint8_t> bytes(rng() % 512);
        for (uint8_t& b : bytes) b = uint8_t(rng());
        // Odd rounds start with 0, 1, 0, 0, the version that opens a TrueType file, so the random
        // data looks more like a font header.
        if (bytes.size() >= 4 && round % 2) {
            bytes[0] = 0, bytes[1] = 1, bytes[2] = 0, bytes[3] = 0;
        }
        exercise(std::move(bytes), 0);
    }
}

TEST(FontFuzz, BuiltinFacesParse) {
    for (BuiltinFont which : {BuiltinFont::FiraMath, BuiltinFont::StixTwoMath, BuiltinFont::DejaVuSymbols,
                              BuiltinFont::LiberationSansRegular, BuiltinFont::LiberationSansBold,
                              BuiltinFont::LiberationSansItalic, BuiltinFont::LiberationSansBoldItalic}) {
        std::span<const uint8_t> bytes = builtin_font_bytes(which);
        // Each built-in file holds one face: index 0 parses and index 1 does not.
        ASSERT_TRUE(parse_face(bytes, 0)) << int(which);
        EXPECT_FALSE(parse_face(bytes, 1));
    }
    // fira_math_font hands out one object each time, while builtin_face gives a distinct buffer
    // for the same font.
    EXPECT_EQ(&fira_math_font(), &fira_math_font());
    EXPECT_EQ(fira_math_font().identity(), fira_math_font().identity());
    EXPECT_NE(builtin_face(BuiltinFont::FiraMath).identity(), fira_math_font().identity());
    EXPECT_EQ(math_symbol_font().data->size(), builtin_font_bytes(BuiltinFont::DejaVuSymbols).size());
}
