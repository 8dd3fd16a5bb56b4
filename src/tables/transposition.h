// tables/transposition.h — the two-level transposition table: its settings (installed and
// printed by InitTables at every "new"), the entries, probe, store and replacement. Only
// InitTables replaces the table; only the search probes and stores.
//
// To the outside world the two levels are one table of 2^(w+1) entries of 20 bytes (w =
// nrTtBits): entry i (i < 2^w) is the first level of index i and entry i + 2^w its second
// level, each with its stamp. In memory an entry keeps what a probe or the replacement reads:
// its lock, the second key word (sealed with the other two words, see TtEntry) and the packed
// move and value (the size of the subtree below it is not kept: nothing reads it). Both levels of an index share one 24-byte slot. The lock
// word holds the key bits above the index only, so in a table of 2^15 indices or more the
// stamp fits in the lock bits the index leaves free (7-14) and the table takes 24 bytes per
// index, 12 per entry, instead of the 20 the settings text names (three slots in four lie
// within one cache line, the fourth across two). Smaller tables, which fit the caches anyway,
// keep their stamps in an array behind the slots (13 bytes an entry). Behind all of it every
// entry has a one-byte tag (0: empty, else the top byte of its second key word), the two of an
// index side by side: a probe reads them first, from an array a twelfth of the slots' size
// that the caches hold, and reads the slot only when a tag agrees with the key's, about once in
// fifty probes in a full table; the store, too, reads the slot only then (or when entries can
// age), and otherwise just writes it. MakeMove's prefetch asks for the tags.
#pragma once

#include <cstdint>

#include "board/board.h"

struct TableSettings {
    uint8_t transpo;
    uint8_t ref;
    uint8_t nrTtBits;  // index bits of each level (one less than the allocated width)
    uint8_t twoLevelTable;
    uint8_t ttValue;
    uint8_t ttMove;
    uint8_t useFlag;
    uint8_t timeStamp;
    uint16_t ageLimit;
    uint8_t Keepmethod;  // 0: "New"
};
extern TableSettings tableSettings;

// Width requested by a -hash option or "memory" (0: none); read only by InitTables.
extern int32_t requestedTtBits;

constexpr uint8_t BoundEmpty = 0;
constexpr uint8_t BoundExact = 1;
constexpr uint8_t BoundUpper = 2;
constexpr uint8_t BoundLower = 3;

struct TtEntry {
    uint32_t lock;        // bits 0-1 bound, 2-6 depth, 7-14 the stamp when nrTtBits >= 15,
                          // nrTtBits-31 the high bits of key0
    uint32_t check;       // key1 ^ lock ^ packedMove: an entry read while another thread
                          // writes it, whose words come from two stores, fails the key test
    uint32_t packedMove;  // 26-31 from, 20-25 to, 18-19 promotion, 15-17 kind, 0-14 value
};
static_assert(sizeof(TtEntry) == 12);

// Both levels of one index, side by side.
struct TtSlot {
    TtEntry level[2];
};
static_assert(sizeof(TtSlot) == 24);

extern TtSlot* transpositionTable;
// The stamp of an entry is the root ply of its store, held at 255.
constexpr int StampShift = 7;
constexpr uint8_t StampsInLockBits = StampShift + 8;  // the narrowest index that leaves room
// The stamps of a table narrower than that, both levels of an index side by side: stamp of
// entry i at 2 * (i mod 2^w) + level. Null for a wider table.
extern uint8_t* tableStamps;
// The tags, both levels of an index side by side: entry i's at 2 * (i mod 2^w) + level.
extern uint8_t* tableTags;

// Entry i of the table and its stamp, as the two levels number them; i < 2^(nrTtBits + 1).
// An entry written through TableEntry keeps the tag it had, which probe and store go by.
inline TtEntry& TableEntry(uint32_t i) {
    const uint32_t half = 1u << tableSettings.nrTtBits;
    return i < half ? transpositionTable[i].level[0] : transpositionTable[i - half].level[1];
}
inline uint8_t TableStamp(uint32_t i) {
    if (tableSettings.nrTtBits >= StampsInLockBits)
        return static_cast<uint8_t>(TableEntry(i).lock >> StampShift);
    const uint32_t half = 1u << tableSettings.nrTtBits;
    return i < half ? tableStamps[2 * i] : tableStamps[2 * (i - half) + 1];
}

// What a probe found; depth -1 means nothing usable, -2 (quiescence only) not probed yet.
struct TableResult {
    int8_t depth;
    int16_t value;  // converted for the mate distance
    uint8_t bound;
    uint32_t packedMove;
};

// Each searching thread counts its own.
extern thread_local constinit uint64_t ttProbes;
extern thread_local constinit uint64_t ttHits;
extern thread_local constinit uint64_t ttStores;

// Installs the settings, prints them (22 lines) and replaces the table with a fresh one of
// 2^width entries; the live index width is one less (two levels). A width below 8 ends the
// process after printing "\nERROR: nrTtBits must be at least 7.\n".
void InitTables();
void PrintDefaults();
void PrintSettings();
// Allocates 2^nrTtBits entries, all of them empty: a block of the same size is emptied in place,
// any other block still held is released first. Every byte of the table is written on the way,
// so its memory is in place before a search needs it.
void AllocateTable();
// Releases the table; transpositionTable becomes null.
void ReleaseTable();
// No table, no requested width, no settings, the counters at 0: as before the first "new".
void ResetTables();

// The probe and the store work on keyHistory[gamePly] and need a table (transpo on). Mate
// scores are kept relative to the node: the distance gamePly - startPly is added on the way in
// and taken off on the way out.
// True with the entry's figures when the position is found; counts one or two reads.
bool ProbeTable(TableResult* result);
// The move of a packed word against the current board and side to move (captured taken from the
// board). Any bits decode to squares on the board and one of the eight generator kinds, but the
// move still has to be checked against the position before it is made.
Move DecodeTableMove(uint32_t packedMove);
// Word 2 of an entry: the move's squares, promotion and kind codes, and storedValue + 16000 in
// the low 15 bits (storedValue already converted for the mate distance).
uint32_t PackMove(const Move& move, int16_t storedValue);
void StoreTable(int depth, uint8_t bound, int16_t value, const Move& move);
// Entries with a bound, over both levels (kept up to date by the store, so no pass is needed).
// Each searching thread counts its own stores: for the main thread, whose count is the table's
// once its helpers' are added.
uint32_t CountFilledEntries();
// A helper's count since it was last taken (it restarts from 0); added into the main thread's.
uint32_t TakeFilledEntries();
void AddFilledEntries(uint32_t count);
