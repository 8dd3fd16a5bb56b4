/*
 * Looks a word such as "e7e8q" up among the generated moves of the current position and hands back
 * the generated move itself, so its flags come from the generator and not from the text.
 */
#include "uci/uci_move.h"

#include <cctype>
#include <cstring>

#include "board/move_text.h"
#include "board/movegen.h"

namespace {

// The square named by two characters ("e4"), or 0 when they name none.
Square ReadSquare(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return 0;
    // File and rank both count from 1, so "e4" becomes MakeSquare(5, 4) and 0 stays free to mean
    // no square.
    return MakeSquare(text[0] - 'a' + 1, text[1] - '0');
}

} // namespace

bool FindUciMove(const char* word, Move* move) {
    const size_t length = strlen(word);
    if (length != 4 && length != 5) return false;
    const Square from = ReadSquare(word);
    const Square to = ReadSquare(word + 2);
    if (from == 0 || to == 0) return false;
    const char letter =
        length == 5 ? static_cast<char>(tolower(static_cast<unsigned char>(word[4]))) : ' ';

    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        const Move& candidate = list[i];
        if (candidate.from != from || candidate.to != to) continue;
        // A blank stands for "no letter" on both sides, so "e7e8" misses a promotion and "e2e4q"
        // misses a plain move.
        const char wanted =
            (candidate.flags & Promotion) ? PromotionLetter(candidate.promotion) : ' ';
        if (wanted != letter) continue;
        *move = candidate;
        found = true;
    }
    if (count != 0) FreeMoveList(list);
    return found;
}
