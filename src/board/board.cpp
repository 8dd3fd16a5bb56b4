// board/board.cpp — the position's storage and the move-list accounting.
#include "board/board.h"
#include "board/piece_bits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"

thread_local constinit uint16_t nrMoveLists = 0;
thread_local constinit uint64_t movesGenerated = 0;
thread_local constinit uint64_t timesGenerated = 0;

// Move lists live exactly as long as the search node that generated them, so they are freed in
// the reverse order of their allocation. They are carved from one heap block like a stack: an
// allocation bumps the top, a free of the top list lowers it. A list freed out of that order is
// marked and its room comes back when the lists above it are gone. When the block is full (or
// could not be had) a list comes from the general heap as before.
namespace movelists {

thread_local constinit Move* arena = nullptr;
thread_local constinit uint32_t arenaTop = 0;
thread_local constinit uint32_t blockCount = 0;
thread_local constinit uint32_t freedBlocks = 0;
thread_local constinit uint32_t blockStart[ArenaBlocks] = {};

}  // namespace movelists

namespace {

using namespace movelists;

constexpr uint32_t FreedMark = 0x80000000u;

thread_local constinit bool arenaUnavailable = false;

inline bool ArenaHasRoom(uint32_t moves) {
    if (arena == nullptr) {
        if (arenaUnavailable) return false;
        arena = static_cast<Move*>(malloc(sizeof(Move) * ArenaMoves));
        if (arena == nullptr) {
            arenaUnavailable = true;
            return false;
        }
    }
    return arenaTop + moves <= ArenaMoves && blockCount < ArenaBlocks;
}

inline Move* ArenaPush(uint32_t moves) {
    const uint32_t start = arenaTop;
    blockStart[blockCount++] = start;
    arenaTop = start + moves;
    return arena + start;
}

inline bool InArena(const Move* list) {
    return arena != nullptr && list >= arena && list < arena + ArenaMoves;
}

void ArenaRelease(const Move* list) {
    const uint32_t start = static_cast<uint32_t>(list - arena);
    if (blockCount > 0 && blockStart[blockCount - 1] == start) {
        uint32_t top = start;
        blockCount--;
        while (blockCount > 0 && (blockStart[blockCount - 1] & FreedMark) != 0) {
            blockCount--;
            freedBlocks--;
            top = blockStart[blockCount] & ~FreedMark;
        }
        arenaTop = top;
        return;
    }
    for (uint32_t i = blockCount; i-- > 0;) {
        if (blockStart[i] == start) {
            blockStart[i] |= FreedMark;
            freedBlocks++;
            return;
        }
    }
}

}  // namespace

Move* AllocateMoveList(uint8_t count) {
    if (ArenaHasRoom(count)) {
        nrMoveLists++;
        return ArenaPush(count);
    }
    Move* list = static_cast<Move*>(malloc(sizeof(Move) * count));
    if (list == nullptr) {
        ConsolePrintf("ERROR: malloc van ptr mislukt\n");
        AbortProcess();
    }
    nrMoveLists++;
    return list;
}

void FreeMoveListSlow(Move* list) {
    if (InArena(list))
        ArenaRelease(list);
    else
        free(list);
    nrMoveLists--;
}

Move* MoveListWorkArea() {
    return ArenaHasRoom(MoveListCapacity) ? arena + arenaTop : nullptr;
}

Move* ClaimWorkArea(uint8_t count) {
    nrMoveLists++;
    return ArenaPush(count);
}

namespace {

// The position's arrays up to the per-ply records in full, of the per-ply records the plies up
// to `ply`.
void CopyBoardState(BoardState* to, const BoardState& from, uint16_t ply) {
    memcpy(static_cast<void*>(to), &from, offsetof(BoardState, castlingRights));
    const size_t plies = size_t{ply} + 1;
    auto copyPlies = [&](auto BoardState::*member) {
        memcpy(&(to->*member)[0], &(from.*member)[0], plies * sizeof (from.*member)[0]);
    };
    copyPlies(&BoardState::castlingRights);
    copyPlies(&BoardState::madeBy);
    copyPlies(&BoardState::epSquare);
    copyPlies(&BoardState::plyToSquare);
    copyPlies(&BoardState::lastIrreversible);
    copyPlies(&BoardState::placementBefore);
    copyPlies(&BoardState::keyHistory);
    copyPlies(&BoardState::gameMoves);
    copyPlies(&BoardState::pendingText);
    copyPlies(&BoardState::gameMoveText);
}

}  // namespace

void SavePosition(PositionCopy* copy) {
    copy->sideToMove = sideToMove;
    copy->engineSide = engineSide;
    copy->checkCount = checkCount;
    copy->gamePly = gamePly;
    copy->startPly = startPly;
    copy->gameMovesCount = gameMovesCount;
    copy->lastToSquare = lastToSquare;
    copy->keyPrefetch = keyPrefetch;
    copy->pinnedBits = pinnedBits;
    CopyBoardState(&copy->state, boardState, gamePly);
}

void LoadPosition(const PositionCopy& copy) {
    sideToMove = copy.sideToMove;
    engineSide = copy.engineSide;
    checkCount = copy.checkCount;
    gamePly = copy.gamePly;
    startPly = copy.startPly;
    gameMovesCount = copy.gameMovesCount;
    lastToSquare = copy.lastToSquare;
    keyPrefetch = copy.keyPrefetch;
    pinnedBits = copy.pinnedBits;
    CopyBoardState(&boardState, copy.state, copy.gamePly);
}

void AbortProcess() {
    EndProcess(1);
}

void ResetBoardState() {
    gamePly = 0;
    startPly = 0;
    sideToMove = White;
    engineSide = Black;
    nrMoveLists = 0;
    movesGenerated = 0;
    timesGenerated = 0;
    arenaTop = 0;
    blockCount = 0;
    freedBlocks = 0;
}
