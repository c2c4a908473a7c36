// herd-icons: draws the game's icon for the desktop at build time.
//   herd-icons png SIZE FILE      the icon as a palette PNG
//   herd-icons source SIZE FILE   the icon's colour indexes as C++, for the window
//   herd-icons svg SIZE FILE      the icon as SVG squares, for the page
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/screen.h"
#include "tools/icons/icon_art.h"
#ifndef HERD_ICONS_NO_PNG
#include "tools/png/png_file.h"
#endif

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

// A square for each of the icon's 8 x 8 units, crisp at any size the page shows it.
bool writeSvg(const herd::Image& icon, const std::string& path) {
  const int unit = icon.width / herd::kIconUnits;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << icon.width << "\" height=\""
      << icon.height << "\" viewBox=\"0 0 " << herd::kIconUnits << " " << herd::kIconUnits
      << "\" shape-rendering=\"crispEdges\">\n";
  const auto fill = [&](int x, int y) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X",
                  static_cast<unsigned>(herd::kPalette[icon.at(x * unit, y * unit)]));
    return std::string(colour);
  };
  // The field's colour behind, then a square for each unit of another colour.
  out << "<rect width=\"" << herd::kIconUnits << "\" height=\"" << herd::kIconUnits << "\" fill=\"#"
      << fill(0, 0) << "\"/>\n";
  for (int y = 0; y < herd::kIconUnits; ++y)
    for (int x = 0; x < herd::kIconUnits; ++x)
      if (icon.at(x * unit, y * unit) != icon.at(0, 0))
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"1\" height=\"1\" fill=\"#"
            << fill(x, y) << "\"/>\n";
  out << "</svg>\n";
  return static_cast<bool>(out.flush());
}

bool writePng(const herd::Image& icon, const std::string& path, std::string& error) {
#ifndef HERD_ICONS_NO_PNG
  return herd::writeIndexedPng(path, icon.width, icon.height, icon.pixels.data(), error);
#else
  (void)icon;
  (void)path;
  error = "this herd-icons was built without PNG files";
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  const int size = argc == 4 ? std::atoi(argv[2]) : 0;
  if ((kind != "png" && kind != "source" && kind != "svg") || size <= 0 ||
      size % herd::kIconUnits != 0) {
    std::cerr << "usage: herd-icons png|source|svg SIZE FILE (SIZE a multiple of 8)\n";
    return 2;
  }
  const std::string path = argv[3];
  const herd::Image icon = herd::drawIcon(size);
  std::string error;
  const bool written = kind == "png"   ? writePng(icon, path, error)
                       : kind == "svg" ? writeSvg(icon, path)
                                       : writeSource(icon, path);
  if (!written) {
    std::cerr << "herd-icons: " << (error.empty() ? path + ": cannot write" : error) << "\n";
    return 1;
  }
  return 0;
}
