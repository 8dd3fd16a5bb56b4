// Helpers for the board and position tests: squares by name, generated lists as vectors, moves
// in coordinate notation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"

// "e4" -> 85.
inline Square Sq(const char* name) { return MakeSquare(name[0] - 'a' + 1, name[1] - '0'); }

// "e2e4", "e1g1", "e7e8q".
inline std::string Coord(const Move& m) {
    std::string text;
    text += static_cast<char>('a' + FileOf(m.from) - 1);
    text += static_cast<char>('0' + RankOf(m.from));
    text += static_cast<char>('a' + FileOf(m.to) - 1);
    text += static_cast<char>('0' + RankOf(m.to));
    if (m.promotion & Queen) text += 'q';
    if (m.promotion & Rook) text += 'r';
    if (m.promotion & Bishop) text += 'b';
    if (m.promotion & Knight) text += 'n';
    return text;
}

// Runs a generator and hands its moves back as a vector; the list is freed, and the test fails
// if the generator's accounting does not balance.
template <typename Generator>
std::vector<Move> Collect(Generator generate) {
    const uint16_t before = nrMoveLists;
    Move* list = nullptr;
    uint8_t count = 0;
    generate(&list, &count);
    std::vector<Move> moves;
    if (count == 0) {
        EXPECT_EQ(list, nullptr) << "no list may be handed out for zero moves";
        EXPECT_EQ(nrMoveLists, before);
        return moves;
    }
    EXPECT_EQ(nrMoveLists, before + 1);
    moves.assign(list, list + count);
    FreeMoveList(list);
    EXPECT_EQ(nrMoveLists, before);
    return moves;
}

inline std::vector<Move> AllMoves() { return Collect(GenerateMoves); }
inline std::vector<Move> QuiescenceMoves() { return Collect(GenerateCaptures); }

inline std::vector<std::string> Names(const std::vector<Move>& moves) {
    std::vector<std::string> names;
    for (const Move& m : moves) names.push_back(Coord(m));
    return names;
}

// The first move with these squares (and promotion letter), or nullptr.
inline const Move* FindMove(const std::vector<Move>& moves, const std::string& coord) {
    for (const Move& m : moves)
        if (Coord(m) == coord) return &m;
    return nullptr;
}
