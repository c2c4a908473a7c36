# The board server's files, in the component "board", and its package herd-board.
# The unit runs the installed program, and the manual page names the installed unit: the build
# tree's copies are for the configured prefix, the installed ones are written again for the
# prefix the install is given (`cmake --install --prefix DIR`).
set(unit_dir lib/systemd/system)
set(HERD_BOARD_BIN ${CMAKE_INSTALL_FULL_BINDIR}/herd-board)
# (The unit's path as roff writes it, its dashes escaped.)
string(REPLACE - \\- HERD_BOARD_UNIT_ROFF ${CMAKE_INSTALL_PREFIX}/${unit_dir}/herd-board.service)
configure_file(${dist}/herd-board.1.in ${out}/herd-board.1 @ONLY)
configure_file(${dist}/herd-board.service.in ${out}/herd-board.service @ONLY)
install(CODE "
  get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(HERD_BOARD_BIN \"\${prefix}/${CMAKE_INSTALL_BINDIR}/herd-board\")
  string(REPLACE - \\\\- HERD_BOARD_UNIT_ROFF \"\${prefix}/${unit_dir}/herd-board.service\")
  set(HERD_RELEASE_DATE \"${HERD_RELEASE_DATE}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${dist}/herd-board.service.in\" \"${out}/installed/herd-board.service\" @ONLY)
  configure_file(\"${dist}/herd-board.1.in\" \"${out}/installed/herd-board.1\" @ONLY)
" COMPONENT board)

install(TARGETS herd-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board)
install(FILES ${out}/installed/herd-board.service DESTINATION ${unit_dir} COMPONENT board)
if(NOT HERD_DEBIAN_LAYOUT)
  install(FILES ${out}/installed/herd-board.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT board)
else()
  # The package's prefix is the configured one, /usr: its page is compressed as it is built.
  herd_gzip(${out}/herd-board.1 board_man)
  install(FILES ${board_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board)
  # Debian wants the copyright and changelog in each package's own documentation folder.
  install(FILES ${out}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/herd-board
    COMPONENT board)
endif()

set(CPACK_DEBIAN_BOARD_PACKAGE_NAME herd-board)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION net)
# Its summary line, then its description.
set(CPACK_DEBIAN_BOARD_DESCRIPTION
  "board server of proven times for the herding game herd
herd-board keeps the boards of herd's daily challenges and an open board, of
runs that it has proved: each run arrives as its replay, and the server plays
it again, with the same code as herd-sim --check, before it ranks it. It
serves the boards as JSON over HTTP to the game's page, on SQLite or
PostgreSQL, and comes with a systemd unit that runs it sandboxed.")
