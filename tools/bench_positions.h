// tools/bench_positions.h — the bench's fixed position list, shared by zorvani-bench and the
// tests that compare the two front ends on it. Changing the list changes the bench signature.
#pragma once

struct BenchPosition {
    const char* name;
    const char* fen;
};

// Openings, middlegames with tactics, and endgames where the search goes deep.
inline constexpr BenchPosition benchPositions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"italian", "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"},
    {"sicilian", "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"},
    {"queens-gambit", "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4"},
    {"kings-indian", "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"open-centre", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9"},
    {"tactics", "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8"},
    {"attack", "2rq1rk1/pp1bppbp/3p1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 12"},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"},
    {"rooks", "2r2rk1/1p3ppp/p3pn2/8/3P4/P4N2/1P3PPP/2R2RK1 w - - 0 20"},
    {"passed-pawns", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
    {"rook-endgame", "8/5pk1/6p1/1r5p/7P/6P1/R4PK1/8 w - - 0 40"},
    {"king-and-pawn", "8/8/8/4k3/8/8/4PK2/8 w - - 0 1"},
    {"promotion-race", "8/1P6/8/8/8/8/5kp1/3K4 w - - 0 1"},
    {"queen-vs-rook", "8/8/8/3k4/8/3r4/8/3QK3 w - - 0 1"},
};

// The key seed the bench draws its keys with.
inline constexpr unsigned benchKeySeed = 20261222;
