#pragma once
#include <string>
#include <vector>

namespace herd {

// What herd was started with and how it answers whoever started it. On Linux these are argv
// and the standard streams; on Windows (platform/windows) the arguments come from the wide
// command line as UTF-8, and a program started from no terminal shows an error in a message
// box.

// The arguments after the program's name, in UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);
// Text asked for (the usage, the version), as it is.
void tellOut(const std::string& text);
// One line of error, without its newline.
void tellError(const std::string& line);

}  // namespace herd
