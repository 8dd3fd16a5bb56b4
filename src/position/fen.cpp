// LoadFen: a position from Forsyth-Edwards Notation. The record is parsed into a position
// description on a private board; SetUpPosition checks it and only then touches the real position.
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "position/setup.h"

namespace {

// It returns false whatever the text, so a parser can report and give up in one return statement.
// A null error pointer drops the message but not the failure.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// The letter's index in the string is the shift applied to Pawn: 'n' is at index 1 and gives Pawn
// << 1. The string must therefore stay in the order of the kind bits. Upper case adds the White
// bit, lower case leaves it clear, and Empty means the letter is unknown.
PieceCode PieceFromLetter(char letter) {
    const char* letters = "pnbrqk";
    const char* kind = strchr(letters, tolower(static_cast<unsigned char>(letter)));
    // strchr also finds the terminating zero, so a zero character would otherwise pass as a
    // seventh kind.
    if (letter == '\0' || kind == nullptr) return Empty;
    const PieceCode code = static_cast<PieceCode>(Pawn << (kind - letters));
    return isupper(static_cast<unsigned char>(letter)) ? static_cast<PieceCode>(code | White)
                                                       : code;
}

// Here file is the next square to fill, so 9 means the rank is full. Cells may be partly written
// when this returns false.
bool ParsePlacement(const std::string& text, PieceCode* cells, std::string* error) {
    // Only the 64 playing squares are overwritten below, so the border keeps its OffBoard mark.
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
            // With five squares filled, file is 6: a run of 3 reaches 9 and fits, a run of 4
            // reaches 10 and is refused before anything is written.
            if (file + run > 9)
                return Fail(error, "rank " + std::to_string(rank) + " holds more than 8 squares");
            for (int n = 0; n < run; ++n, ++file) cells[MakeSquare(file, rank)] = Empty;
            lastWasDigit = true;
        } else {
            const PieceCode piece = PieceFromLetter(ch);
            if (piece == Empty)
                return Fail(error, "unknown piece letter '" + std::string(1, ch) + "'");
            if (file > 8)
                return Fail(error, "rank " + std::to_string(rank) + " holds more than 8 squares");
            cells[MakeSquare(file, rank)] = piece;
            ++file;
            lastWasDigit = false;
        }
    }
    if (rank != 1) return Fail(error, "the piece placement needs 8 ranks");
    // No slash follows the last rank, so its length is checked here.
    if (file != 9) return Fail(error, "rank 1 does not hold 8 squares");
    return true;
}

// Letters may come in any order but only once each. K, Q, k and q set bits 1, 2, 4 and 8, so the
// string's order must match the castling constants.
bool ParseCastling(const std::string& text, PositionDescription& fen, std::string* error) {
    fen.rights = 0;
    if (text == "-") return true;
    for (char ch : text) {
        const char* letters = "KQkq";
        const char* at = ch == '\0' ? nullptr : strchr(letters, ch);
        if (at == nullptr) return Fail(error, "bad castling letter '" + std::string(1, ch) + "'");
        const uint8_t right = static_cast<uint8_t>(1 << (at - letters));
        if (fen.rights & right)
            return Fail(error, "castling letter '" + std::string(1, ch) + "' twice");
        fen.rights |= right;
    }
    return true;
}

// The en-passant field names a square; whether a pawn really passed over it is the set-up's check.
bool ParseEnPassant(const std::string& text, PositionDescription& fen, std::string* error) {
    fen.ep = NoEpSquare;
    if (text == "-") return true;
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') {
        return Fail(error, "bad en-passant square '" + text + "'");
    }
    // "e3" gives file 5, rank 3. Any rank from 1 to 8 gets this far.
    fen.ep = MakeSquare(text[0] - 'a' + 1, text[1] - '0');
    return true;
}

bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text) {
        if (!isdigit(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

// A counter field of digits only, capped far above any game's length.
uint32_t ReadCount(const std::string& digits) {
    constexpr uint32_t Cap = 1000000;
    uint32_t value = 0;
    for (char ch : digits) {
        value = value * 10 + static_cast<uint32_t>(ch - '0');
        if (value > Cap) return Cap;
    }
    return value;
}

// Fields are split at any run of whitespace. The last four may be left out and then read as no
// castling rights, no en-passant square, halfmove count 0 and move number 1.
bool ParseFen(const std::string& text, PositionDescription& fen, std::string* error) {
    ClearDescription(fen);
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

    if (!ParseCastling(fields.size() > 2 ? fields[2] : "-", fen, error)) return false;
    if (!ParseEnPassant(fields.size() > 3 ? fields[3] : "-", fen, error)) return false;
    // Both counters are checked before either is converted, so signs and a lone "-" are refused
    // here.
    for (size_t i = 4; i < fields.size(); ++i) {
        if (!IsNumber(fields[i])) return Fail(error, "bad move counter '" + fields[i] + "'");
    }
    // Counts past any game's length read as their largest meaningful value.
    fen.halfmoves = fields.size() > 4 ? ReadCount(fields[4]) : 0;
    fen.moveNumber = fields.size() > 5 ? ReadCount(fields[5]) : 1;
    return true;
}

} // namespace

bool LoadFen(const std::string& text, std::string* error) {
    PositionDescription fen;
    if (!ParseFen(text, fen, error)) return false;
    return SetUpPosition(fen, error);
}
