# What the Windows build ships: herd.exe, herd-sim.exe, the licence and the manual as text,
# in an installer made by CPack's NSIS generator (with Debian's nsis). The portable zip of
# the same files is made by scripts/windows.sh from the same install, so that its bytes
# depend on nothing but the files and SOURCE_DATE_EPOCH.
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(out ${PROJECT_BINARY_DIR}/dist)
configure_file(${dist}/herd.6.in ${out}/herd.6 @ONLY)
configure_file(${dist}/herd-sim.1.in ${out}/herd-sim.1 @ONLY)

# The manuals as plain text with Windows' line ends, readable in Notepad.
find_program(HERD_GROFF groff REQUIRED)
set(manuals)
foreach(page herd.6 herd-sim.1)
  string(REGEX REPLACE "\\.[0-9]$" ".txt" text ${page})
  add_custom_command(OUTPUT ${out}/${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${HERD_GROFF} -DIN=${out}/${page} -DOUT=${out}/${text}
      -P ${CMAKE_CURRENT_LIST_DIR}/manual_text.cmake
    DEPENDS ${out}/${page} ${CMAKE_CURRENT_LIST_DIR}/manual_text.cmake
    COMMENT "Writing the manual ${text}")
  list(APPEND manuals ${out}/${text})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${out}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
add_custom_target(herd_windows_manuals ALL DEPENDS ${manuals})

install(TARGETS herd herd-sim RUNTIME DESTINATION .)
install(FILES ${manuals} ${out}/LICENSE.txt DESTINATION .)

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME herd)
set(CPACK_PACKAGE_VENDOR "the herd developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "herd: ${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME herd-${PROJECT_VERSION}-windows-x64-setup)
set(CPACK_PACKAGE_INSTALL_DIRECTORY herd)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY herd)
set(CPACK_RESOURCE_FILE_LICENSE ${out}/LICENSE.txt)
set(CPACK_PACKAGE_EXECUTABLES herd herd)
set(CPACK_NSIS_PACKAGE_NAME herd)
set(CPACK_NSIS_DISPLAY_NAME "herd ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME herd.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/platform/windows/herd.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/platform/windows/herd.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# A 64-bit installer for 64-bit programs: into Program Files, not Program Files (x86), and
# runnable where only 64-bit programs run (Debian's wine64 among them).
# The files' times are not stored: they are the build's, and two builds of one commit must
# give the same installer.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\nSetDateSave off")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# The replay file type: a double-click on a .herd file watches it in herd --replay. The
# uninstaller takes it away again, and the shell is told of both.
file(READ ${CMAKE_CURRENT_LIST_DIR}/file_type_install.nsi CPACK_NSIS_EXTRA_INSTALL_COMMANDS)
file(READ ${CMAKE_CURRENT_LIST_DIR}/file_type_uninstall.nsi CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS)
include(CPack)

# The programs carry SOURCE_DATE_EPOCH as their link time (Debian's mingw-w64 linker reads it):
# a new one links them again, so that a build of a commit never keeps an older commit's time.
set(epoch_file ${PROJECT_BINARY_DIR}/source_date_epoch.txt)
file(CONFIGURE OUTPUT ${epoch_file} CONTENT "$ENV{SOURCE_DATE_EPOCH}\n")
set_property(TARGET herd herd-sim APPEND PROPERTY LINK_DEPENDS ${epoch_file})
