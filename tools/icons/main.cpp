// herd-icons: draws the game's icon for the desktop and the page at build time.
//   herd-icons png SIZE FILE        the icon as a palette PNG (a size that is no multiple of 8
//                                   gets the largest picture that is, on the field's black)
//   herd-icons maskable SIZE FILE   the same, the picture inside a maskable icon's safe zone
//   herd-icons source SIZE FILE     the icon's colour indexes as C++, for the window
//   herd-icons svg SIZE FILE        the icon as SVG squares, for the page
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "machine/screen.h"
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
  return herd::writeIndexedPng(path, icon.width, icon.height, icon.pixels.data(), error);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  const int size = argc == 4 ? std::atoi(argv[2]) : 0;
  const bool png = kind == "png" || kind == "maskable";
  const bool known = png || kind == "source" || kind == "svg";
  // A PNG may have any size that holds the picture; the others are the picture itself.
  const int picture = kind == "maskable" ? herd::maskableIconPicture(size)
                      : png              ? herd::wholeIconPicture(size)
                                         : size;
  if (!known || picture < herd::kIconUnits || picture % herd::kIconUnits != 0) {
    std::cerr << "usage: herd-icons png|maskable|source|svg SIZE FILE (SIZE a multiple of 8, "
                 "or for a PNG at least 8; for a maskable one at least 24)\n";
    return 2;
  }
  const std::string path = argv[3];
  const herd::Image icon = herd::drawIconWithin(size, picture);
  std::string error;
  const bool written = png             ? writePng(icon, path, error)
                       : kind == "svg" ? writeSvg(icon, path)
                                       : writeSource(icon, path);
  if (!written) {
    std::cerr << "herd-icons: " << (error.empty() ? path + ": cannot write" : error) << "\n";
    return 1;
  }
  return 0;
}
