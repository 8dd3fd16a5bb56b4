# Reliability checks of the real engine binary: files and environment, games as long as the
# per-ply arrays allow, and the engine as a long-lived process (memory, interrupt signal).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
# Timed checks hold only for the binary as it ships: a Debug or sanitizer build is many times
# slower, and its polls come too far apart for a GUI's answers in milliseconds.
set(release_speed 0)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT ZORVANI_SANITIZE)
  set(release_speed 1)
endif()
foreach(script files_environment long_games process)
  add_test(NAME reliability.${script}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v test_${script}
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(reliability.${script} PROPERTIES
                       LABELS reliability TIMEOUT 900
                       ENVIRONMENT "ZORVANI_BINARY=$<TARGET_FILE:zorvani>;ZORVANI_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1;ZORVANI_RELEASE_SPEED=${release_speed}")
endforeach()
