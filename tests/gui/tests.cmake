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
foreach(pair "ZORVANI_XBOARD;xboard" "ZORVANI_XVFB;xvfb" "ZORVANI_FAIRYMAX;fairymax")
  list(GET pair 0 var)
  list(GET pair 1 package)
  if(NOT ${var})
    list(APPEND gui_missing ${package})
  endif()
endforeach()
if(gui_missing)
  list(JOIN gui_missing " " gui_missing_text)
  message(STATUS "GUI match (xboard against Fairy-Max) will be SKIPPED: missing Debian "
                 "package(s) ${gui_missing_text}; apt-get install ${gui_missing_text} to run it")
endif()
