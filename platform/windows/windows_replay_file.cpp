// The replay's file on Windows, with the wide APIs so that any UTF-8 name works. A file, or a
// name not yet taken, is written whole or not at all: the text goes into a new file beside it
// (NAME.tmp-XXXXXX), which is flushed to the disk and then moved over it with MoveFileEx's
// replace and write-through. Leftovers of a run that was killed are removed first; one that a
// herd still running holds open cannot be, and stays. "-" (standard output) and a device (NUL,
// CON) are written as they are; a folder is refused.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

#include "app/replay_file.h"
#include "platform/memory/script_reader.h"
#include "platform/windows/utf8_names.h"
#include "replay/replay_format.h"

namespace herd {

namespace {

constexpr char kTemporaryPrefix[] = ".tmp-";
constexpr int kTemporaryLetters = 6;

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

std::string reason() {
  return systemErrorText(GetLastError());
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

DWORD attributesOf(const std::string& path) {
  return GetFileAttributesW(wideFromUtf8(path).c_str());
}

// Removes NAME.tmp-XXXXXX files that no herd has open: each run keeps its own open without
// sharing, so deleting one in use fails and it stays.
void removeLeftovers(const std::string& path) {
  const std::string pattern = path + kTemporaryPrefix + "*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wideFromUtf8(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::string stem = baseOf(path) + kTemporaryPrefix;
  do {
    const std::string name = utf8FromWide(found.cFileName);
    if (name.size() != stem.size() + kTemporaryLetters || name.compare(0, stem.size(), stem) != 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    DeleteFileW(wideFromUtf8(folderOf(path) + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool writeAll(HANDLE handle, const std::string& text) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    at += written;
    left -= written;
  }
  return true;
}

}  // namespace

std::unique_ptr<ReplayTarget> ReplayTarget::open(const std::string& path, std::string& error) {
  std::unique_ptr<ReplayTarget> t(new ReplayTarget);
  t->path_ = path;
  if (path == "-") {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
      error = "cannot write the replay to standard output: there is none";
      return nullptr;
    }
    t->handle_ = out;
    t->ownFd_ = false;
    return t;
  }
  const DWORD attributes = attributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = quoted(path) + " is a folder";
    return nullptr;
  }
  const std::wstring wide = wideFromUtf8(path);
  // A device (NUL, CON, COM1) is written as it is.
  const HANDLE probe = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(probe);
    CloseHandle(probe);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
      t->handle_ = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
      if (t->handle_ == INVALID_HANDLE_VALUE) {
        error = "cannot write " + quoted(path) + ": " + reason();
        return nullptr;
      }
      return t;
    }
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    error = "cannot write " + quoted(path) + ": the file is read-only";
    return nullptr;
  }
  t->final_ = path;
  removeLeftovers(path);
  std::random_device seed;
  std::mt19937 pick(seed());
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + kTemporaryPrefix;
    for (int i = 0; i < kTemporaryLetters; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
    // Not shared with anyone while we play: a later run's clean-up leaves it alone.
    t->handle_ = CreateFileW(wideFromUtf8(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t->handle_ != INVALID_HANDLE_VALUE) {
      t->temporary_ = name;
      return t;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = "cannot write " + quoted(path) + ": " + reason();
  return nullptr;
}

ReplayTarget::~ReplayTarget() {
  if (handle_ != INVALID_HANDLE_VALUE && ownFd_) CloseHandle(handle_);
  if (!temporary_.empty()) DeleteFileW(wideFromUtf8(temporary_).c_str());
}

bool ReplayTarget::write(const std::string& text, std::string& error) {
  if (handle_ == INVALID_HANDLE_VALUE) {
    error = "the replay for " + quoted(path_) + " was written already";
    return false;
  }
  const HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  if (temporary_.empty()) {
    bool ok = writeAll(handle, text);
    if (!ok) error = "cannot write the replay to " + quoted(path_) + ": " + reason();
    if (ownFd_) CloseHandle(handle);
    return ok;
  }
  bool ok = writeAll(handle, text) && FlushFileBuffers(handle);
  if (!ok) error = "cannot write " + quoted(temporary_) + ": " + reason();
  if (!CloseHandle(handle) && ok) {
    ok = false;
    error = "cannot write " + quoted(temporary_) + ": " + reason();
  }
  if (ok && !MoveFileExW(wideFromUtf8(temporary_).c_str(), wideFromUtf8(final_).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = "cannot rename " + quoted(temporary_) + " to " + quoted(final_) + ": " + reason();
  }
  if (!ok) DeleteFileW(wideFromUtf8(temporary_).c_str());
  temporary_.clear();
  return ok;
}

std::string readReplayFile(const std::string& path) {
  const HANDLE file =
      CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ScriptOpenError("cannot open script '" + path + "'");
  std::string text;
  char chunk[65536];
  DWORD got = 0;
  while (text.size() <= kMaxScriptBytes && ReadFile(file, chunk, sizeof chunk, &got, nullptr) &&
         got > 0)
    text.append(chunk, got);
  CloseHandle(file);
  // As readScriptFile: one byte past the limit is enough to know.
  if (text.size() > kMaxScriptBytes)
    throw ScriptError(std::string("larger than ") + kMaxScriptBytesText);
  return text;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string localDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (localtime_s(&local, &t) != 0) return "";
  // Windows' %z gives the zone's name; the offset is the local time read as UTC, less UTC.
  std::tm copy = local;
  const long long offset = static_cast<long long>(_mkgmtime(&copy)) - static_cast<long long>(t);
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "";
  const long long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[16];
  std::snprintf(zone, sizeof zone, " %c%02lld%02lld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(text) + zone;
}

}  // namespace herd
