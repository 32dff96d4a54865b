// File states taken by a reader that keeps volume serial numbers by folder,
// and a held file's state against one taken earlier, on disk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_layout.h"
#include "sg_test_support.h"

namespace {

String S(const std::wstring& text) { return String(text.c_str()); }

std::string Content(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : "<unreadable>";
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// The names in a folder, "." and ".." aside.
std::vector<std::wstring> ListNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

}  // namespace

// Every state the reader gives is the one the system gives for the path
// alone, whatever folder, volume, drive letter, short name or link the path
// goes through and in whatever order the folders come: a serial number kept
// for one folder never reaches a file of another.
TEST(FileStates, AgreeWithTheSystemAcrossFoldersVolumesAndLinks) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"a"));
  ASSERT_TRUE(MakeFolder(dir / L"b"));
  ASSERT_TRUE(MakeFolder(dir / L"a\\sub"));
  std::wstring x = dir / L"a\\x.txt";
  std::wstring longName = dir / L"b\\a rather long file name.txt";
  ASSERT_TRUE(WriteFileBytes(x, "x"));
  ASSERT_TRUE(WriteFileBytes(dir / L"a\\y.txt", "yy"));
  ASSERT_TRUE(WriteFileBytes(longName, "long"));
  ASSERT_TRUE(CreateHardLinkW((dir / L"b\\x-link.txt").c_str(), x.c_str(), nullptr));

  std::vector<std::wstring> paths = {x, dir / L"b\\x-link.txt", dir / L"a\\y.txt", longName};
  std::wstring shortName = ShortForm(longName);
  if (!shortName.empty() && shortName != longName) paths.push_back(shortName);
  OtherVolume other;
  if (!other.path().empty()) {
    ASSERT_TRUE(WriteFileBytes(other.path() + L"\\x.txt", "other x"));
    paths.push_back(other.path() + L"\\x.txt");
  }
  // A drive letter of its own over a folder that none of the other paths
  // goes through (under Wine a file has one drive letter at a time, the
  // deepest that holds it, and each letter its own volume serial number).
  ASSERT_TRUE(MakeFolder(dir / L"mapped"));
  ASSERT_TRUE(WriteFileBytes(dir / L"mapped\\z.txt", "mapped z"));
  MappedDrive drive(L'n', dir / L"mapped");
  ASSERT_TRUE(drive.Made());
  paths.push_back(drive.Root() + L"z.txt");

  FileStates states;
  // Twice over, in turn with the other folders: the second round reads
  // every serial number from what the first kept.
  for (int round = 0; round < 2; ++round) {
    for (const std::wstring& path : paths) {
      SCOPED_TRACE(std::string(path.begin(), path.end()));
      FileState expected, got;
      uint32_t error = 1;
      ASSERT_TRUE(FileStateOf(S(path), expected, error));
      ASSERT_TRUE(states.Of(S(path), got, error));
      EXPECT_EQ(error, 0u);
      EXPECT_TRUE(got == expected);
      EXPECT_EQ(got.id.volume, expected.id.volume);
    }
  }
  FileState linked, original;
  uint32_t error = 0;
  ASSERT_TRUE(states.Of(S(dir / L"b\\x-link.txt"), linked, error));
  ASSERT_TRUE(states.Of(S(x), original, error));
  EXPECT_TRUE(linked.id == original.id);

  // Failures as FileStateOf gives them, also for a folder whose own folder
  // is known by now.
  FileState state;
  error = 0;
  EXPECT_FALSE(states.Of(S(dir / L"a\\sub"), state, error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  error = 0;
  EXPECT_FALSE(states.Of(S(dir / L"a\\gone.txt"), state, error));
  EXPECT_TRUE(IsMissingFileError(error));
  error = 0;
  EXPECT_FALSE(states.Of(String(), state, error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
}

// A file held against the state taken before the mailer ran: the same
// state when nothing changed, and the system's whole answer when it was
// written to or replaced, so that the change shows.
TEST(HeldFile, StateAgainstAnEarlierOne) {
  TempDir dir;
  std::wstring path = dir / L"a.txt";
  struct Case {
    const char* what;
    void (*change)(const std::wstring& path);
    bool same;
  } cases[] = {
      {"unchanged", [](const std::wstring&) {}, true},
      {"written to", [](const std::wstring& p) { ASSERT_TRUE(WriteFileBytes(p, "a, longer")); },
       false},
      {"replaced by a new file",
       [](const std::wstring& p) {
         ASSERT_TRUE(WriteFileBytes(p + L".new", "a"));
         ASSERT_TRUE(MoveFileExW((p + L".new").c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(path, "a"));
    FileState before, now;
    uint32_t error = 0;
    ASSERT_TRUE(FileStateOf(S(path), before, error));
    c.change(path);
    ASSERT_TRUE(FileStateOf(S(path), now, error));
    HeldFile held;
    ASSERT_TRUE(held.Hold(S(path), before, error));
    EXPECT_EQ(held.State() == before, c.same);
    EXPECT_TRUE(held.State() == now);
    EXPECT_EQ(held.State().id.volume, now.id.volume);
    held.Release();
    ASSERT_TRUE(DeleteFileW(path.c_str()));
  }
  FileState none;
  HeldFile held;
  uint32_t error = 0;
  EXPECT_FALSE(held.Hold(S(path), none, error));
  EXPECT_TRUE(IsMissingFileError(error));
}

namespace {

// Takes a lock on a thread of its own, holds it until told, then gives it
// up, or ends without giving it up when abandon is set.
struct LockHolder {
  String name;
  bool abandon = false;
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool took = false;

  static DWORD WINAPI Run(void* context) {
    LockHolder& self = *static_cast<LockHolder*>(context);
    MachineLock lock;
    uint32_t error = 0;
    self.took = lock.TryTake(self.name, error);
    SetEvent(self.taken);
    WaitForSingleObject(self.release, INFINITE);
    if (self.abandon) {
      // Ends the thread while it owns the lock, as a killed process would.
      ExitThread(0);
    }
    return 0;
  }
};

}  // namespace

// One holder at a time, whether the lock was made by the first taker or
// already there; a holder that ends without giving it up leaves it to the
// next; a lock given up and taken again is made anew.
TEST(MachineLock, OneHolderAtATime) {
  wchar_t name[80];
  swprintf(name, 80, L"Global\\Spindrel-test-%lu-%lu", GetCurrentProcessId(), GetTickCount());
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "owner ends without giving it up" : "owner gives it up");
    LockHolder holder;
    holder.name = String(name);
    holder.abandon = abandon;
    HANDLE thread = CreateThread(nullptr, 0, LockHolder::Run, &holder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(holder.taken, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(holder.took);

    MachineLock lock;
    uint32_t error = 0;
    EXPECT_FALSE(lock.TryTake(String(name), error));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_BUSY), error);
    EXPECT_FALSE(lock.Wait(50, error));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_TIMEOUT), error);
    EXPECT_FALSE(lock.Held());
    SetEvent(holder.release);
    EXPECT_TRUE(lock.Wait(10000, error));
    EXPECT_TRUE(lock.Held());
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(holder.taken);
    CloseHandle(holder.release);
    lock.Release();
    // Nobody refers to it any more: the next taker makes it again.
    MachineLock again;
    EXPECT_TRUE(again.TryTake(String(name), error));
  }
}

// The record store: a record written is read back whole; one cut short, of
// another form or of another move folder is not a record (ERROR_INVALID_DATA),
// one that is not there says so; records are listed only by the move folder
// they belong to.
TEST(MoveRecords, RoundTripAndWhatIsNotARecord) {
  TempDir dir;
  MoveRecords store(L"sg", S(dir / L"store"));
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  ASSERT_TRUE(MakeFolder(dir / L"other"));
  ASSERT_TRUE(WriteFileBytes(dir / L"a.txt", "a"));
  MoveRecord record;
  uint32_t error = 0;
  ASSERT_TRUE(FileIdOf(S(dir / L"out"), record.folder, error));
  ASSERT_TRUE(FileStateOf(S(dir / L"a.txt"), record.sourceState, error));
  record.source = S(dir / L"a.txt");
  record.name = String(L"a.txt");
  record.copyName = String(L"~sgmv0000ABCD.tmp");
  record.copy = record.sourceState.id;
  record.copy.indexHigh = 0x0123456789ABCDEFull;
  String path;
  ASSERT_TRUE(store.Write(record, path, error));

  FileId other;
  ASSERT_TRUE(FileIdOf(S(dir / L"other"), other, error));
  Vector<String> listed;
  EXPECT_TRUE(store.List(other, listed, error));
  EXPECT_EQ(0, listed.Count());
  EXPECT_TRUE(store.List(record.folder, listed, error));
  ASSERT_EQ(1, listed.Count());
  EXPECT_TRUE(listed.Get(0)->Equals(path));

  MoveRecord back;
  error = 1;
  ASSERT_TRUE(store.Read(path, record.folder, back, error));
  EXPECT_EQ(0u, error);
  EXPECT_TRUE(back.folder == record.folder);
  EXPECT_TRUE(back.source.Equals(record.source));
  EXPECT_TRUE(back.sourceState == record.sourceState);
  EXPECT_TRUE(back.name.Equals(record.name));
  EXPECT_TRUE(back.copyName.Equals(record.copyName));
  EXPECT_TRUE(back.copy == record.copy);
  // Read for another folder, the same file is not its record.
  EXPECT_FALSE(store.Read(path, other, back, error));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA), error);
  EXPECT_FALSE(store.Read(S(dir / L"store\\none.mov"), record.folder, back, error));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), error);

  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(std::wstring(path.TextW()), &bytes));
  auto replaced = [&](const std::wstring& from, const std::wstring& to) {
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    size_t at = text.find(from);
    EXPECT_NE(std::wstring::npos, at);
    text.replace(at, from.size(), to);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short before its last line", bytes.substr(0, bytes.size() - 8)},
      {"cut short in the middle", bytes.substr(0, bytes.size() / 2)},
      {"cut short by one byte", bytes.substr(0, bytes.size() - 1)},
      {"another mark", replaced(L"sg move 2", L"sg move 1")},
      {"a destination with a folder", replaced(L"\na.txt\n", L"\n..\\a.txt\n")},
      {"a copy not of the work form", replaced(L"~sgmv0000ABCD.tmp", L"secret.doc")},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(std::wstring(path.TextW()), c.bytes));
    error = 0;
    EXPECT_FALSE(store.Read(path, record.folder, back, error));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA), error);
  }
}

namespace {

// A move across volumes that a killed process left after the copy took its
// name: the source in "in", the copy as "out\a.txt", and its record.
struct LeftMove {
  TempDir dir;
  std::wstring source = dir / L"in\\a.txt", placed = dir / L"out\\a.txt";
  MoveRecord record;
  bool Make() {
    uint32_t error = 0;
    record.source = S(source);
    record.name = String(L"a.txt");
    record.copyName = String(L"~sgmv00000001.tmp");
    return MakeFolder(dir / L"in") && MakeFolder(dir / L"out") && WriteFileBytes(source, "sent") &&
           WriteFileBytes(placed, "sent") && FileIdOf(S(dir / L"out"), record.folder, error) &&
           FileStateOf(S(source), record.sourceState, error) &&
           FileIdOf(S(placed), record.copy, error);
  }
};

void Count(const String&, void* context) { ++*static_cast<int*>(context); }

}  // namespace

// Only this account's store is acted on: a whole, true record in the move
// folder or in another folder finishes nothing; the same record in the
// store finishes the move, and is gone afterwards.
TEST(MoveRecords, OnlyTheStoreIsActedOn) {
  LeftMove move;
  ASSERT_TRUE(move.Make());
  const TempDir& dir = move.dir;
  const std::wstring &source = move.source, &placed = move.placed;
  const MoveRecord& record = move.record;
  uint32_t error = 0;

  int finished = 0;
  for (const wchar_t* foreign : {L"out", L"elsewhere"}) {
    SCOPED_TRACE(std::string(foreign, foreign + wcslen(foreign)));
    MoveRecords there(L"sg", S(dir / foreign));
    String path;
    ASSERT_TRUE(there.Write(record, path, error));
    MoveRecords store(L"sg", S(dir / L"store"));
    EXPECT_TRUE(FinishInterruptedMoves(S(dir / L"out"), store, Count, &finished, error));
    EXPECT_EQ(0, finished);
    EXPECT_TRUE(PathExists(source));
    EXPECT_TRUE(PathExists(std::wstring(path.TextW())));   // not ours: left alone
  }
  MoveRecords store(L"sg", S(dir / L"store"));
  String path;
  ASSERT_TRUE(store.Write(record, path, error));
  EXPECT_TRUE(FinishInterruptedMoves(S(dir / L"out"), store, Count, &finished, error));
  EXPECT_EQ(1, finished);
  EXPECT_FALSE(PathExists(source));
  EXPECT_TRUE(PathExists(placed));
  EXPECT_FALSE(PathExists(std::wstring(path.TextW())));
}

// What another program holds now is left to a later run with its record,
// which finishes the move once it is free: a record that cannot be read
// (held open for writing, though others may delete it), and a source that
// cannot be deleted (held without letting others delete it), which would
// otherwise stay behind without its record, to be handed over again.
TEST(MoveRecords, WhatCannotBeDoneNowIsLeftToALaterRun) {
  struct Case {
    const char* what;
    bool holdRecord;   // else the source
    DWORD access, sharing;
  } cases[] = {
      {"a record that cannot be read", true, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"a source that cannot be deleted", false, GENERIC_READ, FILE_SHARE_READ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeftMove move;
    ASSERT_TRUE(move.Make());
    MoveRecords store(L"sg", S(move.dir / L"store"));
    String path;
    uint32_t error = 0;
    ASSERT_TRUE(store.Write(move.record, path, error));
    const String out = S(move.dir / L"out");
    const std::wstring recordPath = path.TextW();

    HANDLE holder = CreateFileW((c.holdRecord ? recordPath : move.source).c_str(), c.access,
                                c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    if (c.holdRecord) {
      MoveRecord back;
      EXPECT_FALSE(store.Read(path, move.record.folder, back, error));
      EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), error);
    }
    int finished = 0;
    EXPECT_TRUE(FinishInterruptedMoves(out, store, Count, &finished, error));
    EXPECT_EQ(0, finished);
    EXPECT_TRUE(PathExists(move.source));
    EXPECT_TRUE(PathExists(recordPath));
    CloseHandle(holder);

    EXPECT_TRUE(FinishInterruptedMoves(out, store, Count, &finished, error));
    EXPECT_EQ(1, finished);
    EXPECT_FALSE(PathExists(move.source));
    EXPECT_EQ("sent", Content(move.placed));
    EXPECT_FALSE(PathExists(recordPath));
  }
}

// A record of a move is in the store while its move goes on, and gone with
// it: the record file removed when it goes, and a move across volumes,
// which writes one, leaves the store as it found it.
TEST(MoveRecords, ARecordGoesWithItsMove) {
  TempDir dir;
  MoveRecords store(L"sg", S(dir / L"store"));
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  const std::wstring source = dir / L"in\\a.txt";
  ASSERT_TRUE(WriteFileBytes(source, "sent"));
  MoveRecord record;
  uint32_t error = 0;
  ASSERT_TRUE(FileIdOf(S(dir / L"out"), record.folder, error));
  ASSERT_TRUE(FileStateOf(S(source), record.sourceState, error));
  record.source = S(source);
  record.name = String(L"a.txt");
  record.copyName = String(L"~sgmv00000001.tmp");
  record.copy = record.sourceState.id;
  {
    MoveRecordFile written(store);
    ASSERT_TRUE(written.Write(record, error));
    EXPECT_EQ(1u, ListNames(dir / L"store").size());
  }
  EXPECT_EQ(0u, ListNames(dir / L"store").size());

  OtherVolume other;
  if (other.path().empty()) GTEST_SKIP() << "no second volume here";
  HeldFolder folder;
  ASSERT_TRUE(folder.Hold(S(other.path()), error)) << error;
  HeldFile held;
  ASSERT_TRUE(held.Hold(S(source), error)) << error;
  FileId placed;
  ASSERT_TRUE(held.MoveInto(folder, &store, placed, error)) << error;
  EXPECT_FALSE(PathExists(source));
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(other.path() + L"\\a.txt", &bytes));
  EXPECT_EQ("sent", bytes);
  EXPECT_EQ(0u, ListNames(dir / L"store").size());
}

// A store below a folder of local data is used only when neither it, the
// owner's folder nor a folder between the local data and the profile is a
// link; one that cannot be made says why, and nothing is written to it.
TEST(MoveRecords, AStoreReachedThroughALinkOrNotMadeIsNotUsed) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"profile\\AppData\\Local"));
  ASSERT_TRUE(MakeFolder(dir / L"elsewhere\\Moves"));
  ASSERT_TRUE(MakeFolder(dir / L"data"));
  const std::wstring local = dir / L"profile\\AppData\\Local";
  MoveRecord record;
  uint32_t error = 0;
  ASSERT_TRUE(FileIdOf(S(dir / L"data"), record.folder, error));
  record.source = S(dir / L"data\\a.txt");
  record.name = String(L"a.txt");
  record.copyName = String(L"~sgmv00000001.tmp");
  struct Case {
    const char* what;
    std::wstring link, target;   // a Unix link made for the case, or none
    std::wstring file;           // a file made where a folder of the store goes
    uint32_t error;              // of Ready (0: ready)
  } cases[] = {
      {"plain folders", L"", L"", L"", 0},
      {"the store a link", local + L"\\sg\\Moves", dir / L"elsewhere\\Moves", L"",
       ERROR_CANT_ACCESS_FILE},
      {"the owner's folder a link", local + L"\\sg", dir / L"elsewhere", L"", ERROR_CANT_ACCESS_FILE},
      {"a folder above inside the profile a link", dir / L"profile\\AppData", dir / L"profile\\Real",
       L"", ERROR_CANT_ACCESS_FILE},
      {"the owner's folder a file", L"", L"", local + L"\\sg", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(local + L"\\sg");
    std::unique_ptr<UnixLink> link;
    if (!c.link.empty()) {
      if (c.link == dir / L"profile\\AppData") {
        ASSERT_TRUE(MoveFileW(c.link.c_str(), c.target.c_str()));
      } else {
        ASSERT_TRUE(MakeFolder(FolderOf(c.link)));
      }
      link.reset(new UnixLink(UnixPathOf(c.target), c.link));
      ASSERT_TRUE(link->Made());
    }
    if (!c.file.empty()) {
      ASSERT_TRUE(WriteFileBytes(c.file, "not a folder"));
    }
    MoveRecords store(L"sg", S(local), S(dir / L"profile"));
    EXPECT_EQ(std::wstring(local + L"\\sg\\Moves"), std::wstring(store.Folder().TextW()));
    EXPECT_EQ(c.error == ERROR_CANT_ACCESS_FILE, store.IsLink());
    EXPECT_EQ(c.error == 0, store.Ready(error));
    EXPECT_EQ(c.error, error);
    // A linked store finishes nothing, whatever it holds.
    if (c.error == ERROR_CANT_ACCESS_FILE) {
      EXPECT_FALSE(FinishInterruptedMoves(S(dir / L"data"), store, nullptr, nullptr, error));
      EXPECT_EQ(static_cast<uint32_t>(ERROR_CANT_ACCESS_FILE), error);
    }
    String path;
    EXPECT_EQ(c.error == 0, store.Write(record, path, error));
    // Nothing was written where the link leads.
    EXPECT_EQ(0u, ListNames(dir / L"elsewhere\\Moves").size());
    if (c.error == 0) {
      EXPECT_TRUE(PathExists(std::wstring(path.TextW())));
    }
    if (c.link == dir / L"profile\\AppData") {
      link.reset();
      ASSERT_TRUE(MoveFileW(c.target.c_str(), c.link.c_str()));
    }
    if (!c.file.empty()) DeleteFileW(c.file.c_str());
  }
}

// Brief locks are waited out with a linear backoff up to one bound for
// all the steps of a file; other failures are not waited on at all.
TEST(BriefLockRetry, WaitsLinearlyWithinOneBound) {
  BriefLockRetry retry;
  EXPECT_FALSE(retry.WaitToRetry(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(retry.WaitToRetry(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(0u, retry.Waited());
  int tries = 0;
  uint32_t last = 0;
  const DWORD start = GetTickCount();
  while (retry.WaitToRetry(tries % 2 ? ERROR_LOCK_VIOLATION : ERROR_SHARING_VIOLATION)) {
    ++tries;
    EXPECT_EQ(tries * BriefLockRetry::kStepMs, retry.Waited() - last);
    last = retry.Waited();
  }
  EXPECT_EQ(12, tries);
  EXPECT_EQ(BriefLockRetry::kBoundMs, retry.Waited());
  // The waits really passed (a lower bound only).
  EXPECT_GE(GetTickCount() - start, BriefLockRetry::kBoundMs - 50);
  EXPECT_FALSE(retry.WaitToRetry(ERROR_SHARING_VIOLATION));
}

// A file held open without sharing for less than the bound is held and
// moved once it is let go; one held for longer fails with the sharing
// violation, the file in its place.
TEST(HeldFile, BriefLocksAreWaitedOut) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  for (DWORD holdMs : {300u, 4000u}) {
    SCOPED_TRACE(holdMs);
    const std::wstring source = dir / L"a.txt";
    ASSERT_TRUE(WriteFileBytes(source, "a"));
    struct Hold {
      std::wstring path;
      DWORD ms;
      HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      static DWORD WINAPI Run(void* context) {
        Hold& self = *static_cast<Hold*>(context);
        HANDLE h = CreateFileW(self.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        SetEvent(self.opened);
        Sleep(self.ms);   // the lock's length is the case itself
        CloseHandle(h);
        return 0;
      }
    } hold{source, holdMs};
    HANDLE thread = CreateThread(nullptr, 0, Hold::Run, &hold, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hold.opened, 10000)) << "the holder never opened";
    BriefLockRetry retry;
    HeldFile held;
    held.RetryBriefLocks(retry);
    uint32_t error = 0;
    FileId placed;
    const bool moved = held.Hold(S(source), error) && held.MoveInto(S(dir / L"out"), placed, error);
    EXPECT_EQ(holdMs < BriefLockRetry::kBoundMs, moved);
    if (!moved) {
      EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), error);
    }
    EXPECT_NE(moved, PathExists(source));
    EXPECT_EQ(moved, PathExists(dir / L"out\\a.txt"));
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(hold.opened);
    DeleteFileW(source.c_str());
    DeleteFileW((dir / L"out\\a.txt").c_str());
  }
}

// The move folder held: it cannot be renamed or removed meanwhile; one
// replaced anyway (from outside Windows' sharing rules) is refused before
// anything is written, and so is a name that is the short name of another
// file there. A folder named that is a link says so.
TEST(HeldFolder, ReplacedFolderAndShortNamesAreRefused) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  ASSERT_TRUE(MakeFolder(dir / L"victim"));
  ASSERT_TRUE(WriteFileBytes(dir / L"victim\\a.txt", "victim"));
  HeldFolder folder;
  uint32_t error = 0;
  ASSERT_TRUE(folder.Hold(S(dir / L"out"), error));
  EXPECT_FALSE(folder.IsLink());
  EXPECT_TRUE(folder.StillThere(error));
  EXPECT_FALSE(MoveFileW((dir / L"out").c_str(), (dir / L"away").c_str()));
  EXPECT_FALSE(RemoveDirectoryW((dir / L"out").c_str()));

  // A short-name twin: the long name's short form named by another file.
  ASSERT_TRUE(WriteFileBytes(dir / L"out\\longfilename.txt", "archived"));
  const std::wstring shortForm = ShortForm(dir / L"out\\longfilename.txt");
  const std::wstring shortName = shortForm.substr(shortForm.rfind(L'\\') + 1);
  ASSERT_NE(L"longfilename.txt", shortName);
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  ASSERT_TRUE(WriteFileBytes(dir / L"in\\" + shortName, "unrelated"));
  HeldFile twin;
  FileId placed;
  ASSERT_TRUE(twin.Hold(S(dir / L"in\\" + shortName), error));
  EXPECT_FALSE(twin.MoveInto(folder, nullptr, placed, error));
  EXPECT_EQ(kNameOfAnotherFile, error);
  twin.Release();
  EXPECT_EQ("archived", Content(dir / L"out\\longfilename.txt"));

  // Swapped on the Unix side, where no sharing mode applies.
  ASSERT_TRUE(RenameOnUnixSide(dir / L"out", dir.path(), L"away"));
  UnixLink link(L"victim", dir / L"out");
  ASSERT_TRUE(link.Made());
  EXPECT_FALSE(folder.StillThere(error));
  EXPECT_EQ(kMoveFolderReplaced, error);
  ASSERT_TRUE(WriteFileBytes(dir / L"in\\a.txt", "inbox"));
  HeldFile held;
  ASSERT_TRUE(held.Hold(S(dir / L"in\\a.txt"), error));
  EXPECT_FALSE(held.MoveInto(folder, nullptr, placed, error));
  EXPECT_EQ(kMoveFolderReplaced, error);
  held.Release();
  EXPECT_EQ("victim", Content(dir / L"victim\\a.txt"));
  EXPECT_EQ("inbox", Content(dir / L"in\\a.txt"));

  HeldFolder linked;
  ASSERT_TRUE(linked.Hold(S(dir / L"out"), error));
  EXPECT_TRUE(linked.IsLink());
  EXPECT_TRUE(IsLinkItself(S(dir / L"out")));
  EXPECT_FALSE(IsLinkItself(S(dir / L"away")));
}

// What the held folder tells of a file by its open handle is what the
// system tells of the file's path: for a file in the folder, where only
// the index is asked, and for files elsewhere (another folder, another
// volume), which get the system's whole answer, never the folder's volume.
TEST(HeldFolder, IdentitiesOfFilesAgreeWithTheSystem) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  ASSERT_TRUE(MakeFolder(dir / L"elsewhere"));
  std::vector<std::wstring> paths = {dir / L"out\\a.txt", dir / L"elsewhere\\a.txt"};
  OtherVolume other;
  if (!other.path().empty()) paths.push_back(other.path() + L"\\a.txt");
  HeldFolder folder;
  uint32_t error = 0;
  ASSERT_TRUE(folder.Hold(S(dir / L"out"), error));
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    ASSERT_TRUE(WriteFileBytes(path, "a"));
    FileId expected, got;
    ASSERT_TRUE(FileIdOf(S(path), expected, error));
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    EXPECT_TRUE(folder.IdOfFileInside(handle, got, error));
    CloseHandle(handle);
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(expected.volume, got.volume);
    EXPECT_EQ(expected.device, got.device);
  }
  // The check by path still tells the folder from another one put in its
  // place, with the same final path.
  ASSERT_TRUE(RenameOnUnixSide(dir / L"out", dir.path(), L"away"));
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  EXPECT_FALSE(folder.StillThere(error));
  EXPECT_EQ(kMoveFolderReplaced, error);
}

// The hand-over of one run, step by step: each refusal of a claim with its
// own reason, a claim held by another process and taken after it let go, a
// file changed between claim and completion left where it was, and a name
// filled once. Only the owner given decides which locks are shared.
TEST(HandOver, ClaimAndCompleteByTheProtocol) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  ASSERT_TRUE(MakeFolder(dir / L"in2"));
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  const std::wstring a = dir / L"in\\a.txt", twin = dir / L"in\\twin.txt";
  ASSERT_TRUE(WriteFileBytes(a, "a"));
  ASSERT_TRUE(CreateHardLinkW(twin.c_str(), a.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(dir / L"in\\b.txt", "b"));
  ASSERT_TRUE(WriteFileBytes(dir / L"in2\\a.txt", "other a"));
  MoveRecords store(L"sg", S(dir / L"store"));
  HandOver handOver(L"sg", store);
  uint32_t error = 0;
  ASSERT_TRUE(handOver.OpenMoveFolder(S(dir / L"out"), error)) << error;

  {
    SCOPED_TRACE("refused before anything is taken");
    FileClaim gone, altered;
    EXPECT_FALSE(handOver.Claim(S(dir / L"in\\gone.txt"), false, gone, error));
    EXPECT_TRUE(IsMissingFileError(error)) << error;
    EXPECT_FALSE(handOver.Claim(S(dir / L"in\\a.txt."), false, altered, error));
    EXPECT_EQ(kNameAltered, error);
  }
  {
    SCOPED_TRACE("a file handed over once, under two names");
    FileClaim claim, again;
    ASSERT_TRUE(handOver.Claim(S(a), false, claim, error)) << error;
    handOver.Started(claim);
    EXPECT_FALSE(handOver.Claim(S(twin), false, again, error));
    EXPECT_EQ(kHandedOverEarlier, error);
    EXPECT_STREQ(a.c_str(), again.EarlierName().TextW());
    ASSERT_TRUE(handOver.Complete(claim, error)) << error;
    EXPECT_EQ("a", Content(dir / L"out\\a.txt"));
    EXPECT_FALSE(PathExists(a));
  }
  {
    SCOPED_TRACE("a name that this run filled in the move folder");
    FileClaim claim;
    EXPECT_FALSE(handOver.Claim(S(dir / L"in2\\a.txt"), false, claim, error));
    EXPECT_EQ(kNameFilledEarlier, error);
    EXPECT_EQ("other a", Content(dir / L"in2\\a.txt"));
  }
  {
    SCOPED_TRACE("changed between claim and completion");
    FileClaim claim;
    ASSERT_TRUE(handOver.Claim(S(dir / L"in\\b.txt"), false, claim, error)) << error;
    handOver.Started(claim);
    ASSERT_TRUE(WriteFileBytes(dir / L"in\\b.txt", "b, longer"));
    EXPECT_FALSE(handOver.Complete(claim, error));
    EXPECT_EQ(kFileChanged, error);
    EXPECT_EQ("b, longer", Content(dir / L"in\\b.txt"));
    EXPECT_FALSE(PathExists(dir / L"out\\b.txt"));
  }
  const std::wstring c = dir / L"in\\c.txt";
  ASSERT_TRUE(WriteFileBytes(c, "c"));
  for (const wchar_t* owner : {L"sg", L"another"}) {
    SCOPED_TRACE(std::string("another process of the owner ") +
                 std::string(owner, owner + wcslen(owner)) + " holds the file's lock");
    FileId id;
    ASSERT_TRUE(FileIdOf(S(c), id, error));
    LockHolder holder;
    holder.name = IdentityLockName(owner, L"file", id);
    HANDLE thread = CreateThread(nullptr, 0, LockHolder::Run, &holder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(holder.taken, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(holder.took);
    FileClaim claim;
    const bool claimed = handOver.Claim(S(c), false, claim, error);
    if (wcscmp(owner, L"sg") == 0) {
      EXPECT_FALSE(claimed);
      EXPECT_EQ(kClaimedElsewhere, error);
      // The other process hands it over (here: replaces it) and lets go.
      ASSERT_TRUE(WriteFileBytes(dir / L"in\\c2.txt", "c, new"));
      ASSERT_TRUE(MoveFileExW((dir / L"in\\c2.txt").c_str(), c.c_str(), MOVEFILE_REPLACE_EXISTING));
      SetEvent(holder.release);
      ASSERT_TRUE(claim.Lock().Wait(10000, error)) << error;
      EXPECT_FALSE(handOver.ClaimAfterWait(claim, error));
      EXPECT_EQ(kHandedOverElsewhere, error);
    } else {
      EXPECT_TRUE(claimed) << error;
      SetEvent(holder.release);
    }
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(holder.taken);
    CloseHandle(holder.release);
  }
}
