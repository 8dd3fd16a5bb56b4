// board/geometry.h — what the difference of two squares says about them, for the attack and pin
// tests. On the 16-wide mailbox the difference to - from (-119..119 between playing squares)
// fixes the file and rank distance, so one lookup tells which kinds of piece could reach `to`
// from `from` on an empty board and along which step. Only the board's own pieces and a walk
// along that step then decide. Not for other subsystems.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace geometry {

constexpr int DeltaOffset = 119;  // index = to - from + DeltaOffset
constexpr int DeltaSlots = 2 * DeltaOffset + 1;

struct Tables {
    // Kind bits (Pawn, Knight, Bishop, Rook, Queen, King as in PieceCode) of the pieces of a
    // colour that attack along a difference on an empty board; a pawn's only along its captures.
    uint8_t attackers[2][DeltaSlots];
    // The unit step from `from` towards `to` when the two share a rank, file or diagonal, else 0.
    int8_t step[DeltaSlots];
};

constexpr Tables Build() {
    Tables t{};
    for (int dr = -7; dr <= 7; dr++) {
        for (int df = -7; df <= 7; df++) {
            const int delta = 16 * dr + df;
            if (delta == 0) continue;
            const int i = delta + DeltaOffset;
            const int ar = dr < 0 ? -dr : dr;
            const int af = df < 0 ? -df : df;
            uint8_t kinds = 0;
            if ((ar == 1 && af == 2) || (ar == 2 && af == 1)) kinds |= Knight;
            if (ar <= 1 && af <= 1) kinds |= King;
            if (ar == af) kinds |= Bishop | Queen;
            if (ar == 0 || af == 0) kinds |= Rook | Queen;
            t.attackers[White][i] = kinds;
            t.attackers[Black][i] = kinds;
            if (ar == af || ar == 0 || af == 0)
                t.step[i] = static_cast<int8_t>(16 * ((dr > 0) - (dr < 0)) + ((df > 0) - (df < 0)));
        }
    }
    // A White pawn attacks one rank up, a Black pawn one rank down, one file to either side.
    t.attackers[White][17 + DeltaOffset] |= Pawn;
    t.attackers[White][15 + DeltaOffset] |= Pawn;
    t.attackers[Black][-15 + DeltaOffset] |= Pawn;
    t.attackers[Black][-17 + DeltaOffset] |= Pawn;
    return t;
}

inline constexpr Tables tables = Build();

}  // namespace geometry
