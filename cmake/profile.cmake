# The Release build is optimised with a profile of the engine's own work: a second, instrumented
# build of the same sources (in profile/build) runs the bench and two perfts, and the engine,
# its tools and the tests are then compiled with what those runs recorded. The search is a few
# hot, branchy paths (make/unmake, the legal-move test, capture generation, the heap) whose
# layout the compiler gets much better with the real branch weights: about a fifth more nodes
# per second. The behaviour is the same build for build; ZORVANI_PROFILE_BUILD=OFF skips the
# training for fast edit-and-build cycles.
#
# Both builds name their profile files by the object's path below their own build folder
# (-fprofile-prefix-path), so the training build's records are found by the real build's
# objects of the same source.

option(ZORVANI_PROFILE_BUILD "Profile-guided Release build, trained on the bench and perft" ON)
# Set by this module for the training build: it compiles with -fprofile-generate into this folder.
set(ZORVANI_PROFILE_TRAINING "" CACHE PATH "Internal: profile folder of a training build")
mark_as_advanced(ZORVANI_PROFILE_TRAINING)

set(zorvani_profile_used OFF)

if(ZORVANI_PROFILE_TRAINING)
  add_compile_options(-fprofile-generate=${ZORVANI_PROFILE_TRAINING}
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=single)
  add_link_options(-fprofile-generate=${ZORVANI_PROFILE_TRAINING})
elseif(ZORVANI_PROFILE_BUILD)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR ZORVANI_SANITIZE OR ZORVANI_FUZZER)
    # Checking builds keep their own flags.
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 11)
    message(STATUS "No profile-guided build: it needs g++ 11 or later")
  else()
    set(zorvani_profile_used ON)
  endif()
endif()

# Called once the engine's targets exist: the training build, its runs, and the profile flags for
# the targets that hold engine code.
function(zorvani_use_profile)
  if(NOT zorvani_profile_used)
    return()
  endif()
  include(ExternalProject)
  set(profile_root ${CMAKE_BINARY_DIR}/profile)
  set(training_build ${profile_root}/build)
  set(profile_data ${profile_root}/data)
  set(stamp ${profile_root}/trained.stamp)
  ExternalProject_Add(zorvani_training
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${training_build}
    PREFIX ${profile_root}/external
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -DZORVANI_RELEASE_FLAGS=${ZORVANI_RELEASE_FLAGS}
               -DZORVANI_LTO=${ZORVANI_LTO}
               -DZORVANI_PROFILE_BUILD=OFF
               -DZORVANI_PROFILE_TRAINING=${profile_data}
               -DZORVANI_TESTS=OFF
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${training_build}/zorvani-bench ${training_build}/zorvani-perft)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DBUILD=${training_build} -DDATA=${profile_data}
            -DRUN=${profile_root}/run -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/train_profile.cmake
    DEPENDS ${training_build}/zorvani-bench ${training_build}/zorvani-perft
            ${CMAKE_SOURCE_DIR}/cmake/train_profile.cmake
    COMMENT "Training the profile-guided build (bench and perft)"
    VERBATIM)
  add_custom_target(zorvani_profile DEPENDS ${stamp})
  add_dependencies(zorvani_profile zorvani_training)

  set(flags -fprofile-use=${profile_data} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
            -fprofile-correction -Wno-missing-profile)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE ${flags})
    target_link_options(${target} PRIVATE -fprofile-use=${profile_data})
    add_dependencies(${target} zorvani_profile)
    # A new profile must recompile every object that reads it.
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      set_property(SOURCE ${path} APPEND PROPERTY OBJECT_DEPENDS ${stamp})
    endforeach()
  endforeach()
endfunction()
