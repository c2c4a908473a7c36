#include "app/replay_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace herd {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string reason() {
  return std::strerror(errno);
}

}  // namespace

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cannotWriteAt(const std::string& path) {
  if (isFolder(path)) return "'" + path + "' is a folder";
  const std::string folder = folderOf(path);
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return "cannot write in '" + folder + "': " + reason();
  return "";
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
  std::string name = path + ".tmp-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    error = "cannot write '" + path + "': " + reason();
    return false;
  }
  name = buffer.data();
  // mkstemp makes it private; the replay gets the permissions of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  const char* at = text.data();
  std::size_t left = text.size();
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      at += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) error = "cannot write '" + name + "': " + reason();
  if (close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write '" + name + "': " + reason();
  }
  if (ok && std::rename(name.c_str(), path.c_str()) != 0) {
    ok = false;
    error = "cannot rename '" + name + "' to '" + path + "': " + reason();
  }
  if (!ok) {
    unlink(name.c_str());
    return false;
  }
  // The rename itself reaches the disk with its folder.
  const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

std::string localDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0) return "";
  return text;
}

}  // namespace herd
