# Removes the files that an install listed in its manifest (cmake -DMANIFEST=... -P this file).
# The manifest holds the final paths; a DESTDIR in the environment is put in front of each, as
# the install did. Folders are left in place, since others may
# share them (games, man6, plugins), except the engine's own doc folder once it is empty.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest at '${MANIFEST}': nothing was installed from this "
                      "build folder (run the install first, or remove the files by hand)")
endif()

file(STRINGS "${MANIFEST}" installed)
set(own_folders "")
foreach(final_path IN LISTS installed)
  set(path "$ENV{DESTDIR}${final_path}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}")
      message(FATAL_ERROR "Could not remove ${path}")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(folder_name "${folder}" NAME)
  if(folder_name STREQUAL "zorvani")
    list(APPEND own_folders "${folder}")
  endif()
endforeach()

list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  file(GLOB left "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
