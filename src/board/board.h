// board/board.h — the one position of the program and the vocabulary every subsystem speaks:
// colours, squares, piece codes, piece lists, the per-ply history, the pin and check record,
// moves and move lists. Only set-up (ClearBoard, AddPiece, SetUpPosition) and MakeMove/UnmakeMove
// write the position; the generators write only the pin and check record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Colours -----------------------------------------------------------------------------
using Colour = uint8_t;
constexpr Colour Black = 0;
constexpr Colour White = 1;  // also the colour bit of a PieceCode

// ---- Squares and piece codes ---------------------------------------------------------------
// A 16 x 12 mailbox: square = 16 * (rank + 1) + file, a1 = 33, h8 = 152. The border is deep
// enough that every knight jump or king step from a playing square stays inside the array.
using Square = uint16_t;
using PieceCode = uint8_t;  // unsigned: OffBoard (128) must never read as negative

constexpr int BoardCells = 192;
constexpr int SquareSlots = 153;  // per-square tables: indices 0..152

constexpr PieceCode Empty = 0;
constexpr PieceCode Pawn = 2;
constexpr PieceCode Knight = 4;
constexpr PieceCode Bishop = 8;
constexpr PieceCode Rook = 16;
constexpr PieceCode Queen = 32;
constexpr PieceCode King = 64;
constexpr PieceCode OffBoard = 128;
constexpr PieceCode DiagonalSliders = Bishop | Queen;  // 40
constexpr PieceCode StraightSliders = Rook | Queen;    // 48

constexpr Square NoEpSquare = 1;  // a border cell, never 0 (0 ends the pawn capture table)

// Castling rights, one bit each in castlingRights[ply].
constexpr uint8_t WhiteKingSide = 1;
constexpr uint8_t WhiteQueenSide = 2;
constexpr uint8_t BlackKingSide = 4;
constexpr uint8_t BlackQueenSide = 8;

// Move kinds (Move::flags). The generators produce exactly the values 0, 1, 2, 4, 16, 24, 32, 48.
constexpr uint8_t DoublePush = 1;
constexpr uint8_t CastleKingSide = 2;
constexpr uint8_t CastleQueenSide = 4;
constexpr uint8_t EnPassant = 8;
constexpr uint8_t Capture = 16;
constexpr uint8_t Promotion = 32;

// True when cell code p holds a piece of colour c (not empty, not the border).
inline bool IsPieceOf(PieceCode p, Colour c) {
    return p != Empty && p < OffBoard && (p & White) == c;
}

inline int FileOf(Square s) { return s & 15; }     // 1..8 on the board
inline int RankOf(Square s) { return s / 16 - 1; } // 1..8 on the board
inline constexpr Square MakeSquare(int file, int rank) { return Square(16 * (rank + 1) + file); }

// ---- Moves and move lists ------------------------------------------------------------------
struct Move {
    Square from;          // for castling the king's square
    Square to;            // for en passant the empty square the pawn moves to
    PieceCode captured;   // code of the captured piece (en passant: the enemy pawn), else 0
    PieceCode promotion;  // new piece with the mover's colour bit, else 0
    uint8_t flags;
};

// Two moves are the same move when all five fields are equal: the first seven bytes, compared as
// one word (the eighth is padding).
inline bool SameMove(const Move& a, const Move& b) {
    static_assert(sizeof(Move) == 8 && offsetof(Move, flags) == 6);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    uint64_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return ((x ^ y) & 0x00FFFFFFFFFFFFFFull) == 0;
}

// A copy of the move as one 8-byte word rather than five fields.
inline Move CopyMove(const Move& m) {
    Move copy;
    memcpy(static_cast<void*>(&copy), &m, sizeof copy);
    return copy;
}

// A generator's work area holds every legal move of any position (at most 218); counts are 8-bit.
constexpr int MoveListCapacity = 256;

// ---- Capacity of the per-ply arrays ----------------------------------------------------------
// Game plies and the deepest search path (30 full-width plies plus quiescence) share the arrays.
// Moves from the interface are refused from MaxGamePly on, which leaves SearchReserve plies for
// the search; Quiescence stands pat rather than make a move at PlyCapacity - 1.
constexpr int PlyCapacity = 8192;
constexpr int SearchReserve = 1024;
constexpr int MaxGamePly = PlyCapacity - SearchReserve;

// ---- The position ----------------------------------------------------------------------------
struct PieceEntry {
    Square square;
    PieceCode piece;
};

// Where the pin and check record keeps one checker.
struct Checker {
    Square square;
    int16_t direction;  // ray step from the king towards a sliding checker; 0 for knight or pawn
};

// A Zobrist key of a position, in two words (position/hash_keys.h draws and combines them).
struct HashKey {
    uint32_t key0;
    uint32_t key1;
};

// What a takeback of a search move needs besides the game record; position/make_move.cpp's
// alone.
namespace make_move_detail {
enum MadeBy : uint8_t { ByAnyMove, ByQuietMove, ByCapture };
struct PendingText {
    PieceCode mover;
    Colour side;
    Colour engine;
};
}  // namespace make_move_detail

// Where the search's table keeps the slot of a key: slotBytes bytes at base + (key0 & mask) *
// slotBytes, for MakeMove's prefetch (position/make_move.h).
struct KeyPrefetch {
    const char* base;
    uint32_t mask;
    uint32_t slotBytes;
    // Asks for the slot's first and last byte: a slot may cross into the next cache line.
    void Fetch(uint32_t key0) const {
        const char* slot = base + std::size_t{key0 & mask} * slotBytes;
        __builtin_prefetch(slot);
        __builtin_prefetch(slot + slotBytes - 1);
    }
};

// One search's position. Every thread that searches owns a position of its own (thread_local):
// the parallel search's helpers start from a copy of the main thread's (CopyPositionFrom) and
// write nothing else that another thread reads. The program is linked as an executable with the
// local-exec TLS model, so each field is addressed from the thread pointer with a constant
// offset, the same one instruction as a global and no base register.
//
// The arrays of the position, the figures MakeMove keeps for the evaluation and its per-ply
// records live side by side in one object; each keeps its own name, an accessor (StateArray)
// that indexes the member as if it were the array itself, declared by the header that owns it
// (this one, board/piece_bits.h, eval/eval_tables.h, position/make_move.h). The scalars are
// thread_local variables of their own.
struct BoardState {
    uint8_t pieceCount[2];
    Square kingSquare[2];
    Checker checkers[2];
    int16_t placementSum[2];
    uint32_t materialSum[2];
    uint64_t pieceBits[2][8];
    PieceEntry pieceList[2][16];
    uint16_t pieceValue[128];
    PieceCode board[BoardCells];
    uint8_t pieceIndex[SquareSlots];
    int16_t pinDirection[SquareSlots];
    // Per ply. Each array is a multiple of 4 KiB long; the gaps keep the entries of one ply in
    // different arrays from sharing their address bits below 4 KiB, which would make a load
    // from one wait on a store to another (as if they overlapped).
    uint8_t castlingRights[PlyCapacity];
    char gap0[192];
    make_move_detail::MadeBy madeBy[PlyCapacity];
    char gap1[192];
    Square epSquare[PlyCapacity];
    char gap2[192];
    Square plyToSquare[PlyCapacity];
    char gap3[192];
    uint16_t lastIrreversible[PlyCapacity];
    char gap4[192];
    uint32_t placementBefore[PlyCapacity];
    char gap5[192];
    HashKey keyHistory[PlyCapacity];
    char gap6[192];
    Move gameMoves[PlyCapacity];
    char gap7[192];
    make_move_detail::PendingText pendingText[PlyCapacity];
    char gap8[192];
    char gameMoveText[PlyCapacity][8];
};
inline thread_local constinit BoardState boardState{};

// One array of this thread's BoardState under its own name: name[i] is boardState.member[i].
template <auto Member>
struct StateArray {
    [[gnu::always_inline]] auto& operator[](std::size_t i) const {
        return (boardState.*Member)[i];
    }
    // The whole array, for the few users that copy or clear it at once.
    [[gnu::always_inline]] auto& All() const { return boardState.*Member; }
};

inline constexpr StateArray<&BoardState::board> board{};
inline constexpr StateArray<&BoardState::pieceList> pieceList{};
inline constexpr StateArray<&BoardState::pieceCount> pieceCount{};
inline constexpr StateArray<&BoardState::pieceIndex> pieceIndex{};
inline constexpr StateArray<&BoardState::kingSquare> kingSquare{};
inline thread_local constinit Colour sideToMove = White;
inline thread_local constinit Colour engineSide = Black;

inline thread_local constinit uint16_t gamePly = 0;
// gamePly of the search root (the true ply, not clamped)
inline thread_local constinit uint16_t startPly = 0;
inline constexpr StateArray<&BoardState::castlingRights> castlingRights{};
inline constexpr StateArray<&BoardState::epSquare> epSquare{};

// ---- Pin and check record (refreshed by FindPinsAndChecks for sideToMove) --------------------
inline constexpr StateArray<&BoardState::pinDirection> pinDirection{};
inline thread_local constinit uint8_t checkCount = 0;
inline constexpr StateArray<&BoardState::checkers> checkers{};

// The scalars of the position kept by position/make_move.h and board/attacks.h, defined here so
// that CopyPositionFrom sees the whole position.
inline thread_local constinit uint16_t gameMovesCount = 0;
inline thread_local constinit Square lastToSquare = 0;
inline thread_local constinit KeyPrefetch keyPrefetch{};
inline thread_local constinit uint64_t pinnedBits = 0;

// One thread's position, copied for a helper thread of the parallel search to start from: the
// scalars, and of the per-ply records the plies up to gamePly (nothing above the root is read
// before the search writes it). Large: keep it on the heap.
struct PositionCopy {
    Colour sideToMove;
    Colour engineSide;
    uint8_t checkCount;
    uint16_t gamePly;
    uint16_t startPly;
    uint16_t gameMovesCount;
    Square lastToSquare;
    KeyPrefetch keyPrefetch;
    uint64_t pinnedBits;
    BoardState state;
};
// This thread's position into *copy.
void SavePosition(PositionCopy* copy);
// The copied position becomes this thread's.
void LoadPosition(const PositionCopy& copy);

// ---- Move-list accounting and generation statistics -----------------------------------------
// Each searching thread has its own lists and counts.
extern thread_local constinit uint16_t nrMoveLists;      // lists handed out and not yet freed
extern thread_local constinit uint64_t movesGenerated;   // GenerateMoves only
extern thread_local constinit uint64_t timesGenerated;

// Hands out a block for exactly `count` moves (count > 0) and counts it in nrMoveLists; on an
// exhausted heap prints "ERROR: malloc van ptr mislukt\n" and ends the process.
Move* AllocateMoveList(uint8_t count);
// Releases a list obtained from a generator and lowers nrMoveLists.
inline void FreeMoveList(Move* list);

// For the generators: a work area of MoveListCapacity moves at the top of the move-list block,
// or null when the block has no room (then they build in their own area and copy). Until the
// work area is claimed no other list may be allocated.
Move* MoveListWorkArea();
// Turns the first `count` (> 0) moves of the work area into a list, counted in nrMoveLists.
Move* ClaimWorkArea(uint8_t count);

// ---- The move-list stack (for FreeMoveList's inline part) -------------------------------------
// Lists are carved from one block like a stack, and the search frees them in reverse order of
// allocation: freeing the top list is a few stores here; every other case is FreeMoveListSlow's.
namespace movelists {
constexpr uint32_t ArenaMoves = 32 * 1024;  // 256 KiB, far more than the deepest search path
constexpr uint32_t ArenaBlocks = 4096;
// One block per searching thread.
extern thread_local constinit Move* arena;
extern thread_local constinit uint32_t arenaTop;     // moves in use
extern thread_local constinit uint32_t blockCount;   // live lists in the block
extern thread_local constinit uint32_t freedBlocks;  // of them, freed out of order, not yet given back
extern thread_local constinit uint32_t blockStart[ArenaBlocks];  // start of every live list, in
                                                                 // allocation order
}  // namespace movelists

void FreeMoveListSlow(Move* list);

inline void FreeMoveList(Move* list) {
    using namespace movelists;
    if (blockCount != 0 && freedBlocks == 0 && list == arena + blockStart[blockCount - 1]) {
        arenaTop = blockStart[--blockCount];
        nrMoveLists--;
        return;
    }
    FreeMoveListSlow(list);
}

// Ends the process after a fatal message (heap exhausted, more than two checkers, table too
// small). The status is 1: such an end is a failure, not a normal exit.
[[noreturn]] void AbortProcess();

// Back to the state of a process that has not started a game: no moves played, White to move,
// the engine Black, no move list in use (lists that an interrupted search still held included).
// For the in-process fuzzer, which plays many sessions in one process.
void ResetBoardState();

