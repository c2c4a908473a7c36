// The ways out of herd on Windows, the counterparts of Linux's stop signals: the console's
// Ctrl+C and Ctrl+Break, its close button, and the end of the session (logging off, shutting
// down). While the window is up each becomes a quit event, as closing the window is, so that
// the game ends the usual way and its replay is written; before that, and once the game is
// shutting down, the process ends at once with its exit code (a temporary file removed
// first). Where Windows ends the process as soon as we answer (the console closed, the session
// ending), the answer waits until the replay is written, at most a few seconds.
#include <SDL2/SDL.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "app/stop_signals.h"
#include "platform/windows/parent_console.h"
#include "platform/windows/utf8_names.h"

namespace herd {

namespace {

// Windows gives a closing console 5 s and an ending session about as long.
constexpr DWORD kGraceMillis = 4000;

std::atomic<bool> sdlOwns{false};
std::atomic<int> exitCode{0};
HANDLE finished = nullptr;  // set once the game's end is written and the signals taken back

wchar_t removed[32768];
std::atomic<bool> removing{false};

[[noreturn]] void endNow() {
  if (removing) DeleteFileW(removed);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode.load()));
  for (;;) Sleep(INFINITE);
}

void stop(bool endsWhenAnswered) {
  if (!sdlOwns) endNow();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  if (!endsWhenAnswered) return;
  WaitForSingleObject(finished, kGraceMillis);
  endNow();
}

BOOL WINAPI onConsole(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop(false);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop(true);
      return TRUE;
    default:
      return FALSE;
  }
}

// A windowed program hears of the session's end through its top-level windows; this hidden
// one, on a thread of its own, answers for herd even while the game's thread is busy.
LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION) {
    if (w) stop(true);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

DWORD WINAPI watchSession(void*) {
  WNDCLASSW type{};
  type.lpfnWndProc = onSessionMessage;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"herd session watch";
  if (!RegisterClassW(&type)) return 1;
  if (!CreateWindowExW(0, type.lpszClassName, L"herd", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                       type.hInstance, nullptr))
    return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace

StopSignals::StopSignals() {
  finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Started from a terminal, herd shares its console, whose events are then herd's too.
  parentConsole();
  SetConsoleCtrlHandler(onConsole, TRUE);
  if (const HANDLE thread = CreateThread(nullptr, 0, watchSession, nullptr, 0, nullptr))
    CloseHandle(thread);
}

void StopSignals::removeOnStop(const std::string& path) {
  removing = false;
  const std::wstring wide = wideFromUtf8(path);
  if (path.empty() || wide.size() >= sizeof removed / sizeof removed[0]) return;
  wide.copy(removed, wide.size());
  removed[wide.size()] = L'\0';
  removing = true;
}

void StopSignals::handToSdl() {
  // The console's events are ours alone: SDL's C runtime signals would only duplicate them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  sdlOwns = true;
}

void StopSignals::takeBack(int code) {
  exitCode = code;
  sdlOwns = false;
  SetEvent(finished);
}

}  // namespace herd
