// The process-wide shared faces: one per font buffer and face index, holding
// its bytes, bounded in number, and usable from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "text/builtin_fonts.hpp"
#include "text/coverage.hpp"
#include "text/hb.hpp"
#include "text/shape.hpp"

using namespace tessivor_text;
using tessivor_core::FontData;

namespace {

FontData fresh_copy(BuiltinFont which) {
    std::span<const uint8_t> b = builtin_font_bytes(which);
    return FontData::copy_of(b.data(), b.size());
}

}  // namespace

TEST(SharedFace, OnePerBufferAndIndex) {
    const FontData font = fresh_copy(BuiltinFont::LiberationSansRegular);
    const auto first = shared_face(font);
    ASSERT_TRUE(first->face && first->hb);
    EXPECT_EQ(first.get(), shared_face(font).get());
    EXPECT_EQ(first.get(), shared_face(FontData{font.data, 0}).get());
    // The same bytes in another buffer, or another face index, are another face.
    EXPECT_NE(first.get(), shared_face(fresh_copy(BuiltinFont::LiberationSansRegular)).get());
    const auto other_index = shared_face(FontData{font.data, 1});
    EXPECT_NE(first.get(), other_index.get());
    EXPECT_FALSE(other_index->face);
    EXPECT_EQ(first->font.identity(), font.identity());
}

TEST(SharedFace, BytesThatAreNoFaceHaveNoFont) {
    const std::vector<uint8_t> junk(64, 0xAB);
    const auto face = shared_face(FontData::copy_of(junk.data(), junk.size()));
    EXPECT_FALSE(face->face);
    EXPECT_FALSE(face->hb);
    EXPECT_FALSE(shared_face(FontData{})->face);
}

TEST(SharedFace, KeepsItsBytesAliveAndStaysBounded) {
    std::shared_ptr<const SharedFace> kept;
    const void* identity = nullptr;
    {
        const FontData font = fresh_copy(BuiltinFont::DejaVuSymbols);
        identity = font.identity();
        kept = shared_face(font);
    }
    // The caller's font is gone; the cache still knows the face by its buffer.
    EXPECT_EQ(kept->font.identity(), identity);
    EXPECT_EQ(shared_face(kept->font).get(), kept.get());
    const GlyphRun before = shape_text(kept->font, "x", 10.0f);

    // Many faces made and dropped push the oldest out; the pointer held here
    // stays usable, and the buffer is read afresh when asked for again.
    for (int i = 0; i < 200; ++i) (void)shared_face(fresh_copy(BuiltinFont::DejaVuSymbols));
    EXPECT_NE(shared_face(kept->font).get(), kept.get());
    EXPECT_EQ(shape_text(kept->font, "x", 10.0f).glyphs.size(), before.glyphs.size());
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(SharedFace, ShapesTheSameFromManyThreads) {
    const FontData font = fresh_copy(BuiltinFont::LiberationSansRegular);
    const std::string text = "Office affine 12345 Wave";
    const GlyphRun expected = shape_text(font, text, 12.0f);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const GlyphRun run = shape_text(i % 2 ? font : fresh_copy(BuiltinFont::LiberationSansBold), text, 12.0f);
                if (i % 2 == 0) continue;
                bool same = run.glyphs.size() == expected.glyphs.size();
                for (size_t k = 0; same && k < run.glyphs.size(); ++k)
                    same = run.glyphs[k].glyph_id == expected.glyphs[k].glyph_id &&
                           run.glyphs[k].x == expected.glyphs[k].x && run.glyphs[k].cluster == expected.glyphs[k].cluster;
                mismatches[t] += !same;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// A face in use stays alive while other threads push it out of the cache:
// the coverage scan over a long text runs while faces made by the hundred
// evict everything the cache held (a dangling character map shows as a
// use after free under the address sanitizer, or a wrong answer).
TEST(SharedFace, CoverageOutlivesTheEvictionOfItsFace) {
    const FontData font = fresh_copy(BuiltinFont::LiberationSansRegular);
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "Wave 12345";
    text += "\xe2\x98\x83";  // a snowman, which the face lacks
    std::atomic<bool> scanning = true;
    std::atomic<int> evicted = 0;
    std::thread evictor([&] {
        while (scanning) {
            (void)shared_face(fresh_copy(BuiltinFont::DejaVuSymbols));
            ++evicted;
        }
    });
    std::vector<std::string> missing;
    for (int round = 0; round < 3; ++round) {
        while (evicted < 1) std::this_thread::yield();
        missing = missing_glyphs(font, text);
    }
    scanning = false;
    evictor.join();
    EXPECT_EQ(missing, std::vector<std::string>{"\xe2\x98\x83"});
    EXPECT_GT(evicted, 64);
}
