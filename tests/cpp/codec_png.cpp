// The PNG writer's pieces: filters and their choice, deflate chunking, the
// zlib stream's checksum and chunk framing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>

#include "base/pool.hpp"
#include "codec/deflate.hpp"
#include "codec/frame_stream.hpp"
#include "codec/png.hpp"
#include "codec/png_filter.hpp"

using namespace tessivor_codec;

namespace {

// Inflates a zlib-wrapped stream into a 4 MiB buffer. Any output larger than that makes uncompress
// fail the Z_OK check instead of being truncated silently.
std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& zlib) {
    std::vector<uint8_t> out(1 << 22);
    uLongf len = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &len, zlib.data(), uLong(zlib.size())), Z_OK);
    out.resize(len);
    return out;
}

// Reads a big-endian 32-bit value, the byte order of PNG lengths, CRCs and the Adler-32 trailer.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

TEST(PngFilter, FirstRowScoresPickSubOverPaeth) {
    const std::vector<uint8_t> row = {10, 20, 30, 40, 10, 20, 30, 40};
    const std::vector<uint8_t> zero(8, 0);
    // Scores on an all-zero previous row. None and Up sum the raw bytes: 2 x (10+20+30+40) = 200.
    // Sub scores 100 because the second half subtracts to zero. Average scores 100 for the first
    // half plus 5+10+15+20 for the second, giving 150. Paeth reduces to Sub when b and c are 0, so
    // it also scores 100.
    const uint64_t expected[5] = {200, 100, 200, 150, 100};
    for (uint8_t f = 0; f < 5; ++f) {
        std::vector<uint8_t> out(8);
        apply_filter(f, row.data(), zero.data(), out.data(), 8);
        uint64_t s = 0;
        for (uint8_t v : out) s += uint64_t(std::abs(int(int8_t(v))));
        EXPECT_EQ(s, expected[f]) << int(f);
    }
    // Sub and Paeth tie at 100, and the lower filter number wins, so the filter byte is 1.
    const auto filtered = filter_scanlines(row, 8, 1);
    ASSERT_EQ(filtered.size(), 9u);
    EXPECT_EQ(filtered[0], 1);
    EXPECT_EQ(filtered[5], 0);  // 10 - 10
    // On an all-zero row every score is 0, so the tie goes to filter 0.
    const auto zeros = filter_scanlines(zero, 8, 1);
    EXPECT_EQ(zeros[0], 0);
}

TEST(PngFilter, EveryFilterRoundTripsThroughZlibAndUnfiltering) {
    std::mt19937 rng(5);
    const size_t w = 37, h = 23, rb = w * 4;
    std::vector<uint8_t> px(rb * h);
    // About half of each 251-byte stretch is random, and the rest is a slow ramp, so different
    // rows favour different filters.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 251 < 120 ? rng() : i / 7);
    const auto filtered = inflate_all(frame_zlib(px, rb, h));
    // Each row inflates back as one filter-type byte followed by its rb filtered bytes.
    ASSERT_EQ(filtered.size(), h * (rb + 1));
    std::vector<uint8_t> prev(rb, 0), cur(rb);
    for (size_t r = 0; r < h; ++r) {
        const uint8_t* in = filtered.data() + r * (rb + 1);
        for (size_t i = 0; i < rb; ++i) {
            // The neighbours are 4 bytes back (one RGBA pixel) and in the previous row. Before the
            // first pixel they count as 0, and the first row's previous row is all zeros.
            const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
            int p = 0;
            switch (in[0]) {
            case 1: p = a; break;
            case 2: p = b; break;
            case 3: p = (a + b) / 2; break;
            case 4: {
                const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b), pc = std::abs(q - c);
                p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // Unfiltering adds the predictor back modulo 256, which undoes the filter's
            // subtraction.
            cur[i] = uint8_t(in[1 + i] + p);
        }
        ASSERT_TRUE(std::equal(cur.begin(), cur.end(), px.begin() + r * rb)) << "row " << r;
        prev = cur;
    }
}

// The filter choice and the filtered bytes against the rule written out byte
// by byte: rows of every width up to 40 pixels and a few long ones, whose
// bytes mix runs, gradients and noise so that every filter wins somewhere.
TEST(PngFilter, ChoiceAndBytesMatchTheRuleForEveryWidth) {
    // This is the selection rule written out plainly. Each filter's bytes are scored by summing
    // their absolute values read as signed bytes, and the lowest score wins. The strict < in the
    // loop below hands ties to the lower filter number.
    auto reference = [](const std::vector<uint8_t>& px, size_t rb, size_t rows) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> zero(rb, 0);
        for (size_t r = 0; r < rows; ++r) {
            const uint8_t* cur = px.data() + r * rb;
            const uint8_t* prev = r ? cur - rb : zero.data();
            std::vector<uint8_t> cand[5];
            uint64_t score[5] = {};
            for (int f = 0; f < 5; ++f) {
                for (size_t i = 0; i < rb; ++i) {
                    const int x = cur[i], a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
                    const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b), pc = std::abs(q - c);
                    // Average uses the floor of (a+b)/2. Paeth breaks ties in the order a, b, c.
                    const int pred[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
                    const uint8_t v = uint8_t(x - pred[f]);
                    cand[f].push_back(v);
                    score[f] += uint64_t(std::abs(int(int8_t(v))));
                }
            }
            int best = 0;
            for (int f = 1; f < 5; ++f)
                if (score[f] < score[best]) best = f;
            out.push_back(uint8_t(best));
            out.insert(out.end(), cand[best].begin(), cand[best].end());
        }
        return out;
    };
    std::mt19937 rng(11);
    std::vector<size_t> widths;
    for (size_t w = 1; w <= 40; ++w) widths.push_back(w);
    // 257 and 1001 pixels add long rows to the exhaustive 1 to 40.
    widths.insert(widths.end(), {257, 1001});
    int chosen[5] = {};
    for (size_t w : widths) {
        const size_t rb = w * 4, rows = 6;
        std::vector<uint8_t> px(rb * rows);
        for (size_t r = 0; r < rows; ++r)
            for (size_t i = 0; i < rb; ++i) {
                const uint32_t noise = rng();
                uint8_t v = 0;
                // The pattern changes every 24 bytes (6 pixels) and shifts with the row, so each
                // row mixes several kinds of content.
                switch ((r + i / 24) % 5) {
                    case 0: v = uint8_t(noise); break;                    // noise
                    case 1: v = uint8_t(i * 3 + (noise & 1)); break;      // gradient along the row
                    case 2: v = uint8_t(r * 40 + (i & 3) * 9); break;     // repeats down the rows
                    case 3: v = uint8_t((i + r) * 2 + (noise & 3)); break;  // diagonal
                    // Bytes of 0x80 and 0x7F score the most as signed bytes, which penalises any
                    // filter that leaves them unchanged.
                    default: v = uint8_t(noise % 3 ? 0x80 : 0x7F); break;  // signed extremes
                }
                px[r * rb + i] = v;
            }
        const auto expected = reference(px, rb, rows);
        EXPECT_EQ(filter_scanlines(px, rb, rows), expected) << "width " << w;
        // The result must not depend on the last flag.
        EXPECT_EQ(filter_scanlines(px, rb, rows, false), expected) << "width " << w;
        // expected[r * (rb + 1)] is row r's filter byte. These tallies feed the check below that
        // every filter wins at least once.
        for (size_t r = 0; r < rows; ++r) ++chosen[expected[r * (rb + 1)]];
    }
    for (int f = 0; f < 5; ++f) EXPECT_GT(chosen[f], 0) << "filter " << f << " never chosen";
}

TEST(PngDeflate, ChunkCountAtTheBoundary) {
    // 262,144 bytes fit in one piece. One more byte forces a second piece holding just that byte.
    std::vector<uint8_t> data(262'144, 7);
    EXPECT_EQ(deflate_parallel(data).size(), 1u);
    data.push_back(9);
    const auto chunks = deflate_parallel(data);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].length, 1u);
    // A non-last chunk ends with the empty stored block of a sync flush.
    const auto& first = chunks[0].data;
    ASSERT_GE(first.size(), 4u);
    // 00 00 FF FF is the empty stored block that a zlib sync flush emits. It ends the first piece
    // on a byte boundary so the next piece can follow directly.
    EXPECT_TRUE(std::equal(first.end() - 4, first.end(), std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}.begin()));
}

TEST(PngDeflate, SmallChunksConcatenateIntoOneStream) {
    std::mt19937 rng(9);
    std::vector<uint8_t> px(64 * 4 * 50);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 3 == 0 ? rng() % 8 : i / 64);
    const auto one = frame_zlib(px, 256, 50, true);
    // 50 rows of 257 filtered bytes make 12,850 bytes. In pieces of 1,000 that is 13 pieces, the
    // last holding 850.
    const auto many = frame_zlib(px, 256, 50, true, 1000);  // 13 pieces
    const auto serial = frame_zlib(px, 256, 50, false, 1000);
    EXPECT_EQ(many, serial);
    EXPECT_EQ(inflate_all(one), inflate_all(many));
    const auto filtered = inflate_all(many);
    // The trailer is the Adler-32 of the filtered bytes, not of the raw pixels.
    EXPECT_EQ(be32(many.data() + many.size() - 4), uint32_t(adler32(1, filtered.data(), uInt(filtered.size()))));
    // 0x78 0x9C is the standard zlib header for a 32K window at the default level.
    EXPECT_EQ(many[0], 0x78);
    EXPECT_EQ(many[1], 0x9C);
}

// Rows reported in bands of any size, in any order and from several threads
// at once give the same stream as the whole image at once; rows longer than a
// piece and pieces longer than a row alike.
TEST(FrameStream, BandsInAnyOrderGiveTheSameStream) {
    std::mt19937 rng(21);
    // The three cases cover 244-byte rows shorter than a 1,000-byte piece, 2,800-byte rows longer
    // than one, and a whole image inside a single 262,144-byte piece.
    for (const auto [w, h, chunk] : {std::array<size_t, 3>{61, 97, 1000}, {700, 9, 1000}, {3, 40, 262'144}}) {
        const size_t rb = w * 4;
        std::vector<uint8_t> px(rb * h);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 7 < 3 ? rng() : i / 5);
        const auto whole = frame_zlib(px, rb, h, false, chunk);
        EXPECT_EQ(inflate_all(whole), filter_scanlines(px, rb, h));
        // Bands of 1 to 6 rows, reported in a shuffled order.
        std::vector<std::pair<size_t, size_t>> bands;
        for (size_t y = 0; y < h;) {
            // Each band is 1 to 6 rows, clipped at the last row.
            const size_t end = std::min(h, y + 1 + rng() % 6);
            bands.push_back({y, end});
            y = end;
        }
        std::shuffle(bands.begin(), bands.end(), rng);
        // A band's rows hold garbage until the band is reported, as in a render.
        auto report = [&](FrameStream& stream, std::vector<uint8_t>& live, size_t k) {
            const auto [y0, y1] = bands[k];
            std::copy(px.begin() + y0 * rb, px.begin() + y1 * rb, live.begin() + y0 * rb);
            stream.rows_ready(live.data(), y0, y1);
        };
        // 0xA5 fills rows that are not yet reported. If the stream read a row before its band
        // arrived, the garbage would reach the output and break the equality.
        std::vector<uint8_t> live(px.size(), 0xA5);
        FrameStream serial(rb, h, false, chunk);
        for (size_t k = 0; k < bands.size(); ++k) report(serial, live, k);
        EXPECT_EQ(serial.finish(), whole) << w << " x " << h;
        std::vector<uint8_t> live2(px.size(), 0xA5);
        FrameStream parallel(rb, h, true, chunk);
        // The pool reports bands concurrently, so rows_ready must accept overlapping calls for
        // disjoint bands.
        tessivor_core::pool::for_each(bands.size(), [&](size_t k) { report(parallel, live2, k); });
        EXPECT_EQ(parallel.finish(), whole) << w << " x " << h;
    }
}

// The file written around the pieces (checksums combined) is the file written
// around the joined stream.
TEST(PngFile, FromPiecesEqualsFromTheJoinedStream) {
    std::mt19937 rng(8);
    std::vector<uint8_t> data(70'000);
    for (auto& v : data) v = uint8_t(rng() % 5);
    for (size_t chunk : {size_t(1'000), size_t(65'536), size_t(262'144)}) {
        // For 70,000 bytes these sizes give 70 pieces, 2 pieces and 1 piece.
        const auto pieces = deflate_parallel(data, true, chunk);
        EXPECT_EQ(png_file(7, 9, 2835, pieces), png_file(7, 9, 2835, zlib_of_chunks(pieces))) << chunk;
        EXPECT_EQ(png_file(7, 9, std::nullopt, pieces), png_file(7, 9, std::nullopt, zlib_of_chunks(pieces)));
    }
    // Empty input must still give a file identical to one built from the joined stream.
    const auto empty = deflate_parallel({});
    EXPECT_EQ(png_file(1, 1, 2835, empty), png_file(1, 1, 2835, zlib_of_chunks(empty)));
}

TEST(ZlibStream, AnyInputInPiecesOfAnySizeInflatesBackWithItsChecksum) {
    std::mt19937 rng(3);
    std::vector<uint8_t> data(200'000);
    for (auto& v : data) v = uint8_t(rng());
    // piece sizes around the Adler-32 modulus 65521, and the empty input
    for (size_t chunk : {size_t(1'000), size_t(65521), size_t(65522), size_t(131042), size_t(199'999)}) {
        const auto stream = zlib_stream(data, true, chunk);
        EXPECT_EQ(inflate_all(stream), data) << chunk;
        EXPECT_EQ(be32(stream.data() + stream.size() - 4), uint32_t(adler32(1, data.data(), uInt(data.size()))))
            << chunk;
    }
    const auto empty = zlib_stream({});
    EXPECT_TRUE(inflate_all(empty).empty());
    // The Adler-32 of empty input is its initial value, 1.
    EXPECT_EQ(be32(empty.data() + empty.size() - 4), 1u);
}

TEST(PngDeflate, OnePixelImage) {
    const std::vector<uint8_t> px = {1, 2, 3, 4};
    // One row gives one filter byte plus 4 pixel bytes.
    EXPECT_EQ(filter_scanlines(px, 4, 1).size(), 5u);
    const auto filtered = filter_scanlines(px, 4, 1);
    EXPECT_EQ(deflate_parallel(filtered).size(), 1u);
    EXPECT_EQ(inflate_all(frame_zlib(px, 4, 1)), filtered);
}

TEST(PngChunks, FrameLengthCheckText) {
    // The expected size is 40 bytes per row x 10 rows = 400, so 1,000 is rejected with the
    // caller's label in the message.
    const auto r = check_frame_len(1000, 40, 10, 10, "pixel buffer");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "pixel buffer is 1000 bytes, expected 400 for 10 x 10");
    EXPECT_TRUE(check_frame_len(400, 40, 10, 10, "frame 0"));
}

TEST(PngChunks, StreamLongerThanTheChunkLimitSpansConsecutiveChunks) {
    std::vector<uint8_t> stream(25);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = uint8_t(i);
    std::vector<uint8_t> out;
    // A limit of 10 splits 25 bytes into chunks of 10, 10 and 5.
    write_data_chunks(out, "IDAT", stream, 10);
    // three chunks of 10, 10 and 5 bytes, each framed with its own CRC
    std::vector<uint8_t> joined;
    size_t at = 0, count = 0;
    while (at < out.size()) {
        const uint32_t len = be32(out.data() + at);
        EXPECT_EQ(std::string(out.begin() + at + 4, out.begin() + at + 8), "IDAT");
        // Each chunk is 4 length bytes, 4 type bytes, the data and a CRC-32. The CRC covers type
        // and data but not the length.
        const uint32_t crc = uint32_t(crc32(0, out.data() + at + 4, uInt(len + 4)));
        EXPECT_EQ(be32(out.data() + at + 8 + len), crc);
        joined.insert(joined.end(), out.begin() + at + 8, out.begin() + at + 8 + len);
        // That gives 12 bytes of framing plus the data length per chunk.
        at += 12 + len;
        ++count;
    }
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(joined, stream);
    out.clear();
    write_data_chunks(out, "IDAT", stream);
    EXPECT_EQ(out.size(), 12u + 25u);  // a normal stream stays in one chunk
}

TEST(PngEncode, SerialAndParallelFilesAreEqual) {
    std::vector<uint8_t> px(300 * 200 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 7) ^ (i >> 9));
    // Serial and parallel encoding must produce identical bytes.
    const auto a = png_encode(px, 300, 200, 7874u, true);
    const auto b = png_encode(px, 300, 200, 7874u, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // The buffer holds 300 x 200 x 4 = 240,000 bytes, but width 301 needs 240,800, so this call
    // fails the length check.
    const auto bad = png_encode(px, 301, 200, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "pixel buffer is 240000 bytes, expected 240800 for 301 x 200");
}
