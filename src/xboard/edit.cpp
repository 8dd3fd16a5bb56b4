#include "xboard/edit.h"

#include <cstdio>
#include <cstring>

#include "position/setup.h"

namespace {

bool editing = false;
Colour placedColour = White;
PositionDescription edited;

// The piece a placement letter names in the colour being placed; Empty for "x", OffBoard for a
// letter that names nothing. Only capitals name pieces: the colour comes from "c", not the case.
PieceCode PlacedPiece(char letter) {
    const char* letters = "PNBRQK";
    if (letter == 'x') return Empty;
    const char* kind = letter == '\0' ? nullptr : strchr(letters, letter);
    if (kind == nullptr) return OffBoard;
    return static_cast<PieceCode>((Pawn << (kind - letters)) | placedColour);
}

// A placement is a letter and a square: "Pa4", "xa4".
bool Place(const char* word) {
    if (strlen(word) != 3) return false;
    const PieceCode piece = PlacedPiece(word[0]);
    if (piece == OffBoard) return false;
    if (word[1] < 'a' || word[1] > 'h' || word[2] < '1' || word[2] > '8') return false;
    edited.cells[MakeSquare(word[1] - 'a' + 1, word[2] - '0')] = piece;
    return true;
}

void ClearEditedBoard() {
    const Colour side = edited.side;
    ClearDescription(edited);
    edited.side = side;
}

EditResult Finish() {
    editing = false;
    // Every right is asked for; the set-up keeps those whose king and rook stand at home.
    edited.rights = WhiteKingSide | WhiteQueenSide | BlackKingSide | BlackQueenSide;
    edited.ep = NoEpSquare;
    if (!SetUpPosition(edited, nullptr)) {
        fputs("tellusererror Illegal position\n", stdout);
        return EditResult::PositionRefused;
    }
    return EditResult::PositionSetUp;
}

} // namespace

bool InEditMode() { return editing; }

void ResetEdit() {
    editing = false;
    placedColour = White;
}

void BeginEdit(Colour side) {
    editing = true;
    placedColour = White;
    ClearDescription(edited);
    // The board has the description's layout: the same border, the same codes on the squares.
    static_assert(sizeof edited.cells == sizeof board.All());
    memcpy(edited.cells, board.All(), sizeof edited.cells);
    edited.side = side;
}

EditResult EditLine(const char* word) {
    if (strcmp(word, ".") == 0) return Finish();
    if (strcmp(word, "#") == 0) {
        ClearEditedBoard();
    } else if (strcmp(word, "c") == 0) {
        placedColour = placedColour == White ? Black : White;
    } else if (!Place(word)) {
        printf("Error (unknown command): %s\n", word);
    }
    return EditResult::Continues;
}
