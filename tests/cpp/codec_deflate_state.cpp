// The deflate state kept between pieces: all of it while an export runs, a
// couple of states once none does, whichever threads deflated.
#include <gtest/gtest.h>

#include <zlib.h>

#include <latch>
#include <optional>
#include <random>
#include <thread>

#include "codec/deflate.hpp"

using namespace tessivor_codec;

namespace {

std::vector<uint8_t> sample(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = uint8_t("abcdefgh"[rng() % 8]);
    return out;
}

std::vector<uint8_t> inflated(const DeflatedChunk& c) {
    std::vector<uint8_t> out(c.length + 1);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(c.data.data());
    z.avail_in = uInt(c.data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

// A piece at every level, one after the other on this thread: a state per
// level is made, and what is kept of them depends on whether an export runs.
TEST(DeflateState, AnOpenSessionKeepsEveryStateAndClosingItFreesAllButACouple) {
    const auto data = sample(50'000, 1);
    const auto every_level = [&] {
        for (int level = 1; level <= 9; ++level) EXPECT_EQ(inflated(deflate_chunk(data, true, level)), data);
    };
    every_level();
    EXPECT_LE(deflate_states_kept(), 2u);
    {
        const DeflateSession outer;
        std::optional<DeflateSession> inner(std::in_place);
        every_level();
        EXPECT_GE(deflate_states_kept(), 9u);
        inner.reset();  // another export still runs
        const size_t kept = deflate_states_kept();
        EXPECT_GE(kept, 9u);
        every_level();  // the kept states are taken again, not made anew
        EXPECT_EQ(deflate_states_kept(), kept);
    }
    EXPECT_LE(deflate_states_kept(), 2u);
}

// Exports on several threads at once, each with its session and its pieces
// on the pool: every piece is the one deflated alone, and once they are all
// done the bound holds.
TEST(DeflateState, ExportsOnSeveralThreadsShareTheStates) {
    const auto data = sample(4 * DEFLATE_CHUNK + 1000, 2);
    const auto alone = deflate_parallel(data, false);
    constexpr int THREADS = 6;
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    std::vector<std::vector<std::vector<DeflatedChunk>>> got(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round) got[size_t(t)].push_back(deflate_parallel(data, true));
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& rounds : got) {
        for (const auto& pieces : rounds) {
            ASSERT_EQ(pieces.size(), alone.size());
            for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].data, alone[i].data) << i;
        }
    }
    EXPECT_LE(deflate_states_kept(), 2u);
}
