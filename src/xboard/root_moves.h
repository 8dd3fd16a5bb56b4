// xboard/root_moves.h — the root moves a GUI lets the engine choose from ("exclude" and "include",
// feature exclude=1) and the number of lines it shows (the "MultiPV" option, feature option).
// The set holds for the position it was made in: a move, a takeback, a new game or a set-up
// position brings back every legal move.
#pragma once

#include <cstdint>

// "exclude MOVE" / "exclude all", "include MOVE" / "include all"; MOVE in coordinate form.
void ExcludeCommand(const char* rest);
void IncludeCommand(const char* rest);
// "option NAME=VALUE" for the options the engine defines (feature option="...").
void OptionCommand(const char* rest);
// The "feature option" lines of the engine's options, for the answer to "protover".
void PrintOptionFeatures();

// Every legal move again (the position has changed).
void ResetRootMoves();
// Called before a search of the current position: the driver's root filter from the set, or
// none when every move is allowed.
void ApplyRootMoves();
// Whether the GUI has excluded every legal move of the current position: an analysis then has
// nothing to search and waits.
bool EveryRootMoveExcluded();

// The set and the options as in a fresh process.
void ResetRootMoveSettings();
