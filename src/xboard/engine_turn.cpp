#include "xboard/engine_turn.h"

#include <cstdio>

#include "xboard/command_loop.h"
#include "xboard/search_input.h"
#include "board/move_text.h"
#include "position/setup.h"
#include "position/make_move.h"
#include "search/driver.h"

uint32_t losingSearches = 0;
uint32_t drawOffered = 0;

namespace {

constexpr int16_t ResignScore = -7800;
constexpr uint32_t LosingSearchesToResign = 3;
constexpr uint32_t FirstDrawOfferMove = 120;
constexpr int16_t HighestDrawOfferScore = 0;
constexpr int16_t DrawAcceptScore = -300;

// At these move counts an offer does not count as made, so the next move offers again.
bool IsRepeatedOfferCount(uint32_t n) {
    return n == 150 || n == 160 || n == 170 || n == 180 || n == 190;
}

} // namespace

bool CountTowardsResignation(int16_t score) {
    if (score >= ResignScore) {
        losingSearches = 0;
        return false;
    }
    losingSearches++;
    return losingSearches >= LosingSearchesToResign;
}

void ConsiderDrawOffer(int16_t score) {
    const uint32_t n = engineMoveCount;
    bool offered = false;
    if (n >= FirstDrawOfferMove && score <= HighestDrawOfferScore && !drawOffered) {
        fputs("\noffer draw\n", stdout);
        offered = true;
    }
    drawOffered = offered && !IsRepeatedOfferCount(n);
}

bool EngineTurn(int8_t depth, int16_t* score, bool* moved) {
    Move move{};
    FindBestMove(depth, &move, score);
    return PlaySearchedMove(move, score, moved);
}

bool PlaySearchedMove(const Move& move, int16_t* score, bool* moved) {
    *moved = false;
    // The game this search was for has ended or been left: no resignation, offer or move.
    if (TakeAbandonedTurn()) return false;

    if (CountTowardsResignation(*score)) {
        // Three hopeless searches in a row: the game is lost, and this search's move is not sent.
        fputs("resign\n", stdout);
        return true;
    }
    ConsiderDrawOffer(*score);
    if (move.from == 0) return false;

    // A GUI reads the protocol's coordinate form (e7e5, castling as the king's move e1g1, e7e8q).
    // The console shows the engine's own text, in which our castling reads "  0-0  " (the
    // search has made the engine's colour the side to move).
    if (xboardMode) {
        FormatCoordinateMove(move, commandWord);
    } else {
        FormatMove(move, commandWord);
    }
    printf("move %s\n", commandWord);
    if (icsMode) printf("tellics whisper kibitz %s\n", commandWord);
    engineMoveCount++;
    MakeMove(move);
    *moved = true;
    return false;
}

void DrawAnswer() {
    if (drawOffered || lastScore <= DrawAcceptScore) {
        // In the protocol our own offer in reply accepts the opponent's.
        fputs("\noffer draw\n", stdout);
        return;
    }
    // A GUI takes any line holding the words "offer" and "draw" for an offer, which would
    // accept the draw we mean to decline: the protocol's refusal is silence.
    if (xboardMode) return;
    fputs("\ndraw offer declined!\n", stdout);
    fputs("Zorvani is still optimistic about it's chances\n", stdout);
    fputs("to win!\n", stdout);
}

void ResetEngineTurn() {
    losingSearches = 0;
    drawOffered = 0;
}
