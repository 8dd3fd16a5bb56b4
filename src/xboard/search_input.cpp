#include "xboard/search_input.h"

#include <cstring>

#include "platform/input.h"
#include "platform/words.h"
#include "xboard/analyze.h"
#include "xboard/command_loop.h"
#include "xboard/ponder.h"

namespace {

// A line during the search has taken the engine's turn away: its move is not to be played.
bool turnAbandoned = false;

// The lines that end a game search without its move. xboard sends "force" when the game is
// over, when the user leaves the game (Edit Game, Edit Position, a new game) and before it
// sets up a position, then waits for the engine to stop: its status bar reads "Aborting engine
// think", and no move can be entered, until the think ends. A move played after them would
// be for a game that has gone (xboard takes it back with "undo").
bool EndsTheTurn(const char* word) {
    return strcmp(word, "force") == 0 || strcmp(word, "new") == 0 || strcmp(word, "result") == 0 ||
           strcmp(word, "setboard") == 0 || strcmp(word, "edit") == 0;
}

// Runs the line as the command loop would between searches.
void RunNow(const char* line) {
    strcpy(inputLine, line);
    HandleInputLine();
}

} // namespace

bool PollXboardInput() {
    bool stop = false;
    bool kept = false;
    char line[MaxInputLine + 1];
    char word[MaxInputLine + 1];
    while (ReadWaitingLine(line)) {
        // The first word of the line, as the command loop reads it.
        ReadWord(line, word, sizeof word);
        if (PonderTakesLines()) {
            if (PonderLine(line, word)) stop = true;
            continue;
        }
        if (strcmp(word, "quit") == 0) {
            RunNow(line); // ends the process
        } else if (analyzeMode) {
            // An answer may not overtake a line it follows: once one line waits for the end of
            // the search, so do all after it.
            if (!kept && AnswersDuringAnalysis(word)) {
                RunNow(line);
            } else {
                KeepInputLine(line);
                kept = true;
                stop = true;
            }
        } else if (strcmp(word, "exit") == 0) {
            RunNow(line); // ends the process
        } else if (xboardMode && EndsTheTurn(word)) {
            // The line itself runs after the search, in its place among the others.
            KeepInputLine(line);
            turnAbandoned = true;
            stop = true;
        } else if (strcmp(word, "?") == 0) {
            RunNow(line); // nothing but the console's prompt
            stop = true;
        } else {
            KeepInputLine(line);
        }
    }
    // A game search ends by its limits and plays its move before the loop sees the end of the
    // input; an analysis has no limit, and nobody is left to read it.
    if (analyzeMode && InputEnded()) stop = true;
    // Nor does a ponder search.
    if (PonderTakesLines() && InputEnded()) {
        PonderInputEnded();
        stop = true;
    }
    return stop;
}

bool TakeAbandonedTurn() {
    const bool abandoned = turnAbandoned;
    turnAbandoned = false;
    return abandoned;
}

void ResetSearchInput() {
    turnAbandoned = false;
}
