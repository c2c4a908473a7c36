  WriteRegStr SHCTX "Software\Classes\.herd" "" "herd.replay"
  WriteRegStr SHCTX "Software\Classes\herd.replay" "" "herd replay"
  WriteRegStr SHCTX "Software\Classes\herd.replay\DefaultIcon" "" "$INSTDIR\herd.exe,0"
  WriteRegStr SHCTX "Software\Classes\herd.replay\shell\open\command" "" '"$INSTDIR\herd.exe" --replay "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
