# Real games in the xboard GUI against Fairy-Max, headless under Xvfb (label "gui").
# The runner decides at run time: without xboard, Xvfb or Fairy-Max it exits with status 77,
# which CTest reports as "Skipped" (with CI=true in the environment it fails instead).
# Two games at 1 minute + 1 second, played side by side so that Zorvani has White in one and
# Black in the other; xboard adjudicates a draw after 50 moves, so that even games that reach
# the limit end within about 3 minutes. Pondering is on for both engines, as xboard has it by
# default: the match fails unless Zorvani searches on its opponent's time.

find_program(ZORVANI_PYTHON3 NAMES python3)
set(gui_dir ${CMAKE_CURRENT_LIST_DIR})

if(ZORVANI_PYTHON3)
  add_test(NAME gui.MatchAgainstFairyMax
           COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                   --engine $<TARGET_FILE:zorvani>
                   --games 2 --parallel 2 --tc 1:00 --inc 1 --max-moves 50 --ponder
                   --out ${CMAKE_BINARY_DIR}/gui-match)
  set_tests_properties(gui.MatchAgainstFairyMax PROPERTIES
                       LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 480)
  # Games from a loaded position, which xboard sends Zorvani by setboard (Fairy-Max gets an
  # edit block): one position with White to move, one with Black, each played once with Zorvani
  # as White and once as Black, side by side. 30 s a side and a draw at move 30 keep each game
  # to about 40 s. The same judge as the match.
  foreach(side white black)
    add_test(NAME gui.GamesFromPosition.${side}ToMove
             COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                     --engine $<TARGET_FILE:zorvani>
                     --position ${gui_dir}/positions/${side}-to-move.fen
                     --games 2 --parallel 2 --tc 0:30 --inc 0 --max-moves 30
                     --out ${CMAKE_BINARY_DIR}/gui-position-${side})
    set_tests_properties(gui.GamesFromPosition.${side}ToMove PROPERTIES
                         LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
  # Zorvani in UCI mode through polyglot against Fairy-Max, a game with each colour, with the
  # match's judge and a check that Zorvani prints nothing but UCI. Pondering is on: polyglot
  # turns xboard's "hard" into "go ponder" and "ponderhit".
  add_test(NAME gui.UciThroughPolyglot
           COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                   --engine $<TARGET_FILE:zorvani> --uci --ponder
                   --games 2 --parallel 2 --tc 0:30 --inc 0 --max-moves 40
                   --out ${CMAKE_BINARY_DIR}/gui-uci)
  set_tests_properties(gui.UciThroughPolyglot PROPERTIES
                       LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 300)
  # xboard used by hand, through its menus and keys (xdotool): analysis of a loaded position,
  # Move Now during a long think, Edit Game during a long think.
  foreach(scenario analysis move-now edit-game)
    add_test(NAME gui.Session.${scenario}
             COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_session.py ${scenario}
                     --engine $<TARGET_FILE:zorvani> --out ${CMAKE_BINARY_DIR}/gui-${scenario})
    set_tests_properties(gui.Session.${scenario} PROPERTIES
                         LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  # Set-ups that other GUIs and the protocol need, each played twice side by side (Zorvani
  # White in one game, Black in the other) at 20 s a side, a draw at move 30; xboard must
  # report no illegal move, and no game may stall or lose on time:
  # - Black to move with no white pawn on a2 (xboard cannot use the dummy move a2a3);
  # - king and rooks at home without castling rights;
  # - the loaded position's next move captures en passant (xboard tells it to both engines).
  # HoiChess (Debian package hoichess) is the opponent from set-up positions: it takes them by
  # setboard, where Fairy-Max (setboard=0) gets an edit block and refuses the en-passant capture
  # or castles without the right.
  set(hoichess /usr/games/hoichess)
  foreach(pair "BlackToMoveNoA2Pawn;--opponent;${hoichess};--position;${gui_dir}/positions/black-no-a2-pawn.fen"
               "NoCastlingRights;--opponent;${hoichess};--position;${gui_dir}/positions/no-castling-rights.fen"
               "EnPassantNext;--opponent;${hoichess};--opening;${gui_dir}/en-passant-opening.pgn;--opening-everywhere")
    list(POP_FRONT pair name)
    add_test(NAME gui.Protocol.${name}
             COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                     --engine $<TARGET_FILE:zorvani> ${pair}
                     --games 2 --parallel 2 --tc 0:20 --inc 0 --max-moves 30
                     --out ${CMAKE_BINARY_DIR}/gui-protocol-${name})
    set_tests_properties(gui.Protocol.${name} PROPERTIES
                         LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
  # An opponent that offers a draw before each of its first ten moves (a stand-in that plays
  # legal moves of its own): Zorvani declines by silence, and a game drawn by agreement fails.
  # Two games side by side, Zorvani White in one and Black in the other, 20 s a side.
  add_test(NAME gui.Protocol.DrawOffersDeclined
           COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                   --engine $<TARGET_FILE:zorvani>
                   --opponent ${CMAKE_SOURCE_DIR}/tests/soak/fake_protocol_engine.py
                   --opponent-arg=--offer-draws --opponent-arg=10 --no-draw-agreed
                   --games 2 --parallel 2 --tc 0:20 --inc 0 --max-moves 30
                   --out ${CMAKE_BINARY_DIR}/gui-protocol-DrawOffersDeclined)
  set_tests_properties(gui.Protocol.DrawOffersDeclined PROPERTIES
                       LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The runner's judge and engine wrapper on planted faults; needs no xboard.
  add_test(NAME gui.RunnerSelfTest COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/test_runner.py)
  set_tests_properties(gui.RunnerSelfTest PROPERTIES LABELS gui TIMEOUT 120)
endif()

# pychess, through its own engine classes (Debian's /usr/bin/python3 holds its modules): a
# game of Zorvani over xboard against Zorvani over UCI with a third Zorvani as the hint
# analyser, once from a position without castling rights (xboard side Black), once from one
# with an en-passant capture at hand (xboard side White).
if(EXISTS /usr/bin/python3)
  foreach(pair "NoCastlingRights;black;r3k2r/pbppqppp/1pn2n2/4p3/2B1P3/2NP1N2/PPP2PPP/R2Q1RK1 b - - 0 8"
               "EnPassant;white;rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3")
    list(GET pair 0 name)
    list(GET pair 1 colour)
    list(GET pair 2 fen)
    add_test(NAME gui.Pychess.${name}
             COMMAND /usr/bin/python3 ${gui_dir}/run_pychess.py --engine $<TARGET_FILE:zorvani>
                     --xboard-colour ${colour} --fen ${fen} --seconds 30 --max-moves 40
                     --timeout 200 --own-display --out ${CMAKE_BINARY_DIR}/gui-pychess-${name})
    set_tests_properties(gui.Pychess.${name} PROPERTIES
                         LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()

# Said once at configure time, since CTest shows a skipped test's own message only with -V.
set(gui_missing "")
if(NOT ZORVANI_PYTHON3)
  list(APPEND gui_missing python3)
endif()
find_program(ZORVANI_XBOARD NAMES xboard PATHS /usr/games)
find_program(ZORVANI_XVFB NAMES Xvfb)
find_program(ZORVANI_FAIRYMAX NAMES fairymax PATHS /usr/games)
find_program(ZORVANI_XDOTOOL NAMES xdotool)
find_program(ZORVANI_POLYGLOT NAMES polyglot PATHS /usr/games)
foreach(pair "ZORVANI_XBOARD;xboard" "ZORVANI_XVFB;xvfb" "ZORVANI_FAIRYMAX;fairymax"
             "ZORVANI_XDOTOOL;xdotool" "ZORVANI_POLYGLOT;polyglot")
  list(GET pair 0 var)
  list(GET pair 1 package)
  if(NOT ${var})
    list(APPEND gui_missing ${package})
  endif()
endforeach()
if(gui_missing)
  list(JOIN gui_missing " " gui_missing_text)
  message(STATUS "GUI tests (xboard) will be SKIPPED in part: missing Debian "
                 "package(s) ${gui_missing_text}; apt-get install ${gui_missing_text} to run it")
endif()
