/*
 * Sends core text past two switches: a per-thread flag that drops it, then one process-wide sink
 * pointer that chooses between standard output and a callback. Formatted text becomes a finished
 * buffer before a sink sees it, and the failure check relies on the error flag that writes leave
 * on stdout.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace {

ConsoleSink consoleSink = nullptr;
thread_local constinit bool silenced = false;

} // namespace

void ConsolePrintf(const char* format, ...) {
    if (silenced) return;
    va_list arguments;
    va_start(arguments, format);
    if (consoleSink == nullptr) {
        vprintf(format, arguments);
        va_end(arguments);
        return;
    }
    char small[512];
    va_list copy;
    // The first vsnprintf uses up arguments, so the second pass for long text needs its own copy.
    va_copy(copy, arguments);
    const int length = vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(copy);
        return;
    }
    // 511 characters still fit beside the NUL; at 512 the text was cut and is formatted again at
    // full size.
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(copy);
        consoleSink(small, static_cast<size_t>(length));
        return;
    }
    std::string large(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    consoleSink(large.data(), static_cast<size_t>(length));
}

void ConsoleWrite(const char* text) {
    if (silenced) return;
    if (consoleSink == nullptr) {
        fputs(text, stdout);
        return;
    }
    consoleSink(text, strlen(text));
}

void SetConsoleSink(ConsoleSink sink) {
    consoleSink = sink;
}

void SilenceConsoleInThisThread() {
    silenced = true;
}

void EndIfOutputFailed() {
    // Standard output is unbuffered, so every failed write has set the stream's error flag by
    // the time its printf returns; the flag stays set.
    if (!ferror(stdout)) return;
    fputs("zorvani: cannot write to standard output, ending\n", stderr);
    EndProcess(1);
}
