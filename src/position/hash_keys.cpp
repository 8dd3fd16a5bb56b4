// The Zobrist random keys, their lookup, their data file random.tab, and the key of a position
// recomputed from scratch.
#include "platform/console.h"
#include "position/hash_keys.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HashKey pawnHashTable[2][SquareSlots];
HashKey knightHashTable[2][SquareSlots];
HashKey bishopHashTable[2][SquareSlots];
HashKey rookHashTable[2][SquareSlots];
HashKey queenHashTable[2][SquareSlots];
HashKey kingHashTable[2][SquareSlots];
HashKey enPassantHashTable[9];
HashKey movedHash;
HashKey castlingHashTable[2][2];

static bool fixedSeedWanted = false;
static uint32_t fixedSeed = 0;

void UseFixedKeySeed(uint32_t seed) {
    fixedSeedWanted = true;
    fixedSeed = seed;
}

// Handed out for a code without a kind bit, so a caller XORs in nothing. Nobody writes to it.
static HashKey noKeys[SquareSlots];

HashKey* GetHashTable(PieceCode piece, Colour colour) {
    if (piece & Pawn) return pawnHashTable[colour];
    if (piece & Knight) return knightHashTable[colour];
    if (piece & Bishop) return bishopHashTable[colour];
    if (piece & Rook) return rookHashTable[colour];
    if (piece & Queen) return queenHashTable[colour];
    if (piece & King) return kingHashTable[colour];
    ConsolePrintf("ERROR: wrong piece %d in GetHashTable\n", piece);
    memset(noKeys, 0, sizeof noKeys);
    return noKeys;
}

// ---- random.tab ------------------------------------------------------------------------------
// Sixteen blocks of 8-byte entries (key0, then key1, each a little-endian 32-bit word), no
// header. The piece tables are stored whole, border entries included, so the file is a plain
// image of the tables.
namespace {

struct KeyBlock {
    HashKey* keys;
    size_t count;
};

const KeyBlock keyBlocks[] = {
    {pawnHashTable[White], SquareSlots},
    {pawnHashTable[Black], SquareSlots},
    {knightHashTable[White], SquareSlots},
    {knightHashTable[Black], SquareSlots},
    {bishopHashTable[White], SquareSlots},
    {bishopHashTable[Black], SquareSlots},
    {rookHashTable[White], SquareSlots},
    {rookHashTable[Black], SquareSlots},
    {queenHashTable[White], SquareSlots},
    {queenHashTable[Black], SquareSlots},
    {kingHashTable[White], SquareSlots},
    {kingHashTable[Black], SquareSlots},
    {enPassantHashTable, 9},
    {&movedHash, 1},
    {castlingHashTable[White], 2},
    {castlingHashTable[Black], 2},
};

constexpr size_t EntryBytes = 8;
constexpr size_t KeyFileBytes = (12 * SquareSlots + 9 + 1 + 2 + 2) * EntryBytes; // 14,800
constexpr size_t LargestBlockBytes = SquareSlots * EntryBytes;

void EncodeWord(uint32_t word, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    bytes[2] = static_cast<uint8_t>(word >> 16);
    bytes[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t DecodeWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void EncodeBlock(const KeyBlock& block, uint8_t* bytes) {
    for (size_t i = 0; i < block.count; ++i) {
        EncodeWord(block.keys[i].key0, bytes + i * EntryBytes);
        EncodeWord(block.keys[i].key1, bytes + i * EntryBytes + 4);
    }
}

void DecodeBlock(const uint8_t* bytes, const KeyBlock& block) {
    for (size_t i = 0; i < block.count; ++i) {
        block.keys[i].key0 = DecodeWord(bytes + i * EntryBytes);
        block.keys[i].key1 = DecodeWord(bytes + i * EntryBytes + 4);
    }
}

// On a little-endian machine the tables in memory are already the file's image: the blocks go
// straight between the file and the tables, with no byte shuffling ("new" reads the file every
// time, so this is most of its cost).
constexpr bool TablesAreFileImage =
    std::endian::native == std::endian::little && sizeof(HashKey) == EntryBytes;

// Reads the sixteen blocks, one read each. A short read changes only the bytes it delivered, so
// whatever lies beyond the end of the file keeps its previous value. True when the file held
// exactly the layout: every block complete and nothing after the last one.
bool ReadKeyFile(FILE* file) {
    size_t total = 0;
    uint8_t bytes[LargestBlockBytes];
    for (const KeyBlock& block : keyBlocks) {
        if constexpr (TablesAreFileImage) {
            total += fread(block.keys, 1, block.count * EntryBytes, file);
            continue;
        }
        EncodeBlock(block, bytes);
        total += fread(bytes, 1, block.count * EntryBytes, file);
        DecodeBlock(bytes, block);
    }
    return total == KeyFileBytes && fgetc(file) == EOF && !ferror(file);
}

// One word of a key: drand48 scaled to 32 bits and rounded to the nearest integer (ties to
// even, the default rounding mode). A zero is drawn again, so no generated word is 0.
uint32_t DrawKeyWord() {
    for (;;) {
        const double word = nearbyint(drand48() * 4294967295.0);
        if (word != 0.0) return static_cast<uint32_t>(word);
    }
}

void DrawKey(HashKey& key) {
    key.key0 = DrawKeyWord();
    key.key1 = DrawKeyWord();
}

// Fresh keys from drand48. The draw order (file by file, within a file rank by rank, the six
// kinds, White before Black, then the file's en-passant key) is fixed: the same seed must give
// the same keys, and with them the same file.
void GenerateKeys() {
    for (const KeyBlock& block : keyBlocks) memset(block.keys, 0, block.count * sizeof(HashKey));

    const uint32_t seed = fixedSeedWanted ? fixedSeed : static_cast<uint32_t>(time(nullptr));
    srand48(static_cast<long>(seed));

    HashKey(*const kindTables[6])[SquareSlots] = {pawnHashTable, knightHashTable, bishopHashTable,
                                                  rookHashTable, queenHashTable,  kingHashTable};
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            for (auto* table : kindTables) {
                DrawKey(table[White][s]);
                DrawKey(table[Black][s]);
            }
        }
        DrawKey(enPassantHashTable[file]);
    }
    DrawKey(movedHash);
    DrawKey(castlingHashTable[White][0]);
    DrawKey(castlingHashTable[White][1]);
    DrawKey(castlingHashTable[Black][0]);
    DrawKey(castlingHashTable[Black][1]);
}

// Writes the keys to a temporary file beside random.tab and renames it over random.tab once it
// is complete and closed without error. A rename replaces the name in one step, so an engine
// starting at the same moment in the same directory reads either the old file or the whole new
// one, never a half-written one. Any failure leaves random.tab as it was: the keys then serve
// this process only, and nothing is said about it.
void WriteKeyFile() {
    char tempName[64];
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        snprintf(tempName, sizeof tempName, "random.tab.%ld.%u.tmp", static_cast<long>(getpid()),
                 attempt);
        fd = open(tempName, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) return; // the directory cannot be written
    }
    if (fd < 0) return;

    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(tempName);
        return;
    }
    bool written = true;
    uint8_t bytes[LargestBlockBytes];
    for (const KeyBlock& block : keyBlocks) {
        const size_t size = block.count * EntryBytes;
        const void* image = block.keys;
        if constexpr (!TablesAreFileImage) {
            EncodeBlock(block, bytes);
            image = bytes;
        }
        written = written && fwrite(image, 1, size, file) == size;
    }
    written = (fclose(file) == 0) && written;
    if (!written || rename(tempName, "random.tab") != 0) unlink(tempName);
}

// Opens random.tab for reading. A FIFO (or a symlink to one) would make a plain open wait for a
// writer that never comes, so the open does not block; whatever it finds must then be a regular
// file to be read. -1 when the name cannot be opened at all.
int OpenKeyFile(bool* regular) {
    *regular = false;
    const int fd = open("random.tab", O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat status;
    *regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    return fd;
}

// Whether random.tab names something other than a regular file (a FIFO, a device, a directory,
// a socket), directly or through a symlink. Such a thing is not ours to replace.
bool KeyFileNameTaken() {
    struct stat status;
    return stat("random.tab", &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace

void InitHashKeys() {
    bool regular = false;
    const int fd = OpenKeyFile(&regular);
    if (fd >= 0) {
        ConsoleWrite("\nReading random values from 'random.tab'\n");
        // Anything but a regular file delivers nothing, like an empty file: the self-check
        // reports the keys as they stand.
        bool complete = false;
        FILE* file = regular ? fdopen(fd, "rb") : nullptr;
        if (file != nullptr) {
            complete = ReadKeyFile(file);
            fclose(file);
        } else {
            close(fd);
        }
        // The self-check names every faulty key. Zero or repeated keys would make unrelated
        // positions look alike to the repetition test and the transposition table, so a file
        // that is cut short, too long or faulty is never played with: fresh keys replace it.
        const uint32_t faults = CheckHashKeys();
        if (complete && faults == 0) return;
        GenerateKeys();
        if (regular) WriteKeyFile();
        return;
    }
    GenerateKeys();
    // A name that cannot be opened is replaced when it is missing or an unreadable file.
    if (!KeyFileNameTaken()) WriteKeyFile();
}

HashKey ComputePositionKey() {
    HashKey key = {0, 0};
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            const PieceCode piece = board[s];
            if (piece != Empty) XorKey(key, GetHashTable(piece, piece & White)[s]);
        }
    }
    const uint8_t rights = castlingRights[gamePly];
    if (rights & WhiteKingSide) XorKey(key, castlingHashTable[White][0]);
    if (rights & WhiteQueenSide) XorKey(key, castlingHashTable[White][1]);
    if (rights & BlackKingSide) XorKey(key, castlingHashTable[Black][0]);
    if (rights & BlackQueenSide) XorKey(key, castlingHashTable[Black][1]);
    if (epSquare[gamePly] != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(epSquare[gamePly])]);
    if (sideToMove == Black) XorKey(key, movedHash);
    return key;
}
