// tables/transposition.cpp — settings, allocation, probe and store of the two-level
// transposition table.

#include "tables/transposition.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "board/codes.h"
#include "eval/score.h"
#include "platform/console.h"
#include "position/make_move.h"

TableSettings tableSettings;
int32_t requestedTtBits = 0;
TtSlot* transpositionTable = nullptr;
uint8_t* tableStamps = nullptr;
uint8_t* tableTags = nullptr;

thread_local constinit uint64_t ttProbes = 0;
thread_local constinit uint64_t ttHits = 0;
thread_local constinit uint64_t ttStores = 0;

namespace {

constexpr uint8_t DefaultTtBits = 19;
constexpr uint8_t MinimumTtBits = 7;  // bits 0-6 of the lock word hold bound and depth
constexpr uint16_t DefaultAgeLimit = 360;
constexpr uint32_t EntryBytes = 20;  // as the settings text counts an entry: five words
constexpr size_t HugePageBytes = 2u << 20;

// The mapping behind transpositionTable (it may start below the table: see AllocateTable).
void* mappedBlock = nullptr;
size_t mappedBytes = 0;

// Entries with a bound, over both levels; the store keeps it, a fresh table starts at 0. Each
// thread counts what its own stores changed; a helper's count is added to the main thread's when
// its search ends (TakeFilledEntries, AddFilledEntries), so the main thread's is the table's.
thread_local constinit uint32_t filledEntries = 0;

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

// The words of the table are shared by every searching thread, each of which may store into an
// entry while another reads it. They are read and written one 32-bit word at a time, as relaxed
// atomic accesses (plain loads and stores on the machine, but the compiler keeps them whole and
// the thread checker knows them), and an entry read while another thread stores into it may mix
// words of two entries. Its third word therefore holds the second key word XORed with the other
// two: an entry whose words come from different stores fails the key test (unless the stores
// wrote the same words), so a probe never takes a mixed entry for a hit.
template <class T>
inline T LoadShared(const T& word) {
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
template <class T>
inline void StoreShared(T& word, T value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
inline TtEntry LoadEntry(const TtEntry& entry) {
    return TtEntry{LoadShared(entry.lock), LoadShared(entry.check), LoadShared(entry.packedMove)};
}
inline void StoreEntry(TtEntry& entry, const TtEntry& value) {
    StoreShared(entry.lock, value.lock);
    StoreShared(entry.check, value.check);
    StoreShared(entry.packedMove, value.packedMove);
}
inline uint32_t Key1Of(const TtEntry& entry) {
    return entry.check ^ entry.lock ^ entry.packedMove;
}
inline TtEntry Sealed(uint32_t lock, uint32_t key1, uint32_t packedMove) {
    return TtEntry{lock, key1 ^ lock ^ packedMove, packedMove};
}

inline bool Matches(const TtEntry& entry, const HashKey& key, int width) {
    return (entry.lock & BoundMask) != BoundEmpty && Key1Of(entry) == key.key1 &&
           (entry.lock >> width) == (key.key0 >> width);
}

inline uint32_t IsFilled(const TtEntry& entry) {
    return uint32_t((entry.lock & BoundMask) != BoundEmpty);
}

// An entry's tag: 0 when empty, else the top byte of its second key word (1 in place of 0).
inline uint8_t TagOf(uint32_t key1) {
    const uint8_t top = static_cast<uint8_t>(key1 >> 24);
    return top != 0 ? top : 1;
}
inline uint8_t TagOf(const TtEntry& entry) {
    return IsFilled(entry) ? TagOf(Key1Of(entry)) : 0;
}

// Writes an entry (level 0 or 1 of index) and keeps the count of filled entries and its tag;
// the tag says whether the entry replaced was filled, so the slot itself is only written.
inline void Put(uint32_t index, int level, const TtEntry& value) {
    uint8_t& tag = tableTags[2 * index + level];
    filledEntries += IsFilled(value) - uint32_t(LoadShared(tag) != 0);
    StoreEntry(transpositionTable[index].level[level], value);
    StoreShared(tag, TagOf(value));
}

// Whether the first level of index is empty or holds the key's position. Like the probe it
// reads the slot only when the tag agrees.
inline bool FirstLevelTakes(uint32_t index, const HashKey& key, int width) {
    const uint8_t tag = LoadShared(tableTags[2 * index]);
    return tag == 0 || (tag == TagOf(key.key1) &&
                        Matches(LoadEntry(transpositionTable[index].level[0]), key, width));
}

// Gives the table its memory now, while the protocol waits for the engine ("new", "ucinewgame",
// "isready"), so that no search pays for it. The first write to a page costs far more than the
// search's own use of it: the kernel has to find the page and clear it, and on a virtual machine
// the host may have to back it first. Measured on the development machine: the first write to a
// 2 MiB page that the guest had not used yet took about 5 ms, and a 160 MB table left to the
// search ran its first searches at a few thousand nodes a second. One write a page is enough: the
// kernel hands the page out cleared. (A memset would clear it a second time, and under callgrind
// it counted as 6 % of the bench.)
void TouchTableMemory(void* start, size_t bytes) {
    volatile char* const bytesAt = static_cast<char*>(start);
    constexpr size_t PageBytes = 4096;
    for (size_t offset = 0; offset < bytes; offset += PageBytes)
        bytesAt[offset] = 0;
    if (bytes != 0) bytesAt[bytes - 1] = 0;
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
    if (mappedBlock != nullptr) munmap(mappedBlock, mappedBytes);
    mappedBlock = nullptr;
    mappedBytes = 0;
    transpositionTable = nullptr;
    tableStamps = nullptr;
    tableTags = nullptr;
    filledEntries = 0;
    keyPrefetch = KeyPrefetch{};
}

void ResetTables() {
    ReleaseTable();
    requestedTtBits = 0;
    tableSettings = TableSettings{};
    ttProbes = 0;
    ttHits = 0;
    ttStores = 0;
}

void AllocateTable() {
    const unsigned long entries = 1ul << tableSettings.nrTtBits;
    // Fresh anonymous pages read as zero, and an all-zero entry is an empty one: the table needs
    // no pass of its own. Every probe lands on a random slot, so with small pages
    // nearly every probe would also miss the address translation cache; a block aligned to
    // 2 MiB that the kernel may back with huge pages removes most of those misses. The mapping
    // is made one huge page larger and the table starts at the first 2 MiB boundary inside it.
    const size_t slots = entries / 2 != 0 ? entries / 2 : 1;
    const size_t slotBytes = slots * sizeof(TtSlot);
    // The stamps follow the slots unless the lock words have room for them.
    const bool stampArray = slots < (size_t{1} << StampsInLockBits);
    const size_t stampBytes = stampArray ? 2 * slots : 0;
    // The tags of both levels of every index after them (see ProbeTable).
    const size_t bytes = slotBytes + stampBytes + 2 * slots;
    const bool huge = bytes >= HugePageBytes;
    const size_t mapped = huge ? bytes + HugePageBytes : bytes;
    // A table of the size already held is emptied where it stands: the kernel drops its pages
    // and hands out cleared ones again as they are touched. A game after game keeps one address
    // that way.
    if (mappedBlock != nullptr && mappedBytes == mapped) {
        if (madvise(mappedBlock, mappedBytes, MADV_DONTNEED) == 0) {
            TouchTableMemory(transpositionTable, bytes);
        } else {
            memset(static_cast<void*>(transpositionTable), 0, bytes);
        }
        filledEntries = 0;
        return;
    }
    ReleaseTable();
    void* block = slotBytes / sizeof(TtSlot) == slots
                      ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                             -1, 0)
                      : MAP_FAILED;
    if (block == MAP_FAILED) {
        ConsoleWrite("ERROR: malloc van ptr mislukt\n");
        AbortProcess();
    }
    mappedBlock = block;
    mappedBytes = mapped;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    if (huge) {
        start = (start + HugePageBytes - 1) & ~uintptr_t(HugePageBytes - 1);
#ifdef MADV_HUGEPAGE
        madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
#endif
    }
    TouchTableMemory(reinterpret_cast<void*>(start), bytes);
    transpositionTable = reinterpret_cast<TtSlot*>(start);
    tableStamps = stampArray ? reinterpret_cast<uint8_t*>(start + slotBytes) : nullptr;
    tableTags = reinterpret_cast<uint8_t*>(start + slotBytes + stampBytes);
    // A probe reads the tags first, and the slot only when a tag agrees.
    keyPrefetch = KeyPrefetch{reinterpret_cast<const char*>(tableTags),
                              static_cast<uint32_t>(slots - 1), 2};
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
    AllocateTable();  // empty: the previous game's entries must not leak into this one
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
    // The tags answer for nearly every probe from a small array that stays in the caches: an
    // empty level has tag 0, and a level whose tag differs from the key's cannot match. Only a
    // probe whose tag agrees reads the slot. The reads counted are those of the two levels.
    const uint8_t* tags = &tableTags[2 * index];
    const uint8_t wanted = TagOf(key.key1);
    const TtSlot& slot = transpositionTable[index];
    // The store only ever fills the second level behind an occupied first level, and first-level
    // entries are not emptied during a game, so an empty first slot settles the question.
    const uint8_t firstTag = LoadShared(tags[0]);
    if (firstTag == 0) return false;
    TtEntry entry;
    if (firstTag != wanted || !Matches(entry = LoadEntry(slot.level[0]), key, width)) {
        ++ttProbes;
        if (LoadShared(tags[1]) != wanted || !Matches(entry = LoadEntry(slot.level[1]), key, width))
            return false;
    }

    ++ttHits;
    const int16_t stored = static_cast<int16_t>(int(entry.packedMove & ValueMask) - ValueOffset);
    result->value = static_cast<int16_t>(FromStored(stored, gamePly - startPly));
    result->depth = static_cast<int8_t>((entry.lock >> DepthShift) & DepthMask);
    result->bound = static_cast<uint8_t>(entry.lock & BoundMask);
    result->packedMove = entry.packedMove;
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

void StoreTable(int depth, uint8_t bound, int16_t value, const Move& move) {
    ++ttStores;
    const HashKey& key = keyHistory[gamePly];
    const int width = tableSettings.nrTtBits;
    const uint32_t lowBits = (1u << width) - 1;
    const uint32_t index = key.key0 & lowBits;
    const uint32_t storedDepth = depth > MaxStoredDepth ? MaxStoredDepth : (depth < 0 ? 0 : depth);

    uint32_t lock = (key.key0 & ~lowBits) | storedDepth << DepthShift | (bound & BoundMask);
    const uint32_t packedMove =
        PackMove(move, static_cast<int16_t>(ToStored(value, gamePly - startPly)));
    const int stampPly = StampPly();
    const uint8_t freshStamp = static_cast<uint8_t>(stampPly & 255);
    // A stamp is at most 255, so with an age limit at least the root ply no entry is old and
    // the stamp need not be read.
    const bool mayAge = tableSettings.ageLimit < stampPly;

    const TtEntry& first = transpositionTable[index].level[0];
    if (width >= StampsInLockBits) {
        lock |= uint32_t(freshStamp) << StampShift;
        const TtEntry fresh = Sealed(lock, key.key1, packedMove);
        if (FirstLevelTakes(index, key, width)) {
            Put(index, 0, fresh);
            return;
        }
        // "New": the first level keeps the first position that reached the slot unless it is
        // old; every other position goes to the second level, replacing whatever is there.
        if (mayAge &&
            (int(LoadShared(first.lock) >> StampShift) & 255) + tableSettings.ageLimit < stampPly) {
            Put(index, 1, LoadEntry(first));
            Put(index, 0, fresh);
        } else {
            Put(index, 1, fresh);
        }
        return;
    }

    const TtEntry fresh = Sealed(lock, key.key1, packedMove);
    uint8_t* stamps = &tableStamps[2 * index];
    if (FirstLevelTakes(index, key, width)) {
        Put(index, 0, fresh);
        StoreShared(stamps[0], freshStamp);
        return;
    }
    const uint8_t firstStamp = LoadShared(stamps[0]);
    if (mayAge && int(firstStamp) + tableSettings.ageLimit < stampPly) {
        Put(index, 1, LoadEntry(first));
        StoreShared(stamps[1], firstStamp);
        Put(index, 0, fresh);
        StoreShared(stamps[0], freshStamp);
    } else {
        Put(index, 1, fresh);
        StoreShared(stamps[1], freshStamp);
    }
}

uint32_t CountFilledEntries() { return transpositionTable != nullptr ? filledEntries : 0; }

uint32_t TakeFilledEntries() {
    const uint32_t count = filledEntries;
    filledEntries = 0;
    return count;
}

void AddFilledEntries(uint32_t count) {
    filledEntries += count;
    // Two threads that fill one entry at the same moment may both count it.
    const uint32_t entries = 2u << tableSettings.nrTtBits;
    if (transpositionTable != nullptr && filledEntries > entries) filledEntries = entries;
}
