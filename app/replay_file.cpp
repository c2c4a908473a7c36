#include "app/replay_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/memory/script_reader.h"

namespace herd {

namespace {

constexpr char kTemporarySuffix[] = ".tmp-XXXXXX";
constexpr int kMaxLinks = 40;  // as the kernel follows at most

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason() {
  return std::strerror(errno);
}

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

// The name a path stands for once its symbolic links are followed; the last one may name
// nothing yet. Empty, with errno set, when the links go round or cannot be read.
std::string pastLinks(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? path : "";
    if (!S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) >= target.size()) {
      errno = ENAMETOOLONG;
      return "";
    }
    const std::string to(target.data(), static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : folderOf(path) + "/" + to;
  }
  errno = ELOOP;
  return "";
}

// A name mkstemp makes from the final name: the six characters it fills in are letters and
// digits.
bool isTemporaryOf(const std::string& name, const std::string& base) {
  const std::size_t stem = base.size() + sizeof kTemporarySuffix - 1 - 6;
  if (name.size() != stem + 6 || name.compare(0, base.size(), base) != 0 ||
      name.compare(base.size(), stem - base.size(), kTemporarySuffix, stem - base.size()) != 0)
    return false;
  for (std::size_t i = stem; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes the temporary files of earlier runs that were killed before they could: each run
// holds a lock on its own while it plays, so one in use by a herd still running stays.
void removeLeftovers(const std::string& final) {
  const std::string folder = folderOf(final), base = baseOf(final);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTemporaryOf(name, base)) continue;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

bool writeAll(int fd, const std::string& text) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<ReplayTarget> ReplayTarget::open(const std::string& path, std::string& error) {
  std::unique_ptr<ReplayTarget> t(new ReplayTarget);
  t->path_ = path;
  if (path == "-") {
    if (fcntl(STDOUT_FILENO, F_GETFL) < 0) {
      error = "cannot write the replay to standard output: " + reason();
      return nullptr;
    }
    t->fd_ = STDOUT_FILENO;
    t->ownFd_ = false;
    return t;
  }
  // What the path names, its links followed as opening it would follow them.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = quoted(path) + " is a folder";
      return nullptr;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      t->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (t->fd_ < 0) {
        error = "cannot write " + quoted(path) + ": " + reason();
        return nullptr;
      }
      return t;
    }
    if (!S_ISREG(st.st_mode)) {
      error = quoted(path) +
              " is not a regular file, a FIFO or a character device: no replay is written there";
      return nullptr;
    }
  }
  t->final_ = pastLinks(path);
  if (t->final_.empty()) {
    error = "cannot write " + quoted(path) + ": " + reason();
    return nullptr;
  }
  removeLeftovers(t->final_);
  std::string name = t->final_ + kTemporarySuffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  t->fd_ = mkostemp(buffer.data(), O_CLOEXEC);
  if (t->fd_ < 0) {
    error = "cannot write " + quoted(path) + ": " + reason();
    return nullptr;
  }
  t->temporary_ = buffer.data();
  // Ours while we play: a later run leaves it alone. mkstemp makes it private; the replay gets
  // the permissions of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  if (flock(t->fd_, LOCK_EX | LOCK_NB) != 0 || fchmod(t->fd_, 0666 & ~mask) != 0) {
    error = "cannot write " + quoted(t->temporary_) + ": " + reason();
    return nullptr;  // the destructor removes it
  }
  return t;
}

ReplayTarget::~ReplayTarget() {
  if (fd_ >= 0 && ownFd_) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool ReplayTarget::write(const std::string& text, std::string& error) {
  if (fd_ < 0) {
    error = "the replay for " + quoted(path_) + " was written already";
    return false;
  }
  const int fd = fd_;
  const bool own = ownFd_;
  fd_ = -1;
  if (temporary_.empty()) {
    // A reader that went away gives an error here, not the end of herd.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &before);
    bool ok = writeAll(fd, text);
    if (!ok) error = "cannot write the replay to " + quoted(path_) + ": " + reason();
    if (own && close(fd) != 0 && ok) {
      ok = false;
      error = "cannot write the replay to " + quoted(path_) + ": " + reason();
    }
    sigaction(SIGPIPE, &before, nullptr);
    return ok;
  }
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  if (!ok) error = "cannot write " + quoted(temporary_) + ": " + reason();
  if (close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write " + quoted(temporary_) + ": " + reason();
  }
  if (ok && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
    ok = false;
    error = "cannot rename " + quoted(temporary_) + " to " + quoted(final_) + ": " + reason();
  }
  if (!ok) {
    unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  // The rename itself reaches the disk with its folder.
  const int folder = ::open(folderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

std::string readReplayFile(const std::string& path) {
  return readScriptFile(path);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
