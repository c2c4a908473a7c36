#pragma once

namespace herd {

// The console of the program that started herd, if it was started from one: herd.exe is a
// windowed program and gets no console of its own. Attached at the first call, so that the
// console's Ctrl+C, Ctrl+Break and close button reach herd and its messages can go there;
// whether herd has a console.
bool parentConsole();

}  // namespace herd
