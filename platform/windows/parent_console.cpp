/*
 * Looks for a console once and keeps the answer, even a failed attach, for later calls.
 */
#include "platform/windows/parent_console.h"

#include <windows.h>

namespace herd {

bool parentConsole() {
  static const bool attached =
      GetConsoleWindow() != nullptr || AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  return attached;
}

}  // namespace herd
