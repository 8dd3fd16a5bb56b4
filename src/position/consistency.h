// position/consistency.h — developer checks of the position's invariants, shared by the perft tool
// and the tests. Nothing in the engine's own play calls them; they only read the position (the
// generator counters and the move-list count are put back as they were).
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "position/hash_keys.h"

// What a move and its takeback must leave exactly as it was. The piece lists are kept sorted,
// since a capture and its takeback may legitimately reorder them.
struct PositionSnapshot {
    PieceCode board[BoardCells];
    PieceEntry pieces[2][16];
    uint8_t pieceCount[2];
    Square kingSquare[2];
    Colour sideToMove;
    uint16_t gamePly;
    uint32_t materialSum[2];
    int16_t placementSum[2];
    Square lastToSquare;
    HashKey key;
    uint8_t castlingRights;
    Square epSquare;
    uint16_t lastIrreversible;
};

void TakeSnapshot(PositionSnapshot* snapshot);
// True when the current position equals the snapshot; otherwise false with the first difference.
bool SnapshotMatches(const PositionSnapshot& snapshot, std::string* why);

// Records how far the incremental material and placement sums stand from a recount in the
// current position. Call it after every set-up: the set-up builds the material sum but leaves
// the placement sum to the next search's recount. Without a baseline for the current game the
// sums are not compared.
void SetConsistencyBaseline();

// Checks the current position: board and border, piece lists, pieceIndex and kingSquare, the
// castling rights and en-passant square against the board, the key against a recount, the sums
// against a recount (beyond the baseline, only the castling credit and the capture mark of the
// moves made since may separate them), and the generators against each other: NoLegalMove is 1
// exactly when GenerateMoves finds nothing, CountMoves (both forms) counts as many moves as
// GenerateMoves lists, GenerateCaptures lists exactly the captures and promotions among the moves
// (all of them when in check) in the same order, every move's fields fit the board, the
// generators leave the position and the move-list count as they found them. Returns false with
// a description of the first fault found.
bool PositionIsConsistent(std::string* why);
