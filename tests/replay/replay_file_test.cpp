// Where --record writes: a file replaced whole or not at all, with the permissions of a new
// file; links followed; FIFOs, devices and standard output written as they are; nothing else
// replaced; failures known before the game, or reported and cleaned up after it.
#include "app/replay_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_folder.h"

namespace herd {
namespace {

namespace fs = std::filesystem;

// At 44 bytes it is longer than the 16-byte file limit set in a test below, and short enough to
// sit in a pipe until it is read.
const std::string kReplay = "# herd replay\nreplay 1\nstart 100\npass 3 Esc\n";

// Gives an empty string for a file it can't open, so a caller that must tell missing from empty
// checks for existence first. On a FIFO it blocks until a writer opens it, then reads until the
// last writer closes.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller's next step. An existing file is truncated and keeps its mode.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  // A directory iterator promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Follows links. The mask drops the file type and keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class Target : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short name: a test below makes a Unix socket in it.
    dir_ = test::runFolder() / "target";
    // A run that was killed never reached TearDown, and its files would spoil the exact name
    // lists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reports a failure but still returns the null pointer, so a test asserts the result before
  // using it.
  std::unique_ptr<ReplayTarget> open(const std::string& path) {
    std::string error;
    auto t = ReplayTarget::open(path, error);
    EXPECT_TRUE(t) << path << ": " << error;
    return t;
  }
  std::string refusal(const std::string& path) {
    std::string error;
    EXPECT_FALSE(ReplayTarget::open(path, error)) << path;
    return error;
  }

  fs::path dir_;
};

TEST_F(Target, AFileIsReplacedWholeWithThePermissionsOfANewFile) {
  for (const mode_t mask : {022, 077, 002, 0}) {
    for (const bool existing : {false, true}) {
      const fs::path path = dir_ / "game.herd";
      if (existing) {
        writeText(path, "an older game\n");
        // An old mode of 0600 differs from what three of the four masks give, so a mode carried
        // over from the replaced file would show.
        chmod(path.c_str(), 0600);
      }
      // The mask is in force only while the target is opened, so the mode checked after the write
      // must come from that moment. With 022 it is 0666 & ~022 = 0644. The mask belongs to the
      // whole process, hence the restore.
      const mode_t before = umask(mask);
      auto t = open(path);
      umask(before);
      ASSERT_TRUE(t);
      // Ready before the game: its temporary file is there, the target as it was.
      ASSERT_FALSE(t->temporaryName().empty());
      EXPECT_EQ(fs::path(t->temporaryName()).parent_path(), dir_);
      EXPECT_EQ(fs::exists(path) ? readAll(path) : "none", existing ? "an older game\n" : "none");
      std::string error;
      ASSERT_TRUE(t->write(kReplay, error)) << error;
      EXPECT_EQ(readAll(path), kReplay);
      EXPECT_EQ(modeOf(path), 0666 & ~mask) << "umask " << std::oct << mask;
      EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"game.herd"});
      EXPECT_FALSE(t->write(kReplay, error)) << "written twice";
      // The next round may be one that needs the name free.
      fs::remove(path);
    }
  }
}

TEST_F(Target, ALinkIsFollowedAndTheFileItNamesReplaced) {
  fs::create_directory(dir_ / "kept");
  writeText(dir_ / "kept" / "best.herd", "an older game\n");
  // A relative link to a relative link, and a link to a name not yet taken.
  fs::create_symlink("kept/best.herd", dir_ / "first");
  fs::create_symlink("first", dir_ / "game.herd");
  fs::create_symlink(dir_ / "kept" / "new.herd", dir_ / "dangling");
  for (const auto& [link, file] : {std::pair{"game.herd", "best.herd"}, {"dangling", "new.herd"}}) {
    auto t = open(dir_ / link);
    ASSERT_TRUE(t);
    // The temporary file goes beside the file finally named, not beside the link, since a rename
    // can't cross file systems.
    EXPECT_EQ(fs::path(t->temporaryName()).parent_path(), dir_ / "kept");
    std::string error;
    ASSERT_TRUE(t->write(kReplay, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link << " was replaced";
    EXPECT_EQ(readAll(dir_ / "kept" / file), kReplay) << link;
  }
  EXPECT_EQ(namesIn(dir_ / "kept"), (std::vector<std::string>{"best.herd", "new.herd"}));
}

TEST_F(Target, FifosDevicesAndStandardOutputAreWrittenAsTheyAre) {
  // A FIFO: opening it waits for its reader, which gets the replay.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string read;
  // Must start before the open below: each end of a FIFO waits for the other, so on one thread
  // neither would return.
  std::thread reader([&] { read = readAll(fifo); });
  {
    // This block destroys the target before the join, because the reader returns only once the
    // write end is closed.
    auto t = open(fifo);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->temporaryName().empty());
    std::string error;
    EXPECT_TRUE(t->write(kReplay, error)) << error;
  }
  reader.join();
  EXPECT_EQ(read, kReplay);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // /dev/null stays the device it is, however it is named.
  fs::create_symlink("/dev/null", dir_ / "nowhere");
  for (const std::string& path : {std::string("/dev/null"), (dir_ / "nowhere").string()}) {
    auto t = open(path);
    ASSERT_TRUE(t);
    std::string error;
    EXPECT_TRUE(t->write(kReplay, error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }

  // "-" and /dev/stdout: standard output, here a pipe.
  for (const std::string path : {"-", "/dev/stdout"}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    // Leaves standard output as the pipe's write end, so putting the old one back lets the read
    // below see the end of the data instead of waiting.
    close(ends[1]);
    std::string error;
    bool written = false;
    // Calls ReplayTarget::open itself, not the fixture's helper: a failure that gtest prints now
    // would go into the pipe. The target is gone before standard output is restored.
    if (auto t = ReplayTarget::open(path, error)) written = t->write(kReplay, error);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(written) << path << ": " << error;
    // Eight bytes of room beyond the replay let extra output show up as a mismatch.
    std::string got(kReplay.size() + 8, '\0');
    const ssize_t n = ::read(ends[0], got.data(), got.size());
    close(ends[0]);
    EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), kReplay) << path;
  }
  EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"nowhere", "pipe"}));
}

TEST_F(Target, WhatIsNotAFileFifoOrCharacterDeviceIsRefusedAndLeftAlone) {
  const fs::path socketPath = dir_ / "socket";
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // The bind is what creates the socket's name in the folder; closing the socket later does not
  // remove it.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("a", dir_ / "b");
  fs::create_symlink("b", dir_ / "a");
  // With the 11 characters of ".tmp-" and six more, 250 becomes 261, past the usual limit of 255.
  const std::string tooLong(250, 'x');  // a legal name, but its temporary one is not
  struct Case {
    fs::path path;
    std::string message;
  };
  for (const Case& c : {
           Case{socketPath, "is not a regular file, a FIFO or a character device"},
           Case{dir_ / "folder", "is a folder"},
           Case{dir_ / "a", "Too many levels of symbolic links"},
           Case{dir_ / "missing" / "game.herd", "No such file or directory"},
           Case{dir_ / tooLong, "File name too long"},
       }) {
    const std::string error = refusal(c.path);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
  }
  close(s);
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"a", "b", "folder", "socket"}));
}

TEST_F(Target, AFailedWriteIsReportedAndLeavesTheTargetAsItWas) {
  // A full device.
  {
    // This device opens normally and fails only when written, so the fault can't be known before
    // the game.
    auto t = open("/dev/full");
    ASSERT_TRUE(t);
    std::string error;
    EXPECT_FALSE(t->write(kReplay, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  }
  // A file larger than the process may write, in a child of its own: the old file stays and
  // the temporary one goes.
  const fs::path path = dir_ / "game.herd";
  writeText(path, "an older game\n");
  // The size limit and the ignored signal would otherwise stay with this process and its later
  // tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process; ignored, it lets the write fail with an error that
    // can be reported.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    auto t = ReplayTarget::open(path, error);
    if (!t) _exit(10);
    const bool written = t->write(kReplay, error);
    // Leaving by _exit runs no destructors, so the temporary file must already have been removed
    // by the failed write itself.
    _exit(written ? 11 : error.find("File too large") == std::string::npos ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not opened, 11: written, 12: another message";
  EXPECT_EQ(readAll(path), "an older game\n");
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"game.herd"});
}

TEST_F(Target, ATargetNeverWrittenLeavesNothing) {
  writeText(dir_ / "game.herd", "an older game\n");
  // Destroying the unwritten target is what removes its temporary file, whether or not the target
  // existed.
  open(dir_ / "game.herd").reset();
  open(dir_ / "new.herd").reset();
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"game.herd"});
  EXPECT_EQ(readAll(dir_ / "game.herd"), "an older game\n");
}

TEST_F(Target, LeftoversOfAKilledRunAreRemovedButNotThoseOfARunStillPlaying) {
  const fs::path path = dir_ / "game.herd";
  // Stays open through the second open below, standing for a game still being played.
  auto playing = open(path);
  ASSERT_TRUE(playing);
  const std::string inUse = fs::path(playing->temporaryName()).filename();
  for (const char* name : {"game.herd.tmp-AbC123", "game.herd.tmp-000000"})
    writeText(dir_ / name, "killed\n");
  // Not of its naming: another target's, too short, another character, a folder.
  for (const char* name : {"other.herd.tmp-AbC123", "game.herd.tmp-AbC12", "game.herd.tmp-AbC12_",
                           "game.herd.tmp-AbC1234", "xgame.herd.tmp-AbC123"})
    writeText(dir_ / name, "kept\n");
  // Its suffix has the right form, six letters, so only its being a folder spares it.
  fs::create_directory(dir_ / "game.herd.tmp-Folder");
  // Opening a target is what clears the leftovers; nothing is written before the names are
  // compared.
  auto next = open(path);
  ASSERT_TRUE(next);
  std::vector<std::string> want = {"game.herd.tmp-AbC12",
                                   "game.herd.tmp-AbC1234",
                                   "game.herd.tmp-AbC12_",
                                   "game.herd.tmp-Folder",
                                   inUse,
                                   fs::path(next->temporaryName()).filename(),
                                   "other.herd.tmp-AbC123",
                                   "xgame.herd.tmp-AbC123"};
  // The two live temporary names are not known beforehand, so their places in the list are not
  // either.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(namesIn(dir_), want);
  std::string error;
  // The first run can still finish after the second has opened the same target.
  EXPECT_TRUE(playing->write(kReplay, error)) << error;
  EXPECT_EQ(readAll(path), kReplay);
}

}  // namespace
}  // namespace herd
