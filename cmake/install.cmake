# What `make install` (cmake --install) puts where, laid out as Debian's chess engines are: the
# engine in the games binary folder, its manual in section 6, a plugin file that makes xboard
# list it, and the README and licence in the doc folder. Paths are relative to the prefix, so
# CMAKE_INSTALL_PREFIX, `cmake --install --prefix` and DESTDIR all apply.
include(GNUInstallDirs)

set(ZORVANI_GAMES_BINDIR "games" CACHE STRING
    "Folder of the engine under the prefix (Debian keeps games in /usr/games)")
# Developers' tools, not a player's: left out unless asked for.
option(ZORVANI_INSTALL_TOOLS "Install zorvani-perft and zorvani-bench beside the engine" OFF)

install(TARGETS zorvani RUNTIME DESTINATION ${ZORVANI_GAMES_BINDIR})
if(ZORVANI_INSTALL_TOOLS)
  foreach(tool zorvani-perft zorvani-bench)
    if(TARGET ${tool})
      install(TARGETS ${tool} RUNTIME DESTINATION ${ZORVANI_GAMES_BINDIR})
    endif()
  endforeach()
endif()

# Manual pages and changelogs are installed compressed, as Debian's policy asks; gzip -n keeps
# the file free of a time stamp, so two builds of the same text give the same bytes.
set(ZORVANI_MAN_PAGE ${CMAKE_BINARY_DIR}/zorvani.6.gz)
set(ZORVANI_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
foreach(pair "doc/zorvani.6;${ZORVANI_MAN_PAGE}" "packaging/changelog;${ZORVANI_CHANGELOG}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${compressed}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${source}
                     COMMENT "Compressing ${source}")
endforeach()
add_custom_target(zorvani-man ALL DEPENDS ${ZORVANI_MAN_PAGE} ${ZORVANI_CHANGELOG})
install(FILES ${ZORVANI_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# xboard (with its default -autoInstall) scans share/games/plugins/xboard under /usr and
# /usr/local at start-up and adds each engine it has not seen to its list of installed engines;
# the logo of the same name is shown beside the clock. packaging/zorvani.eng keeps xboard's engine
# file format to the letter: its fixed first line (a file that starts otherwise is skipped), the
# command, the variants.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zorvani.eng
        DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/xboard)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zorvani.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/logos)

# The licence twice: as LICENSE, and as the copyright file in Debian's machine-readable form.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${CMAKE_SOURCE_DIR}/packaging/copyright ${ZORVANI_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `make uninstall`: removes what the last install listed in install_manifest.txt.
add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
                          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
                  COMMENT "Removing the installed files")
