# Every input of the fuzz corpus, the seeds and the regressions of fixed crashes, through the
# real engine (the fuzzer itself runs from tests/fuzz/run_fuzz.sh, outside CTest).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME fuzz.corpus_replay
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/replay_corpus.py
                 --binary $<TARGET_FILE:zorvani>)
set_tests_properties(fuzz.corpus_replay PROPERTIES LABELS fuzz TIMEOUT 600)
