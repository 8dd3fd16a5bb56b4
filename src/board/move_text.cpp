#include "board/move_text.h"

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
    // Every move the search makes is formatted, so the usual case is built by hand; it gives
    // the same bytes as the general form below, which handles whatever a corrupt move holds.
    const int fromRank = RankOf(move.from);
    const int toRank = RankOf(move.to);
    if (fromRank >= 0 && fromRank <= 9 && toRank >= 0 && toRank <= 9) {
        text[0] = pieceChar;
        text[1] = static_cast<char>('a' + FileOf(move.from) - 1);
        text[2] = static_cast<char>('0' + fromRank);
        text[3] = '-';
        text[4] = static_cast<char>('a' + FileOf(move.to) - 1);
        text[5] = static_cast<char>('0' + toRank);
        text[6] = promotionChar;
        text[7] = '\0';
        return;
    }
    // Whatever a corrupt move holds is cut at seven characters.
    const int length =
        snprintf(text, 8, "%c%c%d%c%c%d%c", pieceChar, 'a' + FileOf(move.from) - 1,
                 RankOf(move.from), '-', 'a' + FileOf(move.to) - 1, RankOf(move.to), promotionChar);
    if (length < 0) text[0] = '\0';
}

namespace {

bool OnBoard(Square s) {
    return FileOf(s) >= 1 && FileOf(s) <= 8 && RankOf(s) >= 1 && RankOf(s) <= 8;
}

} // namespace

void FormatCoordinateMove(const Move& move, char text[CoordinateMoveTextSize]) {
    if (!OnBoard(move.from) || !OnBoard(move.to)) {
        memcpy(text, "0000", 5);
        return;
    }
    text[0] = static_cast<char>('a' + FileOf(move.from) - 1);
    text[1] = static_cast<char>('0' + RankOf(move.from));
    text[2] = static_cast<char>('a' + FileOf(move.to) - 1);
    text[3] = static_cast<char>('0' + RankOf(move.to));
    int length = 4;
    if (move.flags & Promotion) text[length++] = PromotionLetter(move.promotion);
    text[length] = '\0';
}
