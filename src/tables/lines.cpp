// tables/lines.cpp — the PathMove nodes of the principal-variation lines and their accounting.

#include "tables/lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/move_text.h"
#include "platform/console.h"

thread_local constinit uint16_t nrPathMoves = 0;

// Freed nodes wait here for the next NewPathMove: the search frees and makes nodes at almost
// every node it visits, and a list push or pop is far cheaper than the general heap.
thread_local constinit PathMove* linenodes::spareNodes = nullptr;

namespace {

using linenodes::spareNodes;

// Nodes come from the heap in slabs that are never given back, so every node ever made stays
// reachable from here: none counts as leaked, and ResetLines can take back even the nodes that
// a search ended from outside still held.
constexpr int SlabNodes = 64;
struct NodeSlab {
    NodeSlab* next;
    PathMove nodes[SlabNodes];
};
thread_local constinit NodeSlab* slabs = nullptr;

void PushSpares(NodeSlab* slab) {
    for (PathMove& node : slab->nodes) {
        node.next = spareNodes;
        spareNodes = &node;
    }
}

}  // namespace

PathMove* NewPathMoveFromSlab() {
    NodeSlab* slab = static_cast<NodeSlab*>(malloc(sizeof(NodeSlab)));
    if (slab == nullptr) {
        ConsoleWrite("ERROR: malloc van ptr mislukt\n");
        AbortProcess();
    }
    slab->next = slabs;
    slabs = slab;
    PushSpares(slab);
    return NewPathMove();
}

void FreePathMoves(PathMove* node) {
    // Front to back without recursion: the count comes out the same as freeing from the tail,
    // and a long quiescence line cannot exhaust the call stack.
    while (node != nullptr) {
        PathMove* next = node->next;
        node->next = spareNodes;
        spareNodes = node;
        --nrPathMoves;
        node = next;
    }
}

void SetPathMove(PathMove* node, const Move& move, const char* text) {
    node->move = move;
    int i = 0;
    for (; i < 7 && text[i] != '\0'; ++i) node->text[i] = text[i];
    for (; i < 8; ++i) node->text[i] = '\0';
}

namespace linetext {

namespace {

constexpr char PromotionLetterOf(int piece) {
    if (piece & Queen) return 'q';
    if (piece & Rook) return 'r';
    if (piece & Bishop) return 'b';
    if (piece & Knight) return 'n';
    return ' ';
}

constexpr Words MakeWords() {
    Words w{};
    // The file letter and rank digit of every cell whose rank FormatMove writes as one digit.
    for (int s = 16; s < 176; ++s) {
        const uint64_t file = static_cast<uint8_t>('a' + (s & 15) - 1);
        const uint64_t rank = static_cast<uint8_t>('0' + s / 16 - 1);
        w.from[s] = file << 8 | rank << 16 | uint64_t{'-'} << 24;
        w.to[s] = file << 32 | rank << 40;
    }
    for (int p = 0; p < 256; ++p) {
        w.promotion[p] = uint64_t{static_cast<uint8_t>(PromotionLetterOf(p))} << 48;
    }
    return w;
}

}  // namespace

constexpr Words words = MakeWords();

}  // namespace linetext

void WriteFormattedPathMove(PathMove* node, const Move& move) {
    node->move = move;
    char text[8];
    FormatMove(move, text);
    // The text up to its first NUL, at most seven characters: the lowest byte flagged below is
    // the first zero byte (borrows only run upwards from a zero byte), and byte 7 is one.
    uint64_t word;
    memcpy(&word, text, sizeof word);
    word &= 0x00FFFFFFFFFFFFFFull;
    const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    const int length = __builtin_ctzll(zeros) >> 3;
    word &= length == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * length);
    memcpy(node->text, &word, sizeof word);
}

// The mark '.' shows where the full-width part of a line ended and the quiescence part began,
// which the next, deeper iteration uses to take the line up again at full width.
void MarkHorizon(PathMove* node) {
    if (node == nullptr || node->text[0] == '.') return;
    for (int i = 6; i >= 1; --i) node->text[i] = node->text[i - 1];
    node->text[0] = '.';
    node->text[7] = '\0';
}

void UnmarkHorizon(PathMove* node) {
    if (node == nullptr || node->text[0] != '.') return;
    for (int i = 0; i < 6; ++i) node->text[i] = node->text[i + 1];
    // The mark pushed out the seventh character; for a promotion that was the piece letter, which
    // the move itself still knows (a blank for every other move).
    node->text[6] = PromotionLetter(node->move.promotion);
    node->text[7] = '\0';
}

void ResetLines() {
    spareNodes = nullptr;
    for (NodeSlab* slab = slabs; slab != nullptr; slab = slab->next) PushSpares(slab);
    nrPathMoves = 0;
}

void PrintAllocationCounts() {
    ConsolePrintf("Allocated move lists: %d\n", nrMoveLists);
    ConsolePrintf("Allocated path moves: %d\n", nrPathMoves);
}
