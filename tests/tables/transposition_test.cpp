// The transposition table: settings output and sizing, probe reads, the "New" replacement rule,
// mate-distance conversion, and the packing of moves and values into one word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <ostream>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "board/movegen.h"
#include "position/make_move.h"
#include "search/search.h"
#include "support/test_support.h"
#include "tables/transposition.h"

namespace {

// A fresh engine and a fresh default table (18 live bits), statistics cleared, root at ply 0.
class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine();
        requestedTtBits = 0;
        CaptureOutput([] { InitTables(); });
        ttProbes = ttHits = ttStores = 0;
        startPly = 0;
        gamePly = 1;
    }
    void TearDown() override {
        startPly = 0;
        gamePly = 0;
    }

    static uint32_t Half() { return 1u << tableSettings.nrTtBits; }

    // Three keys sharing their index bits but differing above them.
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

// ---- Settings output and sizing -------------------------------------------------------------

struct WidthCase {
    const char* name;
    int32_t requested;
    int allocatedBits;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

const WidthCase widthCases[] = {
    {"Default", 0, 19},        {"Hash3", 16, 16},   {"Memory17", 18, 18},
    {"Memory22", 20, 20},      {"Hash32", 19, 19},  {"SmallestAllowed", 8, 8},
};

std::string ExpectedSettings(int bits) {
    const unsigned long entries = 1ul << bits;
    char text[2048];
    snprintf(text, sizeof text,
             "Choosing default transpo 1\n"
             "Choosing default ref 1\n"
             "Choosing default nrTtBits %d\n"
             "Choosing default twoLevelTable 1\n"
             "Choosing default ttValue 1\n"
             "Choosing default ttMove 1\n"
             "Choosing default timeStamp 1\n"
             "Choosing default useFlag 1\n"
             "\n"
             "Settings\n"
             "--------\n"
             "Refutation table   : True\n"
             "Transposition table: True\n"
             "\n"
             "Clearing entries with age 361 ply\n"
             "Keepmethod   : New\n"
             "TwoLevelTable: True\n"
             "UseTtValue   : True\n"
             "UseTtMove    : True\n"
             "useFlag      : True\n"
             "timeStamp    : True\n"
             "Initializing transposition table (%lu entries * 20) --> %lu bytes\n",
             bits, entries, entries * 20);
    return text;
}

class TableWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TableWidth, PrintsTheTwentyTwoLinesAndHalvesTheIndex) {
    const WidthCase& c = GetParam();
    SetUpEngine();
    requestedTtBits = c.requested;
    const std::string output = CaptureOutput([] { InitTables(); });
    requestedTtBits = 0;

    EXPECT_EQ(output, ExpectedSettings(c.allocatedBits));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 22);
    EXPECT_EQ(tableSettings.nrTtBits, c.allocatedBits - 1);
    EXPECT_EQ(tableSettings.ageLimit, 360);
    EXPECT_EQ(CountFilledEntries(), 0u);
}

// MakeMove's prefetch asks for the two tags the probe of the same key reads first, whatever the
// width, for the first, middle and last indices.
TEST_P(TableWidth, PrefetchAsksForTheTagsTheProbeReads) {
    SetUpEngine();
    requestedTtBits = GetParam().requested;
    CaptureOutput([] { InitTables(); });
    requestedTtBits = 0;
    const uint32_t half = 1u << tableSettings.nrTtBits;
    for (const uint32_t index : {0u, 1u, 2u, 5u, 13u, half - 3, half - 1}) {
        const uint32_t key0 = index | 0xa5a5a5a5u << tableSettings.nrTtBits;
        const char* first =
            keyPrefetch.base + size_t{key0 & keyPrefetch.mask} * keyPrefetch.slotBytes;
        const char* last = first + keyPrefetch.slotBytes - 1;
        EXPECT_EQ(first, reinterpret_cast<const char*>(&tableTags[2 * index])) << index;
        EXPECT_EQ(last, reinterpret_cast<const char*>(&tableTags[2 * index + 1])) << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, TableWidth, ::testing::ValuesIn(widthCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(TableWidthDeathTest, WidthBelowEightEndsTheProgramAfterAllocating) {
    SetUpEngine();
    EXPECT_EXIT(
        {
            // The messages go to stdout, unbuffered as in the engine; the matcher reads stderr.
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            setvbuf(stdout, nullptr, _IONBF, 0);
            requestedTtBits = 7;
            InitTables();
        },
        ::testing::ExitedWithCode(1),
        "Initializing transposition table \\(128 entries \\* 20\\) --> 2560 bytes\n"
        "\nERROR: nrTtBits must be at least 7\\.\n$");
}

TEST_F(TableTest, NewGameStartsWithAnEmptyTable) {
    StoreAt(KeyOnIndex(5, 1, 77), 4, BoundExact, 10);
    StoreAt(KeyOnIndex(5, 2, 78), 4, BoundExact, 10);
    ASSERT_EQ(CountFilledEntries(), 2u);

    CaptureOutput([] { InitTables(); });
    TableResult result;
    EXPECT_EQ(CountFilledEntries(), 0u);
    EXPECT_FALSE(ProbeAt(KeyOnIndex(5, 1, 77), &result));
}

// ---- Probe and replacement -------------------------------------------------------------------

TEST_F(TableTest, EmptyFirstSlotIsOneReadAndAMiss) {
    // A matching entry behind an empty first slot can only be garbage: it is never looked at.
    const HashKey key = KeyOnIndex(9, 3, 4242);
    TtEntry& second = TableEntry(9 + Half());
    second.lock = (key.key0 & ~(Half() - 1)) | BoundExact;
    second.check = key.key1 ^ second.lock ^ second.packedMove;

    TableResult result;
    EXPECT_FALSE(ProbeAt(key, &result));
    EXPECT_EQ(ttProbes, 1u);
    EXPECT_EQ(ttHits, 0u);
}

TEST_F(TableTest, ThreePositionsOnOneIndex) {
    const HashKey first = KeyOnIndex(123, 1, 11);
    const HashKey second = KeyOnIndex(123, 2, 22);
    const HashKey third = KeyOnIndex(123, 3, 33);
    StoreAt(first, 2, BoundExact, 100);
    StoreAt(second, 3, BoundLower, 200);
    StoreAt(third, 4, BoundUpper, 300);
    EXPECT_EQ(ttStores, 3u);
    EXPECT_EQ(CountFilledEntries(), 2u);

    TableResult result;
    ASSERT_TRUE(ProbeAt(first, &result));  // the first stays on level one
    EXPECT_EQ(result.value, 100);
    EXPECT_EQ(ttProbes, 1u);

    EXPECT_FALSE(ProbeAt(second, &result));  // overwritten on level two
    EXPECT_EQ(ttProbes, 3u);

    ASSERT_TRUE(ProbeAt(third, &result));
    EXPECT_EQ(ttProbes, 5u);
    EXPECT_EQ(ttHits, 2u);
    EXPECT_EQ(result.value, 300);
    EXPECT_EQ(result.depth, 4);
    EXPECT_EQ(result.bound, BoundUpper);
}

// A probe or a store reads a slot only when the top byte of its second key word agrees with the
// entry's (a top byte of 0 counts as 1): agreeing bytes still need the whole key, on both levels.
struct TagCase {
    const char* name;
    uint32_t stored1;  // second key word stored on level one (a second entry goes to level two)
    uint32_t probed1;  // second key word probed, on the same index
    bool found;
    uint64_t reads;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

const TagCase tagCases[] = {
    {"SameKey", 0x12345678u, 0x12345678u, true, 1},
    {"SameTopByteOtherKey", 0x12345678u, 0x12345679u, false, 2},
    {"OtherTopByte", 0x12345678u, 0x13345678u, false, 2},
    {"TopByteZeroFound", 0x00abcdefu, 0x00abcdefu, true, 1},
    {"TopByteZeroAgainstOne", 0x00abcdefu, 0x01abcdefu, false, 2},
    {"TopByteOneAgainstZero", 0x01abcdefu, 0x00abcdefu, false, 2},
};

class TableTags : public TableTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TableTags, OnlyTheWholeKeyMatches) {
    const TagCase& c = GetParam();
    for (const int level : {0, 1}) {
        CaptureOutput([] { InitTables(); });
        ttProbes = ttHits = 0;
        // For level two, another position with the same tag fills level one first.
        if (level == 1) StoreAt(KeyOnIndex(321, 7, c.stored1 ^ 0x00800000u), 2, BoundLower, 9);
        StoreAt(KeyOnIndex(321, 1, c.stored1), 3, BoundExact, 77);
        TableResult result{};
        EXPECT_EQ(ProbeAt(KeyOnIndex(321, 1, c.probed1), &result), c.found) << "level " << level;
        EXPECT_EQ(ttProbes, c.reads + uint64_t(level != 0 && c.found)) << "level " << level;
        if (c.found) {
            EXPECT_EQ(result.value, 77) << "level " << level;
        }
        EXPECT_EQ(ttHits, c.found ? 1u : 0u) << "level " << level;
    }
    // The store goes by the whole key too: the same position replaces itself on level one,
    // another one goes to level two and leaves level one as it was.
    CaptureOutput([] { InitTables(); });
    StoreAt(KeyOnIndex(321, 1, c.stored1), 3, BoundExact, 77);
    StoreAt(KeyOnIndex(321, 1, c.probed1), 4, BoundExact, 88);
    EXPECT_EQ(CountFilledEntries(), c.found ? 1u : 2u);
    TableResult result{};
    ASSERT_TRUE(ProbeAt(KeyOnIndex(321, 1, c.stored1), &result));
    EXPECT_EQ(result.value, c.found ? 88 : 77);
}

INSTANTIATE_TEST_SUITE_P(Tags, TableTags, ::testing::ValuesIn(tagCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TableTest, SamePositionIsReplacedInPlace) {
    const HashKey resident = KeyOnIndex(77, 1, 5);
    const HashKey other = KeyOnIndex(77, 2, 6);
    StoreAt(resident, 3, BoundUpper, -40);
    StoreAt(other, 2, BoundExact, 8);
    StoreAt(resident, 40, BoundExact, 55);  // deeper than the field holds

    TableResult result;
    ASSERT_TRUE(ProbeAt(resident, &result));
    EXPECT_EQ(result.value, 55);
    EXPECT_EQ(result.depth, 31);
    EXPECT_EQ(result.bound, BoundExact);
    ASSERT_TRUE(ProbeAt(other, &result));  // the second level was left alone
    EXPECT_EQ(result.value, 8);
}

TEST_F(TableTest, EqualIndexBitsButOtherSecondWordIsAnotherPosition) {
    const HashKey a = KeyOnIndex(300, 7, 1000);
    const HashKey b = KeyOnIndex(300, 7, 1001);
    StoreAt(a, 1, BoundExact, 1);
    StoreAt(b, 1, BoundExact, 2);

    TableResult result;
    ASSERT_TRUE(ProbeAt(a, &result));
    EXPECT_EQ(result.value, 1);
    ASSERT_TRUE(ProbeAt(b, &result));
    EXPECT_EQ(result.value, 2);
    EXPECT_EQ(CountFilledEntries(), 2u);
}

TEST_F(TableTest, LongGamesNeverAgeTheFirstLevel) {
    // The stamp is held at ply 255, so a first-level entry from the start of the game is not old
    // even a thousand plies later and the newcomer goes to level two.
    const HashKey early = KeyOnIndex(42, 1, 1);
    const HashKey late = KeyOnIndex(42, 2, 2);
    StoreAt(early, 5, BoundExact, 1);
    startPly = 1000;
    gamePly = 1001;
    StoreAt(late, 5, BoundExact, 2);

    EXPECT_EQ(TableStamp(42), 0u);
    EXPECT_EQ(TableStamp(42 + Half()), 255u);
    TableResult result;
    ASSERT_TRUE(ProbeAt(early, &result));
    EXPECT_EQ(ttProbes, 1u);
    ASSERT_TRUE(ProbeAt(late, &result));
}

// Both places a stamp can live: the lock words of a wide table, an array of its own behind a
// narrow one. An age limit below the root ply makes the first level give way, the old entry
// moving to the second level with its stamp; the stamp never disturbs the entry's figures.
struct AgeCase {
    const char* name;
    int32_t requested;
};
void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

const AgeCase ageCases[] = {
    {"StampsInTheLocks", 0}, {"StampsInAnArray", 8}, {"NarrowestWithLocks", 16}};

class TableAge : public TableTest, public ::testing::WithParamInterface<AgeCase> {
  protected:
    void SetUp() override {
        SetUpEngine();
        requestedTtBits = GetParam().requested;
        CaptureOutput([] { InitTables(); });
        requestedTtBits = 0;
        ttProbes = ttHits = ttStores = 0;
        tableSettings.ageLimit = 10;
    }
};

TEST_P(TableAge, AnOldFirstLevelMovesDownWithItsStamp) {
    const uint32_t index = 100;
    const HashKey early = KeyOnIndex(index, 1, 1);
    const HashKey middle = KeyOnIndex(index, 2, 2);
    const HashKey late = KeyOnIndex(index, 3, 3);
    startPly = 5;
    gamePly = 7;
    StoreAt(early, 31, BoundLower, -9990);
    startPly = 15;  // 5 + 10 is not below 15: not old yet
    gamePly = 16;
    StoreAt(middle, 2, BoundUpper, 20);
    EXPECT_EQ(TableStamp(index), 5u);
    EXPECT_EQ(TableStamp(index + Half()), 15u);

    startPly = 16;  // now it is
    gamePly = 18;
    StoreAt(late, 3, BoundExact, 30);
    EXPECT_EQ(TableStamp(index), 16u);
    EXPECT_EQ(TableStamp(index + Half()), 5u);
    EXPECT_EQ(CountFilledEntries(), 2u);

    TableResult result;
    ASSERT_TRUE(ProbeAt(late, &result));
    EXPECT_EQ(result.depth, 3);
    EXPECT_EQ(result.bound, BoundExact);
    EXPECT_EQ(result.value, 30);
    ASSERT_TRUE(ProbeAt(early, &result));
    EXPECT_EQ(result.depth, 31);
    EXPECT_EQ(result.bound, BoundLower);
    EXPECT_EQ(result.value, -9990);  // stored and read two plies below their roots
    EXPECT_FALSE(ProbeAt(middle, &result));

    // The same position again replaces the first level in place and restamps it.
    startPly = 300;
    gamePly = 301;
    StoreAt(late, 4, BoundLower, 40);
    EXPECT_EQ(TableStamp(index), 255u);
    EXPECT_EQ(TableStamp(index + Half()), 5u);
    ASSERT_TRUE(ProbeAt(late, &result));
    EXPECT_EQ(result.depth, 4);
    EXPECT_EQ(result.value, 40);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TableAge, ::testing::ValuesIn(ageCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Mate-distance conversion ----------------------------------------------------------------

struct MateCase {
    const char* name;
    int root;  // startPly
    int storeDistance;
    int probeDistance;
    int16_t stored;
    int16_t probed;
};
void PrintTo(const MateCase& c, std::ostream* os) { *os << c.name; }

const MateCase mateCases[] = {
    {"MateProbedDeeper", 0, 3, 5, 9990, 9988},
    {"MatedProbedDeeper", 0, 3, 5, -9990, -9988},
    {"MateSameDistance", 0, 3, 3, 9990, 9990},
    {"MateProbedCloser", 0, 5, 1, 9990, 9994},
    {"ThresholdIsAMate", 0, 3, 5, 9900, 9898},
    {"BelowThresholdUnchanged", 0, 3, 5, 9899, 9899},
    {"NegativeBelowThresholdUnchanged", 0, 3, 5, -9899, -9899},
    {"ZeroUnchanged", 0, 3, 5, 0, 0},
    // A root deep in the game: distances are measured from the true root ply.
    {"LateRootMate", 400, 3, 5, 9990, 9988},
    {"LateRootMated", 700, 1, 1, -9999, -9999},
};

class MateDistance : public TableTest, public ::testing::WithParamInterface<MateCase> {};

TEST_P(MateDistance, ScoresStayTrueRelativeToTheRoot) {
    const MateCase& c = GetParam();
    const HashKey key = KeyOnIndex(1000, 5, 99);
    startPly = static_cast<uint16_t>(c.root);
    gamePly = static_cast<uint16_t>(c.root + c.storeDistance);
    StoreAt(key, 6, BoundExact, c.stored);
    gamePly = static_cast<uint16_t>(c.root + c.probeDistance);
    TableResult result;
    ASSERT_TRUE(ProbeAt(key, &result));
    EXPECT_EQ(result.value, c.probed);
}

INSTANTIATE_TEST_SUITE_P(Distances, MateDistance, ::testing::ValuesIn(mateCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Move and value packing ------------------------------------------------------------------

// Between them the two positions hold every kind of move for each side: quiet moves, double
// pushes, both castlings, en passant, captures and all four promotions with and without capture.
const char* const packingPositions[] = {
    "r3k2r/1P6/8/3pP3/8/8/4P3/R3K2R w KQkq d6 0 1",
    "r3k2r/4p3/8/8/3Pp3/8/1p6/R3K2R b KQkq d3 0 1",
};

const int16_t packedValues[] = {-16000, -9999, -9900, -1, 0, 1, 9899, 9999, 16000};

TEST_F(TableTest, MovesAndValuesSurviveStoreAndProbe) {
    std::set<uint8_t> kinds;
    std::set<PieceCode> promotions;
    for (const char* fen : packingPositions) {
        SetUpEngine(fen);
        startPly = gamePly;  // root store: no mate-distance shift
        Move* list = nullptr;
        uint8_t count = 0;
        GenerateMoves(&list, &count);
        ASSERT_GT(count, 0);
        for (int k = 0; k < count; ++k) {
            const Move& move = list[k];
            const int16_t value = packedValues[k % std::size(packedValues)];
            StoreTable(3, BoundExact, value, move);
            TableResult result;
            ASSERT_TRUE(ProbeTable(&result));
            EXPECT_EQ(result.value, value);
            const Move decoded = DecodeTableMove(result.packedMove);
            EXPECT_TRUE(SameMove(decoded, move))
                << fen << " move " << k << ": from " << move.from << " to " << move.to
                << " flags " << int(move.flags) << " promotion " << int(move.promotion);
            kinds.insert(move.flags);
            if (move.promotion != 0) promotions.insert(move.promotion);
        }
        FreeMoveList(list);
    }
    EXPECT_EQ(kinds, (std::set<uint8_t>{0, 1, 2, 4, 16, 24, 32, 48}));
    EXPECT_EQ(promotions, (std::set<PieceCode>{4, 5, 8, 9, 16, 17, 32, 33}));
}

TEST_F(TableTest, AnyPackedWordDecodesOntoTheBoard) {
    // A corrupt or colliding entry may hold any bits; the decoded move must still name playing
    // squares and a generator kind, so the legality check downstream can look at it safely.
    const std::set<int> generatorKinds{0, 1, 2, 4, 16, 24, 32, 48};
    for (Colour side : {Black, White}) {
        sideToMove = side;
        for (uint32_t bits = 0; bits < (1u << 17); ++bits) {
            const Move move = DecodeTableMove(bits << 15);
            ASSERT_TRUE(FileOf(move.from) >= 1 && FileOf(move.from) <= 8 &&
                        RankOf(move.from) >= 1 && RankOf(move.from) <= 8) << bits;
            ASSERT_TRUE(FileOf(move.to) >= 1 && FileOf(move.to) <= 8 && RankOf(move.to) >= 1 &&
                        RankOf(move.to) <= 8) << bits;
            ASSERT_TRUE(generatorKinds.count(move.flags)) << bits;
            if (move.flags & Promotion) {
                ASSERT_EQ(move.promotion & White, side);
            } else {
                ASSERT_EQ(move.promotion, 0);
            }
            ASSERT_NE(move.captured, OffBoard);
        }
    }
    sideToMove = White;
}

}  // namespace
