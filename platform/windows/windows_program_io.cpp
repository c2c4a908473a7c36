// herd's arguments and messages on Windows. herd is a windowed program: started from the Start
// menu or a double-click it has no console, and an error is shown in a message box. Started
// from a terminal it writes there: to the standard handles it was given (a pipe or a file it
// was redirected to), or else to the console of the program that started it.
#include <windows.h>

#include "app/program_io.h"
#include "platform/windows/parent_console.h"
#include "platform/windows/utf8_names.h"

namespace herd {

namespace {

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Whether there is a terminal to write to, found out once.
bool haveTerminal() {
  static const bool found = [] {
    if (usable(GetStdHandle(STD_ERROR_HANDLE)) || usable(GetStdHandle(STD_OUTPUT_HANDLE)))
      return true;
    if (!parentConsole()) return false;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (!usable(console)) return false;
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    SetStdHandle(STD_ERROR_HANDLE, console);
    return true;
  }();
  return found;
}

// Writes to one of the standard handles, or to the other where that one is missing: a
// console gets the text as UTF-16, so that any name shows as it is; a pipe or a file gets
// its UTF-8 bytes.
bool writeTo(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (!usable(handle))
    handle = GetStdHandle(which == STD_ERROR_HANDLE ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!usable(handle)) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = wideFromUtf8(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
           0;
  }
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, at, static_cast<DWORD>(left), &written, nullptr) || written == 0)
      return false;
    at += written;
    left -= written;
  }
  return true;
}

void showBox(const std::string& text, UINT icon) {
  MessageBoxW(nullptr, wideFromUtf8(text).c_str(), L"herd", MB_OK | MB_SETFOREGROUND | icon);
}

}  // namespace

std::vector<std::string> programArguments(int, char**) {
  // The narrow argv is in the system's code page, which cannot hold every name.
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words && i < count; ++i) arguments.push_back(utf8FromWide(words[i]));
  if (words) LocalFree(words);
  return arguments;
}

void tellOut(const std::string& text) {
  if (!haveTerminal() || !writeTo(STD_OUTPUT_HANDLE, text)) showBox(text, MB_ICONINFORMATION);
}

void tellError(const std::string& line) {
  if (!haveTerminal() || !writeTo(STD_ERROR_HANDLE, line + "\n")) showBox(line, MB_ICONERROR);
}

}  // namespace herd
