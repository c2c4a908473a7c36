/*
 * Copies argv without its first entry, which must exist, and writes answers to standard output,
 * errors to standard error.
 */
#include "app/program_io.h"

#include <iostream>

namespace herd {

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void tellOut(const std::string& text) {
  std::cout << text << std::flush;
}

void tellError(const std::string& line) {
  std::cerr << line << "\n";
}

}  // namespace herd
