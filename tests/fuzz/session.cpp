#include "session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/program.h"
#include "board/board.h"
#include "platform/console.h"
#include "platform/process.h"
#include "position/consistency.h"
#include "position/hash_keys.h"
#include "search/driver.h"
#include "search/time_control.h"
#include "tables/lines.h"
#include "tables/transposition.h"
#include "xboard/command_loop.h"

namespace {

constexpr uint32_t KeySeed = 20261222;
constexpr int8_t FuzzIterationCap = 2;
constexpr int32_t FuzzTableWidth = 10;
// A depth-2 search has a few hundred full-width nodes: at the usual interval of 1,024 it would
// hardly ever look at its input.
constexpr uint32_t FuzzPollInterval = 16;
// A position full of pawns about to promote turns even a depth-2 search into a capture search of
// up to 100 million nodes, minutes under the sanitizers. Of the depth-2 searches the fuzzer
// makes, 96 % stay under 1,000 nodes and fewer than 1 in 200 reach 10,000 without exploding;
// the exploding ones, about 1 in 100, spent 70 % of all search nodes at a ceiling of 50,000,
// and 10,000 nodes of them already cover the same code (the same edges, features within
// 0.2 %). The capture search looks at the ceiling often enough to stop close to it.
constexpr uint64_t FuzzNodeCeiling = 10000;
constexpr uint32_t FuzzCaptureSearchPollInterval = 256;
constexpr char WaitMarker[] = "#wait";
constexpr uint32_t LongestWait = 1000000;

// Thrown by the process end handler through the engine's frames back to RunSession.
struct ProcessEnded {
    int status;
};

[[noreturn]] void ThrowProcessEnd(int status) {
    throw ProcessEnded{status};
}

int64_t fakeNow = 0;

// Every reading is one millisecond later: deadlines and thinking times follow from the input
// alone, and a short budget still runs out within a search.
int64_t FakeClock() {
    return ++fakeNow;
}

[[noreturn]] void Violation(const char* what, const std::string& detail = "") {
    fprintf(stderr, "fuzz session: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    fflush(stderr);
    abort();
}

} // namespace

StagedInput::StagedInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t markerLength = sizeof WaitMarker - 1;
    Chunk current{"", 0};
    size_t i = 0;
    while (i < size) {
        const void* found = memmem(text + i, size - i, WaitMarker, markerLength);
        const size_t at =
            found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
        current.bytes.append(text + i, at - i);
        if (found == nullptr) break;
        chunks.push_back(std::move(current));
        i = at + markerLength;
        while (i < size && text[i] == ' ')
            ++i;
        uint32_t polls = 1;
        if (i < size && text[i] >= '0' && text[i] <= '9') {
            polls = 0;
            while (i < size && text[i] >= '0' && text[i] <= '9') {
                polls = polls * 10 + static_cast<uint32_t>(text[i] - '0');
                if (polls > LongestWait) polls = LongestWait;
                ++i;
            }
        }
        if (i < size && text[i] == '\n') ++i;
        current = Chunk{"", polls};
    }
    chunks.push_back(std::move(current));
    Reveal();
}

void StagedInput::Reveal() {
    pending = std::move(chunks[next].bytes);
    offset = 0;
    ++next;
    pollsLeft = next < chunks.size() ? chunks[next].polls : 0;
}

ssize_t StagedInput::Read(char* buffer, size_t size) {
    // Blocking for input: whatever is held back arrives while the engine waits.
    while (offset == pending.size() && next < chunks.size())
        Reveal();
    const size_t count = std::min(size, pending.size() - offset);
    memcpy(buffer, pending.data() + offset, count);
    offset += count;
    return static_cast<ssize_t>(count);
}

bool StagedInput::Readable() {
    for (;;) {
        if (offset < pending.size() || next == chunks.size()) return true;
        if (pollsLeft > 0) {
            --pollsLeft;
            return false;
        }
        Reveal(); // an empty chunk brings nothing: the next one's polls count on
    }
}

namespace {

void MakePathsAbsolute(int argc, char** argv) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) Violation("no working directory");
    const std::string prefix = std::string(here) + "/";
    const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        size_t valueAt = 0;
        if (argument[0] == '-') {
            valueAt = std::string::npos;
            for (const char* flag : pathFlags) {
                if (argument.rfind(flag, 0) == 0) valueAt = strlen(flag);
            }
            if (valueAt == std::string::npos) continue;
        }
        if (valueAt >= argument.size() || argument[valueAt] == '/') continue;
        argument.insert(valueAt, prefix);
        argv[i] = strdup(argument.c_str()); // lives as long as the process, as argv does
    }
}

std::string workDirectory;

// The working directory goes with the process when it ends normally; a crash leaves it for the
// one who looks into the crash (the fuzz runner gives its instances a TMPDIR of its own).
void RemoveWorkDirectory() {
    std::error_code ignored;
    if (!workDirectory.empty()) std::filesystem::remove_all(workDirectory, ignored);
}

} // namespace

void PrepareFuzzProcess(int* argc, char*** argv) {
    if (argc != nullptr && argv != nullptr) MakePathsAbsolute(*argc, *argv);
    const char* temporary = getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/zorvani-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        Violation("no temporary directory");
    }
    workDirectory = pattern;
    atexit(RemoveWorkDirectory);
    UseFixedKeySeed(KeySeed);
    // The first InitHashKeys finds no file and writes the keys of the seed; every run reads them.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    InitHashKeys();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
    SetProcessEndHandler(ThrowProcessEnd);
    SetClockSource(FakeClock);
}

void SilenceStandardOutput() {
    fflush(stdout);
    // The engine's output is unbuffered, a system call per printf even into /dev/null; a stream
    // that drops the bytes itself costs a function call. Anything that writes to the descriptor
    // directly still finds /dev/null there.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) Violation("no /dev/null");
    close(null);
    cookie_io_functions_t discard{};
    discard.write = [](void*, const char*, size_t size) -> ssize_t {
        return static_cast<ssize_t>(size);
    };
    FILE* dropped = fopencookie(nullptr, "w", discard);
    if (dropped == nullptr) Violation("no stream for the output");
    stdout = dropped;
}

SessionEnd RunSession(const uint8_t* data, size_t size) {
    StagedInput input(data, size);
    ResetProgramState();
    SetConsoleSink(nullptr);
    CapIterations(FuzzIterationCap);
    SetPollInterval(FuzzPollInterval, FuzzCaptureSearchPollInterval);
    CapSearchNodes(FuzzNodeCeiling);
    fakeNow = 0;
    SetInputSource(&input);
    // "new", in almost every input, allocates and clears the table: even the smallest -hash
    // option's 1.3 MB would cost most of a run under the sanitizers. A table of 1,024 entries
    // also sees far more collisions, which only tests replacement and the table-move checks
    // harder. "memory" is off, as after a -hash option, so no input asks for 160 MB.
    requestedTtBits = FuzzTableWidth;
    memoryCommandEnabled = 0;
    char program[] = "zorvani";
    char* arguments[] = {program, nullptr};
    SessionEnd end{false, 0};
    try {
        end.status = RunProgram(1, arguments);
    } catch (const ProcessEnded& ended) {
        end.endedProcess = true;
        end.status = ended.status;
    }
    fflush(stdout);
    SetInputSource(nullptr);

    if (end.endedProcess && end.status != 0) Violation("fatal end of the process");
    if (!end.endedProcess && (nrMoveLists != 0 || nrPathMoves != 0)) {
        Violation("allocations left at the end", std::to_string(nrMoveLists) + " move lists, " +
                                                     std::to_string(nrPathMoves) + " path moves");
    }
    std::string why;
    if (gameStarted && !PositionIsConsistent(&why)) Violation("inconsistent position", why);
    // The table goes now rather than at the next reset: the fuzzer looks for leaks (by running
    // the input again) after every input that allocated more than it freed.
    ReleaseTable();
    return end;
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
