// The key tables' lookup and random.tab: generation, the file layout, reading it back, and the
// repair of damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "position/init_engine.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "position/random_tab_fixture.h"
#include "support/test_support.h"

using namespace keytest;

namespace {

const std::string ReadingMessage = "\nReading random values from 'random.tab'\n";

// FNV-1a of the file for TestSeed, from an independent model of drand48, the draw order and
// the layout.
constexpr uint64_t TestSeedFileHash = 0xe0f7c8379d5ff6d1ull;

// ---- GetHashTable ------------------------------------------------------------------------------

struct TableCase {
    const char* name;
    PieceCode piece;
    HashKey (*table)[SquareSlots];
};

const TableCase tableCases[] = {
    {"BlackPawn", Pawn, pawnHashTable},
    {"WhitePawn", Pawn | White, pawnHashTable},
    {"BlackKnight", Knight, knightHashTable},
    {"WhiteKnight", Knight | White, knightHashTable},
    {"BlackBishop", Bishop, bishopHashTable},
    {"WhiteBishop", Bishop | White, bishopHashTable},
    {"BlackRook", Rook, rookHashTable},
    {"WhiteRook", Rook | White, rookHashTable},
    {"BlackQueen", Queen, queenHashTable},
    {"WhiteQueen", Queen | White, queenHashTable},
    {"BlackKing", King, kingHashTable},
    {"WhiteKing", King | White, kingHashTable},
    // The first kind bit decides, pawn first.
    {"PawnBitBeforeKnight", Pawn | Knight, pawnHashTable},
    {"RookBitBeforeKing", Rook | King | White, rookHashTable},
};

class HashTableLookup : public ::testing::TestWithParam<TableCase> {};

TEST_P(HashTableLookup, ChoosesTheKindsRowForEachColour) {
    const TableCase& c = GetParam();
    for (Colour colour : {Black, White}) {
        HashKey* row = nullptr;
        EXPECT_EQ(CaptureOutput([&] { row = GetHashTable(c.piece, colour); }), "");
        EXPECT_EQ(row, c.table[colour]);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, HashTableLookup, ::testing::ValuesIn(tableCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(HashTableLookup, CodeWithoutKindBitReportsAndGivesZeroKeys) {
    SetUpEngine();
    for (PieceCode code : {PieceCode(0), PieceCode(1), OffBoard}) {
        HashKey* row = nullptr;
        const std::string out = CaptureOutput([&] { row = GetHashTable(code, White); });
        EXPECT_EQ(out, "ERROR: wrong piece " + std::to_string(code) + " in GetHashTable\n");
        ASSERT_NE(row, nullptr);
        for (int s = 0; s < SquareSlots; ++s) {
            EXPECT_EQ(row[s].key0 | row[s].key1, 0u) << "code " << int(code) << " square " << s;
        }
    }
}

// ---- random.tab --------------------------------------------------------------------------------

class RandomTab : public ScratchDirectory {};

bool IsPlayingSquare(int s) {
    return s >= 33 && s <= 152 && (s & 15) >= 1 && (s & 15) <= 8;
}

TEST_F(RandomTab, MissingFileIsGeneratedSilentlyInTheSixteenBlockLayout) {
    EXPECT_EQ(CaptureOutput(InitHashKeys), "");
    const std::vector<uint8_t> bytes = ReadFileBytes("random.tab");
    ASSERT_EQ(bytes.size(), KeyFileBytes);
    EXPECT_TRUE(bytes == ExpectedFileImage());
    EXPECT_TRUE(StrayFiles().empty());

    // Word by word: zero exactly off the board and in en-passant entry 0.
    auto word = [&bytes](size_t entry, int half) {
        const uint8_t* p = &bytes[8 * entry + 4 * half];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    for (size_t entry = 0; entry < KeyFileBytes / 8; ++entry) {
        bool mustBeZero;
        if (entry < 12 * SquareSlots)
            mustBeZero = !IsPlayingSquare(int(entry % SquareSlots));
        else
            mustBeZero = entry == 12 * SquareSlots; // enPassantHashTable[0]
        for (int half = 0; half < 2; ++half) {
            if (mustBeZero)
                EXPECT_EQ(word(entry, half), 0u) << "entry " << entry;
            else
                EXPECT_NE(word(entry, half), 0u) << "entry " << entry;
        }
    }
}

TEST_F(RandomTab, FixedSeedReproducesThePinnedFile) {
    InitHashKeys();
    EXPECT_EQ(Fnv1a64(ReadFileBytes("random.tab")), TestSeedFileHash);

    ASSERT_EQ(unlink("random.tab"), 0);
    UseFixedKeySeed(12345);
    InitHashKeys();
    EXPECT_EQ(Fnv1a64(ReadFileBytes("random.tab")), 0x3e09ffdf2907a130ull);
}

// The words are drawn file by file, rank by rank within a file, the six kinds White then Black
// per square, the file's en-passant key after its eight squares, then movedHash and castling.
TEST_F(RandomTab, DrawOrderAndRounding) {
    InitHashKeys();
    std::vector<uint32_t> draws;
    srand48(TestSeed);
    for (int i = 0; i < 1562; ++i)
        draws.push_back(static_cast<uint32_t>(lround(drand48() * 4294967295.0)));
    auto drawn = [&draws](int first) { return HashKey{draws[first], draws[first + 1]}; };

    const Square a1 = MakeSquare(1, 1), a2 = MakeSquare(1, 2), b1 = MakeSquare(2, 1);
    const Square h8 = MakeSquare(8, 8);
    EXPECT_TRUE(SameKey(pawnHashTable[White][a1], drawn(0)));
    EXPECT_TRUE(SameKey(pawnHashTable[Black][a1], drawn(2)));
    EXPECT_TRUE(SameKey(knightHashTable[White][a1], drawn(4)));
    EXPECT_TRUE(SameKey(kingHashTable[Black][a1], drawn(22)));
    EXPECT_TRUE(SameKey(pawnHashTable[White][a2], drawn(24)));
    EXPECT_TRUE(SameKey(enPassantHashTable[1], drawn(192)));
    EXPECT_TRUE(SameKey(pawnHashTable[White][b1], drawn(194)));
    EXPECT_TRUE(SameKey(kingHashTable[Black][h8], drawn(194 * 7 + 190)));
    EXPECT_TRUE(SameKey(enPassantHashTable[8], drawn(194 * 7 + 192)));
    EXPECT_TRUE(SameKey(movedHash, drawn(1552)));
    EXPECT_TRUE(SameKey(castlingHashTable[White][0], drawn(1554)));
    EXPECT_TRUE(SameKey(castlingHashTable[White][1], drawn(1556)));
    EXPECT_TRUE(SameKey(castlingHashTable[Black][0], drawn(1558)));
    EXPECT_TRUE(SameKey(castlingHashTable[Black][1], drawn(1560)));
}

TEST_F(RandomTab, SoundFileIsReadBackUnchanged) {
    InitHashKeys();
    const KeyTables written = CopyKeys();
    const std::vector<uint8_t> file = ReadFileBytes("random.tab");

    // Another seed would give other keys: the file must win.
    UseFixedKeySeed(777);
    ForgetKeys();
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage);
    EXPECT_TRUE(SameKeys(CopyKeys(), written));
    EXPECT_TRUE(ReadFileBytes("random.tab") == file);
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(CheckHashKeys(), 0u); }), "");
}

TEST_F(RandomTab, NewGameWithEmptyFileReportsEveryKeyThenPlaysWithFreshKeys) {
    WriteFileBytes("random.tab", {});
    ForgetKeys(); // as in a process that has not started a game yet
    EXPECT_EQ(CaptureOutput(InitEngine), ReadingMessage + AllSelfCheckLines() + "\n");

    EXPECT_EQ(Fnv1a64(ReadFileBytes("random.tab")), TestSeedFileHash);
    EXPECT_TRUE(ReadFileBytes("random.tab") == ExpectedFileImage());
    EXPECT_EQ(CaptureOutput([] { CheckHashKeys(); }), "");
    EXPECT_TRUE(SameKey(keyHistory[0], ComputePositionKey()));
    EXPECT_NE(keyHistory[0].key0 | keyHistory[0].key1, 0u);
    EXPECT_TRUE(StrayFiles().empty());
}

// ---- Damaged files: reported by the self-check, then replaced
// ------------------------------------

// Byte offset of an entry of one of the twelve piece blocks (0 = pawn White, 1 = pawn Black, ...).
size_t PieceEntryOffset(int block, Square s) {
    return size_t(block) * SquareSlots * 8 + size_t(s) * 8;
}

struct DamageCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& bytes);
    const char* lines; // the self-check's report on a fresh process
};

const DamageCase damageCases[] = {
    {"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, nullptr},
    {"AllZero", [](std::vector<uint8_t>& b) { b.assign(KeyFileBytes, 0); }, nullptr},
    {"LastEntryMissing", [](std::vector<uint8_t>& b) { b.resize(KeyFileBytes - 8); },
     "ERROR: castlingHashTable[ Black ][ 1 ] not unique\n"},
    // key0 of the last entry arrives, key1 stays 0: unique, so the check is silent, yet the
    // file is short and is replaced all the same.
    {"CutInsideLastEntry", [](std::vector<uint8_t>& b) { b.resize(KeyFileBytes - 4); }, ""},
    {"OneByteTooMany", [](std::vector<uint8_t>& b) { b.push_back(0x5a); }, ""},
    {"DuplicatedKey",
     [](std::vector<uint8_t>& b) {
         // knightHashTable[Black][e4] copied onto rookHashTable[White][b7]
         memcpy(&b[PieceEntryOffset(6, MakeSquare(2, 7))],
                &b[PieceEntryOffset(3, MakeSquare(5, 4))], 8);
     },
     "ERROR: rookHashTable[ White ][ b7 ] not unique\n"
     "ERROR: knightHashTable[ Black ][ e4 ] not unique\n"},
    {"ZeroKey",
     [](std::vector<uint8_t>& b) { memset(&b[PieceEntryOffset(0, MakeSquare(1, 1))], 0, 8); },
     "ERROR: pawnHashTable[ White ][ a1 ] not unique\n"},
};

class DamagedRandomTab : public ScratchDirectory,
                         public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedRandomTab, IsReportedThenReplacedByFreshKeys) {
    const DamageCase& c = GetParam();
    // A sound file from another seed, then damaged.
    UseFixedKeySeed(777);
    InitHashKeys();
    std::vector<uint8_t> bytes = ReadFileBytes("random.tab");
    c.damage(bytes);
    WriteFileBytes("random.tab", bytes);

    UseFixedKeySeed(TestSeed);
    ForgetKeys();
    const std::string expected = c.lines != nullptr ? c.lines : AllSelfCheckLines();
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage + expected);

    // Fresh keys from the seed, written as a new, complete file, and silent from now on.
    EXPECT_EQ(Fnv1a64(ReadFileBytes("random.tab")), TestSeedFileHash);
    EXPECT_TRUE(ReadFileBytes("random.tab") == ExpectedFileImage());
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(CheckHashKeys(), 0u); }), "");
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage);
    EXPECT_TRUE(StrayFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedRandomTab, ::testing::ValuesIn(damageCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Entries past the end of a short file keep what the process held: after a game with sound
// keys an empty file gives no report, but it is still not played with.
TEST_F(RandomTab, ShortFileInALaterGameIsReplacedWithoutReport) {
    UseFixedKeySeed(777);
    InitHashKeys();
    WriteFileBytes("random.tab", {});
    UseFixedKeySeed(TestSeed);
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage);
    EXPECT_EQ(Fnv1a64(ReadFileBytes("random.tab")), TestSeedFileHash);
}

// ---- Files that cannot be replaced
// ---------------------------------------------------------------

TEST_F(RandomTab, DirectoryInPlaceOfTheFileStillGivesSoundKeys) {
    ASSERT_EQ(mkdir("random.tab", 0755), 0);
    ForgetKeys();
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage + AllSelfCheckLines());
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(CheckHashKeys(), 0u); }), "");
    struct stat info;
    ASSERT_EQ(stat("random.tab", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(RandomTab, UnwritableDirectoryGivesAWorkingGameAndNoMessage) {
    if (geteuid() == 0) GTEST_SKIP() << "root can write into a read-only directory";
    ASSERT_EQ(chmod(".", 0555), 0);
    ForgetKeys();
    EXPECT_EQ(CaptureOutput(InitEngine), "\n");
    EXPECT_EQ(access("random.tab", F_OK), -1);
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(CheckHashKeys(), 0u); }), "");
    EXPECT_TRUE(SameKey(keyHistory[0], ComputePositionKey()));
    EXPECT_NE(keyHistory[0].key0 | keyHistory[0].key1, 0u);
}

TEST_F(RandomTab, DamagedFileInUnwritableDirectoryIsReportedAndLeftAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root can write into a read-only directory";
    WriteFileBytes("random.tab", {1, 2, 3});
    ASSERT_EQ(chmod(".", 0555), 0);
    ForgetKeys();
    // Three bytes fill half of pawnHashTable[White][0], an entry that is no playing square.
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage + AllSelfCheckLines());
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(CheckHashKeys(), 0u); }), "");
    EXPECT_EQ(ReadFileBytes("random.tab").size(), 3u);
}

// ---- Engines sharing one directory
// ---------------------------------------------------------------

// Two processes keep starting games in one directory while each, in turn, deletes the file, so
// one is often writing random.tab while the other opens it. A reader must see either no file or
// a complete one: no self-check line may ever appear, and every game has sound keys.
TEST_F(RandomTab, EnginesStartingTogetherNeverSeeAHalfWrittenFile) {
    constexpr int Rounds = 500;
    const char* logs[2] = {"engine0.log", "engine1.log"};
    pid_t children[2];
    fflush(stdout);
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = open(logs[child], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(3);
            int unsound = 0;
            for (int round = 0; round < Rounds; ++round) {
                if (round % 2 == child) unlink("random.tab");
                UseFixedKeySeed(uint32_t(1000 * child + round));
                ForgetKeys(); // each round is a fresh engine: a short read would leave zeros
                InitHashKeys();
                unsound += CheckHashKeys() != 0;
            }
            fflush(stdout);
            _exit(unsound == 0 ? 0 : 1);
        }
        children[child] = pid;
    }
    for (int child = 0; child < 2; ++child) {
        int status = 0;
        ASSERT_EQ(waitpid(children[child], &status, 0), children[child]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "engine " << child << " kept unsound keys";
        const std::vector<uint8_t> log = ReadFileBytes(logs[child]);
        const std::string text(log.begin(), log.end());
        const size_t error = text.find("ERROR");
        EXPECT_EQ(error, std::string::npos)
            << "engine " << child << " read a damaged file: " << text.substr(error, 60);
    }
    ForgetKeys();
    EXPECT_EQ(CaptureOutput(InitHashKeys), ReadingMessage);
    EXPECT_EQ(ReadFileBytes("random.tab").size(), KeyFileBytes);
    for (const std::string& name : StrayFiles()) {
        EXPECT_TRUE(name == logs[0] || name == logs[1]) << "left behind: " << name;
    }
}

} // namespace
