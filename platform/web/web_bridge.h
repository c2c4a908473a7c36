#pragma once
#include <cstdint>

// The bridge between the page's modules and their JavaScript: every function JavaScript
// provides to C++, declared here once. The platform's side is in web_library.js, the side of
// replays and of the page's choice of game in web_replay_library.js.
//
// Four of them wait in the browser (Asyncify): the page runs on while they wait, and the game
// goes on from where it was when they return. Only the functions that can be on the stack then
// are made able to pause and resume; the rest of the code stays as compiled, a quarter smaller.
// Both lists are here, by name: web/CMakeLists.txt reads the `asyncify` lines, and the build
// fails when one names a function that no module has (a rename, say, or one the compiler
// inlined everywhere). A function that comes to call one of these waits belongs in the list;
// the page's tests stop at once where one is missing.
//
// asyncify import: herd_web_wait
// asyncify import: herd_web_wait_for_restart
// asyncify import: herd_web_next_game
// asyncify import: herd_web_watch_wait
//
// asyncify caller: main
// asyncify caller: herd::playWholeRun(herd::Platform&, herd::GameObserver*)
// asyncify caller: herd::playGame(herd::GameState&, herd::Platform&, herd::GameObserver*)
// asyncify caller: herd::mainLoop(herd::GameState&, herd::Platform&, herd::GameObserver*)
// asyncify caller: herd::endOfGame(herd::GameState&, herd::Platform&, herd::EndHow)
// asyncify caller: herd::waitForPlayAgain()
// asyncify caller: herd::Platform::pollKey()
// asyncify caller: herd::RecordedInput::pollKey()
// asyncify caller: herd::PageInput::pollKey()
// asyncify caller: herd::PagePacedReplay::pollKey()
// The game's handleKey and runTick read keys too, but built for size they are inlined into
// mainLoop in both modules, so they are no functions of their own to list.
// The calls through function pointers that emscripten makes for them.
// asyncify caller: dynCall_*
extern "C" {

// ---- web_library.js: the canvas, the keys, the clock's waits.

// Starts drawing on the page's canvas with the 16 colours of the palette (0xAABBGGRR).
void herd_web_start(const std::uint32_t* palette);
// The local time of day at this moment, in microseconds since midnight.
double herd_web_launch_micros_of_day();
// Paints the 640 x 480 colour indexes in `count` rectangles (x, y, width, height each).
void herd_web_present(const std::uint8_t* pixels, const int* rects, int count);
// The text on the screen changed: its lines, each ended by a newline, and the time of the
// report among them ("42.3", "" without one).
void herd_web_text(const char* lines, const char* seconds);
// The oldest name the page sent into `name` (at most `size` bytes with its NUL): its length, 0
// for none.
int herd_web_take_key(char* name, int size);
// Waits (in the browser) at most `millis` ms, -1 without end, for a name from the page.
void herd_web_wait(double millis);
// The game is paused (1) or going on (0).
void herd_web_paused(int paused);
// The game ended (an EndHow) with the message of an error.
void herd_web_ended(int how, const char* message);
// Waits (in the browser) until the player asks for a new game.
void herd_web_wait_for_restart();

// ---- web_replay_library.js: the next game, replays recorded and watched.

// Waits (in the browser) until the page says what comes next: the size of the replay to watch,
// or -1 for a game to play.
int herd_web_next_game();
// Copies the replay's `size` bytes to `bytes`.
void herd_web_take_replay(char* bytes, int size);
// Whether the page wants something else on the field: what runs ends at once.
int herd_web_leaving();
// The local time as "2026-12-22 11:02:13 +0100", for a replay's header.
void herd_web_when(char* text, int size);
// A game played has ended: its replay and its verdict, all of its fields as one JSON object
// (runs/verdict.h's pageFields).
void herd_web_recorded(const char* replay, const char* verdict);
// A replay starts to be watched.
void herd_web_watch_begin();
// Waits (in the browser) at most `millis` ms (-1: no limit, while paused) for the replay's next
// poll, ending sooner when the page changes the pace or wants something else.
void herd_web_watch_wait(double millis);
// A watched replay ended with its verdict (as herd_web_recorded's), or could not be read.
void herd_web_watch_ended(const char* verdict);
void herd_web_watch_failed(const char* message);
}
