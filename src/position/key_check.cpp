// The self-check of the 781 random keys: each must be non-zero and differ from all the others,
// or two different positions could share a key whatever else differs between them.
#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "position/hash_keys.h"

namespace {

constexpr int KeySetSize = 12 * 64 + 8 + 1 + 4; // 781

// The keys that take part in a position's key: piece keys of the playing squares only, the
// en-passant keys of files a to h, movedHash and the four castling keys.
int CollectKeySet(HashKey* set) {
    HashKey(*const kindTables[6])[SquareSlots] = {pawnHashTable, knightHashTable, bishopHashTable,
                                                  rookHashTable, queenHashTable,  kingHashTable};
    int n = 0;
    for (auto* table : kindTables) {
        for (Colour c = Black; c <= White; ++c) {
            for (int file = 1; file <= 8; ++file) {
                for (int rank = 1; rank <= 8; ++rank) set[n++] = table[c][MakeSquare(file, rank)];
            }
        }
    }
    for (int file = 1; file <= 8; ++file) set[n++] = enPassantHashTable[file];
    set[n++] = movedHash;
    for (Colour c = Black; c <= White; ++c) {
        set[n++] = castlingHashTable[c][0];
        set[n++] = castlingHashTable[c][1];
    }
    return n;
}

struct KeyBefore {
    bool operator()(const HashKey& a, const HashKey& b) const {
        return a.key0 != b.key0 ? a.key0 < b.key0 : a.key1 < b.key1;
    }
};

// The keys that occur more than once in the set, each once and in order; usually there are
// none. "new" checks all keys twice, and a pass over the whole set per key would cost 600,000
// comparisons each time: instead every key goes once into an open-addressing table with room
// for more than twice the set, where a repeated key finds its first copy. *zeroFound tells
// whether a key of the set is zero in both words.
int CollectRepeatedKeys(HashKey* repeated, bool* zeroFound) {
    constexpr uint32_t Slots = 2048;
    static_assert(Slots >= 2 * KeySetSize);
    HashKey set[KeySetSize];
    const int size = CollectKeySet(set);
    HashKey slot[Slots];
    uint8_t copies[Slots] = {};
    int count = 0;
    *zeroFound = false;
    for (int i = 0; i < size; ++i) {
        const HashKey key = set[i];
        if (key.key0 == 0 && key.key1 == 0) *zeroFound = true;
        uint32_t at = ((key.key0 ^ (key.key1 * 0x9E3779B9u)) * 0x85EBCA6Bu) >> 21;
        while (copies[at] != 0 && !SameKey(slot[at], key)) at = (at + 1) & (Slots - 1);
        if (copies[at] == 0) {
            slot[at] = key;
        } else if (copies[at] == 1) {
            repeated[count++] = key;
        }
        if (copies[at] < 2) ++copies[at];
    }
    std::sort(repeated, repeated + count, KeyBefore{});
    return count;
}

// For a key of the set: unique when not zero in both words and not among the repeated keys.
bool UniqueAmong(const HashKey* repeated, int count, HashKey key) {
    if (key.key0 == 0 && key.key1 == 0) return false;
    return !std::binary_search(repeated, repeated + count, key, KeyBefore{});
}

} // namespace

bool IsUniqueKey(HashKey key) {
    if (key.key0 == 0 && key.key1 == 0) return false;
    HashKey set[KeySetSize];
    const int size = CollectKeySet(set);
    return std::count_if(set, set + size, [key](const HashKey& k) { return SameKey(k, key); }) == 1;
}

uint32_t CheckHashKeys() {
    struct KindTable {
        const char* name;
        HashKey (*table)[SquareSlots];
    };
    const KindTable kinds[6] = {
        {"pawnHashTable", pawnHashTable},     {"knightHashTable", knightHashTable},
        {"bishopHashTable", bishopHashTable}, {"rookHashTable", rookHashTable},
        {"queenHashTable", queenHashTable},   {"kingHashTable", kingHashTable},
    };
    HashKey repeated[KeySetSize];
    bool zeroFound = false;
    const int count = CollectRepeatedKeys(repeated, &zeroFound);
    // The usual case: nothing to name, so no walk over the tables in the order of the report.
    if (count == 0 && !zeroFound) return 0;
    auto isUnique = [&repeated, count](HashKey key) { return UniqueAmong(repeated, count, key); };

    uint32_t lines = 0;
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            const char name[3] = {static_cast<char>('a' + file - 1), static_cast<char>('0' + rank),
                                  '\0'};
            for (const KindTable& kind : kinds) {
                if (!isUnique(kind.table[White][s])) {
                    ConsolePrintf("ERROR: %s[ White ][ %s ] not unique\n", kind.name, name);
                    ++lines;
                }
                if (!isUnique(kind.table[Black][s])) {
                    ConsolePrintf("ERROR: %s[ Black ][ %s ] not unique\n", kind.name, name);
                    ++lines;
                }
            }
        }
        if (!isUnique(enPassantHashTable[file])) {
            ConsolePrintf("ERROR: enPassantHashTable[ %c ] not unique\n", 'A' + file - 1);
            ++lines;
        }
    }
    if (!isUnique(movedHash)) {
        ConsoleWrite("ERROR: movedHash not unique\n");
        ++lines;
    }
    for (int i = 0; i < 2; ++i) {
        if (!isUnique(castlingHashTable[White][i])) {
            ConsolePrintf("ERROR: castlingHashTable[ White ][ %d ] not unique\n", i);
            ++lines;
        }
        if (!isUnique(castlingHashTable[Black][i])) {
            ConsolePrintf("ERROR: castlingHashTable[ Black ][ %d ] not unique\n", i);
            ++lines;
        }
    }
    return lines;
}
