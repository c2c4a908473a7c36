#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace herd {

// An 8-bit palette picture: one colour index a pixel.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Writes the pixels as an 8-bit palette PNG in the standard 16 colours. Returns false, with
// the reason in error, when the file cannot be written.
bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     std::string& error);

// Reads an 8-bit palette PNG back as its indexes.
bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error);

}  // namespace herd
