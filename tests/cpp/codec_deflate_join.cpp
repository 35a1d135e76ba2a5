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
TEST(DeflateJoin, EveryEndingBitPositionInTheLastByte) {
    std::map<size_t, int> grown_by;  // bytes appended: 4 or 5
    std::mt19937 rng(11);
    for (int k = 0; k < 200; ++k) {
        const auto input = text_like(1 + rng() % 600, uint32_t(k));
        auto raw = libdeflate_whole(input, 1 + k % 12);
        const size_t before = raw.size();
        ASSERT_TRUE(to_flushed_piece(raw, input.size())) << k;
        ++grown_by[raw.size() - before];
        bool ended = true;
        raw.push_back(0x03);  // a final, empty fixed-Huffman block after it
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
