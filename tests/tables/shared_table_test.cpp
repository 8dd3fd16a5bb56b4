// The table as the threads of the parallel search share it: an entry whose words come from two
// different stores is no hit, and threads that store and probe the same slots at once never
// read a mixed entry as a hit. The concurrent cases also run under ThreadSanitizer
// (make test-tsan), which checks that every shared word is accessed as an atomic.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "board/board.h"
#include "position/make_move.h"
#include "support/test_support.h"
#include "tables/transposition.h"

namespace {

class SharedTable : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override {
        SetUpEngine();
        requestedTtBits = GetParam();
        CaptureOutput([] { InitTables(); });
        startPly = 0;
        gamePly = 1;
    }
    void TearDown() override {
        requestedTtBits = 0;
        startPly = 0;
        gamePly = 0;
    }
    static HashKey KeyOnIndex(uint32_t index, uint32_t high, uint32_t key1) {
        return HashKey{index | (high << tableSettings.nrTtBits), key1};
    }
    static void StoreAt(const HashKey& key, int depth, uint8_t bound, int16_t value) {
        keyHistory[gamePly] = key;
        StoreTable(depth, bound, value, Move{});
    }
    static bool ProbeAt(const HashKey& key, TableResult* result) {
        keyHistory[gamePly] = key;
        return ProbeTable(result);
    }
};

TEST_P(SharedTable, WordsOfTwoStoresAreNoHit) {
    const uint32_t index = 77;
    const HashKey key = KeyOnIndex(index, 5, 0x5A000001u);
    const HashKey other = KeyOnIndex(index, 6, 0x5A000002u);  // the same tag
    StoreAt(key, 3, BoundExact, 100);
    TtEntry& slot = TableEntry(index);
    const TtEntry a = slot;
    StoreAt(key, 7, BoundLower, -250);  // the same position again: it replaces the first level
    const TtEntry b = slot;
    StoreAt(other, 4, BoundUpper, 9);   // the second level
    const TtEntry c = TableEntry(index + (1u << tableSettings.nrTtBits));

    TableResult result{};
    const TtEntry mixes[] = {
        {a.lock, b.check, b.packedMove}, {b.lock, a.check, a.packedMove},
        {a.lock, a.check, b.packedMove}, {b.lock, b.check, a.packedMove},
        {a.lock, b.check, a.packedMove}, {c.lock, b.check, b.packedMove},
        {b.lock, c.check, c.packedMove}, {b.lock, b.check, c.packedMove},
    };
    for (const TtEntry& mixed : mixes) {
        slot = mixed;
        EXPECT_FALSE(ProbeAt(key, &result)) << std::hex << mixed.lock << " " << mixed.check;
    }
    // Whole entries are hits with their own figures.
    slot = a;
    ASSERT_TRUE(ProbeAt(key, &result));
    EXPECT_EQ(result.value, 100);
    EXPECT_EQ(result.depth, 3);
    slot = b;
    ASSERT_TRUE(ProbeAt(key, &result));
    EXPECT_EQ(result.value, -250);
    EXPECT_EQ(result.bound, BoundLower);
    ASSERT_TRUE(ProbeAt(other, &result));
    EXPECT_EQ(result.value, 9);
}

// Every position has figures of its own (value, depth, bound from its key), so a hit with other
// figures is an entry mixed from two stores. Few indices, many keys on each: the threads keep
// rewriting the same slots while the others read them.
TEST_P(SharedTable, ConcurrentStoresAndProbesNeverMix) {
    constexpr int Threads = 4;
    constexpr int Rounds = 60000;
    constexpr uint32_t Indices = 8;
    constexpr uint32_t KeysPerIndex = 16;
    struct Figures {
        int depth;
        uint8_t bound;
        int16_t value;
    };
    auto keyOf = [](uint32_t n) {
        const uint32_t key1 = (n * 0x9E3779B1u) | 1u;
        return KeyOnIndex(n % Indices * 97, n / Indices + 1, key1);
    };
    auto figuresOf = [](const HashKey& key) {
        return Figures{int(key.key1 % 20), uint8_t(1 + key.key1 / 7 % 3),
                       int16_t(int(key.key1 % 2001) - 1000)};
    };
    std::atomic<uint64_t> hits{0}, mixed{0};
    auto work = [&](uint32_t seed) {
        startPly = 0;
        gamePly = 1;
        uint32_t state = seed;
        for (int round = 0; round < Rounds; ++round) {
            state = state * 1664525u + 1013904223u;
            const HashKey key = keyOf(state >> 8 & (Indices * KeysPerIndex - 1));
            const Figures f = figuresOf(key);
            if (state & 1) {
                StoreAt(key, f.depth, f.bound, f.value);
            } else {
                TableResult result{};
                if (!ProbeAt(key, &result)) continue;
                hits.fetch_add(1, std::memory_order_relaxed);
                if (result.value != f.value || result.depth != f.depth || result.bound != f.bound)
                    mixed.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) threads.emplace_back(work, 12345u + 777u * t);
    for (std::thread& t : threads) t.join();
    EXPECT_GT(hits.load(), 1000u);
    EXPECT_EQ(mixed.load(), 0u);
}

// The default width keeps the stamps in the lock words; the narrowest keeps them in an array.
INSTANTIATE_TEST_SUITE_P(Widths, SharedTable, ::testing::Values(0, 8),
                         [](const auto& c) { return c.param == 0 ? "Default" : "Narrowest"; });

} // namespace
