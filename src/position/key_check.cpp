// The self-check of the 781 random keys: each must be non-zero and differ from all the others,
// or two different positions could share a key whatever else differs between them.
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

// Unique: not zero in both words, and found exactly once in the set (itself).
bool UniqueIn(const HashKey* set, int size, HashKey key) {
    if (key.key0 == 0 && key.key1 == 0) return false;
    int count = 0;
    for (int i = 0; i < size; ++i) count += SameKey(set[i], key);
    return count == 1;
}

} // namespace

bool IsUniqueKey(HashKey key) {
    HashKey set[KeySetSize];
    return UniqueIn(set, CollectKeySet(set), key);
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
    HashKey set[KeySetSize];
    const int size = CollectKeySet(set);
    auto isUnique = [&set, size](HashKey key) { return UniqueIn(set, size, key); };

    uint32_t lines = 0;
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            char name[8];
            snprintf(name, sizeof name, "%c%d", 'a' + file - 1, rank);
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
