// Standard input and output in binary mode, for herd-sim.exe: its traces and screens written
// to "-" are the Linux bytes, where the C runtime's text mode would turn each \n into \r\n.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool binaryStreams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  return true;
}();

}  // namespace
