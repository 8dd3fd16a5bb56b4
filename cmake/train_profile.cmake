# Runs the instrumented training build (cmake -P, from profile.cmake): the old records go first,
# so the profile is exactly these runs; the stamp is written only when every run succeeded.
file(REMOVE_RECURSE ${DATA})
file(REMOVE ${STAMP})
file(MAKE_DIRECTORY ${RUN})
set(kiwipete "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -")
foreach(run "zorvani-bench" "zorvani-perft;5" "zorvani-perft;4;${kiwipete}")
  list(POP_FRONT run program)
  execute_process(COMMAND ${BUILD}/${program} ${run} WORKING_DIRECTORY ${RUN}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "profile training: ${program} ${run} ended with ${status}")
  endif()
endforeach()
file(TOUCH ${STAMP})
