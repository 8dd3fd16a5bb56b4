// position/make_move.h — playing and taking back one move with every incremental figure: board,
// piece lists, king squares, material and placement sums, the key, castling rights, en-passant
// square, the last irreversible ply and the game record. The per-ply arrays are indexed by
// gamePly; MakeMove fills slot gamePly + 1 from slot gamePly, UnmakeMove just lowers gamePly.
#pragma once

#include "board/board.h"
#include "position/hash_keys.h"

// Kept in board/board.h's BoardState, beside the position (gameMovesCount and lastToSquare are
// declared there too).
inline constexpr StateArray<&BoardState::keyHistory> keyHistory{};
inline constexpr StateArray<&BoardState::lastIrreversible> lastIrreversible{};
inline constexpr StateArray<&BoardState::gameMoves> gameMoves{};
inline constexpr StateArray<&BoardState::gameMoveText> gameMoveText{};
// plyToSquare[k]: where the move into ply k went, gameMoves[k - 1].to (0 for ply 0 and for the
// ply of a set-up position, which no move reaches), so that a takeback finds the previous move's
// square without a test.
inline constexpr StateArray<&BoardState::plyToSquare> plyToSquare{};

// Where the search's table keeps the slot of a key (the type, with the prefetch, is in
// board/board.h). MakeMove asks the processor for the new position's slot as soon as it knows
// the key, so the read is on its way while the pieces move. A hint only, which changes nothing;
// the table sets it (base null: no table). keyPrefetch, declared in board/board.h.
// The first key word of the position the move (from the generators for this position) leads
// to, as MakeMove will compute it, and the prefetch of its table slot: a node that can tell
// which move it will search next asks for that slot while it searches the current one.
uint32_t FirstKeyWordAfter(const Move& move);
void PrefetchSlotAfter(const Move& move);

// The move must come from the generators for this position (or be matched against them), with
// sideToMove the mover; the caller keeps gamePly below PlyCapacity - 1.
void MakeMove(const Move& move);
// MakeMove for the search, which never reads the game record's texts: a move it records gets
// its text only if MakeMove later plays the same move at that ply, and then the text it would
// have had when recorded. gameMoveText of every ply MakeMove played is therefore as before.
void MakeMoveWithoutText(const Move& move);
// Takes back gameMoves[gamePly - 1]; the caller guarantees gamePly >= 1.
void UnmakeMove();
