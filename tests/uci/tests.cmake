# The UCI tests compare the two front ends on the bench's own position list.
# The sanitizer build compares at a shallower depth to stay quick.
set(uci_equivalence_depth 5)
if(ZORVANI_SANITIZE)
  set(uci_equivalence_depth 3)
endif()
if(TARGET test-uci)
  target_include_directories(test-uci PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  target_compile_definitions(test-uci PRIVATE ZORVANI_EQUIVALENCE_DEPTH=${uci_equivalence_depth})
endif()

# The real binary: "go depth 5" through UCI against "sd 5" after an edit block through xboard.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME uci.depth_equivalence
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/depth_equivalence.py
                 --binary $<TARGET_FILE:zorvani> --depth ${uci_equivalence_depth})
set_tests_properties(uci.depth_equivalence PROPERTIES TIMEOUT 300)
