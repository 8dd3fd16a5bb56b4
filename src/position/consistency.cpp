// board/consistency.cpp — invariant checks for the perft tool and the tests.
#include "position/consistency.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/piece_bits.h"
#include "board/movegen.h"
#include "eval/eval_tables.h"
#include "position/make_move.h"

namespace {

// Stays false until SetConsistencyBaseline runs; until then SumsAgree has nothing to compare with
// and passes.
bool baselineSet = false;
uint16_t baselinePly;
Colour baselineSide;
HashKey baselineKey;  // tells the baseline's game from a later set-up
// Both arrays hold the running sum minus a recount at the baseline, by colour, not the sums
// themselves.
uint32_t baselineMaterial[2];
int16_t baselinePlacement[2];

uint32_t RecountMaterial(Colour c) {
    uint32_t sum = 0;
    for (int i = 0; i < pieceCount[c]; i++) sum += pieceValue[pieceList[c][i].piece];
    return sum;
}

int16_t RecountPlacement(Colour c) {
    int16_t sum = 0;
    for (int i = 0; i < pieceCount[c]; i++)
        sum = static_cast<int16_t>(sum + GetEvalTable(pieceList[c][i].piece, c)[pieceList[c][i].square]);
    return sum;
}

// Always returns false, so a check can report and leave in one statement. A null why drops the
// message, text beyond 159 characters is cut, and printf ignores the arguments a shorter format
// does not use.
bool Fail(std::string* why, const char* format, int a = 0, int b = 0, int c = 0) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c);
    if (why != nullptr) *why = text;
    return false;
}

bool ValidPiece(PieceCode p) {
    const PieceCode kind = p & static_cast<PieceCode>(~White);
    return kind == Pawn || kind == Knight || kind == Bishop || kind == Rook || kind == Queen ||
           kind == King;
}

// 24 (16 + 8) and 48 (32 + 16) are the only accepted values with more than one bit set; 8 without
// 16 is refused.
bool ValidFlags(uint8_t flags) {
    switch (flags) {
        case 0: case 1: case 2: case 4: case 16: case 24: case 32: case 48: return true;
        default: return false;
    }
}

// The fields of one generated move agree with the board it was generated on.
bool MoveFits(const Move& m, std::string* why) {
    const Colour c = sideToMove;
    const Colour o = c == White ? Black : White;
    if (!ValidFlags(m.flags)) return Fail(why, "move %d-%d has flags %d", m.from, m.to, m.flags);
    if (!IsPieceOf(board[m.from], c)) return Fail(why, "move %d-%d starts on no own piece", m.from, m.to);
    if (m.flags & EnPassant) {
        // The captured pawn stands one rank behind the target, and a rank is 16 cells: a White
        // capture onto 117 takes the pawn on 101, a Black one onto 69 takes the pawn on 85.
        const Square v = c == White ? static_cast<Square>(m.to - 16) : static_cast<Square>(m.to + 16);
        if (m.to != epSquare[gamePly] || board[m.to] != Empty || board[v] != (Pawn | o) ||
            m.captured != (Pawn | o) || board[m.from] != (Pawn | c))
            return Fail(why, "en passant %d-%d does not fit the board", m.from, m.to);
    } else if (m.flags & Capture) {
        if (!IsPieceOf(board[m.to], o) || m.captured != board[m.to])
            return Fail(why, "capture %d-%d names %d", m.from, m.to, m.captured);
        // A king of the other side would satisfy the test above, so it has to be refused
        // separately.
        if ((board[m.to] & King) != 0) return Fail(why, "move %d-%d captures a king", m.from, m.to);
    } else if (board[m.to] != Empty || m.captured != 0) {
        return Fail(why, "quiet move %d-%d onto an occupied square", m.from, m.to);
    }
    if (m.flags & Promotion) {
        const PieceCode q = m.promotion;
        // The mask rules out pawn and king, and ValidPiece then rules out a mixture of kinds,
        // leaving exactly one of the four promotion pieces in the mover's colour.
        if ((q & White) != c || !(q & (Queen | Rook | Bishop | Knight)) || !ValidPiece(q) ||
            board[m.from] != (Pawn | c) || RankOf(m.to) != (c == White ? 8 : 1))
            return Fail(why, "promotion %d-%d to %d does not fit", m.from, m.to, q);
    } else if (m.promotion != 0) {
        return Fail(why, "move %d-%d carries promotion %d", m.from, m.to, m.promotion);
    }
    if ((m.flags & (CastleKingSide | CastleQueenSide)) && board[m.from] != (King | c))
        return Fail(why, "castling %d-%d without the king", m.from, m.to);
    return true;
}

bool ListsAndBoardAgree(std::string* why) {
    for (int s = 0; s < BoardCells; s++) {
        // The range 33 to 152 also spans the border cells between ranks, such as 41 to 48, so the
        // file test is needed to tell them from real squares.
        const bool playing = s >= 33 && s <= 152 && FileOf(static_cast<Square>(s)) >= 1 &&
                             FileOf(static_cast<Square>(s)) <= 8;
        if (!playing && board[s] != OffBoard) return Fail(why, "border cell %d holds %d", s, board[s]);
        if (playing && board[s] != Empty && !ValidPiece(board[s]))
            return Fail(why, "square %d holds code %d", s, board[s]);
    }
    int onBoard[2] = {0, 0};
    for (int s = 33; s <= 152; s++)
        if (board[s] != Empty && board[s] != OffBoard) onBoard[board[s] & White]++;
    for (Colour c = 0; c < 2; c++) {
        // Checked before the loops below so that they stay within 16 entries for each colour.
        if (pieceCount[c] > 16) return Fail(why, "colour %d has %d list entries", c, pieceCount[c]);
        if (onBoard[c] != pieceCount[c])
            return Fail(why, "colour %d: %d pieces on the board, %d in the list", c, onBoard[c],
                        pieceCount[c]);
        int kings = 0;
        for (int i = 0; i < pieceCount[c]; i++) {
            const PieceEntry& e = pieceList[c][i];
            // Each entry must name a square holding its piece, and that square must point back to
            // the same entry. Two entries therefore cannot share a square, and with the equal
            // counts tested above the list and the board match one to one.
            if (board[e.square] != e.piece || (e.piece & White) != c)
                return Fail(why, "colour %d entry %d: square %d does not hold its piece", c, i, e.square);
            if (pieceIndex[e.square] != i)
                return Fail(why, "pieceIndex of %d is %d, entry %d", e.square, pieceIndex[e.square], i);
            if (e.piece & King) {
                kings++;
                if (kingSquare[c] != e.square)
                    return Fail(why, "kingSquare of colour %d is %d, the king stands on %d", c,
                                kingSquare[c], e.square);
            }
        }
        if (kings != 1) return Fail(why, "colour %d has %d kings", c, kings);
        // The bit sets hold exactly the list's pieces, kind by kind.
        uint64_t expected[8] = {};
        for (int i = 0; i < pieceCount[c]; i++) {
            const PieceEntry& e = pieceList[c][i];
            expected[piecebits::KindSlot(e.piece)] |= piecebits::masks.bit[e.square];
            // Only pieces with a non-zero kind slot are added to AllSlot here. The rule has to
            // match the way pieceBits is maintained, or the comparison below fails on a good
            // position.
            if (piecebits::KindSlot(e.piece) != 0)
                expected[piecebits::AllSlot] |= piecebits::masks.bit[e.square];
        }
        for (int kind = 0; kind < 8; kind++)
            if (pieceBits[c][kind] != expected[kind])
                return Fail(why, "colour %d: the bit set of kind slot %d differs from the list", c,
                            kind);
    }
    return true;
}

bool RightsAndEpAgree(std::string* why) {
    const uint8_t r = castlingRights[gamePly];
    if (r > 15) return Fail(why, "castling rights %d", r);
    struct Right { uint8_t bit; Square king; Square rook; PieceCode colour; };
    // Home squares of king and rook for each right; the Black squares are the White ones plus 112,
    // seven ranks of 16 cells.
    const Right rights[4] = {{WhiteKingSide, 37, 40, White}, {WhiteQueenSide, 37, 33, White},
                             {BlackKingSide, 149, 152, Black}, {BlackQueenSide, 149, 145, Black}};
    // The test runs one way only: a held right needs both pieces at home, but pieces at home need
    // no right, since it may have been lost earlier.
    for (const Right& x : rights)
        if ((r & x.bit) && (board[x.king] != (King | x.colour) || board[x.rook] != (Rook | x.colour)))
            return Fail(why, "castling right %d held without king and rook at home", x.bit);
    const Square ep = epSquare[gamePly];
    if (ep != NoEpSquare) {
        // The pawn that passed over ep stands one step further on, seen from its side.
        const Colour mover = sideToMove == White ? Black : White;
        // With Black to move and ep on 69, the White pawn must stand on 85; with White to move the
        // pawn is 16 cells below ep instead.
        const Square pawn = mover == White ? static_cast<Square>(ep + 16) : static_cast<Square>(ep - 16);
        // The range test comes first so that a wild ep value is refused before it indexes the
        // board.
        if (ep < 33 || ep > 152 || board[ep] != Empty || RankOf(ep) != (mover == White ? 3 : 6) ||
            board[pawn] != (Pawn | mover))
            return Fail(why, "en-passant square %d does not follow a two-step push", ep);
    }
    return true;
}

bool SumsAgree(std::string* why) {
    // Passes without comparing when there is no baseline, when play has been taken back to before
    // it, or when the key at its ply shows that another game has been set up since.
    if (!baselineSet || gamePly < baselinePly || !SameKey(keyHistory[baselinePly], baselineKey))
        return true;
    // placementSum is expected to drift from a recount by fixed amounts: castling adds 80 for the
    // mover, and a capture other than en passant takes 15 from the side that lost the piece. A
    // side that castled and then lost one piece this way should be 80 - 15 = 65 above its baseline
    // offset. A change to how moves update placementSum has to be repeated here.
    int16_t expected[2] = {baselinePlacement[Black], baselinePlacement[White]};
    for (int i = baselinePly; i < gamePly; i++) {
        // The sides alternate from the baseline: with White to move at ply 10, move 13 is three
        // plies on, an odd distance, so Black made it.
        const Colour mover = ((i - baselinePly) & 1) ? (baselineSide == White ? Black : White) : baselineSide;
        const Colour other = mover == White ? Black : White;
        const Move& m = gameMoves[i];
        if (m.flags & (CastleKingSide | CastleQueenSide))
            expected[mover] = static_cast<int16_t>(expected[mover] + 80);
        if ((m.flags & Capture) && !(m.flags & EnPassant))
            expected[other] = static_cast<int16_t>(expected[other] - 15);
    }
    for (Colour c = 0; c < 2; c++) {
        // Unsigned subtraction wraps, so the offset compares correctly even if the recount is the
        // larger number.
        const uint32_t materialOffset = materialSum[c] - RecountMaterial(c);
        if (materialOffset != baselineMaterial[c])
            return Fail(why, "colour %d: materialSum %d, recount %d", c, static_cast<int>(materialSum[c]),
                        static_cast<int>(RecountMaterial(c)));
        const int16_t offset = static_cast<int16_t>(placementSum[c] - RecountPlacement(c));
        if (offset != expected[c])
            return Fail(why, "colour %d: placementSum is %d from a recount, expected %d", c, offset,
                        expected[c]);
    }
    return true;
}

// Order counts: the same moves in another sequence do not match. Two empty lists match without
// either pointer being read.
bool SameMoves(const Move* a, uint8_t na, const Move* b, uint8_t nb) {
    if (na != nb) return false;
    for (int i = 0; i < na; i++)
        if (!SameMove(a[i], b[i])) return false;
    return true;
}

// Runs the move generators on the current position and compares their results with each other,
// with the attack test and with the board. It also demands that they leave the position and the
// number of open move lists as they found them.
bool GeneratorsAgree(std::string* why) {
    const uint16_t listsBefore = nrMoveLists;
    const uint64_t movesBefore = movesGenerated, timesBefore = timesGenerated;
    PositionSnapshot before;
    TakeSnapshot(&before);

    const uint8_t none = NoLegalMove();
    // Saved at once, so that the count standing after the other generator calls can be compared
    // with it.
    const uint8_t checks = checkCount;
    Move* captures = nullptr;
    uint8_t nCaptures = 0;
    GenerateCaptures(&captures, &nCaptures);
    Move* moves = nullptr;
    uint8_t nMoves = 0;
    GenerateMoves(&moves, &nMoves);
    const int tally = CountMoves();
    const int portableTally = PortableCountMoves();
    // The statistics go back to their earlier values, so a check does not add to the figures of a
    // search or perft run.
    movesGenerated = movesBefore;
    timesGenerated = timesBefore;

    bool ok = true;
    // Faults are collected here instead of returned at once, because both move lists must still be
    // freed after a failed comparison.
    std::string fault;
    const Colour c = sideToMove;
    const Colour o = c == White ? Black : White;
    if ((none != 0) != (nMoves == 0)) {
        ok = Fail(&fault, "NoLegalMove is %d, GenerateMoves finds %d moves", none, nMoves);
    } else if (tally != nMoves || portableTally != nMoves) {
        ok = Fail(&fault, "CountMoves counts %d moves (portable %d), GenerateMoves lists %d", tally,
                  portableTally, nMoves);
    } else if (checkCount != checks) {
        ok = Fail(&fault, "NoLegalMove counts %d checkers, GenerateMoves %d", checks, checkCount);
    } else if ((checkCount != 0) != (IsAttacked(kingSquare[c], o) != 0)) {
        ok = Fail(&fault, "checkCount %d disagrees with the attack test", checkCount);
    } else {
        Move expected[MoveListCapacity];
        uint8_t nExpected = 0;
        for (int i = 0; i < nMoves && ok; i++) {
            ok = MoveFits(moves[i], &fault);
            // In check, GenerateCaptures must list every legal move; otherwise only captures and
            // promotions, in the order of GenerateMoves. Of 30 moves with 4 captures and 1 quiet
            // promotion, 5 are expected out of check.
            if (checkCount != 0 || (moves[i].flags & (Capture | Promotion)))
                expected[nExpected++] = moves[i];
        }
        // In check the expected list holds every move, so a castling move listed by both
        // generators would pass the comparison below; this loop catches it.
        for (int i = 0; i < nCaptures && ok; i++)
            if (captures[i].flags & (CastleKingSide | CastleQueenSide))
                ok = Fail(&fault, "GenerateCaptures lists castling %d-%d", captures[i].from, captures[i].to);
        if (ok && !SameMoves(expected, nExpected, captures, nCaptures))
            ok = Fail(&fault, "GenerateCaptures lists %d moves, expected %d of GenerateMoves' %d",
                      nCaptures, nExpected, nMoves);
    }
    // An empty result is treated as owning no list. Both frees must come before the nrMoveLists
    // comparison, which would otherwise count these two lists as left open.
    if (nCaptures != 0) FreeMoveList(captures);
    if (nMoves != 0) FreeMoveList(moves);
    if (ok && nrMoveLists != listsBefore)
        ok = Fail(&fault, "nrMoveLists went from %d to %d", listsBefore, nrMoveLists);
    if (ok && !SnapshotMatches(before, &fault)) {
        fault = "the generators changed the position: " + fault;
        ok = false;
    }
    if (!ok && why != nullptr) *why = fault;
    return ok;
}

}  // namespace

void TakeSnapshot(PositionSnapshot* s) {
    memcpy(s->board, board.All(), sizeof board.All());
    memset(s->pieces, 0, sizeof s->pieces);
    for (Colour c = 0; c < 2; c++) {
        s->pieceCount[c] = pieceCount[c];
        for (int i = 0; i < pieceCount[c] && i < 16; i++) s->pieces[c][i] = pieceList[c][i];
        // Sorting by square makes the snapshot independent of list order, so making and unmaking a
        // move may reorder pieceList without counting as a change.
        std::sort(s->pieces[c], s->pieces[c] + std::min<int>(pieceCount[c], 16),
                  [](const PieceEntry& a, const PieceEntry& b) { return a.square < b.square; });
        s->kingSquare[c] = kingSquare[c];
        s->materialSum[c] = materialSum[c];
        s->placementSum[c] = placementSum[c];
    }
    s->sideToMove = sideToMove;
    s->gamePly = gamePly;
    s->lastToSquare = lastToSquare;
    s->key = keyHistory[gamePly];
    s->castlingRights = castlingRights[gamePly];
    s->epSquare = epSquare[gamePly];
    s->lastIrreversible = lastIrreversible[gamePly];
}

// Takes a second snapshot and compares it field by field, stopping at the first difference. Piece
// counts are compared before the entries, so both sorted lists have the same length when they are
// walked in step.
bool SnapshotMatches(const PositionSnapshot& s, std::string* why) {
    PositionSnapshot now;
    TakeSnapshot(&now);
    for (int i = 0; i < BoardCells; i++)
        if (now.board[i] != s.board[i]) return Fail(why, "cell %d holds %d, was %d", i, now.board[i], s.board[i]);
    for (Colour c = 0; c < 2; c++) {
        if (now.pieceCount[c] != s.pieceCount[c])
            return Fail(why, "colour %d has %d pieces, had %d", c, now.pieceCount[c], s.pieceCount[c]);
        for (int i = 0; i < s.pieceCount[c] && i < 16; i++)
            if (now.pieces[c][i].square != s.pieces[c][i].square ||
                now.pieces[c][i].piece != s.pieces[c][i].piece)
                return Fail(why, "colour %d: the list holds other pieces (square %d)", c,
                            s.pieces[c][i].square);
        if (now.kingSquare[c] != s.kingSquare[c]) return Fail(why, "kingSquare of colour %d changed", c);
        if (now.materialSum[c] != s.materialSum[c]) return Fail(why, "materialSum of colour %d changed", c);
        if (now.placementSum[c] != s.placementSum[c])
            return Fail(why, "placementSum of colour %d is %d, was %d", c, now.placementSum[c],
                        s.placementSum[c]);
    }
    if (now.sideToMove != s.sideToMove) return Fail(why, "sideToMove changed");
    if (now.gamePly != s.gamePly) return Fail(why, "gamePly is %d, was %d", now.gamePly, s.gamePly);
    if (now.lastToSquare != s.lastToSquare)
        return Fail(why, "lastToSquare is %d, was %d", now.lastToSquare, s.lastToSquare);
    if (!SameKey(now.key, s.key)) return Fail(why, "the key changed");
    if (now.castlingRights != s.castlingRights) return Fail(why, "castling rights changed");
    if (now.epSquare != s.epSquare) return Fail(why, "en-passant square changed");
    if (now.lastIrreversible != s.lastIrreversible) return Fail(why, "lastIrreversible changed");
    return true;
}

// Call it once a position is set up. It records how far the running sums already lie from a
// recount, so later checks measure only the drift since then: a sum of 4000 against a recount of
// 3900 stores 100, and the material offset must remain 100.
void SetConsistencyBaseline() {
    baselineSet = true;
    baselinePly = gamePly;
    baselineSide = sideToMove;
    baselineKey = keyHistory[gamePly];
    for (Colour c = 0; c < 2; c++) {
        baselineMaterial[c] = materialSum[c] - RecountMaterial(c);
        baselinePlacement[c] = static_cast<int16_t>(placementSum[c] - RecountPlacement(c));
    }
}

bool PositionIsConsistent(std::string* why) {
    // The order matters: the later steps use the piece lists, king squares and state arrays, so
    // these are checked before the generators run on them. On success *why is left untouched.
    if (!ListsAndBoardAgree(why) || !RightsAndEpAgree(why)) return false;
    if (!SameKey(keyHistory[gamePly], ComputePositionKey()))
        return Fail(why, "the key of ply %d differs from a recount", gamePly);
    // Before the first move there is no destination, and lastToSquare must be 0.
    const Square expectedLast = gamePly > 0 ? gameMoves[gamePly - 1].to : 0;
    if (lastToSquare != expectedLast)
        return Fail(why, "lastToSquare is %d, the last move went to %d", lastToSquare, expectedLast);
    if (lastIrreversible[gamePly] > gamePly)
        return Fail(why, "lastIrreversible %d lies beyond ply %d", lastIrreversible[gamePly], gamePly);
    if (!SumsAgree(why)) return false;
    return GeneratorsAgree(why);
}
