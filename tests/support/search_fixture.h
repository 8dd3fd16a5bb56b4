// Helpers for the search tests: a fresh game from a FEN with the table and the search flags as
// after "new", moves by coordinates, lines as texts, and one captured search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "tables/lines.h"

// InitEngine with fixed keys, the FEN, InitTables (output swallowed), thinking on, progress off,
// no move-now request, no time limit, the real clock.
void SetUpSearch(const char* fen);

// The legal moves of the current position in generation order.
std::vector<Move> LegalMoves();
// The first legal move from the coordinates ("g1f3", "e7e8n"; without a letter the queen
// promotion, which is generated first). Fails the test when there is none.
Move FindMove(const std::string& coordinates);
// Plays moves given as coordinates separated by blanks.
void PlayMoves(const std::string& moves);
// Texts of a line's nodes, horizon mark included.
std::vector<std::string> LineTexts(const PathMove* line);
// A line built from coordinates, each node formatted in the position where it is played (the
// moves are made and taken back again).
PathMove* BuildLine(const std::string& moves);

struct SearchRun {
    std::string output;
    Move move;
    int16_t score;
};
// FindBestMove with the depth limit; `score` is the caller's score variable before the search.
SearchRun RunSearch(int8_t depthLimit, int16_t score = 0);

// Number of occurrences of `needle` in `text`.
int CountOf(const std::string& text, const std::string& needle);
