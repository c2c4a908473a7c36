// Prints every key name herd-sim's scripts take, one a line.
#include <cstdio>

#include "machine/keys.h"

int main() {
  for (const std::string_view name : herd::keyNames())
    std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
  return 0;
}
