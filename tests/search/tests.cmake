# The bench signature test runs the real zorvani-bench, so the test binary needs its path and
# must be built after it. The sanitizer build pins a shallower signature to stay quick.
if(TARGET test-search AND TARGET zorvani-bench)
  add_dependencies(test-search zorvani-bench)
  target_compile_definitions(test-search PRIVATE
                             ZORVANI_BENCH_PATH="$<TARGET_FILE:zorvani-bench>")
  if(ZORVANI_SANITIZE)
    target_compile_definitions(test-search PRIVATE ZORVANI_BENCH_SHALLOW=1)
  endif()
endif()
