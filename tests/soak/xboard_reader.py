"""Reads an engine's output the way the xboard protocol text says a GUI does, and names every
place where a GUI would read something other than what the engine should mean.

    kind, value, faults = read_line(line, board)

BOARD (chess_rules.Board) is the position the engine is thinking about; it is needed for moves
and for the principal variations of thinking lines, which must replay legally from it. KIND is
one of "move", "illegal" (a refusal "Illegal move ..."), "error" (a refusal "Error (...): ..."),
"draw" (any line holding the words offer and draw: an offer, or the acceptance of one),
"resign", "result" (a result or one of the old result words a GUI still takes as one),
"thinking", "feature", "pong", "known" (other engine commands) and "other" (lines a GUI
ignores). FAULTS lists what a GUI would misread or refuse. The order of the tests is a GUI's:
a line is what its first recognised form says, whatever else it holds."""

import re

import chess_rules

THINKING = re.compile(r"^\s*(\d+)[^\s\d]?\s+(-?\d+)\s+(\d+)\s+(\d+)(.*)$")
GNUCHESSX_MOVE = re.compile(r"^\d+\.?\s+\.\.\.\s+(\S+)")
REFUSAL_FORM = re.compile(r"^Illegal move(?: \(([^()]*)\))?: (\S+)$")
ERROR_FORM = re.compile(r"^Error \(([^()]+)\): (\S.*)$")
RESULT_FORM = re.compile(r"^(1-0|0-1|1/2-1/2|\*)\s*\{[^{}]*\}\s*$")
# Lines that begin with these words are results to a GUI (the protocol's "older engines" table,
# which matches at the start of a line whatever follows), with what a GUI makes of them.
OLD_RESULTS = [("White resigns", "0-1 {White resigns}"), ("Black resigns", "1-0 {Black resigns}"),
               ("White", "1-0 {White mates}"), ("Black", "0-1 {Black mates}"),
               ("Draw", "1/2-1/2 {Draw}"), ("computer mates", "mates"),
               ("opponent mates", "mates"), ("computer resigns", "resign"),
               ("game is a draw", "1/2-1/2 {Draw}"), ("checkmate", "mates")]
KNOWN = ("pong", "tellusererror", "telluser", "tellics", "tellicsnoalias", "tellopponent",
         "tellothers", "tellall", "askuser", "Hint:", "stat01:", "#", "setup", "piece", "bye")


def is_draw_text(line):
    lowered = line.lower()
    return "offer" in lowered and "draw" in lowered


def read_move_word(word, board):
    """A move word of the engine's as a legal coordinate move, with the faults."""
    if board is None:
        return None, []
    move = board.read_move(word)
    if move is None:
        if chess_rules.MOVE_WORD.fullmatch(word):
            return word, []     # a move in the protocol's form; the referee finds it illegal
        return None, ["move %r is in neither coordinate notation nor SAN (in %s)"
                      % (word, board.fen())]
    return move, []


def pv_text(rest):
    """The pv field after the four integers: it starts after the last tab that no non-integer
    token stands before; without such a tab, at the first non-blank character."""
    tabbed = None
    for match in re.finditer(r"\t", rest):
        before = rest[:match.start()].split()
        if all(re.fullmatch(r"-?\d+", token) for token in before):
            tabbed = match.end()
    if tabbed is not None:
        return rest[tabbed:]
    return rest.lstrip(" \t")


def check_pv(pv, board):
    """Faults of a principal variation: moves separated by single blanks and nothing else,
    with at most a fail-high "!" or fail-low "?" at its end, replaying legally from BOARD."""
    if not pv or pv.startswith("("):
        return []
    text = pv
    if text[-1] in "!?":
        text = text[:-1]
        if text.endswith(" "):
            text = text[:-1]
    if not text:
        return []
    if not re.fullmatch(r"\S+( \S+)*", text):
        return ["PV %r: its moves are not separated by single blanks alone" % pv]
    if board is None:
        return []
    position = board
    for number, word in enumerate(text.split(" "), 1):
        move = position.read_move(word)
        if move is None:
            return ["PV %r: word %d, %r, is not a legal move (coordinates or SAN) in %s"
                    % (pv, number, word, position.fen())]
        position = position.after(move)
    return []


def read_line(line, board):
    if line.startswith("move "):
        word = line[5:]
        if not re.fullmatch(r"\S+", word):
            return "move", None, ["move line %r: one move word after one blank expected" % line]
        move, faults = read_move_word(word, board)
        return "move", move, faults
    if line.startswith("move"):
        return "move", None, ["move line %r: one move word after one blank expected" % line]
    gnu = GNUCHESSX_MOVE.match(line)
    if gnu:
        move, faults = read_move_word(gnu.group(1), board)
        return "move", move, faults
    if line[:12].lower() == "illegal move":
        form = REFUSAL_FORM.match(line)
        if not form:
            return "illegal", None, ["refusal %r is not 'Illegal move: MOVE' or 'Illegal move "
                                     "(REASON): MOVE'" % line]
        return "illegal", form.group(2), []
    if line.startswith(("Error", "ERROR")):
        form = ERROR_FORM.match(line)
        if not form:
            return "error", None, ["line %r begins like an error but is not 'Error (REASON): "
                                   "COMMAND'" % line]
        return "error", form.group(2), []
    if is_draw_text(line):
        if line != "offer draw":
            return "draw", None, ["%r holds the words offer and draw: a GUI reads it as "
                                  "'offer draw'" % line]
        return "draw", None, []
    if line.startswith("resign"):
        return "resign", None, []
    if RESULT_FORM.match(line):
        return "result", line, []
    if re.match(r"^(1-0|0-1|1/2-1/2)", line):
        return "result", line, ["result %r is not 'RESULT {COMMENT}'" % line]
    for words, meaning in OLD_RESULTS:
        if line.startswith(words):
            return "result", meaning, []
    thinking = THINKING.match(line)
    if thinking:
        return "thinking", thinking, check_pv(pv_text(thinking.group(5)), board)
    if line.startswith("feature "):
        return "feature", line, []
    if "feature" in line.split(" ", 1)[0] or re.match(r"^\W*feature\b", line):
        return "other", line, ["%r: a feature line must begin with 'feature'" % line]
    if line.startswith(KNOWN):
        return "known", line, []
    return "other", line, []
