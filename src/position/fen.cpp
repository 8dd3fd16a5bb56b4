// LoadFen: a position from Forsyth-Edwards Notation, for the tools and tests (the protocol has no
// set-up command). The whole record is parsed and checked on a private board first; the real
// position is touched only once the FEN has been found sound.
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "board/move_tables.h"
#include "position/setup.h"
#include "position/hash_keys.h"
#include "position/make_move.h"

namespace {

struct ParsedFen {
    PieceCode cells[BoardCells]; // OffBoard border, like the real board
    Colour side;
    uint8_t rights;
    Square ep;
};

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

PieceCode PieceFromLetter(char letter) {
    const char* letters = "pnbrqk";
    const char* kind = strchr(letters, tolower(static_cast<unsigned char>(letter)));
    if (letter == '\0' || kind == nullptr) return Empty;
    const PieceCode code = static_cast<PieceCode>(Pawn << (kind - letters));
    return isupper(static_cast<unsigned char>(letter)) ? static_cast<PieceCode>(code | White)
                                                       : code;
}

bool ParsePlacement(const std::string& text, PieceCode* cells, std::string* error) {
    memset(cells, OffBoard, BoardCells);
    int rank = 8;
    int file = 1;
    bool lastWasDigit = false;
    for (char ch : text) {
        if (ch == '/') {
            if (file != 9)
                return Fail(error, "rank " + std::to_string(rank) + " does not hold 8 squares");
            if (--rank < 1) return Fail(error, "more than 8 ranks in the piece placement");
            file = 1;
            lastWasDigit = false;
        } else if (ch >= '1' && ch <= '8') {
            if (lastWasDigit) return Fail(error, "two digits in a row in the piece placement");
            const int run = ch - '0';
            if (file + run > 9)
                return Fail(error, "rank " + std::to_string(rank) + " holds more than 8 squares");
            for (int n = 0; n < run; ++n, ++file) cells[MakeSquare(file, rank)] = Empty;
            lastWasDigit = true;
        } else {
            const PieceCode piece = PieceFromLetter(ch);
            if (piece == Empty)
                return Fail(error, std::string("unknown piece letter '") + ch + "'");
            if (file > 8)
                return Fail(error, "rank " + std::to_string(rank) + " holds more than 8 squares");
            cells[MakeSquare(file, rank)] = piece;
            ++file;
            lastWasDigit = false;
        }
    }
    if (rank != 1) return Fail(error, "the piece placement needs 8 ranks");
    if (file != 9) return Fail(error, "rank 1 does not hold 8 squares");
    return true;
}

// Number of pieces of `colour` that attack square s on the parsed board.
int CountAttackers(const PieceCode* cells, Square s, Colour colour) {
    int attackers = 0;
    const PieceCode pawn = static_cast<PieceCode>(Pawn | colour);
    // A pawn attacks forward: a White pawn reaches s from below, a Black one from above.
    const int pawnFrom[2] = {colour == White ? -15 : 15, colour == White ? -17 : 17};
    for (int step : pawnFrom) attackers += cells[s + step] == pawn;
    for (int16_t step : knightOffsets) attackers += cells[s + step] == (Knight | colour);
    for (int i = 0; i < 8; ++i) {
        const int16_t step = rayDirections[i];
        attackers += cells[s + step] == (King | colour);
        const PieceCode sliders = i < 4 ? DiagonalSliders : StraightSliders;
        int t = s + step;
        while (cells[t] == Empty) t += step;
        const PieceCode piece = cells[t];
        if (piece != OffBoard && (piece & White) == colour && (piece & sliders)) ++attackers;
    }
    return attackers;
}

bool ParseCastling(const std::string& text, ParsedFen& fen, std::string* error) {
    fen.rights = 0;
    if (text == "-") return true;
    for (char ch : text) {
        const char* letters = "KQkq";
        const char* at = ch == '\0' ? nullptr : strchr(letters, ch);
        if (at == nullptr) return Fail(error, std::string("bad castling letter '") + ch + "'");
        const uint8_t right = static_cast<uint8_t>(1 << (at - letters));
        if (fen.rights & right)
            return Fail(error, std::string("castling letter '") + ch + "' twice");
        fen.rights |= right;
    }
    // A right is only kept while its king and rook stand at home; anything else could let the
    // generators castle with a piece that is not there.
    const PieceCode* cells = fen.cells;
    const bool whiteKingHome = cells[MakeSquare(5, 1)] == (King | White);
    const bool blackKingHome = cells[MakeSquare(5, 8)] == King;
    if (!whiteKingHome || cells[MakeSquare(8, 1)] != (Rook | White)) fen.rights &= ~WhiteKingSide;
    if (!whiteKingHome || cells[MakeSquare(1, 1)] != (Rook | White)) fen.rights &= ~WhiteQueenSide;
    if (!blackKingHome || cells[MakeSquare(8, 8)] != Rook) fen.rights &= ~BlackKingSide;
    if (!blackKingHome || cells[MakeSquare(1, 8)] != Rook) fen.rights &= ~BlackQueenSide;
    return true;
}

// The square a pawn just passed over with a two-step push: on rank 6 with White to move (a Black
// pawn went from rank 7 to rank 5), on rank 3 with Black to move.
bool ParseEnPassant(const std::string& text, ParsedFen& fen, std::string* error) {
    fen.ep = NoEpSquare;
    if (text == "-") return true;
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') {
        return Fail(error, "bad en-passant square '" + text + "'");
    }
    const int file = text[0] - 'a' + 1;
    const int rank = text[1] - '0';
    const int wantedRank = fen.side == White ? 6 : 3;
    if (rank != wantedRank) {
        return Fail(error, "en-passant square '" + text + "' is not on rank " +
                               std::to_string(wantedRank));
    }
    const Square s = MakeSquare(file, rank);
    const int forward = fen.side == White ? -16 : 16; // from s towards the pushed pawn
    const Colour pusher = fen.side == White ? Black : White;
    if (fen.cells[s] != Empty || fen.cells[s - forward] != Empty ||
        fen.cells[s + forward] != (Pawn | pusher)) {
        return Fail(error, "en-passant square '" + text + "' follows no two-step pawn push");
    }
    fen.ep = s;
    return true;
}

bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text) {
        if (!isdigit(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

bool ParseFen(const std::string& text, ParsedFen& fen, std::string* error) {
    std::istringstream stream(text);
    std::vector<std::string> fields;
    for (std::string field; stream >> field;) fields.push_back(field);
    if (fields.size() < 2)
        return Fail(error, "a FEN needs at least the piece placement and the side to move");
    if (fields.size() > 6) return Fail(error, "more than six fields");

    if (!ParsePlacement(fields[0], fen.cells, error)) return false;

    if (fields[1] == "w")
        fen.side = White;
    else if (fields[1] == "b")
        fen.side = Black;
    else
        return Fail(error, "bad side to move '" + fields[1] + "'");

    int kings[2] = {0, 0};
    int pieces[2] = {0, 0};
    Square king[2] = {0, 0};
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            const PieceCode piece = fen.cells[s];
            if (piece == Empty) continue;
            const Colour c = piece & White;
            ++pieces[c];
            if (piece & King) {
                ++kings[c];
                king[c] = s;
            }
            if ((piece & Pawn) && (rank == 1 || rank == 8)) {
                return Fail(error, "a pawn on rank " + std::to_string(rank));
            }
        }
    }
    for (Colour c : {White, Black}) {
        const char* name = c == White ? "White" : "Black";
        if (kings[c] != 1) return Fail(error, std::string(name) + " needs exactly one king");
        if (pieces[c] > 16) return Fail(error, std::string(name) + " has more than 16 pieces");
    }

    if (!ParseCastling(fields.size() > 2 ? fields[2] : "-", fen, error)) return false;
    if (!ParseEnPassant(fields.size() > 3 ? fields[3] : "-", fen, error)) return false;
    for (size_t i = 4; i < fields.size(); ++i) {
        if (!IsNumber(fields[i])) return Fail(error, "bad move counter '" + fields[i] + "'");
    }

    // The side that has just moved cannot have left its king in check, and no legal game puts
    // more than two pieces in check at once (the generators stop the program on that).
    const Colour side = fen.side;
    const Colour other = side == White ? Black : White;
    if (CountAttackers(fen.cells, king[other], side) > 0) {
        return Fail(error, "the side not to move is in check");
    }
    if (CountAttackers(fen.cells, king[side], other) > 2) {
        return Fail(error, "the side to move is in check by more than two pieces");
    }
    return true;
}

} // namespace

bool LoadFen(const std::string& text, std::string* error) {
    ParsedFen fen;
    if (!ParseFen(text, fen, error)) return false;

    ClearBoard();
    // Pieces go into the lists in FEN order, rank 8 to rank 1 and a to h within a rank; that
    // order is the generators' move order for this position.
    for (int rank = 8; rank >= 1; --rank) {
        for (int file = 1; file <= 8; ++file) {
            const Square s = MakeSquare(file, rank);
            if (fen.cells[s] != Empty) AddPiece(fen.cells[s], s);
        }
    }

    sideToMove = fen.side;
    castlingRights[0] = fen.rights;
    epSquare[0] = fen.ep;
    HashKey& key = keyHistory[0];
    if (fen.rights & WhiteKingSide) XorKey(key, castlingHashTable[White][0]);
    if (fen.rights & WhiteQueenSide) XorKey(key, castlingHashTable[White][1]);
    if (fen.rights & BlackKingSide) XorKey(key, castlingHashTable[Black][0]);
    if (fen.rights & BlackQueenSide) XorKey(key, castlingHashTable[Black][1]);
    if (fen.ep != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(fen.ep)]);
    // Every move XORs movedHash in, so a position with Black to move carries it.
    if (fen.side == Black) XorKey(key, movedHash);
    return true;
}
