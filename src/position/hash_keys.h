// position/hash_keys.h — the Zobrist random keys and their data file random.tab. InitHashKeys
// fills the tables at every new game (read the file, or draw with drand48 and write it);
// CheckHashKeys reports keys that are zero or repeated. Nothing else writes the tables.
#pragma once

#include <cstdint>

#include "board/board.h"

// HashKey itself is in board/board.h, beside the position that keeps the keys.
inline bool SameKey(const HashKey& a, const HashKey& b) {
    return a.key0 == b.key0 && a.key1 == b.key1;
}
inline void XorKey(HashKey& k, const HashKey& x) {
    k.key0 ^= x.key0;
    k.key1 ^= x.key1;
}

// [colour][square]; only the 64 playing squares hold random values.
extern HashKey pawnHashTable[2][SquareSlots];
extern HashKey knightHashTable[2][SquareSlots];
extern HashKey bishopHashTable[2][SquareSlots];
extern HashKey rookHashTable[2][SquareSlots];
extern HashKey queenHashTable[2][SquareSlots];
extern HashKey kingHashTable[2][SquareSlots];
extern HashKey enPassantHashTable[9];      // by file 1..8; entry 0 stays 0
extern HashKey movedHash;
extern HashKey castlingHashTable[2][2];    // [colour][0 king side, 1 queen side]

// The [colour] row of the kind's table, chosen by the first kind bit of the code (pawn first).
// A code without a kind bit prints "ERROR: wrong piece %d in GetHashTable\n" and yields a row
// of zeros, so no caller reads outside the tables.
HashKey* GetHashTable(PieceCode piece, Colour colour);

// Loads the keys from random.tab, or generates and writes them. A file that is not exactly the
// sixteen blocks (14,800 bytes), or whose keys fail the self-check (its lines are printed), is
// not played with: fresh keys replace it, so the keys are sound on return. The file is written
// to a temporary name and renamed over random.tab, so no reader ever sees a partial file; a
// directory that cannot be written keeps the keys to this process, silently. Only a regular file
// is read or replaced: the open never blocks, and anything else under the name (a FIFO, a
// device, a directory, through a symlink or not) counts as a file that delivered nothing, with
// the same messages, and stays as it is.
void InitHashKeys();
// Tests all 781 keys; prints one line per key that is zero or not unique. Returns the number of
// lines printed.
uint32_t CheckHashKeys();
bool IsUniqueKey(HashKey key);

// Tests and tools make generation repeatable: with a fixed seed the generator is seeded with it
// instead of the calendar time.
void UseFixedKeySeed(uint32_t seed);

// The key of the current position recomputed from scratch (pieces, castling rights, the
// en-passant file of epSquare[gamePly], movedHash when Black is to move); for invariant checks.
HashKey ComputePositionKey();
