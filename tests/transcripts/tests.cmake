# Protocol transcripts: every case file under cases/ is one CTest test that runs the real engine.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB transcript_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*.txt)
foreach(case_file ${transcript_files})
  get_filename_component(case_name ${case_file} NAME_WE)
  add_test(NAME transcript.${case_name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_transcripts.py
                   --binary $<TARGET_FILE:zorvani> ${case_file})
  set_tests_properties(transcript.${case_name} PROPERTIES LABELS transcript TIMEOUT 120)
endforeach()
add_test(NAME transcript.harness
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_harness.py)
set_tests_properties(transcript.harness PROPERTIES LABELS transcript)
