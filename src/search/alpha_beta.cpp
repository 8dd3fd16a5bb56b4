// The full-width part of the search: a fail-soft principal-variation search (PVS) with draw
// detection, transposition-table cut-offs, the refutation line searched first, then the table
// move, then the generated moves picked best-first from a heap, with history credit for the
// best quiet move.
#include <cstdint>
#include <cstdio>

#include "board/move_text.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/move_tables.h"
#include "board/movegen.h"
#include "platform/console.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "search/ordering.h"
#include "search/search.h"
#include "tables/lines.h"
#include "tables/transposition.h"

thread_local constinit uint8_t stopFlag = 0;
thread_local constinit uint64_t nodes = 0;
thread_local constinit uint64_t intNodes = 0;
thread_local constinit uint64_t leafNodes = 0;
thread_local constinit uint64_t quiesNodes = 0;
thread_local constinit uint32_t illegalTableMoves = 0;

namespace {

bool IsOwnPiece(PieceCode piece) {
    return piece != Empty && piece != OffBoard && (piece & White) == sideToMove;
}

bool IsEnemyPiece(PieceCode piece) {
    return piece != Empty && piece != OffBoard && (piece & White) != sideToMove;
}

int Sign(int x) {
    return (x > 0) - (x < 0);
}

// Castling as the generator allows it: the right is still held, the squares between king and
// rook are empty, and the king neither starts in, passes through nor lands on an attacked
// square (the b-square of the long castling may be attacked: the king never crosses it).
bool CastlingIsLegal(const Move& move) {
    const Colour us = sideToMove;
    const Colour them = static_cast<Colour>(!us);
    const Square home = us == White ? MakeSquare(5, 1) : MakeSquare(5, 8);
    if (move.from != home) return false;
    const uint8_t rights = castlingRights[gamePly];
    if (move.flags == CastleKingSide) {
        if (move.to != home + 2) return false;
        if ((rights & (us == White ? WhiteKingSide : BlackKingSide)) == 0) return false;
        if (board[home + 1] != Empty || board[home + 2] != Empty) return false;
        return !IsAttacked(home, them) && !IsAttacked(home + 1, them) &&
               !IsAttacked(home + 2, them);
    }
    if (move.to != home - 2) return false;
    if ((rights & (us == White ? WhiteQueenSide : BlackQueenSide)) == 0) return false;
    if (board[home - 1] != Empty || board[home - 2] != Empty || board[home - 3] != Empty) {
        return false;
    }
    return !IsAttacked(home, them) && !IsAttacked(home - 1, them) && !IsAttacked(home - 2, them);
}

// The piece on `from` can make this move on the board as it stands: its kind moves that way,
// sliders find the path clear, pawns move forwards and capture diagonally, promote exactly on
// the last rank and take en passant only onto the en-passant square. King safety is not tested
// here.
bool MoveFitsPiece(const Move& move, PieceCode kind) {
    const int delta = static_cast<int>(move.to) - static_cast<int>(move.from);
    const int fileDelta = FileOf(move.to) - FileOf(move.from);
    const int rankDelta = RankOf(move.to) - RankOf(move.from);
    const uint8_t flags = move.flags;
    if (kind == Pawn) {
        const int forward = sideToMove == White ? 16 : -16;
        const int lastRank = sideToMove == White ? 8 : 1;
        const int startRank = sideToMove == White ? 2 : 7;
        if (((flags & Promotion) != 0) != (RankOf(move.to) == lastRank)) return false;
        switch (flags) {
        case 0:
        case Promotion:
            return delta == forward;
        case DoublePush:
            return RankOf(move.from) == startRank && delta == 2 * forward &&
                   board[move.from + forward] == Empty;
        case Capture:
        case Capture | Promotion:
            return delta == forward + 1 || delta == forward - 1;
        case EnPassant | Capture:
            return (delta == forward + 1 || delta == forward - 1) && move.to == epSquare[gamePly] &&
                   board[move.to - forward] == static_cast<PieceCode>(Pawn | !sideToMove);
        default:
            return false;
        }
    }
    if (kind == King && (flags == CastleKingSide || flags == CastleQueenSide)) {
        return CastlingIsLegal(move);
    }
    if (flags != 0 && flags != Capture) return false;
    switch (kind) {
    case Knight:
        for (int16_t offset : knightOffsets) {
            if (delta == offset) return true;
        }
        return false;
    case King:
        return fileDelta >= -1 && fileDelta <= 1 && rankDelta >= -1 && rankDelta <= 1;
    case Bishop:
    case Rook:
    case Queen: {
        const bool diagonal = fileDelta != 0 && (fileDelta == rankDelta || fileDelta == -rankDelta);
        const bool straight = (fileDelta == 0) != (rankDelta == 0);
        if (kind == Bishop && !diagonal) return false;
        if (kind == Rook && !straight) return false;
        if (!diagonal && !straight) return false;
        const int step = Sign(rankDelta) * 16 + Sign(fileDelta);
        for (int s = move.from + step; s != move.to; s += step) {
            if (board[s] != Empty) return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// After the move the own king must not be attacked. Played on the board alone (the piece lists
// stay as they are: the attack test reads only the board), then put back.
bool LeavesKingSafe(const Move& move) {
    const Colour us = sideToMove;
    const PieceCode mover = board[move.from];
    const PieceCode onTarget = board[move.to];
    Square victim = 0;
    PieceCode victimPiece = Empty;
    if ((move.flags & EnPassant) != 0) {
        victim = static_cast<Square>(move.to - (us == White ? 16 : -16));
        victimPiece = board[victim];
        board[victim] = Empty;
    }
    board[move.from] = Empty;
    board[move.to] = mover;
    const Square king = (mover & ~White) == King ? move.to : kingSquare[us];
    const bool safe = IsAttacked(king, static_cast<Colour>(!us)) == 0;
    board[move.to] = onTarget;
    board[move.from] = mover;
    if (victim != 0) board[victim] = victimPiece;
    return safe;
}

// 2. Draw by the fifty-move rule or by repetition: one earlier occurrence of the same position
// with the same side to move since the last irreversible move, also before the root.
bool IsDrawByRule() {
    const int ply = gamePly;
    const int irreversible = lastIrreversible[ply];
    if (ply - irreversible >= 100) return true;
    const HashKey& key = keyHistory[ply];
    for (int j = ply - 2; j >= irreversible; j -= 2) {
        if (SameKey(keyHistory[j], key)) return true;
    }
    return false;
}

int16_t Negate(int16_t score) {
    return static_cast<int16_t>(-score);
}

void WriteHead(PathMove* head, const Move& move) { WritePathMove(head, move); }

} // namespace

bool TableMoveFitsBoard(const Move& move) {
    if (!IsOwnPiece(board[move.from])) return false;
    const PieceCode target = board[move.to];
    if ((move.flags & Capture) == 0) return target == Empty;
    return IsEnemyPiece(target) || ((move.flags & EnPassant) != 0 && target == Empty);
}

bool IsLegalMove(const Move& move) {
    if (move.from >= SquareSlots || move.to >= SquareSlots || move.from == move.to) return false;
    const PieceCode mover = board[move.from];
    if (!IsOwnPiece(mover)) return false;
    const PieceCode target = board[move.to];
    if (target == OffBoard) return false;

    // The fields must be exactly those the generator writes for this kind of move.
    if ((move.flags & Promotion) != 0) {
        const PieceCode kind = move.promotion & ~White;
        if ((move.promotion & White) != sideToMove ||
            (kind != Knight && kind != Bishop && kind != Rook && kind != Queen)) {
            return false;
        }
    } else if (move.promotion != 0) {
        return false;
    }
    if ((move.flags & EnPassant) != 0) {
        if (target != Empty || move.captured != static_cast<PieceCode>(Pawn | !sideToMove)) {
            return false;
        }
    } else if ((move.flags & Capture) != 0) {
        if (!IsEnemyPiece(target) || move.captured != target) return false;
    } else if (target != Empty || move.captured != 0) {
        return false;
    }

    const PieceCode kind = mover & ~White;
    if (!MoveFitsPiece(move, kind)) return false;
    if ((move.flags & (CastleKingSide | CastleQueenSide)) != 0) return true; // tested in full
    return LeavesKingSafe(move);
}

int16_t AlphaBeta(int8_t depth, int16_t alpha, int16_t beta, PathMove** line) {
    // 1. Every position entered counts once, whatever path leaves this node.
    const uint64_t nodesAtEntry = nodes;
    const int16_t alphaAtEntry = alpha;
    if (--pollCountdown == 0) PollSearch();

    // 2. Draw test. The line is left as it is: the next iteration may still use it.
    if (IsDrawByRule()) {
        ++leafNodes;
        nodes = nodesAtEntry + 1;
        return 0;
    }

    // At the horizon the quiescence search needs the legal-move test: running it before the
    // probe gives the table entry MakeSearchMove asked for the time to arrive. It changes only
    // the pin and check record, which nothing before the quiescence search reads.
    const bool horizon = depth <= 0 || gamePly >= PlyCapacity - 1;
    const uint8_t noMove = horizon ? NoLegalMove() : 0;

    // 3. Table probe.
    TableResult table{};
    table.depth = -1;
    Move tableMove{};
    bool haveTableMove = false;
    if (tableSettings.transpo && ProbeTable(&table)) {
        // 4. Table-move check. A different position with the same key brings a move that does
        // not fit this board; such an entry is worth nothing here, value included.
        const Move decoded = DecodeTableMove(table.packedMove);
        if (!TableMoveFitsBoard(decoded)) {
            char text[8];
            FormatMove(decoded, text);
            ConsolePrintf("[Zorvani] Illegal move %s\n", text);
            ++illegalTableMoves;
            table.depth = -1;
        } else if (!IsLegalMove(decoded)) {
            table.depth = -1;
        } else {
            tableMove = decoded;
            haveTableMove = true;
        }
    } else {
        table.depth = -1;
    }

    // 5. Table cut-off: a stored result at least as deep as this search ends the node or narrows
    // its window.
    if (tableSettings.ttValue && table.depth >= 0 && depth <= table.depth) {
        bool ends = false;
        if (table.bound == BoundExact) {
            ends = true;
        } else {
            if (table.bound == BoundLower && table.value > alpha) alpha = table.value;
            if (table.bound == BoundUpper && table.value < beta) beta = table.value;
            ends = alpha >= beta;
        }
        if (ends) {
            ++leafNodes;
            nodes = nodesAtEntry + 1;
            FreePathMoves(*line);
            *line = NewPathMove();
            WriteHead(*line, tableMove);
            return table.value;
        }
    }

    // 6. Horizon: the quiescence search takes over, reusing this node's probe. At the end of the
    // per-ply arrays no move may be made, so the node is scored there as well.
    if (horizon) {
        const int16_t score =
            TestedQuiescence(noMove, alpha, beta, line, table.depth, table.value, table.bound);
        if (*line != nullptr && (*line)->text[0] != '.') MarkHorizon(*line);
        return score;
    }

    // 7. Interior node.
    ++intNodes;
    nodes = nodesAtEntry + 1;
    const int8_t childDepth = static_cast<int8_t>(depth - 1);

    int16_t best = 0;
    Move bestMove{};
    bool firstMove = true;
    Move refutationMove{};
    bool haveRefutation = false;
    Move* list = nullptr;
    uint8_t count = 0;

    // Searches a move after the first with a null window; a move that beats the best score is
    // adopted (its line goes behind the head) and, unless it already refutes, searched again
    // from its score upwards. Returns false when the stop flag ended the search.
    auto searchLaterMove = [&](const Move& move, bool* cutoff) -> bool {
        MakeSearchMove(move);
        PathMove* temporary = nullptr;
        int16_t score = Negate(
            AlphaBeta(childDepth, static_cast<int16_t>(-alpha - 1), Negate(alpha), &temporary));
        bool improves = false;
        if (score > best && !stopFlag) {
            improves = true;
            FreePathMoves((*line)->next);
            (*line)->next = temporary;
            temporary = nullptr;
            if (score < beta) {
                score =
                    Negate(AlphaBeta(childDepth, -ScoreInfinity, Negate(score), &(*line)->next));
            }
        }
        UnmakeMove();
        if (stopFlag) {
            FreePathMoves(temporary);
            return false;
        }
        if (improves) {
            best = score;
            bestMove = move;
            WriteHead(*line, move);
            if (score >= beta) {
                *cutoff = true;
            } else if (score > alpha) {
                alpha = score;
            }
        } else {
            FreePathMoves(temporary);
        }
        return true;
    };

    // Searches the node's first move with the full window into a new head of the line.
    auto searchFirstMove = [&](const Move& move) {
        *line = NewPathMove();
        MakeSearchMove(move);
        best = Negate(AlphaBeta(childDepth, Negate(beta), Negate(alpha), &(*line)->next));
        UnmakeMove();
        bestMove = move;
        WriteHead(*line, move);
        firstMove = false;
    };

    // 8. Refutation move: the best move of this node in the previous iteration, searched first
    // with the line it had.
    if (tableSettings.ref && *line != nullptr) {
        if ((*line)->text[0] == '.') UnmarkHorizon(*line);
        refutationMove = (*line)->move;
        haveRefutation = true;
        MakeSearchMove(refutationMove);
        best = Negate(AlphaBeta(childDepth, Negate(beta), Negate(alpha), &(*line)->next));
        UnmakeMove();
        bestMove = refutationMove;
        if (stopFlag) return -ScoreInfinity;
        if (best >= beta) goto nodeEnd;
        if (best > alpha) alpha = best;
        firstMove = false;
    } else {
        FreePathMoves(*line);
        *line = nullptr;
    }

    // 9. Table move, unless it is the refutation move already searched.
    if (tableSettings.ttMove && haveTableMove &&
        !(haveRefutation && SameMove(tableMove, refutationMove))) {
        if (firstMove) {
            searchFirstMove(tableMove);
            if (stopFlag) return -ScoreInfinity;
            if (best >= beta) goto nodeEnd;
            if (best > alpha) alpha = best;
        } else {
            bool cutoff = false;
            if (!searchLaterMove(tableMove, &cutoff)) return -ScoreInfinity;
            if (best >= beta) goto nodeEnd;
        }
    } else {
        haveTableMove = false; // not searched, so not to be skipped in the loop
    }

    // 10. Move generation.
    GenerateMoves(&list, &count);
    if (count == 0) {
        ++leafNodes;
        --intNodes;
        if (IsAttacked(kingSquare[sideToMove], static_cast<Colour>(!sideToMove))) {
            return static_cast<int16_t>(static_cast<int>(gamePly) - static_cast<int>(startPly) -
                                        MateScore);
        }
        return 0;
    }

    // 11. Move loop over a best-first heap: a cut-off after a few moves pays only their sifts.
    {
    // Only a grandchild with depth left raises this side's history counters, so below depth 3
    // they stay as they are while the node picks.
    NodeHeap heap(list, count, depth >= 3);
    for (int last = count - 1; last >= 0; --last) {
        if (last > 0) heap.SiftTop(static_cast<uint8_t>(last));
        const Move candidate = heap.Top();
        const bool searched = (haveRefutation && SameMove(candidate, refutationMove)) ||
                              (haveTableMove && SameMove(candidate, tableMove));
        // The next pick's table slot comes in while this move's subtree is searched.
        if (const Move* next = heap.NextTop(static_cast<uint8_t>(last))) PrefetchSlotAfter(*next);
        if (!searched) {
            if (firstMove) {
                searchFirstMove(candidate);
                if (stopFlag) {
                    FreeMoveList(list);
                    return -ScoreInfinity;
                }
                if (best >= beta) break;
                if (best > alpha) alpha = best;
            } else {
                bool cutoff = false;
                if (!searchLaterMove(candidate, &cutoff)) {
                    FreeMoveList(list);
                    return -ScoreInfinity;
                }
                if (cutoff) break;
            }
        }
        if (last > 0) heap.DropTop(static_cast<uint8_t>(last));
    }
    }

nodeEnd:
    // 13. Node end: history credit for a quiet best move, then the table entry.
    if (count != 0) FreeMoveList(list);
    if ((bestMove.flags & Capture) == 0) RaiseHistory(sideToMove, bestMove, depth);
    uint8_t bound = BoundExact;
    if (best <= alphaAtEntry) {
        bound = BoundUpper;
    } else if (best >= beta) {
        bound = BoundLower;
    }
    if (tableSettings.transpo) StoreTable(depth, bound, best, bestMove);
    return best;
}
