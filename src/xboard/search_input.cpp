#include "xboard/search_input.h"

#include <cstring>

#include "platform/input.h"
#include "xboard/command_loop.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first word of the line, as the command loop reads it.
void FirstWord(const char* line, char* word) {
    while (IsBlank(*line)) ++line;
    size_t n = 0;
    while (*line != '\0' && !IsBlank(*line)) word[n++] = *line++;
    word[n] = '\0';
}

// Runs the line as the command loop would between searches.
void RunNow(const char* line) {
    strcpy(inputLine, line);
    HandleInputLine();
}

} // namespace

bool PollXboardInput() {
    bool stop = false;
    char line[MaxInputLine + 1];
    char word[MaxInputLine + 1];
    while (ReadWaitingLine(line)) {
        FirstWord(line, word);
        if (strcmp(word, "quit") == 0 || strcmp(word, "exit") == 0) {
            RunNow(line); // ends the process
        } else if (strcmp(word, "?") == 0) {
            RunNow(line); // nothing but the console's prompt
            stop = true;
        } else {
            KeepInputLine(line);
        }
    }
    return stop;
}
