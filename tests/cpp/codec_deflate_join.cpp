// Whole raw-deflate streams reopened as pieces of a longer stream: the join
// of pieces of every awkward kind decodes as one stream.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>

#include "codec/deflate.hpp"
#include "codec/deflate_join.hpp"

using namespace tessivor_codec;

namespace {

std::vector<uint8_t> libdeflate_whole(const std::vector<uint8_t>& in, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, in.size()));
    out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// zlib's raw deflate of `head` at level 6 and then, after switching to level
// 0, of `tail`, finished: Huffman blocks followed by a final stored block.
std::vector<uint8_t> zlib_whole(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(head.size() + tail.size() + 1024);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    z.next_in = const_cast<Bytef*>(head.data());
    z.avail_in = uInt(head.size());
    EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
    EXPECT_EQ(deflateParams(&z, 0, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = const_cast<Bytef*>(tail.data());
    z.avail_in = uInt(tail.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Raw inflate of `raw`; `ended` tells whether a final block was reached.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& raw, bool& ended) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(1 << 22);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) << rc;
    ended = rc == Z_STREAM_END;
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// The same reopening done with zlib's own report of block boundaries: inflate
// with Z_BLOCK stops after every block, data_type then holding 128, 64 once
// the final block is done, and the count of bits of the last byte read that
// lie beyond the boundary.
std::vector<uint8_t> reopened_by_zlib(std::vector<uint8_t> raw) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(1 << 16);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    size_t final_start = 0, end = 0;
    for (;;) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int rc = inflate(&z, Z_BLOCK);
        if (rc == Z_STREAM_END) break;
        EXPECT_EQ(rc, Z_OK);
        if (rc != Z_OK) break;
        if (z.data_type & 128) (z.data_type & 64 ? end : final_start) = size_t(z.total_in) * 8 - (z.data_type & 7);
    }
    inflateEnd(&z);
    raw[final_start / 8] &= uint8_t(~(1u << (final_start % 8)));
    if (end % 8) raw.back() &= uint8_t((1u << (end % 8)) - 1);
    if (end % 8 == 0 || end % 8 > 5) raw.push_back(0);
    raw.insert(raw.end(), {0x00, 0x00, 0xFF, 0xFF});
    return raw;
}

// zlib's raw deflate of the input, finished, with a given strategy: fixed
// codes only, Huffman only, runs only or the default.
std::vector<uint8_t> zlib_strategy(const std::vector<uint8_t>& in, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

std::vector<uint8_t> text_like(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(rng() % 7 == 0 ? rng() : 'a' + (i * 7 + i / 13) % 17);
    return v;
}

struct Piece {
    std::string name;
    std::vector<uint8_t> input, whole;
};

std::vector<Piece> awkward_pieces() {
    std::vector<Piece> p;
    p.push_back({"empty", {}, {}});
    p.push_back({"one byte", {42}, {}});
    p.push_back({"incompressible", random_bytes(262'144, 1), {}});
    p.push_back({"compressible", text_like(262'144, 2), {}});
    p.push_back({"text then noise", text_like(100'000, 3), {}});
    const auto noise = random_bytes(70'000, 4);
    p.back().input.insert(p.back().input.end(), noise.begin(), noise.end());
    for (auto& piece : p) piece.whole = libdeflate_whole(piece.input, 6);
    // Stored last blocks end byte-aligned, so that the appended block needs a
    // byte of its own.
    const auto head = text_like(5'000, 5), tail = random_bytes(3'000, 6);
    Piece stored{"ends in a stored block", head, zlib_whole(head, tail)};
    stored.input.insert(stored.input.end(), tail.begin(), tail.end());
    p.push_back(stored);
    return p;
}

}  // namespace

TEST(DeflateJoin, EveryAwkwardPieceReopensAndTheJoinIsOneStream) {
    const auto pieces = awkward_pieces();
    std::vector<DeflatedChunk> chunks;
    std::vector<uint8_t> all;
    for (const auto& piece : pieces) {
        DeflatedChunk c{piece.whole, 1, piece.input.size()};
        ASSERT_TRUE(to_flushed_piece(c.data, piece.input.size())) << piece.name;
        EXPECT_EQ(c.data, reopened_by_zlib(piece.whole)) << piece.name;
        // Alone, it decodes to its input, ends on the empty stored block and
        // has no final block.
        ASSERT_GE(c.data.size(), piece.whole.size() + 4) << piece.name;
        EXPECT_EQ(std::vector<uint8_t>(c.data.end() - 4, c.data.end()), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}))
            << piece.name;
        bool ended = true;
        EXPECT_EQ(inflate_raw(c.data, ended), piece.input) << piece.name;
        EXPECT_FALSE(ended) << piece.name;
        c.adler = uint32_t(adler32(1, piece.input.data(), uInt(piece.input.size())));
        chunks.push_back(std::move(c));
        all.insert(all.end(), piece.input.begin(), piece.input.end());
    }
    // Every piece joined in turn, and a final one.
    const auto last = text_like(1'000, 7);
    chunks.push_back({libdeflate_whole(last, 6), uint32_t(adler32(1, last.data(), uInt(last.size()))), last.size()});
    all.insert(all.end(), last.begin(), last.end());
    const auto stream = zlib_of_chunks(chunks);
    std::vector<uint8_t> back(all.size() + 1);
    uLongf len = uLongf(back.size());
    ASSERT_EQ(uncompress(back.data(), &len, stream.data(), uLong(stream.size())), Z_OK);
    back.resize(len);
    EXPECT_EQ(back, all);
}

// The final block's last bit may fall anywhere in its byte: the empty block's
// three header bits then go into the padding or need a byte of their own.
// Streams of every block kind (stored, fixed and dynamic codes, from both
// encoders at every level) reopen exactly as zlib's block report says.
TEST(DeflateJoin, EveryBlockKindAndEndingBitPositionAgreesWithZlibsBlockReport) {
    std::map<size_t, int> grown_by;  // bytes appended: 4 or 5
    std::mt19937 rng(11);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (int k = 0; k < 300; ++k) {
        auto input = text_like(1 + rng() % (k % 10 == 0 ? 200'000 : 600), uint32_t(k));
        if (k % 7 == 0) {
            const auto noise = random_bytes(rng() % 3'000, uint32_t(k));
            input.insert(input.begin() + ptrdiff_t(input.size() / 2), noise.begin(), noise.end());
        }
        auto raw = k % 2 ? libdeflate_whole(input, 1 + k % 12) : zlib_strategy(input, k % 10, strategies[k % 5]);
        const auto expected = reopened_by_zlib(raw);
        const size_t before = raw.size();
        ASSERT_TRUE(to_flushed_piece(raw, input.size())) << k;
        EXPECT_EQ(raw, expected) << k;
        ++grown_by[raw.size() - before];
        bool ended = true;
        raw.push_back(0x03);  // a final, empty fixed-code block after it
        raw.push_back(0x00);
        ASSERT_EQ(inflate_raw(raw, ended), input) << k;
        EXPECT_TRUE(ended) << k;
    }
    EXPECT_GT(grown_by[4], 0);
    EXPECT_GT(grown_by[5], 0);
    EXPECT_EQ(grown_by.size(), 2u);
}

TEST(DeflateJoin, RefusesWhatIsNotOneWholeStreamOfThatLength) {
    const auto input = text_like(10'000, 8);
    const auto whole = libdeflate_whole(input, 6);
    auto cut = std::vector<uint8_t>(whole.begin(), whole.end() - 3);
    const auto cut_before = cut;
    EXPECT_FALSE(to_flushed_piece(cut, input.size()));
    EXPECT_EQ(cut, cut_before);
    auto wrong_length = whole;
    EXPECT_FALSE(to_flushed_piece(wrong_length, input.size() + 1));
    EXPECT_EQ(wrong_length, whole);
    auto trailing = whole;
    trailing.push_back(0);
    EXPECT_FALSE(to_flushed_piece(trailing, input.size()));
    std::vector<uint8_t> garbage = {0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(to_flushed_piece(garbage, 0));
    std::vector<uint8_t> empty;
    EXPECT_FALSE(to_flushed_piece(empty, 0));
}

// Damaged streams: a stream is reopened only when zlib too decodes it whole
// to that many bytes, and never read beyond its end.
TEST(DeflateJoin, DamagedStreamsAreReopenedOnlyWhenZlibAgrees) {
    std::mt19937 rng(12);
    int reopened = 0, refused = 0;
    for (int k = 0; k < 3000; ++k) {
        const auto input = text_like(1 + rng() % 3'000, uint32_t(k));
        auto raw = k % 2 ? libdeflate_whole(input, 1 + k % 12) : zlib_strategy(input, 1 + k % 9, Z_DEFAULT_STRATEGY);
        for (int flips = 1 + int(rng() % 3); flips--;) raw[rng() % raw.size()] ^= uint8_t(1u << (rng() % 8));
        if (rng() % 4 == 0) raw.resize(rng() % raw.size() + 1);
        const auto damaged = raw;
        if (!to_flushed_piece(raw, input.size())) {
            EXPECT_EQ(raw, damaged);
            ++refused;
            continue;
        }
        ++reopened;
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
        std::vector<uint8_t> out(input.size() + 1);
        z.next_in = const_cast<Bytef*>(damaged.data());
        z.avail_in = uInt(damaged.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << k;
        EXPECT_EQ(z.total_out, input.size()) << k;
        EXPECT_EQ(z.avail_in, 0u) << k;
        inflateEnd(&z);
    }
    EXPECT_GT(refused, 1000);
    EXPECT_GT(reopened, 0);  // flips in literal bits keep a stream whole
}

// Both encoders give pieces that join; libdeflate's stream stays within a
// percent of zlib's on compressible data.
TEST(DeflateJoin, BothEncodersJoinAndLibdeflateStaysClose) {
    auto data = text_like(900'000, 9);
    const auto noise = random_bytes(300'000, 10);
    data.insert(data.end(), noise.begin(), noise.end());
    std::vector<size_t> sizes;
    for (Encoder e : {Encoder::libdeflate, Encoder::zlib}) {
        const auto stream = zlib_stream(data, true, DEFLATE_CHUNK, 6, e);
        std::vector<uint8_t> back(data.size() + 1);
        uLongf len = uLongf(back.size());
        ASSERT_EQ(uncompress(back.data(), &len, stream.data(), uLong(stream.size())), Z_OK);
        back.resize(len);
        EXPECT_EQ(back, data);
        sizes.push_back(stream.size());
    }
    EXPECT_LE(double(sizes[0]), double(sizes[1]) * 1.01);
}

// Levels outside 1..9 are clamped by both encoders alike: zlib, which refuses
// them itself, gives at 0 and 12 the pieces it gives at 1 and 9.
TEST(DeflateJoin, BothEncodersClampTheLevel) {
    const auto data = text_like(300'000, 11);
    for (Encoder e : {Encoder::libdeflate, Encoder::zlib}) {
        for (int level : {-1, 0, 1, 9, 10, 12, 99}) {
            const auto stream = zlib_stream(data, true, 100'000, level, e);
            std::vector<uint8_t> back(data.size() + 1);
            uLongf len = uLongf(back.size());
            ASSERT_EQ(uncompress(back.data(), &len, stream.data(), uLong(stream.size())), Z_OK) << level;
            back.resize(len);
            EXPECT_EQ(back, data) << level;
        }
    }
    const auto pieces = [&](int level) { return zlib_stream(data, false, 100'000, level, Encoder::zlib); };
    EXPECT_EQ(pieces(0), pieces(1));
    EXPECT_EQ(pieces(12), pieces(9));
}
