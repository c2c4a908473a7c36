#pragma once
#include <chrono>
#include <string>

namespace herd {

// Writes a file whole or not at all: the text goes into a new file beside it, which is flushed
// to the disk and then renamed over the path. False, with a line saying why, when it failed;
// nothing is left behind then.
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error);

// Why a file could not be written at the path, found before anything is played: its folder
// missing or not writable, or a folder in its place. Empty when it can be.
std::string cannotWriteAt(const std::string& path);

// Whether the path names a folder.
bool isFolder(const std::string& path);

// A moment as local date and time with the offset from UTC: "2026-12-22 11:02:13 +0000".
std::string localDateTime(std::chrono::system_clock::time_point when);

}  // namespace herd
