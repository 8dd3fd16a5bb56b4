# The fuzz targets (the in-process driver in session.cpp, one target per way into the engine)
# and the tests that replay their seed corpora and regression inputs.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(zorvani_fuzz_session STATIC ${fuzz_dir}/session.cpp)
target_include_directories(zorvani_fuzz_session PUBLIC ${fuzz_dir})
target_link_libraries(zorvani_fuzz_session PUBLIC zorvani_core)

set(fuzz_targets xboard uci random_tab)
add_custom_target(fuzz-targets)
foreach(target ${fuzz_targets})
  string(REPLACE "_" "-" name ${target})
  if(ZORVANI_FUZZER)
    add_executable(zorvani-fuzz-${name} ${fuzz_dir}/${target}_target.cpp)
    target_link_options(zorvani-fuzz-${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(zorvani-fuzz-${name} ${fuzz_dir}/${target}_target.cpp
                   ${fuzz_dir}/replay_main.cpp)
  endif()
  target_link_libraries(zorvani-fuzz-${name} PRIVATE zorvani_fuzz_session)
  add_dependencies(fuzz-targets zorvani-fuzz-${name})
  # The seeds and the minimised inputs of every fault found, through the target in this build.
  file(GLOB regression_inputs CONFIGURE_DEPENDS ${fuzz_dir}/regressions/${target}/*)
  add_test(NAME fuzz.replay_${target}
           COMMAND zorvani-fuzz-${name} ${fuzz_dir}/corpus/${target} ${regression_inputs})
  set_tests_properties(fuzz.replay_${target} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()

# The same input twice in one process gives the same output.
add_executable(test-fuzz ${fuzz_dir}/session_test.cpp)
target_link_libraries(test-fuzz PRIVATE zorvani_fuzz_session GTest::gtest GTest::gtest_main)
gtest_discover_tests(test-fuzz DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "ZORVANI_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# Every xboard seed through the real engine binary as a process of its own.
add_test(NAME fuzz.corpus_replay
         COMMAND ${Python3_EXECUTABLE} ${fuzz_dir}/replay_corpus.py
                 --binary $<TARGET_FILE:zorvani> ${fuzz_dir}/corpus/xboard)
set_tests_properties(fuzz.corpus_replay PROPERTIES LABELS fuzz TIMEOUT 600)
