# A manual page as plain text for Windows: groff's UTF-8 rendering without overstrikes or
# escapes, each line ended with CR LF.  cmake -DGROFF= -DIN= -DOUT= -P manual_text.cmake
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${IN}
  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR errors)
  message(FATAL_ERROR "groff could not render ${IN}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
