// herd-icons: draws the game's icon for the desktop at build time.
//   herd-icons png SIZE FILE      the icon as a palette PNG
//   herd-icons source SIZE FILE   the icon's colour indexes as C++, for the window
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/icons/icon_art.h"
#include "tools/png/png_file.h"

namespace {

bool writeSource(const herd::Image& icon, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "// Made by herd-icons from the game's sheep; not to be edited.\n"
         "#include \"platform/sdl/window_icon_pixels.h\"\n\n"
         "namespace herd {\n\n"
         "namespace {\n"
         "const std::uint8_t kIndexes[] = {";
  for (std::size_t i = 0; i < icon.pixels.size(); ++i)
    out << (i % 32 == 0 ? "\n    " : " ") << static_cast<int>(icon.pixels[i]) << ",";
  out << "\n};\n}  // namespace\n\n"
      << "const WindowIconPixels kWindowIconPixels{" << icon.width << ", kIndexes};\n\n"
      << "}  // namespace herd\n";
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  const int size = argc == 4 ? std::atoi(argv[2]) : 0;
  if ((kind != "png" && kind != "source") || size <= 0 || size % herd::kIconUnits != 0) {
    std::cerr << "usage: herd-icons png|source SIZE FILE (SIZE a multiple of 8)\n";
    return 2;
  }
  const std::string path = argv[3];
  const herd::Image icon = herd::drawIcon(size);
  std::string error;
  if (kind == "png"
          ? !herd::writeIndexedPng(path, icon.width, icon.height, icon.pixels.data(), error)
          : !writeSource(icon, path)) {
    std::cerr << "herd-icons: " << (error.empty() ? path + ": cannot write" : error) << "\n";
    return 1;
  }
  return 0;
}
