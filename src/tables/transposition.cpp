// tables/transposition.cpp — settings, allocation, probe and store of the two-level
// transposition table.

#include "tables/transposition.h"

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>

#include "board/codes.h"
#include "eval/score.h"
#include "platform/console.h"
#include "position/make_move.h"

TableSettings tableSettings;
int32_t requestedTtBits = 0;
TtEntry* transpositionTable = nullptr;

uint64_t ttProbes = 0;
uint64_t ttHits = 0;
uint64_t ttStores = 0;

namespace {

constexpr uint8_t DefaultTtBits = 19;
constexpr uint8_t MinimumTtBits = 7;  // bits 0-6 of the lock word hold bound and depth
constexpr uint16_t DefaultAgeLimit = 360;
constexpr uint32_t EntryBytes = sizeof(TtEntry);
constexpr size_t HugePageBytes = 2u << 20;

constexpr uint32_t BoundMask = 3;
constexpr int DepthShift = 2;
constexpr uint32_t DepthMask = 31;
constexpr int MaxStoredDepth = 31;
constexpr int ValueOffset = 16000;  // stored value = score + 16000, 0..32000
constexpr uint32_t ValueMask = 32767;

const char* YesNo(uint8_t flag) { return flag ? "True" : "False"; }

const char* KeepMethodName(uint8_t method) { return method == 0 ? "New" : "Unknown"; }

// The root ply as the stamps see it: held at 255 so a stamp (8 bits) and the age test agree in
// long games. Distances to the root use the true startPly instead.
inline int StampPly() { return startPly < 255 ? startPly : 255; }

// Mate scores are kept relative to the node that found them, so the same entry reads correctly
// wherever in the tree the position turns up again; everything else is stored as it is.
inline int ToStored(int value, int distance) {
    if (value >= MateThreshold) return value + distance;
    if (value <= -MateThreshold) return value - distance;
    return value;
}

inline int FromStored(int value, int distance) {
    if (value >= MateThreshold) return value - distance;
    if (value <= -MateThreshold) return value + distance;
    return value;
}

inline bool Matches(const TtEntry& entry, const HashKey& key, int width) {
    return (entry.lock & BoundMask) != BoundEmpty && entry.key1 == key.key1 &&
           (entry.lock >> width) == (key.key0 >> width);
}

}  // namespace

void PrintDefaults() {
    ConsolePrintf("Choosing default transpo %d\n", tableSettings.transpo);
    ConsolePrintf("Choosing default ref %d\n", tableSettings.ref);
    ConsolePrintf("Choosing default nrTtBits %d\n", tableSettings.nrTtBits);
    ConsolePrintf("Choosing default twoLevelTable %d\n", tableSettings.twoLevelTable);
    ConsolePrintf("Choosing default ttValue %d\n", tableSettings.ttValue);
    ConsolePrintf("Choosing default ttMove %d\n", tableSettings.ttMove);
    ConsolePrintf("Choosing default timeStamp %d\n", tableSettings.timeStamp);
    ConsolePrintf("Choosing default useFlag %d\n", tableSettings.useFlag);
}

void PrintSettings() {
    ConsoleWrite("\nSettings\n");
    ConsoleWrite("--------\n");
    ConsolePrintf("Refutation table   : %s\n", YesNo(tableSettings.ref));
    ConsolePrintf("Transposition table: %s\n", YesNo(tableSettings.transpo));
    ConsolePrintf("\nClearing entries with age %d ply\n", tableSettings.ageLimit + 1);
    ConsolePrintf("Keepmethod   : %s\n", KeepMethodName(tableSettings.Keepmethod));
    ConsolePrintf("TwoLevelTable: %s\n", YesNo(tableSettings.twoLevelTable));
    ConsolePrintf("UseTtValue   : %s\n", YesNo(tableSettings.ttValue));
    ConsolePrintf("UseTtMove    : %s\n", YesNo(tableSettings.ttMove));
    ConsolePrintf("useFlag      : %s\n", YesNo(tableSettings.useFlag));
    ConsolePrintf("timeStamp    : %s\n", YesNo(tableSettings.timeStamp));
}

void ReleaseTable() {
    free(transpositionTable);
    transpositionTable = nullptr;
}

void AllocateTable() {
    const unsigned long entries = 1ul << tableSettings.nrTtBits;
    ReleaseTable();
    // Every probe lands on a random entry, so with small pages nearly every probe also misses
    // the address translation cache. A block aligned to 2 MiB that the kernel may back with huge
    // pages removes most of those misses; the contents and the size are the same either way.
    const size_t bytes = entries * EntryBytes;
    void* block = nullptr;
    if (bytes >= HugePageBytes) {
        if (posix_memalign(&block, HugePageBytes, bytes) != 0) block = nullptr;
#ifdef MADV_HUGEPAGE
        if (block != nullptr) madvise(block, bytes, MADV_HUGEPAGE);
#endif
    } else {
        block = malloc(bytes);
    }
    transpositionTable = static_cast<TtEntry*>(block);
    if (transpositionTable == nullptr) {
        ConsoleWrite("ERROR: malloc van ptr mislukt\n");
        AbortProcess();
    }
    // An empty bound marks a free slot; the other words are never read behind it.
    for (unsigned long i = 0; i < entries; ++i) transpositionTable[i].lock = 0;
}

void InitTables() {
    tableSettings.transpo = 1;
    tableSettings.ref = 1;
    tableSettings.twoLevelTable = 1;
    tableSettings.ttValue = 1;
    tableSettings.ttMove = 1;
    tableSettings.useFlag = 1;
    tableSettings.timeStamp = 1;
    tableSettings.nrTtBits =
        requestedTtBits != 0 ? static_cast<uint8_t>(requestedTtBits) : DefaultTtBits;
    tableSettings.ageLimit = DefaultAgeLimit;
    tableSettings.Keepmethod = 0;

    PrintDefaults();
    PrintSettings();

    const unsigned long entries = 1ul << tableSettings.nrTtBits;
    ConsolePrintf("Initializing transposition table (%lu entries * %d)", entries, int(EntryBytes));
    ConsolePrintf(" --> %lu bytes", entries * EntryBytes);
    fflush(stdout);
    ReleaseTable();  // the previous game's entries must not leak into this one
    AllocateTable();
    ConsoleWrite("\n");

    // One block, two levels: the index covers half of it.
    tableSettings.nrTtBits = static_cast<uint8_t>(tableSettings.nrTtBits - 1);

    if (tableSettings.nrTtBits < MinimumTtBits) {
        ConsolePrintf("\nERROR: nrTtBits must be at least %d.\n", MinimumTtBits);
        AbortProcess();
    }
}

bool ProbeTable(TableResult* result) {
    const HashKey& key = keyHistory[gamePly];
    const int width = tableSettings.nrTtBits;
    const uint32_t index = key.key0 & ((1u << width) - 1);

    ++ttProbes;
    const TtEntry* entry = &transpositionTable[index];
    // The store only ever fills the second level behind an occupied first level, and first-level
    // entries are not emptied during a game, so an empty first slot settles the question.
    if ((entry->lock & BoundMask) == BoundEmpty) return false;
    if (!Matches(*entry, key, width)) {
        ++ttProbes;
        entry = &transpositionTable[index + (1u << width)];
        if (!Matches(*entry, key, width)) return false;
    }

    ++ttHits;
    const int16_t stored = static_cast<int16_t>(int(entry->packedMove & ValueMask) - ValueOffset);
    result->value = static_cast<int16_t>(FromStored(stored, gamePly - startPly));
    result->depth = static_cast<int8_t>((entry->lock >> DepthShift) & DepthMask);
    result->bound = static_cast<uint8_t>(entry->lock & BoundMask);
    result->subtreeNodes = entry->subtreeNodes;
    result->packedMove = entry->packedMove;
    return true;
}

uint32_t PackMove(const Move& move, int16_t storedValue) {
    const uint32_t kind = move.flags < 64 ? kindToCode[move.flags] : 0;
    return uint32_t(squareIndex[move.from]) << 26 | uint32_t(squareIndex[move.to]) << 20 |
           uint32_t(promotionToCode[move.promotion & 127]) << 18 | kind << 15 |
           (uint32_t(storedValue + ValueOffset) & ValueMask);
}

Move DecodeTableMove(uint32_t packedMove) {
    // Every field is masked to the width of the table it indexes, so even a corrupt or colliding
    // entry decodes to squares on the board and one of the eight generator kinds.
    Move move;
    move.from = indexSquare[packedMove >> 26];
    move.to = indexSquare[(packedMove >> 20) & 63];
    move.flags = codeToKind[(packedMove >> 15) & 7];
    move.promotion = 0;
    if (move.flags & Promotion) {
        const PieceCode kind = codeToPromotion[(packedMove >> 18) & 3];
        move.promotion = static_cast<PieceCode>(kind | sideToMove);
    }
    move.captured = 0;
    if (move.flags & EnPassant) {
        move.captured = static_cast<PieceCode>(Pawn | (sideToMove ^ White));  // the pawn passed by
    } else if (move.flags & Capture) {
        move.captured = board[move.to];
    }
    return move;
}

void StoreTable(int depth, uint8_t bound, int16_t value, const Move& move,
                uint32_t subtreeNodes) {
    ++ttStores;
    const HashKey& key = keyHistory[gamePly];
    const int width = tableSettings.nrTtBits;
    const uint32_t lowBits = (1u << width) - 1;
    const uint32_t index = key.key0 & lowBits;
    const uint32_t storedDepth = depth > MaxStoredDepth ? MaxStoredDepth : (depth < 0 ? 0 : depth);

    TtEntry fresh;
    fresh.lock = (key.key0 & ~lowBits) | storedDepth << DepthShift | (bound & BoundMask);
    fresh.key1 = key.key1;
    fresh.packedMove =
        PackMove(move, static_cast<int16_t>(ToStored(value, gamePly - startPly)));
    fresh.subtreeNodes = subtreeNodes;
    fresh.stamp = static_cast<uint32_t>(StampPly() & 255);

    TtEntry& first = transpositionTable[index];
    if ((first.lock & BoundMask) == BoundEmpty || Matches(first, key, width)) {
        first = fresh;
        return;
    }
    // "New": the first level keeps the first position that reached the slot unless it is old;
    // every other position goes to the second level, replacing whatever is there.
    TtEntry& second = transpositionTable[index + (1u << width)];
    if (int(first.stamp) + tableSettings.ageLimit < StampPly()) {
        second = first;
        first = fresh;
    } else {
        second = fresh;
    }
}

uint32_t CountFilledEntries() {
    if (transpositionTable == nullptr) return 0;
    const uint32_t entries = 1u << (tableSettings.nrTtBits + 1);
    // Runs before every search over the whole table: four entries per round, without branches.
    uint32_t filled = 0;
    const TtEntry* entry = transpositionTable;
    const TtEntry* const end = entry + entries;
    for (; end - entry >= 4; entry += 4) {
        filled += uint32_t((entry[0].lock & BoundMask) != BoundEmpty) +
                  uint32_t((entry[1].lock & BoundMask) != BoundEmpty) +
                  uint32_t((entry[2].lock & BoundMask) != BoundEmpty) +
                  uint32_t((entry[3].lock & BoundMask) != BoundEmpty);
    }
    for (; entry != end; ++entry) filled += uint32_t((entry->lock & BoundMask) != BoundEmpty);
    return filled;
}
