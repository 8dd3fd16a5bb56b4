/*
 * Scans NUL-terminated text with pointers, splitting it on one fixed set of blanks that ignores
 * the locale.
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
    // The test n + 1 < capacity reserves the NUL's byte, so capacity must be at least 1. A longer
    // word is cut, and the returned pointer then stands inside it.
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

bool ReadNumber(const char* text, int64_t* value) {
    while (IsBlank(*text))
        ++text;
    char* end = nullptr;
    errno = 0;
    const long long number = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    // strtoll stops at the first non-digit, so "12x" is refused here while "12 x" gives 12.
    if (*end != '\0' && !IsBlank(*end)) return false;
    *value = number;
    return true;
}
