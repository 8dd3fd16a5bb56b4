// platform/words.h — the words of a command line as both front ends read them: split at blanks
// (space, tab, carriage return, line feed, vertical tab, form feed), and decimal numbers that fit
// in 64 bits or are held to a range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

bool IsBlank(char c);

// Copies the first word of text (after any blanks) into word, at most capacity - 1 characters,
// and ends it with a NUL; returns the position after the characters copied. Text of blanks only
// gives the empty word.
const char* ReadWord(const char* text, char* word, size_t capacity);

// The words of a line, split at blanks.
std::vector<std::string> SplitWords(const char* line);

// Reads the decimal number that forms the first word of text (after any blanks, "+" or "-"
// allowed). False when there is none, when the word is not a number from end to end, or when it
// does not fit in 64 bits; *value is then left alone.
bool ReadNumber(const char* text, int64_t* value);

// The same for a setting with a range (an option's min and max): a number beyond it, however
// far, even beyond 64 bits, takes the nearest end of the range. False only when the word is no
// number; *value is then left alone. lowest <= highest.
bool ReadNumberInRange(const char* text, int64_t lowest, int64_t highest, int64_t* value);
