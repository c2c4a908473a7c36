// The SQLite store's durability: a run it has acknowledged is on the disk. SIGKILL cannot show
// it (the kernel keeps what was written), so the file system's syncs are counted under the
// store, in a VFS that wraps SQLite's own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "board/store.h"

namespace herd::board {
namespace {

std::atomic<int> walSyncs{0};

// A file of the counting VFS: its methods are the real file's, but for xSync, which counts.
struct CountingFile {
  sqlite3_file base;
  bool wal;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* real(sqlite3_file* f) {
  return reinterpret_cast<CountingFile*>(f)->real();
}

int sync(sqlite3_file* f, int flags) {
  if (reinterpret_cast<CountingFile*>(f)->wal) ++walSyncs;
  return real(f)->pMethods->xSync(real(f), flags);
}

sqlite3_io_methods countingMethods;

// The methods of every file: the real file's own, whichever they are (the main file's and the
// logs' differ), called through. SQLite asks for the shared memory and mapped pages of the main
// file alone, whose methods have them.
void makeMethods() {
  countingMethods = sqlite3_io_methods{
      3,
      [](sqlite3_file* f) {
        const int rc = real(f)->pMethods->xClose(real(f));
        f->pMethods = nullptr;
        return rc;
      },
      [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), p, n, at);
      },
      [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xWrite(real(f), p, n, at);
      },
      [](sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
      },
      sync,
      [](sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
      },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
      [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
      [](sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
      },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
      },
      [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
      },
      [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
      [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), at, n, out);
      },
      [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return real(f)->pMethods->xUnfetch(real(f), at, p);
      },
  };
}

sqlite3_vfs* defaultVfs = nullptr;
sqlite3_vfs countingVfs;

// Makes the counting VFS SQLite's default, in front of the one that was.
void installCountingVfs() {
  if (defaultVfs) return;
  defaultVfs = sqlite3_vfs_find(nullptr);
  countingVfs = *defaultVfs;
  countingVfs.zName = "herd-counting";
  countingVfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + defaultVfs->szOsFile;
  countingVfs.pNext = nullptr;
  countingVfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags,
                         int* outFlags) {
    auto* file = reinterpret_cast<CountingFile*>(f);
    file->wal = (flags & SQLITE_OPEN_WAL) != 0;
    file->base.pMethods = nullptr;
    const int rc = defaultVfs->xOpen(defaultVfs, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK || !file->real()->pMethods) return rc;
    makeMethods();
    file->base.pMethods = &countingMethods;
    return rc;
  };
  ASSERT_EQ(sqlite3_vfs_register(&countingVfs, 1), SQLITE_OK);
}

TEST(SqliteStore, AnAcknowledgedRunHasBeenSyncedToTheDisk) {
  installCountingVfs();
  std::string folder =
      (std::filesystem::temp_directory_path() / "herd-sqlite-sync-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(folder.data()));
  {
    const auto store = openStore(folder + "/board.db");
    for (int n = 0; n < 3; ++n) {
      const int before = walSyncs;
      const AddedRun added =
          store->addRun({"open", std::string(64, 'a'), "Ann", "Ann", 1000 + n, "start 1\n",
                         "game " + std::to_string(n), "2026-12-24T10:00:00Z"});
      EXPECT_EQ(added.kept, Kept::Added);
      // The commit's frames in the write-ahead log were synced before the run was answered.
      EXPECT_GT(walSyncs, before) << "run " << n << " is not on the disk when acknowledged";
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace herd::board
