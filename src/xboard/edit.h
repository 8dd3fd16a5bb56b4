// xboard/edit.h — the protocol's old way of setting up a position: "edit" opens a block of
// placements on a copy of the board ("#" clears it, "c" switches the colour placed, "Pa4" puts a
// piece of that colour on a4, "xa4" empties a4) and "." closes it. The closed block becomes the
// position only when the engine can play it; otherwise the position stays as it was.
#pragma once

#include "board/board.h"

// Whether an edit block is open: its lines are edit commands, never moves. Whatever reads lines
// ahead of the command loop (a search polling its input) must leave everything from "edit" up to
// the closing "." to the block: that "." ends the block and is no status request.
bool InEditMode();
// No block open, as in a fresh process (the in-process fuzzer's sessions may end inside one).
void ResetEdit();

// Opens a block on a copy of the current board; `side` is the side to move of the position the
// block sets up. The colour placed starts as White.
void BeginEdit(Colour side);

enum class EditResult {
    Continues,        // the block stays open
    PositionSetUp,    // "." set up the edited position at ply 0
    PositionRefused,  // "." found a position the engine cannot play; nothing changed
};

// Runs one line of the block, given its first word. A word that is no edit command answers
// "Error (unknown command): <word>". A refused position answers "tellusererror Illegal
// position"; the block is closed either way. Castling rights come from kings and rooks on their
// home squares, and there is no en-passant square.
EditResult EditLine(const char* word);
