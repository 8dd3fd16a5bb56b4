/*
 * Cuts command text into words and reads whole-word decimal numbers. One blank test serves both
 * jobs, so they agree on where a word ends. The two public number readers share a strtoll wrapper
 * and differ in how they treat overflow.
 */
#include "platform/words.h"

#include <cerrno>
#include <cstdlib>

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

const char* ReadWord(const char* text, char* word, size_t capacity) {
    while (IsBlank(*text))
        ++text;
    size_t n = 0;
    // Capacity must be at least 1, for the NUL. With capacity 4, "hello" gives "hel" and the
    // returned position is at "lo", which a further call would read as a word.
    while (*text != '\0' && !IsBlank(*text) && n + 1 < capacity)
        word[n++] = *text++;
    word[n] = '\0';
    return text;
}

std::vector<std::string> SplitWords(const char* line) {
    std::vector<std::string> words;
    const char* p = line;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !IsBlank(*p))
            ++p;
        words.emplace_back(start, static_cast<size_t>(p - start));
    }
    return words;
}

namespace {

// strtoll's reading of the first word: false when it is no number from end to end. A number
// beyond 64 bits reads as the nearest of LLONG_MIN and LLONG_MAX, *overflowed set.
bool ReadWholeNumber(const char* text, long long* number, bool* overflowed) {
    while (IsBlank(*text))
        ++text;
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an old ERANGE would pass for an overflow.
    errno = 0;
    *number = strtoll(text, &end, 10);
    *overflowed = errno == ERANGE;
    if (end == text) return false;
    // "12 x" reads as 12, "12x" is refused.
    return *end == '\0' || IsBlank(*end);
}

} // namespace

bool ReadNumber(const char* text, int64_t* value) {
    long long number = 0;
    bool overflowed = false;
    if (!ReadWholeNumber(text, &number, &overflowed) || overflowed) return false;
    *value = number;
    return true;
}

bool ReadNumberInRange(const char* text, int64_t lowest, int64_t highest, int64_t* value) {
    long long number = 0;
    bool overflowed = false;
    // Overflow needs no case here: the number is already LLONG_MIN or LLONG_MAX and clamps to the
    // right end.
    if (!ReadWholeNumber(text, &number, &overflowed)) return false;
    *value = number < lowest ? lowest : number > highest ? highest : number;
    return true;
}
