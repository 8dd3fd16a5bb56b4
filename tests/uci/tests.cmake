# The UCI tests compare the two front ends on the bench's own position list.
if(TARGET test-uci)
  target_include_directories(test-uci PRIVATE ${CMAKE_SOURCE_DIR}/tools)
endif()
