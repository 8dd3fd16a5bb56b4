# The soak referee against scripted engines that commit one fault each (illegal move, hang,
# crash, loss on time, error line, false claim, ...). The games of the real engine are
# `make soak`, not part of the test run. Skipped without Stockfish, the referee's oracle.

find_program(ZORVANI_PYTHON3 NAMES python3)
if(ZORVANI_PYTHON3)
  add_test(NAME soak.RefereeSelfTest
           COMMAND ${ZORVANI_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/test_soak.py)
  set_tests_properties(soak.RefereeSelfTest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
