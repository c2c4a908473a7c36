# The board server's files, in the component "board", and its package herd-board.
set(HERD_BOARD_BIN ${CMAKE_INSTALL_FULL_BINDIR}/herd-board)
configure_file(${dist}/herd-board.1.in ${out}/herd-board.1 @ONLY)
configure_file(${dist}/herd-board.service.in ${out}/herd-board.service @ONLY)

install(TARGETS herd-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board)
install(FILES ${out}/herd-board.service DESTINATION lib/systemd/system COMPONENT board)
if(NOT HERD_DEBIAN_LAYOUT)
  install(FILES ${out}/herd-board.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board)
else()
  herd_gzip(${out}/herd-board.1 board_man)
  install(FILES ${board_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board)
  # Debian wants the copyright and changelog in each package's own documentation folder.
  install(FILES ${out}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/herd-board
    COMPONENT board)
endif()

set(CPACK_DEBIAN_BOARD_PACKAGE_NAME herd-board)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION net)
set(CPACK_DEBIAN_BOARD_DESCRIPTION
  "The board server of proven herd times, herd-board: each run arrives as its
replay and is played again by the server, with the same code as herd-sim
--check, before it is ranked. It keeps the daily challenge's boards and an
open board, on SQLite or PostgreSQL, and has a systemd unit with sandboxing.")
