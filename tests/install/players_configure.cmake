# A player's configuration: tests off and none of the test tools to be found (a build without
# tests does not look for them, so the switches that hide them go unused). Xlib is not one
# of them: the window's close fix needs it, and a player installs it with SDL's files. The
# configure step says the fix is built in, and warns of nothing. With Xlib hidden, it must say
# plainly that the fix is not built in.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P players_configure.cmake
function(configure dir result)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --fresh --no-warn-unused-cli -S ${SOURCE_DIR} -B ${BINARY_DIR}/${dir}
      -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "FAIL: the ${dir} configuration failed:\n${out}${err}")
  endif()
  set(${result} "${out}${err}" PARENT_SCOPE)
endfunction()

configure(players log)
if(NOT log MATCHES "X11 close fix: built in")
  message(FATAL_ERROR "FAIL: a player's configuration does not say the X11 close fix is built in:\n${log}")
endif()
if(log MATCHES "CMake Warning")
  message(FATAL_ERROR "FAIL: a player's configuration warns:\n${log}")
endif()

configure(players-no-xlib log -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON)
if(NOT log MATCHES "CMake Warning[^\n]*\n *X11 close fix: NOT built in")
  message(FATAL_ERROR "FAIL: without Xlib the configuration does not warn that the X11 close fix is missing:\n${log}")
endif()
message(STATUS "ok")
