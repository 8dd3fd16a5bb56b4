// tables/lines.h — principal-variation lines ("refutation table"): singly linked PathMove nodes,
// one line per search node, carried from one iteration to the next. nrPathMoves counts the
// nodes allocated and not yet freed.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "board/codes.h"

struct PathMove {
    char text[8];  // the move text, or the text with the horizon mark
    Move move;
    PathMove* next;
};

// Each searching thread has its own nodes, count and spare list.
extern thread_local constinit uint16_t nrPathMoves;

// A new node with next = null; on an exhausted heap prints "ERROR: malloc van ptr mislukt\n" and
// ends the process.
inline PathMove* NewPathMove();
// Frees the node and every node after it; null is allowed.
void FreePathMoves(PathMove* node);
// Writes the move and its text (at most 7 characters, NUL-padded to 8) into the node.
void SetPathMove(PathMove* node, const Move& move, const char* text);
// SetPathMove with the move's own text (FormatMove for the current position), written as one
// word.
inline void WritePathMove(PathMove* node, const Move& move);
// The horizon mark on the first node of a line that quiescence produced: the text moves one place
// right behind a '.', losing its seventh character. Unmarking moves it back and takes the seventh
// character from the node's move (its promotion letter, or a blank). Both leave a node that is
// already in the wanted state (or null) alone; the move field is never touched.
void MarkHorizon(PathMove* node);
void UnmarkHorizon(PathMove* node);

// ---- NewPathMove's inline part: a node from the spare list, or a new slab of them --------------
namespace linenodes {
extern thread_local constinit PathMove* spareNodes;
}  // namespace linenodes

PathMove* NewPathMoveFromSlab();

inline PathMove* NewPathMove() {
    PathMove* node = linenodes::spareNodes;
    if (node == nullptr) return NewPathMoveFromSlab();
    linenodes::spareNodes = node->next;
    node->text[0] = '\0';
    node->move = Move{};
    node->next = nullptr;
    ++nrPathMoves;
    return node;
}

// ---- WritePathMove's inline part ----------------------------------------------------------------
// The search writes a line head at every improvement. An ordinary move's text is put together
// here from three table words and the piece letter, byte for byte what FormatMove writes;
// castling (whose reading depends on who is moving) and squares that FormatMove writes in its
// long form go through FormatMove itself.
namespace linetext {
struct Words {
    uint64_t from[BoardCells];  // bytes 1 to 3: the square and the '-', for cells 16 to 175
    uint64_t to[BoardCells];    // bytes 4 and 5: the square, for cells 16 to 175
    uint64_t promotion[256];    // byte 6: the promotion letter, a blank for no promotion
};
extern const Words words;
}  // namespace linetext

void WriteFormattedPathMove(PathMove* node, const Move& move);

inline void WritePathMove(PathMove* node, const Move& move) {
    node->move = move;
    if ((move.flags & (CastleKingSide | CastleQueenSide)) != 0 ||
        static_cast<unsigned>(move.from - 16) >= 160u ||
        static_cast<unsigned>(move.to - 16) >= 160u) {
        WriteFormattedPathMove(node, move);
        return;
    }
    const PieceCode mover = board[move.from];
    const uint64_t pieceChar =
        static_cast<uint8_t>((mover & Pawn) ? ' ' : pieceLetter[mover | White]);
    const uint64_t word = pieceChar | linetext::words.from[move.from] |
                          linetext::words.to[move.to] | linetext::words.promotion[move.promotion];
    memcpy(node->text, &word, sizeof word);
}

// Every node made so far is free again and nrPathMoves is 0, whoever still points at a node: for
// the in-process fuzzer, whose sessions may end in the middle of a search.
void ResetLines();

// "Allocated move lists: %d\n" and "Allocated path moves: %d\n", printed at program exit.
void PrintAllocationCounts();
