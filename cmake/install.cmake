# What `cmake --install` puts where, following the GNU directories, and the Debian packages
# CPack makes of it: the game's (component "game"), and the board server's ("board") where it
# is built.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

option(HERD_DEBIAN_LAYOUT
  "Lay the files out as Debian does for a game: herd in games/, compressed manual pages, the copyright and changelog among the documentation"
  OFF)

set(dist ${PROJECT_SOURCE_DIR}/dist)
set(out ${PROJECT_BINARY_DIR}/dist)
if(HERD_DEBIAN_LAYOUT)
  set(HERD_GAMES_DIR games)
else()
  set(HERD_GAMES_DIR ${CMAKE_INSTALL_BINDIR})
endif()

# The release day at midnight UTC in seconds since 1970: the changelog's date, and the time
# every file in the package is dated at.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date_ok ${HERD_RELEASE_DATE})
if(NOT date_ok)
  message(FATAL_ERROR "HERD_RELEASE_DATE ${HERD_RELEASE_DATE} is not YYYY-MM-DD")
endif()
set(y ${CMAKE_MATCH_1})
set(m ${CMAKE_MATCH_2})
set(d ${CMAKE_MATCH_3})
# Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
if(m LESS_EQUAL 2)
  math(EXPR y_adj "${y} - 1")
else()
  set(y_adj ${y})
endif()
math(EXPR era "${y_adj} / 400")
math(EXPR yoe "${y_adj} - ${era} * 400")
math(EXPR mp "(${m} + 9) % 12")
math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR HERD_RELEASE_EPOCH "(${era} * 146097 + ${doe} - 719468) * 86400")

# The files that take the version and the date from the top of the project.
configure_file(${dist}/herd.6.in ${out}/herd.6 @ONLY)
configure_file(${dist}/herd-sim.1.in ${out}/herd-sim.1 @ONLY)
configure_file(${dist}/herd.desktop.in ${out}/${HERD_APP_ID}.desktop @ONLY)
configure_file(${dist}/herd.metainfo.xml.in ${out}/${HERD_APP_ID}.metainfo.xml @ONLY)

install(TARGETS herd RUNTIME DESTINATION ${HERD_GAMES_DIR})
install(TARGETS herd-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${out}/${HERD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${out}/${HERD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${HERD_ICON_SIZES})
  install(FILES ${HERD_ICON_DIR}/${size}x${size}/apps/${HERD_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Compressed as Debian wants them: best compression, no name or time stamp inside.
function(herd_gzip in result)
  execute_process(COMMAND gzip -9n -c ${in} OUTPUT_FILE ${in}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${in}")
  endif()
  set(${result} ${in}.gz PARENT_SCOPE)
endfunction()

if(NOT HERD_DEBIAN_LAYOUT)
  install(FILES ${out}/herd.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${out}/herd-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  herd_gzip(${out}/herd.6 herd_man)
  herd_gzip(${out}/herd-sim.1 herd_sim_man)
  install(FILES ${herd_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${herd_sim_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The copyright file in Debian's machine-readable form, the license text from LICENSE.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "^MIT License\n\n" "" license "${license}")
  string(REGEX REPLACE "\n$" "" license "${license}")
  string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
  string(REGEX REPLACE "\n" "\n " license "${license}")
  string(SUBSTRING ${HERD_RELEASE_DATE} 0 4 year)
  file(WRITE ${out}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: herd\n\n"
    "Files: *\n"
    "Copyright: ${year} the herd developers\n"
    "License: Expat\n"
    " ${license}\n")

  # A native package's changelog: this release, dated at its day.
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${HERD_RELEASE_EPOCH})
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  if(saved_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  endif()
  file(WRITE ${out}/changelog
    "herd (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${HERD_MAINTAINER}  ${changelog_date}\n")
  herd_gzip(${out}/changelog changelog_gz)
  install(FILES ${out}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${dist}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME herd)
endif()

# The board server, its manual page and its systemd unit: a package of its own.
if(TARGET herd-board)
  include(${PROJECT_SOURCE_DIR}/cmake/install_board.cmake)
endif()

# The package: `cpack` in a build configured with HERD_DEBIAN_LAYOUT=ON and the /usr prefix
# (scripts/package.sh does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME herd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the herd developers")
set(CPACK_PACKAGE_CONTACT "${HERD_MAINTAINER}")
# Each package's description begins with its own summary line. CPack would put the project's
# summary before every one (the game's on the board server's package) unless the summary is
# the value it takes for none.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# Lines kept under 80 columns for the package tools' screens.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A small real-time herding game for one player at the keyboard. You steer a"
  "yellow dog over a black 640 x 480 field; five white sheep run from it when it"
  "comes close, stand still while it is near, and otherwise rest and take short"
  "walks. Get all five into the grey pen near the upper left and the game prints"
  "the time you took."
  ""
  "The package also holds herd-sim, which plays a scripted game on a screen in"
  "memory and writes down every tick.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Every cpack run dates the package's files at the release day (SOURCE_DATE_EPOCH).
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_release_date.cmake.in
  ${PROJECT_BINARY_DIR}/cpack_release_date.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_release_date.cmake)
# One package a component: the players' depends only on the game's libraries.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME herd)
set(CPACK_DEBIAN_GAME_DESCRIPTION "${PROJECT_DESCRIPTION}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENTS_ALL game)
if(TARGET herd-board)
  list(APPEND CPACK_COMPONENTS_ALL board)
endif()
include(CPack)
