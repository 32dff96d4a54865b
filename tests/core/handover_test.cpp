// File states taken by a reader that keeps volume serial numbers by folder,
// and a held file's state against one taken earlier, on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_layout.h"
#include "sg_test_support.h"

namespace {

String S(const std::wstring& text) { return String(text.c_str()); }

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
    self.took = lock.TryTake(self.name);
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
    EXPECT_FALSE(lock.TryTake(String(name)));
    EXPECT_FALSE(lock.Wait(50));
    EXPECT_FALSE(lock.Held());
    SetEvent(holder.release);
    EXPECT_TRUE(lock.Wait(10000));
    EXPECT_TRUE(lock.Held());
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(holder.taken);
    CloseHandle(holder.release);
    lock.Release();
    // Nobody refers to it any more: the next taker makes it again.
    MachineLock again;
    EXPECT_TRUE(again.TryTake(String(name)));
  }
}

// The record store: a record written is read back whole; one cut short, of
// another form or of another move folder is not a record; records are
// listed only by the move folder they belong to.
TEST(MoveRecords, RoundTripAndWhatIsNotARecord) {
  TempDir dir;
  MoveRecords store(S(dir / L"store"));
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
  store.List(other, listed);
  EXPECT_EQ(0, listed.Count());
  store.List(record.folder, listed);
  ASSERT_EQ(1, listed.Count());
  EXPECT_TRUE(listed.Get(0)->Equals(path));

  MoveRecord back;
  ASSERT_TRUE(MoveRecords::Read(path, record.folder, back));
  EXPECT_TRUE(back.folder == record.folder);
  EXPECT_TRUE(back.source.Equals(record.source));
  EXPECT_TRUE(back.sourceState == record.sourceState);
  EXPECT_TRUE(back.name.Equals(record.name));
  EXPECT_TRUE(back.copyName.Equals(record.copyName));
  EXPECT_TRUE(back.copy == record.copy);
  // Read for another folder, the same file is not its record.
  EXPECT_FALSE(MoveRecords::Read(path, other, back));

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
    EXPECT_FALSE(MoveRecords::Read(path, record.folder, back));
  }
}

// Only this account's store is acted on: a whole, true record in the move
// folder or in another folder finishes nothing; the same record in the
// store finishes the move, and is gone afterwards.
TEST(MoveRecords, OnlyTheStoreIsActedOn) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  std::wstring source = dir / L"in\\a.txt", placed = dir / L"out\\a.txt";
  ASSERT_TRUE(WriteFileBytes(source, "sent"));
  ASSERT_TRUE(WriteFileBytes(placed, "sent"));
  MoveRecord record;
  uint32_t error = 0;
  ASSERT_TRUE(FileIdOf(S(dir / L"out"), record.folder, error));
  ASSERT_TRUE(FileStateOf(S(source), record.sourceState, error));
  ASSERT_TRUE(FileIdOf(S(placed), record.copy, error));
  record.source = S(source);
  record.name = String(L"a.txt");
  record.copyName = String(L"~sgmv00000001.tmp");

  int finished = 0;
  auto count = [](const String&, void* context) { ++*static_cast<int*>(context); };
  for (const wchar_t* foreign : {L"out", L"elsewhere"}) {
    SCOPED_TRACE(std::string(foreign, foreign + wcslen(foreign)));
    MoveRecords there(S(dir / foreign));
    String path;
    ASSERT_TRUE(there.Write(record, path, error));
    MoveRecords store(S(dir / L"store"));
    FinishInterruptedMoves(S(dir / L"out"), store, count, &finished);
    EXPECT_EQ(0, finished);
    EXPECT_TRUE(PathExists(source));
    EXPECT_TRUE(PathExists(std::wstring(path.TextW())));   // not ours: left alone
  }
  MoveRecords store(S(dir / L"store"));
  String path;
  ASSERT_TRUE(store.Write(record, path, error));
  FinishInterruptedMoves(S(dir / L"out"), store, count, &finished);
  EXPECT_EQ(1, finished);
  EXPECT_FALSE(PathExists(source));
  EXPECT_TRUE(PathExists(placed));
  EXPECT_FALSE(PathExists(std::wstring(path.TextW())));
}
