#include "platform/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "platform/console.h"

namespace {

class StandardInput final : public InputSource {
  public:
    ssize_t Read(char* buffer, size_t size) override {
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, buffer, size);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    bool Readable() override {
        pollfd request{STDIN_FILENO, POLLIN, 0};
        for (;;) {
            const int ready = poll(&request, 1, 0);
            if (ready >= 0) return ready > 0; // POLLHUP and POLLERR count: Read returns at once
            if (errno != EINTR) return true;  // let Read report the error
        }
    }
};

StandardInput standardInput;
InputSource* source = &standardInput;

// Bytes read from the source and not yet handed out, from start to end.
constexpr size_t BufferSize = 64 * 1024;
char buffer[BufferSize];
size_t start = 0;
size_t end = 0;
bool ended = false;
// Dropping the tail of an over-long line that has not reached its newline yet.
bool dropping = false;
std::deque<std::string> keptLines;

// Moves bytes to the front and reads once more; false when nothing new came (end or error).
bool Fill() {
    if (ended) return false;
    if (start > 0) {
        memmove(buffer, buffer + start, end - start);
        end -= start;
        start = 0;
    }
    const ssize_t n = source->Read(buffer + end, BufferSize - end);
    if (n <= 0) {
        ended = true;
        return false;
    }
    end += static_cast<size_t>(n);
    return true;
}

// Skips what is left of a line that was cut; true once its newline has gone.
bool DropTail() {
    while (dropping && start < end) {
        const void* newline = memchr(buffer + start, '\n', end - start);
        if (newline == nullptr) {
            start = end;
            return false;
        }
        start = static_cast<size_t>(static_cast<const char*>(newline) - buffer) + 1;
        dropping = false;
    }
    return !dropping;
}

// Hands out a line when the buffer holds one: a whole line, the first `limit` characters of a
// longer one, or (at end of input) whatever is left.
bool TakeLine(std::string& line, size_t limit) {
    if (!DropTail()) return false;
    const size_t available = end - start;
    const size_t span = available < limit ? available : limit;
    const void* found = memchr(buffer + start, '\n', span);
    size_t length = 0;
    if (found != nullptr) {
        length = static_cast<size_t>(static_cast<const char*>(found) - (buffer + start)) + 1;
    } else if (available >= limit) {
        length = limit;
        dropping = true;
    } else if (ended && available > 0) {
        length = available;
    } else {
        return false;
    }
    line.assign(buffer + start, length);
    start += length;
    if (dropping) DropTail();
    return true;
}

bool TakeKeptLine(std::string& line, size_t limit) {
    if (keptLines.empty()) return false;
    const std::string& kept = keptLines.front();
    line.assign(kept, 0, kept.size() < limit ? kept.size() : limit);
    keptLines.pop_front();
    return true;
}

bool ReadLine(std::string& line, size_t limit) {
    EndIfOutputFailed();
    if (TakeKeptLine(line, limit)) return true;
    for (;;) {
        if (TakeLine(line, limit)) return true;
        if (!Fill()) return TakeLine(line, limit);
    }
}

bool ReadWaiting(std::string& line, size_t limit) {
    EndIfOutputFailed();
    for (;;) {
        if (TakeLine(line, limit)) return true;
        if (ended || !source->Readable()) return false;
        if (!Fill()) return TakeLine(line, limit);
    }
}

// The fixed-size form of the short lines: the bytes as read (a NUL among them included), then a
// terminating NUL.
bool ToShortLine(bool taken, const std::string& text, char* line) {
    if (!taken) return false;
    memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    return true;
}

} // namespace

bool ReadInputLine(char line[MaxInputLine + 1]) {
    std::string text;
    return ToShortLine(ReadLine(text, MaxInputLine), text, line);
}

bool ReadWaitingLine(char line[MaxInputLine + 1]) {
    std::string text;
    return ToShortLine(ReadWaiting(text, MaxInputLine), text, line);
}

bool ReadLongInputLine(std::string* line) {
    return ReadLine(*line, MaxLongInputLine);
}

bool ReadLongWaitingLine(std::string* line) {
    return ReadWaiting(*line, MaxLongInputLine);
}

void KeepInputLine(const char* line) {
    keptLines.emplace_back(line);
}

void KeepLongInputLine(const std::string& line) {
    keptLines.push_back(line);
}

bool InputEnded() {
    return ended;
}

bool KeptLinesWaiting() {
    return !keptLines.empty();
}

void SetInputSource(InputSource* replacement) {
    source = replacement != nullptr ? replacement : &standardInput;
    start = 0;
    end = 0;
    ended = false;
    dropping = false;
    keptLines.clear();
}
