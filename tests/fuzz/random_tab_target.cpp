// Fuzz target: random.tab. An input (0 to 20,000 bytes) is written as the file, then the keys
// are loaded as every "new" loads them (the reader and the self-check). Whatever the file held,
// the keys must come out sound, the file on disk must be their exact image, an acceptable file
// must be kept byte for byte, and any other file replaced by the keys of the fixed seed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "position/hash_keys.h"
#include "session.h"

namespace {

// The file's layout, written down here independently of the reader: twelve piece tables of
// SquareSlots entries (White then Black for pawn, knight, bishop, rook, queen, king), the nine
// en-passant entries, movedHash, the two castling keys of White, then of Black; every entry is
// two little-endian 32-bit words.
struct Block {
    HashKey* keys;
    size_t count;
    bool pieceTable; // only the 64 playing squares take part in a position's key
};

std::vector<Block> Layout() {
    std::vector<Block> blocks;
    HashKey(*const kinds[6])[SquareSlots] = {pawnHashTable, knightHashTable, bishopHashTable,
                                             rookHashTable, queenHashTable,  kingHashTable};
    for (auto* table : kinds) {
        blocks.push_back({table[White], SquareSlots, true});
        blocks.push_back({table[Black], SquareSlots, true});
    }
    blocks.push_back({enPassantHashTable, 9, false});
    blocks.push_back({&movedHash, 1, false});
    blocks.push_back({castlingHashTable[White], 2, false});
    blocks.push_back({castlingHashTable[Black], 2, false});
    return blocks;
}

constexpr size_t FileBytes = (12 * SquareSlots + 9 + 1 + 2 + 2) * 8;

uint32_t Word(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void PutWord(std::string& bytes, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(word >> shift));
}

// The tables as the file would hold them.
std::string TableImage() {
    std::string image;
    for (const Block& block : Layout()) {
        for (size_t i = 0; i < block.count; ++i) {
            PutWord(image, block.keys[i].key0);
            PutWord(image, block.keys[i].key1);
        }
    }
    return image;
}

// Whether a file image is one the engine must play with: exactly the layout, and the 781 keys
// that take part in positions all non-zero and all different.
bool Acceptable(const std::string& image) {
    if (image.size() != FileBytes) return false;
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    size_t at = 0;
    for (const Block& block : Layout()) {
        for (size_t i = 0; i < block.count; ++i, at += 8) {
            bool used = true;
            if (block.pieceTable) {
                const int file = static_cast<int>(i % 16);
                const int rank = static_cast<int>(i / 16) - 1;
                used = file >= 1 && file <= 8 && rank >= 1 && rank <= 8 &&
                       MakeSquare(file, rank) == static_cast<Square>(i);
            } else if (block.keys == enPassantHashTable) {
                used = i >= 1;
            }
            if (used) keys.emplace_back(Word(image, at), Word(image, at + 4));
        }
    }
    if (keys.size() != 781) abort(); // the layout above is wrong, not the engine
    std::sort(keys.begin(), keys.end());
    if (keys.front() == std::make_pair(0u, 0u)) return false;
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

bool WriteFile(const char* name, const std::string& bytes) {
    FILE* file = fopen(name, "wb");
    if (file == nullptr) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

[[noreturn]] void Fault(const char* what) {
    fprintf(stderr, "random.tab target: %s\n", what);
    fflush(stderr);
    abort();
}

std::string seededImage; // the keys of the fixed seed, as PrepareFuzzProcess wrote them

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrepareFuzzProcess(argc, argv);
    SilenceStandardOutput();
    if (!ReadFileBytes("random.tab", &seededImage) || seededImage != TableImage()) {
        Fault("the seeded random.tab is not the image of the keys");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!WriteFile("random.tab", input)) Fault("cannot write random.tab");
    InitHashKeys();
    if (CheckHashKeys() != 0) Fault("unsound keys after loading");
    std::string onDisk;
    if (!ReadFileBytes("random.tab", &onDisk)) Fault("random.tab is gone");
    if (onDisk != TableImage()) Fault("random.tab is not the image of the keys in use");
    if (Acceptable(input)) {
        if (onDisk != input) Fault("an acceptable random.tab was replaced");
    } else if (onDisk != seededImage) {
        Fault("a faulty random.tab was not replaced by the keys of the seed");
    }
    fflush(stdout);
    return 0;
}
