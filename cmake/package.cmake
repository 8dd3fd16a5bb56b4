# `make deb`: a Debian package of the files that install.cmake lists, under /usr (the engine in
# /usr/games). The package version is the project's; dpkg-shlibdeps (package dpkg-dev) works out
# the library dependencies from the binary.
set(ZORVANI_MAINTAINER "The Zorvani developers <zorvani@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

# A new version gets its entry in packaging/changelog (installed as the package's changelog).
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^zorvani \\(${PROJECT_VERSION}\\)")
  message(WARNING "packaging/changelog does not start with an entry for ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zorvani developers")
set(CPACK_PACKAGE_CONTACT "${ZORVANI_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for xboard and other chess GUIs")
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvani plays standard chess against a human or another engine through a
chess GUI. It speaks the xboard (WinBoard) protocol, and UCI when the GUI
opens with the uci command. It searches by iterative deepening with a
principal-variation alpha-beta search, a quiescence search over captures
and a two-level transposition table. The package adds Zorvani to the
engine list of xboard.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVANI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard | polyglot")

include(CPack)
