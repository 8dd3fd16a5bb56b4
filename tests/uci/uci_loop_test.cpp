// The UCI loop over the engine: the position it sets up is the engine's own, "go depth" searches
// exactly as the xboard "sd" does, and the limits of "go" become the xboard budgets.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench_positions.h"
#include "board/board.h"
#include "eval/eval_tables.h"
#include "eval/score.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "position/setup.h"
#include "search/driver.h"
#include "search/game.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "support/search_fixture.h"
#include "tables/transposition.h"
#include "uci/uci_move.h"
#include "uci/uci_test_helpers.h"
#include "xboard/command_loop.h"
#include "xboard/engine_turn.h"

namespace {

// Feeds UCI lines to the engine and compares the printed answers and the engine's global state
// with results reached another way: direct calls, fixed texts or the xboard front end. Board,
// gamePly, timeBudget and the like are globals, so a RunUci call carries on from where the last
// one left the engine. Snapshot copies the position out of them, so that two positions set up in
// turn can be compared. The equivalence test switches the report and the console sink to xboard
// for one search and back, then parses both outputs.
struct WidthCase {
    int64_t megabytes;
    int32_t width;
};

// 2^width entries of 20 bytes: 16 is 1.25 MiB, 19 is 10 MiB, 22 is 80 MiB, 23 is 160 MiB; the
// engine has no table of 2^21 entries.
const WidthCase widthCases[] = {
    {-5, 16}, {0, 16},  {1, 16},  {2, 16},  {3, 17},  {4, 17},   {5, 18},   {9, 18},      {10, 19},
    {19, 19}, {20, 20}, {40, 20}, {79, 20}, {80, 22}, {159, 22}, {160, 23}, {100000, 23},
    // Sizes whose bytes do not fit in 64 bits once gave the smallest table.
    {int64_t{1} << 43, 23}, {INT64_MAX, 23}, {INT64_MIN, 16},
};

// Sizes between two tables round down: 2 MiB still gives 16, because 2^17 entries need 2.5 MiB,
// and 79 MiB stays at 20, because the next table needs 80. Sizes too small for any table, negative
// ones included, end at 16, and huge ones at 23.
TEST(UciHash, LargestTableThatFits) {
    for (const WidthCase& c : widthCases)
        EXPECT_EQ(HashWidthForMegabytes(c.megabytes), c.width) << c.megabytes << " MiB";
}

// A copy by value of the position globals, which stays unchanged when the next position is set up
// over them.
struct PositionSnapshot {
    PieceCode cells[BoardCells];
    PieceEntry lists[2][16];
    uint8_t counts[2];
    Colour side;
    uint16_t ply;
    uint8_t rights;
    Square ep;
    HashKey key;
    uint32_t material[2];
};

PositionSnapshot Snapshot() {
    PositionSnapshot s{};
    memcpy(s.cells, board.All(), sizeof board.All());
    memcpy(s.lists, pieceList.All(), sizeof pieceList.All());
    s.counts[0] = pieceCount[0];
    s.counts[1] = pieceCount[1];
    s.side = sideToMove;
    s.ply = gamePly;
    s.rights = castlingRights[gamePly];
    s.ep = epSquare[gamePly];
    s.key = keyHistory[gamePly];
    s.material[0] = materialSum[0];
    s.material[1] = materialSum[1];
    return s;
}

// The piece lists are compared slot by slot, so the same pieces in another order count as a
// difference. Slots past the count are left out.
void ExpectSamePosition(const PositionSnapshot& a, const PositionSnapshot& b) {
    EXPECT_EQ(memcmp(a.cells, b.cells, sizeof a.cells), 0);
    for (int c = 0; c < 2; ++c) {
        // The count bounds the loop below, so a mismatch has to stop here. ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(a.counts[c], b.counts[c]);
        for (int i = 0; i < a.counts[c]; ++i) {
            EXPECT_EQ(a.lists[c][i].square, b.lists[c][i].square) << c << " " << i;
            EXPECT_EQ(a.lists[c][i].piece, b.lists[c][i].piece) << c << " " << i;
        }
        EXPECT_EQ(a.material[c], b.material[c]);
    }
    EXPECT_EQ(a.side, b.side);
    EXPECT_EQ(a.ply, b.ply);
    EXPECT_EQ(a.rights, b.rights);
    EXPECT_EQ(a.ep, b.ep);
    EXPECT_TRUE(SameKey(a.key, b.key));
}

TEST_F(UciTest, StartposIsTheStartPositionOfANewGame) {
    CaptureOutput([] { NewGame(); });
    // The reference is what NewGame itself sets up; its console text is of no interest and is
    // dropped.
    const PositionSnapshot fresh = Snapshot();
    // Another position first, with moves on top: nothing of it may survive.
    RunUci({"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 "
            "moves e1g1 a6e2"});
    // Shows that both moves were really played, castling and a capture on e2; without them the
    // check below would have little to clear away.
    ASSERT_EQ(gamePly, 2);
    EXPECT_EQ(RunUci({"position startpos"}), "");
    ExpectSamePosition(Snapshot(), fresh);
}

TEST_F(UciTest, MovesArePlayedAsTheGameWouldPlayThem) {
    // Twelve plies with double pawn steps, White castling short and three captures by Black (on
    // b5, c4 and d4), so piece lists, rights and material all change on the way.
    const char* moves = "e2e4 c7c5 g1f3 d7d6 f1b5 c8d7 e1g1 d7b5 c2c4 b5c4 d2d4 c5d4";
    RunUci({(std::string("position startpos moves ") + moves).c_str()});
    // Has to be taken before NewGame, which overwrites the same globals.
    const PositionSnapshot uci = Snapshot();
    CaptureOutput([] { NewGame(); });
    PlayMoves(moves);
    ExpectSamePosition(uci, Snapshot());
    // The snapshots would also agree if both paths spoiled the key in the same way, so the key is
    // computed afresh from the board as well.
    EXPECT_TRUE(SameKey(keyHistory[gamePly], ComputePositionKey()));
}

TEST_F(UciTest, BadPositionLeavesNothingToSearch) {
    struct BadCase {
        const char* line;
        const char* answer;
    };
    // The bad move may come late: in the third line six legal moves precede e3e4, which is blocked
    // by White's own pawn. The legal part is not kept either, as the search afterwards finds no
    // position.
    const BadCase cases[] = {
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1",
         "info string bad FEN '8/8/8/8/8/8/8/8 w - - 0 1': White needs exactly one king, "
         "no position\n"},
        {"position fen", "info string bad FEN '': a FEN needs at least the piece placement and "
                         "the side to move, no position\n"},
        {"position startpos moves e2e4 e7e5 e1e2 e8e7 e2e3 e7e6 e3e4",
         "info string illegal move 'e3e4', no position\n"},
        {"position startpos moves e2e4 e7e5 a7a8q",
         "info string illegal move 'a7a8q', no position\n"},
        {"position", "info string position needs startpos or fen, no position\n"},
        {"position moves e2e4", "info string position needs startpos or fen, no position\n"},
    };
    for (const BadCase& c : cases) {
        // Starts each case from a good position, so the null move below proves that the bad line
        // discarded it and not that an earlier case left none.
        RunUci({"position startpos"});
        EXPECT_EQ(RunUci({c.line}), c.answer) << c.line;
        EXPECT_EQ(RunUci({"go depth 3"}), "bestmove 0000\n") << c.line;
    }
    // A good position makes the engine search again.
    EXPECT_NE(RunUci({"position startpos", "go depth 1"}).find("bestmove "), std::string::npos);
}

// The limits of "go" with the default Move Overhead of 10 ms off each budget and hard limit.
// The clock of the side to move without increment or moves to go follows the xboard clock
// formula in centiseconds, its hard limit from the same clock in milliseconds; an increment adds
// half of itself, moves to go share the clock over twice the moves left and two more, and neither
// lets one move take more than an eighth of the clock as it stands, less the way to the GUI. "movetime" is the budget and
// the hard limit of "st", in milliseconds (the hard limit keeps back the time the answer takes to
// reach the GUI).
TEST_F(UciTest, GoLimitsBecomeTheBudgetAndTheHardLimit) {
    // A mated side to move answers at once, and the limits stay behind for the test.
    const char* mated = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
    const char* whiteMated = "position fen 8/8/8/8/8/6k1/6q1/7K w - - 0 1";
    const struct {
        const char* position;
        const char* go;
        int32_t budget;
        int64_t hardLimit;
        uint32_t nodeLimit;
    } cases[] = {
        {mated, "go movetime 1500", 1490, 1440, 0},
        // Black's clock and increment: 1000 + 50 ms, hard limit four budgets.
        {mated, "go wtime 1000 btime 60000 winc 100 binc 100", 1040, 4190, 0},
        {mated, "go wtime 60000 btime 60000", 990, 3990, 0},
        // Two seconds of increment on 30 s: 300 + 1000 ms, the hard limit at an eighth (3.75 s)
        // less 50 ms for the way to the GUI.
        {mated, "go wtime 30000 btime 30000 winc 2000 binc 2000", 1290, 3690, 0},
        // An increment larger than the clock: an eighth of the clock less a fifth of it, for
        // budget and limit alike.
        {mated, "go btime 4000 binc 5000", 440, 440, 0},
        // White's clock: 1000 ms over 2 x 20 + 2 moves.
        {whiteMated, "go wtime 1000 btime 60000 movestogo 20", 13, 82, 0},
        {mated, "go wtime 60000 btime 60000 movestogo 40", 990, 3990, 0}, // at most sixty moves
        {mated, "go btime 8000 movestogo 1", 940, 940, 0},
        {mated, "go wtime 1000 btime 3000", 20, 110, 0},
        {mated, "go btime -50", -10, -10, 0},
        // Only the other side's clock: it stands for the mover's, with its increment.
        {mated, "go wtime 1000", 0, 30, 0},
        {mated, "go wtime 60000 winc 1000 binc 3000", 1490, 5990, 0},
        {mated, "go depth 4", DepthOnlyBudget, NoHardLimit, 0},
        {mated, "go infinite", DepthOnlyBudget, NoHardLimit, 0},
        {mated, "go nodes 1000", DepthOnlyBudget, NoHardLimit, 1000},
        {mated, "go nodes 0", DepthOnlyBudget, NoHardLimit, 1},
        {mated, "go nodes 99999999999", DepthOnlyBudget, NoHardLimit, UINT32_MAX},
        {mated, "go movetime 300 nodes 20", 290, 240, 20},
        {mated, "go", DepthOnlyBudget, NoHardLimit, 0},
        {mated, "go movetime 99999999999", DepthOnlyBudget - 10, DepthOnlyBudget - 60, 0},
        {mated, "go movetime -4", -10, -10, 0},
        {mated, "go movetime 200 infinite", DepthOnlyBudget, NoHardLimit, 0},
    };
    // The report shows the node limit of the search that runs; the loop clears it afterwards.
    class NodeLimitSpy final : public SearchReport {
      public:
        void Thinking(const ThinkingReport&) override {}
        void RootMoveStarted(const char*, int, int) override {}
        void IterationFinished(int64_t) override {}
        void TableFill(uint32_t) override {}
        void Note(SearchNote) override {}
        void NoMove(bool) override { seen = searchNodeLimit; }
        void Finished(const SearchStatistics&) override {}
        uint32_t seen = 0;
    } spy;
    for (const auto& c : cases) {
        timeBudget = 12345;
        hardLimitMs = 12345;
        SetSearchReport(&spy);
        spy.seen = 7;
        const std::string output = RunUci({c.position, c.go});
        SetSearchReport(&UciReport());
        EXPECT_EQ(output, "bestmove 0000\n") << c.go;
        EXPECT_EQ(timeBudget, c.budget) << c.go;
        EXPECT_EQ(hardLimitMs, c.hardLimit) << c.go;
        EXPECT_EQ(spy.seen, c.nodeLimit) << c.go;
        EXPECT_EQ(searchNodeLimit, 0u) << c.go;
    }
}

TEST_F(UciTest, ManyMovesNeverSwitchToEndgameValues) {
    // Core texts are silent unless debug is on, so without this the search for "endgame" could
    // find nothing whatever the engine did.
    RunUci({"debug on"});
    std::string output;
    // Forty searches without "ucinewgame" in between, so whatever is counted per move or per game
    // can build up.
    for (int move = 0; move < 40; ++move) output += RunUci({"position startpos", "go depth 1"});
    output += RunUci({"ucinewgame", "position startpos", "go depth 1"});
    RunUci({"debug off"});
    EXPECT_EQ(output.find("endgame"), std::string::npos);
    // Checks the value itself too, in case the switch happened without a message.
    EXPECT_EQ(pieceValue[White | Pawn], 100);
}

TEST_F(UciTest, StalemateIsADrawWithoutAMove) {
    // The king on a8 is not in check, but the queen on b6 covers a7, b7 and b8. The score is
    // therefore 0 and not a mate, and it is reported at depth 0 although depth 2 was asked for.
    EXPECT_EQ(RunUci({"position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1", "go depth 2"}),
              "info depth 0 score cp 0\nbestmove 0000\n");
}

// ---- The same search as the xboard "sd" ----

struct SearchResult {
    std::string move;
    int score = 0;
    // Stays 0 when no statistics line is found. The equivalence test demands a nonzero count, so
    // two failed parses cannot pass as agreement.
    unsigned long nodes = 0;
};

// "new", the position set up as "edit" would, "sd 5", and the engine's turn, through the xboard
// front end.
SearchResult XboardSearch(const char* fen, int depth) {
    // The fixture has installed the UCI report and sink, whose lines the patterns below would not
    // match; both are put back before returning.
    SetSearchReport(&XboardReport());
    SetConsoleSink(nullptr);
    // "new" keeps this count, so both search helpers clear it by hand to start from the same
    // state.
    engineMoveCount = 0;
    const std::string output = CaptureOutput([&] {
        strcpy(inputLine, "new\n");
        HandleInputLine();
        std::string error;
        // Has to follow "new", which sets up the start position and would wipe out the FEN.
        EXPECT_TRUE(LoadFen(fen, &error)) << error;
        snprintf(inputLine, sizeof inputLine, "sd %d\n", depth);
        HandleInputLine();
        int16_t score = 0;
        bool moved = false;
        // depthLimit holds what the "sd" line has just stored, so the depth takes the same way
        // through the parser as in a real session.
        EngineTurn(depthLimit, &score, &moved);
        EXPECT_TRUE(moved);
    });
    SearchResult result;
    char text[UciMoveTextSize];
    // EngineTurn has already played its move, so the move is the last entry of the game history.
    FormatCoordinateMove(gameMoves[gamePly - 1], text);
    result.move = text;
    // The last thinking line that is no fail high or low holds the result.
    std::istringstream lines(output);
    // The second of the four leading numbers is the score. Each match overwrites the one before,
    // so the last such line counts.
    const std::regex resultLine("^ ?[0-9]+ +(-?[0-9]+) +[0-9]+ +[0-9]+ .*");
    const std::regex statistics("^([0-9]+) nodes \\(int:.*");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, resultLine)) result.score = std::stoi(m[1]);
        if (std::regex_match(line, m, statistics)) result.nodes = std::stoul(m[1]);
    }
    SetSearchReport(&UciReport());
    SetConsoleSink(UciConsoleSink);
    return result;
}

SearchResult UciSearch(const char* fen, int depth) {
    engineMoveCount = 0;
    const std::string output = RunUci({"ucinewgame", (std::string("position fen ") + fen).c_str(),
                                       ("go depth " + std::to_string(depth)).c_str()});
    SearchResult result;
    std::istringstream lines(output);
    const std::regex resultLine("^info depth [0-9]+ score cp (-?[0-9]+) time .*");
    const std::regex finalLine("^info time [0-9]+ nodes ([0-9]+) nps .*");
    const std::regex bestLine("^bestmove ([a-h1-8qrbn]+)( ponder [a-h1-8qrbn]+)?$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, resultLine)) result.score = std::stoi(m[1]);
        if (std::regex_match(line, m, finalLine)) result.nodes = std::stoul(m[1]);
        if (std::regex_match(line, m, bestLine)) result.move = m[1];
    }
    return result;
}

TEST_F(UciTest, GoDepthSearchesAsXboardSdOnTheBenchPositions) {
    // The depth is fixed when the tests are built. The sum at the end has a known value for depths
    // 3 and 5 only; at another depth it is compared with itself and just the position checks
    // count.
    constexpr int Depth = ZORVANI_EQUIVALENCE_DEPTH;
    unsigned long long total = 0;
    for (const BenchPosition& position : benchPositions) {
        const SearchResult xboard = XboardSearch(position.fen, Depth);
        const SearchResult uci = UciSearch(position.fen, Depth);
        EXPECT_EQ(uci.move, xboard.move) << position.name;
        EXPECT_EQ(uci.score, xboard.score) << position.name;
        EXPECT_EQ(uci.nodes, xboard.nodes) << position.name;
        EXPECT_NE(uci.nodes, 0u) << position.name;
        total += uci.nodes;
    }
    // The keys come from the bench's seed, so both add up to the bench signature.
    EXPECT_EQ(total, Depth == 5 ? 2007708u : Depth == 3 ? 153882u : total);
}

// ---- Texts ----

TEST_F(UciTest, ThinkingLinesCarryScoreBoundsAndTheLineInUciForm) {
    SetUpSearch("1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1");
    PathMove* line = BuildLine("a7b8q e8d7 c7c8n");
    struct ThinkingCase {
        ThinkingKind kind;
        int16_t score;
        const char* text;
    };
    // Mate scores count plies and UCI counts moves, rounded up: MateScore - 5 is mate in (5 + 1) /
    // 2 = 3, and -(MateScore - 4) is being mated in 2. The speed is 5000 nodes * 1000 / 250 ms =
    // 20000.
    const ThinkingCase cases[] = {
        {ResultLine, 35,
         "info depth 3 score cp 35 time 250 nodes 5000 nps 20000 pv a7b8q e8d7 c7c8n\n"},
        {ResultLine, -120,
         "info depth 3 score cp -120 time 250 nodes 5000 nps 20000 pv a7b8q e8d7 c7c8n\n"},
        {FailHighLine, 80,
         "info depth 3 score cp 80 lowerbound time 250 nodes 5000 nps 20000 pv a7b8q e8d7 c7c8n\n"},
        {FailLowLine, -80,
         "info depth 3 score cp -80 upperbound time 250 nodes 5000 nps 20000 pv a7b8q e8d7 "
         "c7c8n\n"},
        {ResultLine, MateScore - 1,
         "info depth 3 score mate 1 time 250 nodes 5000 nps 20000 pv a7b8q e8d7 c7c8n\n"},
        {ResultLine, MateScore - 5,
         "info depth 3 score mate 3 time 250 nodes 5000 nps 20000 pv a7b8q e8d7 c7c8n\n"},
        {ResultLine, -(MateScore - 4),
         "info depth 3 score mate -2 time 250 nodes 5000 nps 20000 pv a7b8q e8d7 c7c8n\n"},
    };
    for (const ThinkingCase& c : cases) {
        const ThinkingReport report{c.kind, 3, 3, c.score, 250, 5000, line};
        EXPECT_EQ(CaptureOutput([&] { UciReport().Thinking(report); }), c.text);
    }
    // With a time of 0 the speed is given as 0 instead of dividing by it, and a null line leaves
    // out "pv" altogether.
    const ThinkingReport bare{ResultLine, 0, 0, 12, 0, 7, nullptr};
    EXPECT_EQ(CaptureOutput([&] { UciReport().Thinking(bare); }),
              "info depth 0 score cp 12 time 0 nodes 7 nps 0\n");
    // The test owns the moves of the line and frees them after the last report that reads them.
    FreePathMoves(line);
}

TEST_F(UciTest, CoreTextsBecomeInfoStringsOrStaySilent) {
    // Pieces of a line are joined; blank lines vanish; diagnostics always pass.
    const auto run = [] {
        ConsoleWrite("\nSettings\n--------\n");
        // Without a line end the text is held back, so this piece and the next come out as one
        // info string.
        ConsolePrintf("Initializing transposition table (%d entries * 20)", 8);
        ConsolePrintf(" --> %d bytes", 160);
        ConsoleWrite("\n");
        // The blanks around the move are deliberate: the one at the end of the line is cut, while
        // the double blank inside is kept.
        ConsolePrintf("[Zorvani] Illegal move %s\n", " e2-e4 ");
        ConsoleWrite("ERROR: movedHash not unique\n");
        ConsoleWrite("Allocated move lists: 0\n");
    };
    EXPECT_EQ(CaptureOutput(run), "info string [Zorvani] Illegal move  e2-e4\n"
                                  "info string ERROR: movedHash not unique\n");
    uciDebug = true;
    EXPECT_EQ(CaptureOutput(run),
              "info string Settings\n"
              "info string --------\n"
              "info string Initializing transposition table (8 entries * 20) --> 160 bytes\n"
              "info string [Zorvani] Illegal move  e2-e4\n"
              "info string ERROR: movedHash not unique\n"
              "info string Allocated move lists: 0\n");
}

TEST_F(UciTest, UnknownWordsBeforeACommandAreSkipped) {
    // Four lines give three answers: "xyzzy" holds no command and stays silent, while blanks, a
    // carriage return or words after "isready" do no harm.
    EXPECT_EQ(RunUci({"joho isready", "xyzzy", "  \t isready \r\n", "isready now"}),
              "readyok\nreadyok\nreadyok\n");
    RunUci({"joho debug on"});
    EXPECT_TRUE(uciDebug);
    RunUci({"debug off"});
    EXPECT_FALSE(uciDebug);
}

TEST_F(UciTest, OptionsAreAnnouncedAndUnknownOnesRefused) {
    EXPECT_EQ(RunUci({"uci"}), "id name Zorvani 1.7wb XR\n"
                               "id author Kelvorn\n"
                               "option name Hash type spin default 10 min 1 max 160\n"
                               "option name Clear Hash type button\n"
                               "option name Move Overhead type spin default 10 min 0 max 5000\n"
                               "option name Threads type spin default 1 min 1 max " +
                                   std::to_string(MaxSearchThreads()) +
                                   "\n"
                                   "option name Ponder type check default false\n"
                                   "option name MultiPV type spin default 1 min 1 max 64\n"
                                   "uciok\n");
    EXPECT_EQ(RunUci({"setoption name Hash value many"}), "info string bad Hash value 'many'\n");
    EXPECT_EQ(RunUci({"setoption name Hash value 64 MB"}), "info string bad Hash value '64 MB'\n");
    EXPECT_EQ(RunUci({"setoption name Style value Risky"}), "info string no option 'Style'\n");
    EXPECT_EQ(RunUci({"setoption name hash value 40", "setoption name clear hash"}), "");
    EXPECT_EQ(RunUci({"setoption name Ponder value true", "setoption name ponder value False"}),
              "");
    EXPECT_EQ(RunUci({"setoption name Ponder value yes"}), "info string bad Ponder value 'yes'\n");
    EXPECT_EQ(RunUci({"setoption name MultiPV value 0", "setoption name MultiPV value 65",
                      "setoption name MultiPV value 2 lines", "setoption name MultiPV value 64"}),
              "info string bad MultiPV value '0'\n"
              "info string bad MultiPV value '65'\n"
              "info string bad MultiPV value '2 lines'\n");
    EXPECT_EQ(MultiPv(), 64);
    SetMultiPv(1);
}

// Move Overhead comes off the budget and the hard limit of every timed search; a value beyond
// its range gives the nearest end, one that is no number changes nothing.
TEST_F(UciTest, MoveOverheadComesOffEveryTimedLimit) {
    const char* mated = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
    const struct {
        const char* value;
        const char* answer;
        int32_t moveTimeBudget; // of "go movetime 1500"
        int64_t moveTimeLimit;
        int32_t clockBudget;    // of "go btime 60000"
        int64_t clockLimit;
    } cases[] = {
        {"0", "", 1500, 1450, 1000, 4000},
        {"250", "", 1250, 1200, 750, 3750},
        {"5000", "", -3500, -3550, -4000, -1000},
        {"9999", "", -3500, -3550, -4000, -1000},
        {"-3", "", 1500, 1450, 1000, 4000},
        {"99999999999999999999", "", -3500, -3550, -4000, -1000},
        {"-99999999999999999999", "", 1500, 1450, 1000, 4000},
        {"lots", "info string bad Move Overhead value 'lots'\n", 1500, 1450, 1000, 4000},
    };
    for (const auto& c : cases) {
        const std::string option = std::string("setoption name Move Overhead value ") + c.value;
        EXPECT_EQ(RunUci({option.c_str()}), c.answer) << c.value;
        RunUci({mated, "go movetime 1500"});
        EXPECT_EQ(timeBudget, c.moveTimeBudget) << c.value;
        EXPECT_EQ(hardLimitMs, c.moveTimeLimit) << c.value;
        RunUci({mated, "go btime 60000"});
        EXPECT_EQ(timeBudget, c.clockBudget) << c.value;
        EXPECT_EQ(hardLimitMs, c.clockLimit) << c.value;
        RunUci({mated, "go depth 3"});
        EXPECT_EQ(hardLimitMs, NoHardLimit) << c.value;
    }
    EXPECT_EQ(RunUci({"setoption name move overhead value 10"}), "");
}

// Threads sets the count of the next search; beyond the range the nearest end holds, and what is
// no count leaves it as it was.
TEST_F(UciTest, ThreadsOptionSetsTheCount) {
    EXPECT_GE(MaxSearchThreads(), 64);
    const struct {
        const char* value;
        const char* reply;
        int threads;
    } cases[] = {
        {"4", "", 4},
        {"1", "", 1},
        {"100000", "", MaxSearchThreads()},
        {"0", "", 1},
        {"-2", "", 1},
        {"99999999999999999999", "", MaxSearchThreads()},
        {"-99999999999999999999", "", 1},
        {"four", "info string bad Threads value 'four'\n", 3},
        {"2 4", "info string bad Threads value '2 4'\n", 3},
    };
    for (const auto& c : cases) {
        SetSearchThreads(3);
        const std::string line = std::string("setoption name threads value ") + c.value;
        EXPECT_EQ(RunUci({line.c_str()}), c.reply) << c.value;
        EXPECT_EQ(SearchThreads(), c.threads) << c.value;
    }
    SetSearchThreads(1);
}

} // namespace

namespace {

// Thinking lines have "depth" after "info", so only the closing line matches. Without one the
// result is 0, which fails the lower bound below because the smallest limit is 1.
unsigned long FinalNodes(const std::string& output) {
    std::smatch m;
    const std::regex finalLine("info time [0-9]+ nodes ([0-9]+) nps");
    return std::regex_search(output, m, finalLine) ? std::stoul(m[1]) : 0;
}

// The search stops at the first full-width node at or past the limit; what is left of the
// capture tree under way is all it passes the limit by. Kiwipete's capture trees are the widest
// of these positions (a few thousand nodes).
TEST_F(UciTest, GoNodesStopsAtTheLimit) {
    // The slack is the number of nodes a search may pass the limit by: with 5000 nodes the second
    // position may end anywhere from 5000 to 11000.
    const struct {
        const char* fen;
        unsigned long slack;
    } positions[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 200},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6000},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 200},
    };
    for (const auto& p : positions) {
        for (unsigned long limit : {1ul, 100ul, 5000ul, 200000ul}) {
            const std::string go = "go nodes " + std::to_string(limit);
            const std::string position = std::string("position fen ") + p.fen;
            const unsigned long spent =
                FinalNodes(RunUci({"ucinewgame", position.c_str(), go.c_str()}));
            // Neither depth nor time is given, so fewer nodes than the limit would mean that the
            // search ended for another reason.
            EXPECT_GE(spent, limit) << p.fen << " " << go;
            EXPECT_LE(spent, limit + p.slack) << p.fen << " " << go;
        }
    }
}

} // namespace
