// Helpers for tests of the key tables and random.tab: a scratch directory per test (the file
// lives in the current directory), byte images of the file, and copies of the key tables.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "position/hash_keys.h"
#include "support/test_support.h"

namespace keytest {

constexpr size_t KeyFileBytes = 14800;
constexpr uint32_t TestSeed = 20261222;

// Every key table, in the order of the file's blocks.
struct KeyTables {
    HashKey pawn[2][SquareSlots], knight[2][SquareSlots], bishop[2][SquareSlots];
    HashKey rook[2][SquareSlots], queen[2][SquareSlots], king[2][SquareSlots];
    HashKey enPassant[9];
    HashKey moved;
    HashKey castling[2][2];
};

inline KeyTables CopyKeys() {
    KeyTables t;
    memcpy(t.pawn, pawnHashTable, sizeof t.pawn);
    memcpy(t.knight, knightHashTable, sizeof t.knight);
    memcpy(t.bishop, bishopHashTable, sizeof t.bishop);
    memcpy(t.rook, rookHashTable, sizeof t.rook);
    memcpy(t.queen, queenHashTable, sizeof t.queen);
    memcpy(t.king, kingHashTable, sizeof t.king);
    memcpy(t.enPassant, enPassantHashTable, sizeof t.enPassant);
    t.moved = movedHash;
    memcpy(t.castling, castlingHashTable, sizeof t.castling);
    return t;
}

inline bool SameKeys(const KeyTables& a, const KeyTables& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// The tables as a process holds them before its first "new": all zero.
inline void ForgetKeys() {
    memset(pawnHashTable, 0, sizeof pawnHashTable);
    memset(knightHashTable, 0, sizeof knightHashTable);
    memset(bishopHashTable, 0, sizeof bishopHashTable);
    memset(rookHashTable, 0, sizeof rookHashTable);
    memset(queenHashTable, 0, sizeof queenHashTable);
    memset(kingHashTable, 0, sizeof kingHashTable);
    memset(enPassantHashTable, 0, sizeof enPassantHashTable);
    movedHash = {0, 0};
    memset(castlingHashTable, 0, sizeof castlingHashTable);
}

inline void PutLittleEndian(std::vector<uint8_t>& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// The bytes random.tab must hold for the keys now in memory.
inline std::vector<uint8_t> ExpectedFileImage() {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const HashKey* keys, int count) {
        for (int i = 0; i < count; ++i) {
            PutLittleEndian(bytes, keys[i].key0);
            PutLittleEndian(bytes, keys[i].key1);
        }
    };
    for (auto* table : {pawnHashTable, knightHashTable, bishopHashTable, rookHashTable,
                        queenHashTable, kingHashTable}) {
        put(table[White], SquareSlots);
        put(table[Black], SquareSlots);
    }
    put(enPassantHashTable, 9);
    put(&movedHash, 1);
    put(castlingHashTable[White], 2);
    put(castlingHashTable[Black], 2);
    return bytes;
}

inline std::vector<uint8_t> ReadFileBytes(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return bytes;
    for (int ch; (ch = fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(ch));
    fclose(file);
    return bytes;
}

inline void WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    ASSERT_EQ(fclose(file), 0);
}

inline uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

// The self-check's report when every key is zero: all 781 lines in their order.
inline std::string AllSelfCheckLines() {
    const char* kinds[6] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
    std::string lines;
    char line[80];
    for (char file = 'a'; file <= 'h'; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            for (const char* kind : kinds) {
                for (const char* colour : {"White", "Black"}) {
                    snprintf(line, sizeof line, "ERROR: %sHashTable[ %s ][ %c%d ] not unique\n",
                             kind, colour, file, rank);
                    lines += line;
                }
            }
        }
        snprintf(line, sizeof line, "ERROR: enPassantHashTable[ %c ] not unique\n", file - 32);
        lines += line;
    }
    lines += "ERROR: movedHash not unique\n";
    for (int i = 0; i < 2; ++i) {
        for (const char* colour : {"White", "Black"}) {
            snprintf(line, sizeof line, "ERROR: castlingHashTable[ %s ][ %d ] not unique\n", colour,
                     i);
            lines += line;
        }
    }
    return lines;
}

// Names in the current directory other than random.tab (left-over temporary files).
inline std::vector<std::string> StrayFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != "random.tab") names.push_back(name);
    }
    return names;
}

// Each test runs in a directory of its own, so it starts without random.tab; the previous
// working directory is restored afterwards.
class ScratchDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterTempDirectory();
        ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
        char pattern[] = "/tmp/zorvani-keys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        UseFixedKeySeed(TestSeed);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(home_), 0);
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    char home_[PATH_MAX];
    std::string dir_;
};

} // namespace keytest
