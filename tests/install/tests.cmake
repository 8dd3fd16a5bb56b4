# The installed tree: the manual page lints clean, and an install into a staging folder holds
# exactly the expected files, runs, and is removed whole by the uninstall script.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

add_test(NAME install.man_page_lint
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/lint_man_page.sh ${CMAKE_SOURCE_DIR}/doc/zorvani.6)
set_tests_properties(install.man_page_lint PROPERTIES LABELS install SKIP_RETURN_CODE 77)

set(install_check_options "")
if(ZORVANI_INSTALL_TOOLS)
  list(APPEND install_check_options --tools)
endif()
add_test(NAME install.staged_install
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_install.py
                 --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR}
                 --bindir ${ZORVANI_GAMES_BINDIR} ${install_check_options})
# Every run rewrites the build's install manifest, so it never runs beside itself.
set_tests_properties(install.staged_install PROPERTIES LABELS install TIMEOUT 120
                     RESOURCE_LOCK install_manifest)
