#include "xboard/user_move.h"

#include <cstdio>
#include <cstring>

#include "xboard/command_loop.h"
#include "board/move_text.h"
#include "board/board.h"
#include "board/movegen.h"
#include "position/make_move.h"

namespace {

bool IsPromotionLetter(char c) { return c == 'q' || c == 'r' || c == 'b' || c == 'n'; }

// The ordinary form of a coordinate word: a hyphen after the from-square, so e2e4 reads e2-e4,
// the beginning of the move's own text. Five characters are kept, six when the fifth is a
// promotion letter (e7e8n becomes e7-e8n); a word of one character stays as it is.
void InsertHyphen(char* word) {
    const size_t length = strlen(word);
    if (length < 2) return;
    const bool promotion = length >= 5 && IsPromotionLetter(word[4]);
    const size_t kept = promotion ? 6 : 5;
    char normal[8];
    normal[0] = word[0];
    normal[1] = word[1];
    normal[2] = '-';
    size_t n = 3;
    for (size_t i = 2; i < length && n < kept; i++) normal[n++] = word[i];
    normal[n] = '\0';
    memcpy(word, normal, n + 1);
}

// The castling word of the mover's own king: e1g1 or e1c1 with White to move, e8g8 or e8c8 with
// Black to move. Returns "0-0", "0-0-0" or null.
const char* CastlingWord(const char* word) {
    const char* kingHome = sideToMove == White ? "e1" : "e8";
    if (strlen(word) != 4 || strncmp(word, kingHome, 2) != 0 || word[3] != kingHome[1])
        return nullptr;
    if (word[2] == 'g') return "0-0";
    if (word[2] == 'c') return "0-0-0";
    return nullptr;
}

// Whether the move's text, read from its first non-blank character, begins with the word. The
// castling words must be the whole token, so "0-0" never picks the queen-side castling.
bool TextMatches(const char* text, const char* word) {
    while (*text == ' ') text++;
    const size_t length = strlen(word);
    if (strncmp(text, word, length) != 0) return false;
    if (strcmp(word, "0-0") == 0 || strcmp(word, "0-0-0") == 0) {
        return text[length] == ' ' || text[length] == '\0';
    }
    return true;
}

bool IsSquare(const char* text) {
    return text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

// Whether the normalised word names a whole move: a from-square and a to-square ("e2-e4", with
// anything after them), or a castling word. A shorter word would play the first move that begins
// with it, so a stray letter such as "c" must not count as a move.
bool NamesTwoSquares(const char* word) {
    if (strcmp(word, "0-0") == 0 || strcmp(word, "0-0-0") == 0) return true;
    return strlen(word) >= 5 && IsSquare(word) && word[2] == '-' && IsSquare(word + 3);
}

// Index of the move that the word names, or -1. A promotion word without a letter (e7-e8)
// names the queen promotion, whatever the generation order around it.
int FindMatchingMove(const Move* list, uint8_t count, const char* word) {
    const bool bareWord = strlen(word) < 6;
    int found = -1;
    for (int i = 0; i < count; i++) {
        char text[8];
        FormatMove(list[i], text);
        if (!TextMatches(text, word)) continue;
        if (found < 0) found = i;
        if (!(list[found].flags & Promotion) || !bareWord) break;
        if (list[i].promotion & Queen) return i;
    }
    return found;
}

// The refusal of a move word: the protocol's "Illegal move: WORD" with the word as the GUI sent
// it, so that the GUI can take the move back; the console's own text shows the word normalised.
void RefuseMove(const char* received, const char* normalised) {
    if (xboardMode) {
        printf("Illegal move: %s\n", received);
    } else {
        printf("ERROR: illegal move '%s'\n", normalised);
    }
}

} // namespace

void PlayUserMove(char* word) {
    if (word[0] == '\0') {
        // The GUI may follow "new" with an empty move line; only that first one passes silently.
        // A line of blanks is no command a GUI sends, and nothing it could read as a refusal.
        if (freshGame || xboardMode) {
            freshGame = 0;
            return;
        }
        fputs("ERROR: move required\n", stdout);
        return;
    }
    if (gamePly >= MaxGamePly) {
        // The per-ply arrays hold the game and the deepest search above it; keep that room.
        printf("Error (game too long): %s\n", word);
        return;
    }

    char received[256];
    strcpy(received, word);
    if (positionUnplayable) {
        // The GUI's board holds a position the engine refused; no move of it can be played here.
        RefuseMove(received, received);
        return;
    }
    // Outside force mode a word with a hyphen is taken as already in the text form.
    const bool normalise = forceMode || strchr(word, '-') == nullptr;
    char ordinary[256];
    strcpy(ordinary, word);
    if (normalise) InsertHyphen(ordinary);
    const char* castling = nullptr;
    if (normalise && engineSide == sideToMove) castling = CastlingWord(word);

    if (!NamesTwoSquares(ordinary)) {
        strcpy(word, ordinary);
        RefuseMove(received, word);
        return;
    }

    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    // The engine side's own castling is shown in the zero form, so its castling words are read
    // through it first; a rook or queen move written the same way still matches afterwards.
    int found = castling != nullptr ? FindMatchingMove(list, count, castling) : -1;
    const char* matched = castling;
    if (found < 0) {
        found = FindMatchingMove(list, count, ordinary);
        matched = ordinary;
    }
    if (found >= 0) MakeMove(list[found]);
    if (count != 0) FreeMoveList(list);

    strcpy(word, matched);
    if (found < 0) RefuseMove(received, word);
}
