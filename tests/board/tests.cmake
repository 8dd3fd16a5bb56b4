# Deep perft counts in a binary of their own, labelled "slow": `make test` and the sanitizer run
# leave them out, `make test-slow` runs them.
add_executable(test-board-slow ${CMAKE_CURRENT_LIST_DIR}/slow/deep_perft_test.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/../support/test_support.cpp)
target_include_directories(test-board-slow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(test-board-slow PRIVATE zorvani_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(test-board-slow DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS slow TIMEOUT 3600
                                ENVIRONMENT "ZORVANI_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
