// The in-process fuzz driver: one input is one run of the whole program (RunProgram) with the
// input as its standard input, in a process that runs many of them. Between runs every
// process-wide state goes back to a fresh start (ResetProgramState), so a run's output depends on
// its input alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"

// Once per process, before the first run: a fresh temporary working directory holding a
// random.tab drawn from a fixed seed (every "new" reads it), the end of the process turned into
// an exception that RunSession catches, and a clock that advances one millisecond per reading.
// The relative paths among the arguments (inputs, corpus directories, and the values of
// -artifact_prefix, -exact_artifact_path and -dict) are made absolute first, so that the fuzzer
// still finds them from the new directory.
void PrepareFuzzProcess(int* argc = nullptr, char*** argv = nullptr);

// The output dropped for the rest of the process: the fuzz targets (the tests capture it
// instead).
void SilenceStandardOutput();

// The input as it reaches the engine over time. The bytes are cut into chunks at every "#wait"
// marker, which the engine never sees: "#wait N" (blanks, then an optional decimal count, then
// an optional newline) holds back everything after it until the engine has asked N more times
// whether input is waiting (a search's poll; a missing count means 1), or until it blocks for
// input, which waits as long as it takes. The first chunk is there from the start.
class StagedInput final : public InputSource {
  public:
    StagedInput(const uint8_t* data, size_t size);
    ssize_t Read(char* buffer, size_t size) override;
    bool Readable() override;
    // The number of chunks, and whether all of them have been handed out.
    size_t ChunkCount() const { return chunks.size(); }
    bool AllRevealed() const { return next == chunks.size(); }

  private:
    struct Chunk {
        std::string bytes;
        uint32_t polls; // Readable calls that answer "nothing yet" before it arrives
    };
    void Reveal();

    std::vector<Chunk> chunks;
    size_t next = 0;        // the first chunk not handed out
    std::string pending;    // the revealed bytes not read yet
    size_t offset = 0;      // read position in pending
    uint32_t pollsLeft = 0; // "nothing yet" answers before chunk `next` is revealed
};

struct SessionEnd {
    bool endedProcess; // the program asked to end the process ("quit", a fatal error)
    int status;        // its exit status, or RunProgram's return value
};

// One run of the program on the input, after ResetProgramState, with every search capped at
// two plies and 10,000 nodes and polling its input every 16 full-width nodes (and every 256
// capture-search nodes), a table of 1,024 entries, and
// "memory" and the UCI Hash option off. Before it returns, the
// invariants every run must keep are checked (the position consistent, no move list or line
// node still allocated after a normal end, no fatal end); a violation is printed on standard
// error and aborts, which the fuzzer reports as a crash.
SessionEnd RunSession(const uint8_t* data, size_t size);

// Reads a whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string* bytes);
