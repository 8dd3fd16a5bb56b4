#include "board/move_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/codes.h"

char PromotionLetter(PieceCode piece) {
    if (piece & Queen) return 'q';
    if (piece & Rook) return 'r';
    if (piece & Bishop) return 'b';
    if (piece & Knight) return 'n';
    return ' ';
}

namespace {

// The two characters of every square whose rank reads as one digit (0 to 9), file letter first,
// as they lie in memory on a little-endian machine.
constexpr int NamedFirst = 16;  // RankOf 0
constexpr int NamedEnd = 176;   // RankOf 10
struct SquareNames {
    uint16_t name[NamedEnd - NamedFirst];
};
constexpr SquareNames BuildNames() {
    SquareNames t{};
    for (int s = NamedFirst; s < NamedEnd; s++) {
        const auto file = static_cast<uint8_t>('a' + (s & 15) - 1);  // FileOf
        const auto rank = static_cast<uint8_t>('0' + s / 16 - 1);     // RankOf
        t.name[s - NamedFirst] = static_cast<uint16_t>(file | rank << 8);
    }
    return t;
}
constexpr SquareNames squareNames = BuildNames();
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the move text is assembled in a word");

}  // namespace

void FormatMove(const Move& move, char text[8]) {
    if (move.flags & (CastleKingSide | CastleQueenSide)) {
        const bool kingSide = (move.flags & CastleKingSide) != 0;
        const char* castling;
        if (sideToMove == engineSide) {
            castling = kingSide ? "  0-0  " : " 0-0-0 ";
        } else if (engineSide == Black) {
            // The opponent's castling reads as the king's two-square move, which is how the GUI
            // sends it to us.
            castling = kingSide ? " e1-g1 " : " e1-c1 ";
        } else {
            castling = kingSide ? " e8-g8 " : " e8-c8 ";
        }
        memcpy(text, castling, 8);
        return;
    }
    const PieceCode mover = board[move.from];
    const char pieceChar = (mover & Pawn) ? ' ' : pieceLetter[mover | White];
    // The seventh place names the promotion piece, so the GUI plays the piece we played.
    const char promotionChar = move.promotion != 0 ? PromotionLetter(move.promotion) : ' ';
    // Every move the search makes is formatted, so the usual case is built from a table of
    // square names and written at once; it gives the same bytes as the general form below,
    // which handles whatever a corrupt move holds.
    if (move.from >= NamedFirst && move.from < NamedEnd && move.to >= NamedFirst &&
        move.to < NamedEnd) {
        const uint16_t from = squareNames.name[move.from - NamedFirst];
        const uint16_t to = squareNames.name[move.to - NamedFirst];
        const uint64_t word = uint64_t(uint8_t(pieceChar)) | uint64_t(from) << 8 |
                              uint64_t('-') << 24 | uint64_t(to) << 32 |
                              uint64_t(uint8_t(promotionChar)) << 48;
        memcpy(text, &word, 8);
        return;
    }
    // Whatever a corrupt move holds is cut at seven characters.
    const int length =
        snprintf(text, 8, "%c%c%d%c%c%d%c", pieceChar, 'a' + FileOf(move.from) - 1,
                 RankOf(move.from), '-', 'a' + FileOf(move.to) - 1, RankOf(move.to), promotionChar);
    if (length < 0) text[0] = '\0';
}
