// The self-check of the 781 random keys and IsUniqueKey.
#include <gtest/gtest.h>

#include <algorithm>

#include "position/hash_keys.h"
#include "position/random_tab_fixture.h"
#include "support/test_support.h"

using namespace keytest;

namespace {

// Sound keys from the fixed seed, restored after each test.
class KeyCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine();
        saved_ = CopyKeys();
    }
    void TearDown() override { RestoreKeys(saved_); }

    static void RestoreKeys(const KeyTables& t) {
        memcpy(pawnHashTable, t.pawn, sizeof t.pawn);
        memcpy(knightHashTable, t.knight, sizeof t.knight);
        memcpy(bishopHashTable, t.bishop, sizeof t.bishop);
        memcpy(rookHashTable, t.rook, sizeof t.rook);
        memcpy(queenHashTable, t.queen, sizeof t.queen);
        memcpy(kingHashTable, t.king, sizeof t.king);
        memcpy(enPassantHashTable, t.enPassant, sizeof t.enPassant);
        movedHash = t.moved;
        memcpy(castlingHashTable, t.castling, sizeof t.castling);
    }

    KeyTables saved_;
};

TEST_F(KeyCheck, SoundKeysPrintNothing) {
    uint32_t lines = 1;
    EXPECT_EQ(CaptureOutput([&] { lines = CheckHashKeys(); }), "");
    EXPECT_EQ(lines, 0u);
}

TEST_F(KeyCheck, AllZeroKeysFailAll781TestsInOrder) {
    ForgetKeys();
    uint32_t lines = 0;
    EXPECT_EQ(CaptureOutput([&] { lines = CheckHashKeys(); }), AllSelfCheckLines());
    EXPECT_EQ(lines, 781u);
}

Square Sq(const char* name) {
    return MakeSquare(name[0] - 'a' + 1, name[1] - '0');
}

struct FaultCase {
    const char* name;
    void (*fault)();
    const char* report;
};

const FaultCase faultCases[] = {
    // Both members of a pair fail, each reported at its own place in the order (file b first).
    {"PieceKeysOfDifferentKinds",
     [] { knightHashTable[Black][Sq("e4")] = rookHashTable[White][Sq("b7")]; },
     "ERROR: rookHashTable[ White ][ b7 ] not unique\n"
     "ERROR: knightHashTable[ Black ][ e4 ] not unique\n"},
    {"SameSquareBothColours",
     [] { queenHashTable[Black][Sq("d5")] = queenHashTable[White][Sq("d5")]; },
     "ERROR: queenHashTable[ White ][ d5 ] not unique\n"
     "ERROR: queenHashTable[ Black ][ d5 ] not unique\n"},
    {"EnPassantAndMoved", [] { movedHash = enPassantHashTable[3]; },
     "ERROR: enPassantHashTable[ C ] not unique\n"
     "ERROR: movedHash not unique\n"},
    {"PieceAndCastling", [] { castlingHashTable[White][1] = kingHashTable[White][Sq("h8")]; },
     "ERROR: kingHashTable[ White ][ h8 ] not unique\n"
     "ERROR: castlingHashTable[ White ][ 1 ] not unique\n"},
    // Castling keys are tested White 0, Black 0, White 1, Black 1.
    {"CastlingPair", [] { castlingHashTable[Black][0] = castlingHashTable[White][1]; },
     "ERROR: castlingHashTable[ Black ][ 0 ] not unique\n"
     "ERROR: castlingHashTable[ White ][ 1 ] not unique\n"},
    {"ThreeEqualKeys",
     [] {
         pawnHashTable[White][Sq("a2")] = pawnHashTable[White][Sq("a1")];
         enPassantHashTable[8] = pawnHashTable[White][Sq("a1")];
     },
     "ERROR: pawnHashTable[ White ][ a1 ] not unique\n"
     "ERROR: pawnHashTable[ White ][ a2 ] not unique\n"
     "ERROR: enPassantHashTable[ H ] not unique\n"},
    // A zero key fails even when it is the only one.
    {"LoneZeroKey",
     [] {
         bishopHashTable[Black][Sq("g3")] = {0, 0};
     },
     "ERROR: bishopHashTable[ Black ][ g3 ] not unique\n"},
    // Only a key with both words zero counts as zero, and equal means both words equal.
    {"OneZeroWord",
     [] {
         bishopHashTable[Black][Sq("g3")] = {0, 12345};
     },
     ""},
    {"EqualFirstWordOnly",
     [] { pawnHashTable[Black][Sq("c3")].key0 = pawnHashTable[White][Sq("f6")].key0; }, ""},
    // Entries that are no playing square, and en-passant entry 0, are not part of the set.
    {"BorderEntryCopiesAKey", [] { pawnHashTable[White][0] = kingHashTable[Black][Sq("h8")]; }, ""},
    {"EnPassantZeroCopiesAKey", [] { enPassantHashTable[0] = movedHash; }, ""},
};

class KeyCheckFault : public KeyCheck, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(KeyCheckFault, ReportsExactlyTheFaultyKeys) {
    GetParam().fault();
    uint32_t lines = 0;
    const std::string out = CaptureOutput([&] { lines = CheckHashKeys(); });
    EXPECT_EQ(out, GetParam().report);
    EXPECT_EQ(lines, uint32_t(std::count(out.begin(), out.end(), '\n')));
}

INSTANTIATE_TEST_SUITE_P(Faults, KeyCheckFault, ::testing::ValuesIn(faultCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(KeyCheck, IsUniqueKeyCountsTheWholeSet) {
    EXPECT_TRUE(IsUniqueKey(pawnHashTable[White][Sq("e2")]));
    EXPECT_TRUE(IsUniqueKey(castlingHashTable[Black][1]));
    EXPECT_FALSE(IsUniqueKey(HashKey{0, 0}));
    // A key outside the set is counted 0 times, not once.
    const HashKey a = pawnHashTable[White][Sq("e2")];
    EXPECT_FALSE(IsUniqueKey(HashKey{a.key0 ^ 1, a.key1}));
    movedHash = a;
    EXPECT_FALSE(IsUniqueKey(a));
}

} // namespace
