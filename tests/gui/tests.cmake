# Real games in the xboard GUI against Fairy-Max, headless under Xvfb (label "gui").
# The runner decides at run time: without xboard, Xvfb or Fairy-Max it exits with status 77,
# which CTest reports as "Skipped" (with CI=true in the environment it fails instead).
# Two games at 1 minute + 1 second, played side by side so that Zorvani has White in one and
# Black in the other; xboard adjudicates a draw after 50 moves, so that even games that reach
# the limit end within about 3 minutes.

find_program(ZORVANI_PYTHON3 NAMES python3)
set(gui_dir ${CMAKE_CURRENT_LIST_DIR})

if(ZORVANI_PYTHON3)
  add_test(NAME gui.MatchAgainstFairyMax
           COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                   --engine $<TARGET_FILE:zorvani>
                   --games 2 --parallel 2 --tc 1:00 --inc 1 --max-moves 50
                   --out ${CMAKE_BINARY_DIR}/gui-match)
  set_tests_properties(gui.MatchAgainstFairyMax PROPERTIES
                       LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 480)
  # Games from a loaded position, which xboard sets up with an edit block (the engine has no
  # setboard): one position with White to move, one with Black, each played once with Zorvani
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
  # match's judge and a check that Zorvani prints nothing but UCI.
  add_test(NAME gui.UciThroughPolyglot
           COMMAND ${ZORVANI_PYTHON3} ${gui_dir}/run_match.py
                   --engine $<TARGET_FILE:zorvani> --uci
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
