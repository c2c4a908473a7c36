// herd.exe is a windowed program: Windows starts it at WinMain, which hands over to main (the
// arguments are read again from the wide command line, as UTF-8). SDL's own WinMain is not
// used: with SDL_MAIN_HANDLED, main stays main.
#include <SDL2/SDL.h>
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv);

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SDL_SetMainReady();
  return main(__argc, __argv);
}
