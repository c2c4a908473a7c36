  ReadRegStr $0 SHCTX "Software\Classes\.herd" ""
  StrCmp $0 "herd.replay" 0 +2
  DeleteRegKey SHCTX "Software\Classes\.herd"
  DeleteRegKey SHCTX "Software\Classes\herd.replay"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
