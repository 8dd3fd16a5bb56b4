// platform/input.h — the engine's standard input. Everything is read through one buffer, so a
// search can look for a waiting line without blocking and the command loop later receives exactly
// the bytes that followed it: nothing is lost or read twice. Lines the front end keeps during a
// search come back, in order, before anything read after them. Every read and every poll first
// ends the process if a write to standard output has failed (platform/console.h): nobody would
// read an answer any more.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// The longest line the front ends handle, its newline included. A longer line is cut to its first
// 255 characters and the rest of it, up to and including its newline, is dropped: a tail is
// never run as a command.
constexpr size_t MaxInputLine = 255;

// Where the bytes come from: standard input unless a test or the fuzzer installs another source.
class InputSource {
  public:
    virtual ~InputSource() = default;
    // Blocks until at least one byte is there; returns the count, 0 at end of input, -1 on error.
    virtual ssize_t Read(char* buffer, size_t size) = 0;
    // Whether Read would return at once (bytes waiting, or end of input).
    virtual bool Readable() = 0;
};

// Reads the next line into line (MaxInputLine characters at most, the newline among them when it
// fits, then a NUL), blocking until there is one. False at end of input with nothing left; a last line
// without a newline is returned as it is.
bool ReadInputLine(char line[MaxInputLine + 1]);

// The same, but only when a whole line (or a last line at end of input) can be had without
// blocking; false otherwise, and at end of input.
bool ReadWaitingLine(char line[MaxInputLine + 1]);

// Puts a line read by ReadWaitingLine aside: ReadInputLine returns kept lines first, in the
// order they were kept.
void KeepInputLine(const char* line);

// The same three for a front end whose lines grow long (UCI's "position startpos moves ..."
// carries the whole game, five or six characters a ply): lines of up to MaxLongInputLine
// characters, newline included, cut and their tail dropped beyond that, like the short ones.
// Short and long reads share the buffer and the kept lines; a kept line is cut to the limit of
// the read that returns it.
// The limit lies far enough beyond the longest game the engine takes (7168 plies) that a cut line
// always holds more moves than that and is refused whole: a line cut at 16384 characters once
// played a 3273-ply game as 3272 plies and answered a move for the wrong side. It stays below
// the 64 KiB input buffer, which must hold a whole line.
constexpr size_t MaxLongInputLine = 60000;
bool ReadLongInputLine(std::string* line);
bool ReadLongWaitingLine(std::string* line);
void KeepLongInputLine(const std::string& line);

// Whether the source has reported end of input (lines may still be buffered or kept).
bool InputEnded();
// Lines kept during a search that the loop has not read yet.
bool KeptLinesWaiting();

// nullptr restores standard input. Either way the buffer and the kept lines are emptied.
void SetInputSource(InputSource* source);
