/*
 * Writes and reads 8-bit pictures of palette indexes as PNG files through libpng. Both directions
 * open the file, create libpng's two structs, set a jump point for its errors and then move the
 * pixels row by row. libpng reports a failure by jumping back to that point, so each function
 * frees the structs there and returns false with a message in error. The writer takes its colours
 * from the game's palette, while the reader hands back indexes without their colours.
 */
#include "tools/png/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/screen.h"

namespace herd {

namespace {

// unique_ptr calls this only for a file it holds, so standard output, used for the path "-", is
// never closed here.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     std::string& error) {
  File file(path == "-" ? nullptr : std::fopen(path.c_str(), "wb"));
  std::FILE* out = path == "-" ? stdout : file.get();
  if (!out) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures, since it stays null when the first struct could not be made.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // setjmp returns 0 at first; an error in a later libpng call comes back here with another value.
  // The file is opened above this point, so its closer still runs on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": cannot write the picture";
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // The palette holds red, green and blue from the high byte down, and the cast keeps the low 8
    // bits: 0xAA5500 gives 170, 85 and 0.
    palette[i].red = static_cast<png_byte>(kPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(kPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(kPalette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<std::ptrdiff_t>(y) * width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last bytes may still sit in the stdio buffer, so a full disk may show only here.
  if (std::fflush(out) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The picture counts only when this returns true: a file that breaks off midway leaves its size
// and the rows read so far.
bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a readable PNG";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a palette PNG";
    return false;
  }
  // Spreads pixels of 1, 2 or 4 bits to a byte each, since the buffer has width bytes a row: ten
  // 4-bit pixels take 5 bytes in the file and 10 here.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    png_read_row(png, picture.pixels.data() + static_cast<std::ptrdiff_t>(y) * picture.width,
                 nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace herd
