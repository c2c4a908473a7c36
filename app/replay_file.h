#pragma once
#include <chrono>
#include <memory>
#include <string>

namespace herd {

// Where --record writes a game's replay, made ready before the game so that every failure to
// write there that can be known in advance is known before the first key.
//
// A regular file, or a name not yet taken, is written whole or not at all: the text goes into a
// new file beside it (NAME.tmp-XXXXXX, with the permissions of any new file), which is flushed
// to the disk and then renamed over it. A symbolic link is followed, and the file it names is
// the one replaced. Leftovers of that naming from a run that was killed are removed first. A
// FIFO, a character device (such as /dev/null) and "-", standard output, are written as they
// are. Nothing else is ever replaced: a folder, a socket or a block device is refused. Windows
// has its own (platform/windows/windows_replay_file.cpp), which moves the new file over the
// old one with MoveFileEx.
class ReplayTarget {
 public:
  // Makes the target ready (a FIFO is opened, which waits for its reader). Null, with a line
  // saying why, when it cannot be.
  static std::unique_ptr<ReplayTarget> open(const std::string& path, std::string& error);

  ReplayTarget(const ReplayTarget&) = delete;
  ReplayTarget& operator=(const ReplayTarget&) = delete;
  // A replay never written leaves nothing behind.
  ~ReplayTarget();

  // Writes the replay; once only. False, with a line saying why, when it failed; the target is
  // then as it was, and the temporary file is gone.
  bool write(const std::string& text, std::string& error);

  // The temporary file, for a stop that ends the process before the game: empty for a target
  // written as it is, or once written.
  const std::string& temporaryName() const { return temporary_; }

 private:
  ReplayTarget() = default;

  std::string path_;       // as given
  std::string final_;      // the file that takes the replay, past any symbolic links
  std::string temporary_;  // beside it
#ifdef _WIN32
  void* handle_ = reinterpret_cast<void*>(-1);  // a HANDLE; none is INVALID_HANDLE_VALUE
#else
  int fd_ = -1;
#endif
  bool ownFd_ = true;  // false for standard output
};

// The text of a replay or script for --replay, as readScriptFile reads it (and throws).
std::string readReplayFile(const std::string& path);

// Whether the path names a folder.
bool isFolder(const std::string& path);

// A moment as local date and time with the offset from UTC: "2026-12-22 11:02:13 +0000".
std::string localDateTime(std::chrono::system_clock::time_point when);

}  // namespace herd
