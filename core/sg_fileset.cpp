// File-set specifications.
#include "sg_fileset.h"

#include <string.h>
#include <wchar.h>

#include "sg_charcase.h"
#include "sg_environment.h"
#include "sg_fatal.h"
#include "sg_fileid.h"
#include "sg_filetests.h"
#include "sg_handle.h"
#include "sg_hashtable.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

const int kSeenSetBuckets = 81;

void AppendW(String& text, const wchar_t* more) {
  text.AppendListW(more, static_cast<const wchar_t*>(nullptr));
}

// True when the text holds anything but white space, looking at every
// character (a NUL counts as something: it ends a line of its own).
bool HasContent(const String& text) {
  int n = text.CountW();
  const wchar_t* p = text.TextW();
  for (int i = 0; i < n; ++i) {
    if (!IsWhiteW(p[i])) return true;
  }
  return false;
}

void RemoveFront(String& text, int count) {
  if (count >= text.CountW()) {
    text.Clear();
  } else if (count > 0) {
    text.ReplaceW(0, count, nullptr, 0);
  }
}

void TrimW(String& text) {
  text.TrimLeftW();
  text.TrimRightW();
}

void AppendSpecificationMessage(String& messages, const String& rawLine, const wchar_t* what) {
  AppendW(messages, L"The specification \"");
  messages.AppendW(rawLine.TextW(), rawLine.CountW());
  AppendW(messages, what);
}

// "The file" / "The folder", " specification" for wildcards, the part, the
// line reference where the specification has more than one line, and the
// verdict.
void AppendNoMatchMessage(String& messages, const String& part, int lineNumber,
                          const String& remaining) {
  bool wildcards = wcspbrk(part.TextW(), L"*?") != nullptr;
  AppendW(messages, part.LastCharW() == L'\\' ? L"The folder" : L"The file");
  if (wildcards) AppendW(messages, L" specification");
  AppendW(messages, L" \"");
  messages.AppendW(part.TextW(), part.CountW());
  AppendW(messages, L"\" ");
  if (lineNumber > 1 || HasContent(remaining)) messages.AppendFormatW(L"on line %d ", lineNumber);
  AppendW(messages, wildcards ? L"does not match any files.\r\n" : L"does not exist.\r\n");
}

bool IsRooted(const String& folder) {
  const wchar_t* p = folder.TextW();
  while (IsWhiteW(*p)) ++p;
  return p[0] == L'\\' || (IsAsciiLetterW(p[0]) && p[1] == L':');
}

// A path folded by the file-name rule (FoldFileName), in a block of
// exactly its size: the seen set's key and the text of a repeated-file
// notice.
void LowerCopy(String& out, const String& path) {
  const int n = path.CountW();
  if (n == 0) {
    out.Clear();
    return;
  }
  wchar_t* to = out.SetCountExactW(n);
  FoldFileName(path.TextW(), n, to);
}

// True when the folder of a part with wildcards is there and can be
// listed, so that the part matching nothing means an empty match. The part
// is taken as the walk takes it.
bool FolderCanBeListed(const String& part) {
  String pattern(part);
  pattern.RemoveSuffixNoCaseW(L" /s");
  pattern.RemoveTrailingBackslashW();
  CanonicalizePath(pattern);
  const String folder = FolderPart(pattern);
  if (folder.IsEmpty()) return false;
  String storage;
  const DWORD attributes = GetFileAttributesW(PathForSystem(folder, storage));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  WIN32_FIND_DATAW data;
  ScopedFindHandle search(
      FindFirstFileW(PathForSystem(JoinPaths(folder, String(L"*")), storage), &data));
  if (search) return true;
  const DWORD error = GetLastError();
  // A root without entries has not even "." and "..".
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
}

// Where accepted files go: records (the find data filled in, the name
// holding the path) or bare paths.
struct Output {
  Vector<FileInfoW>* records = nullptr;
  Vector<String>* paths = nullptr;
  ExpansionReport* report = nullptr;
  int Listed() const { return paths ? paths->Count() : records->Count(); }
  // The path of the file listed at index.
  const String& PathAt(int index) const {
    return paths ? *paths->Get(index) : records->Get(index)->name;
  }
};

struct Collector final : FileSink {
  Output output;
  String& messages;
  const ExcludedFolder* excluded = nullptr;
  String remaining;
  String baseFolder;
  // Lower-cased paths, each with the index of its file in the output (-1
  // for a file passed over).
  HashTable<int, String> seen;
  // Paths of files accepted beside a file whose path differs in letter
  // case alone.
  HashTable<bool, String> twins;
  HashTable<String, FileId> partFolders;   // the first spelling of each part's folder
  int lineNumber = 0;
  int foundInPart = 0;
  bool noticesGrown = false;
  String path;   // the file being looked at
  String lower;  // its key in the seen set

  Collector(const Output& o, String& m)
      : output(o), messages(m), seen(kSeenSetBuckets), twins(kSeenSetBuckets),
        partFolders(kSeenSetBuckets) {}

  void Run(const String& specification);
  void HandleLine();
  bool TakeLineFolder(String& work, String& folder, const String& rawLine);
  void HandleParts(String& work, const String& folder, bool recurse);
  void HandlePart(String& part, const String& folder, bool recurse);
  void Found(const String& folder, const WIN32_FIND_DATAW& data, bool named) override;
  void PassedOver(const String& folder, const WIN32_FIND_DATAW& data,
                  PassedOverReason why) override;
  void Unsearchable(const String& pattern, uint32_t error) override;
  void NotEntered(const String& pattern, PassedOverReason why) override;
  PassedOverEntry* AddPassedOver(bool folder);
  bool IsNew(const String& folder, const WIN32_FIND_DATAW& data, int index, int& earlier);
  bool IsCaseTwin(int earlier);
  void NoteNamed(int index);
  bool UseFirstSpelling(String& part);
  void AppendDuplicateNotice(const wchar_t* what);
};

void Collector::Run(const String& specification) {
  // The specification may be a range of the caller's messages or records;
  // take the copy before anything changes.
  remaining = specification;
  if (output.records) output.records->Clear();
  if (output.paths) output.paths->Clear();
  if (output.report) {
    output.report->passedOver.Clear();
    output.report->named.Clear();
    output.report->missingParts = 0;
    output.report->partInExcludedFolder.Clear();
  }
  baseFolder = CurrentFolder();
  while (remaining.CountW() > 0) HandleLine();
  // Duplicate notices grew the text by doubling its room; give back what is
  // left over.
  if (noticesGrown) messages.SetLengthExact(messages.Length());
}

void Collector::HandleLine() {
  ++lineNumber;
  String rawLine;
  remaining.TakeLineW(rawLine);

  String work(rawLine);
  TrimW(work);
  // Only this exact ending is taken off here; the walker itself honours
  // other letter cases for the last part of the line.
  bool recurse = work.RemoveSuffixW(L" /s");
  ExpandEnvironment(work);

  String folder;
  if (TakeLineFolder(work, folder, rawLine)) {
    HandleParts(work, folder, recurse);
  } else if (output.report) {
    // A line whose folder is malformed names nothing: a typo, not an
    // empty outbox.
    ++output.report->missingParts;
  }
}

// Takes the folder that leads the line off work into folder, the current
// folder when the line has none. False, with a notice, when that folder is
// of illegal syntax or relative: the line names no files then.
bool Collector::TakeLineFolder(String& work, String& folder, const String& rawLine) {
  String folderPart;
  bool hasFolder = false;
  if (!(work.CountW() >= 3 && wcsncmp(work.TextW(), L"..\\", 3) == 0)) {
    int b = LastSeparatorIndex(work);
    if (b > 0) {
      hasFolder = true;
      folderPart.AssignW(work.TextW(), b + 1);
      RemoveFront(work, b + 1);
      // 'C:\dir\x.txt' gives 'C:\dir', 'C:\x.txt' gives 'C:\'. A colon as
      // separator ('C:x.txt') stays, so that the folder is the drive.
      if (folderPart.CharW(b) == L'\\' && folderPart.CharW(b - 1) != L':') {
        folderPart.ReplaceW(b, 1, nullptr, 0);
      }
    }
  }
  if (hasFolder && work.IsEmpty()) {
    // 'C:\dir\' is the single part 'C:\dir'.
    work.Take(folderPart);
    hasFolder = false;
  }

  if (hasFolder) {
    folder.Take(folderPart);
    // False means there was nothing to do (an absolute folder); the folder
    // is used as the operation left it either way.
    ResolveRelativePath(folder, baseFolder);
  } else {
    folder = baseFolder;
  }

  int n = folder.CountW();
  wchar_t last = n > 0 ? folder.CharW(n - 1) : 0;
  if (last == L'\\' && n > 1) last = folder.CharW(n - 2);
  if (last == L'.' || IsWhiteW(last) || !PathSyntaxCheck(folder, true)) {
    AppendSpecificationMessage(messages, rawLine, L"\" is illegal syntax.\r\n");
    return false;
  }
  if (!IsRooted(folder)) {
    AppendSpecificationMessage(messages, rawLine, L"\" cannot be relative.\r\n");
    return false;
  }
  return true;
}

// Hands each semicolon-separated part of work to HandlePart.
void Collector::HandleParts(String& work, const String& folder, bool recurse) {
  while (!work.IsEmpty()) {
    // Double quotes do not protect a semicolon here.
    const wchar_t* text = work.TextW();
    const wchar_t* semicolon = wcschr(text, L';');
    String part;
    if (!semicolon) {
      part.Take(work);
    } else {
      int length = static_cast<int>(semicolon - text);
      part.AssignW(text, length);
      RemoveFront(work, length + 1);
    }
    HandlePart(part, folder, recurse);
  }
}

void Collector::HandlePart(String& part, const String& folder, bool recurse) {
  if (part.IsEmpty()) return;
  TrimW(part);
  part.StripEnclosingW(L'"');
  TrimW(part);
  ResolveRelativePath(part, folder);
  const bool inExcluded = UseFirstSpelling(part);
  if (inExcluded && output.report && output.report->partInExcludedFolder.IsEmpty())
    output.report->partInExcludedFolder = part;

  foundInPart = 0;
  FindFiles(part, *this, recurse ? FindFilesOptions::Recurse : 0, excluded);
  if (foundInPart == 0) {
    AppendNoMatchMessage(messages, part, lineNumber, remaining);
    // Only a pattern may match nothing, and only in a folder that is there.
    const bool wildcards = wcspbrk(part.TextW(), L"*?") != nullptr;
    if (output.report && (!wildcards || !FolderCanBeListed(part))) ++output.report->missingParts;
  }
}

// The part's folder under the spelling of the first part that named the
// same folder, by identity. True when that folder is the excluded one.
bool Collector::UseFirstSpelling(String& part) {
  String partFolder = FolderPart(part);
  FileId id;
  uint32_t error = 0;
  if (partFolder.IsEmpty() || !FileIdOf(partFolder, id, error)) return false;
  const bool inExcluded = excluded && id == excluded->id;
  String* first = partFolders.Find(id);
  if (!first) {
    partFolders.SetAndGrow(id, partFolder);
    return inExcluded;
  }
  if (!SameFileName(first->TextW(), first->CountW(), partFolder.TextW(), partFolder.CountW()))
    part = JoinPaths(*first, NamePart(part));
  return inExcluded;
}

// Whether the walk's file is met for the first time: its lower-cased path
// goes into the seen set with index, the place the file takes in the
// output, or a second meeting is reported (earlier: the place of the first,
// -1 for a file passed over). The path stays in path.
bool Collector::IsNew(const String& folder, const WIN32_FIND_DATAW& data, int index,
                      int& earlier) {
  ++foundInPart;
  JoinFoundPath(path, folder, data.cFileName);
  LowerCopy(lower, path);
  const int* first = seen.FindOrSetTakingKey(lower, index);
  if (!first) {
    seen.Grow();
    return true;
  }
  earlier = *first;
  if (IsCaseTwin(earlier)) return true;
  AppendDuplicateNotice(L"The file \"");
  return false;
}

// Whether path, whose lower-cased form is that of the file listed at
// earlier, is another file: a twin that differs from it in letter case
// alone, in a folder whose names are case-sensitive. Asked only of such
// meetings, so the identities cost nothing otherwise.
bool Collector::IsCaseTwin(int earlier) {
  if (earlier < 0) return false;
  const String& first = output.PathAt(earlier);
  if (first.Equals(path) || twins.Find(path)) return false;
  FileId firstId, id;
  uint32_t error = 0;
  if (!FileIdOf(first, firstId, error) || !FileIdOf(path, id, error) || firstId == id)
    return false;
  twins.SetAndGrow(path, true);
  return true;
}

// Notes the file listed at index as one a part names as typed, keeping the
// indexes ascending. A file named by one part and matched earlier by a
// pattern is the user's own all the same.
void Collector::NoteNamed(int index) {
  if (!output.report || index < 0) return;
  Vector<int>& named = output.report->named;
  int at = named.Count();
  while (at > 0 && *named.Get(at - 1) >= index) {
    if (*named.Get(at - 1) == index) return;
    --at;
  }
  named.InsertCopy(at, index);
}

// Each file the walk finds: kept when its lower-cased path is new, else
// reported. The path moves into the output and the lower-cased copy into
// the seen set; neither is copied again.
void Collector::Found(const String& folder, const WIN32_FIND_DATAW& data, bool named) {
  int earlier = -1;
  const int index = output.Listed();
  if (!IsNew(folder, data, index, earlier)) {
    if (named) NoteNamed(earlier);
    return;
  }
  if (named) NoteNamed(index);
  if (output.paths) {
    output.paths->AddNew()->Take(path);
  } else {
    FileInfoW* record = output.records->AddNew();
    record->Fill(data);
    record->name.Take(path);
  }
}

// A new entry of the report at the place the walk has reached; null
// without a report.
PassedOverEntry* Collector::AddPassedOver(bool folder) {
  if (!output.report) return nullptr;
  PassedOverEntry* entry = output.report->passedOver.AddNew();
  entry->position = output.Listed();
  entry->folder = folder;
  return entry;
}

void Collector::PassedOver(const String& folder, const WIN32_FIND_DATAW& data,
                           PassedOverReason why) {
  int earlier = -1;
  if (!IsNew(folder, data, -1, earlier)) return;
  if (PassedOverEntry* entry = AddPassedOver(false)) {
    entry->path.Take(path);
    entry->reason = why;
  }
}

void Collector::Unsearchable(const String& pattern, uint32_t error) {
  ++foundInPart;   // named on its own line: the part is not said to match nothing
  if (PassedOverEntry* entry = AddPassedOver(true)) {
    entry->path = pattern;
    entry->error = error;
  }
}

void Collector::NotEntered(const String& pattern, PassedOverReason why) {
  ++foundInPart;   // named on its own line, as a folder that cannot be searched
  if (PassedOverEntry* entry = AddPassedOver(true)) {
    entry->path = pattern;
    entry->reason = why;
  }
}

// what ("The file \""), the lower-cased path in lower,
// "\" occurs more than once.\r\n". Many of them (a folder named twice) would
// grow the text by small steps, copying it each time: the room is doubled
// instead.
void Collector::AppendDuplicateNotice(const wchar_t* what) {
  const wchar_t* before = what;
  static const wchar_t kAfter[] = L"\" occurs more than once.\r\n";
  const int beforeBytes = static_cast<int>(wcslen(before) * sizeof(wchar_t));
  const int afterBytes = static_cast<int>(sizeof kAfter - sizeof(wchar_t));
  const int64_t old = messages.Length();
  const int64_t bytes = old + beforeBytes + lower.Length() + afterBytes;
  if (bytes > INT32_MAX - 2) AllocationFailed(static_cast<size_t>(bytes));
  if (bytes > messages.Capacity() - 2) noticesGrown = true;
  int64_t slack = bytes < INT32_MAX / 2 ? bytes : INT32_MAX - 2 - bytes;
  if (slack < 2) slack = 2;
  char* block = messages.SetLengthWithSlack(static_cast<int>(bytes), static_cast<int>(slack));
  char* p = block + old;
  memcpy(p, before, beforeBytes);
  p += beforeBytes;
  if (lower.Length() > 0) memcpy(p, lower.Text(), static_cast<size_t>(lower.Length()));
  p += lower.Length();
  memcpy(p, kAfter, afterBytes);
}

}  // namespace

void CollectFiles(const String& specification, Vector<FileInfoW>& records, String& messages) {
  Output output;
  output.records = &records;
  Collector collector(output, messages);
  collector.Run(specification);
}

void CollectFiles(const wchar_t* specification, Vector<FileInfoW>& records, String& messages) {
  String copy(specification);
  CollectFiles(copy, records, messages);
}

namespace {

void Expand(const String& specification, Vector<String>& paths, String& messages,
            const String& excludedFolder, ExpansionReport* report) {
  // Copied first: the specification may be one of the paths.
  String copy(specification);
  Output output;
  output.paths = &paths;
  output.report = report;
  Collector collector(output, messages);
  ExcludedFolder excluded;
  if (!excludedFolder.IsEmpty() && excluded.Set(excludedFolder)) collector.excluded = &excluded;
  collector.Run(copy);
}

}  // namespace

void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages, const String& excludedFolder) {
  Expand(specification, paths, messages, excludedFolder, nullptr);
}

void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages, const String& excludedFolder,
                             ExpansionReport& report) {
  Expand(specification, paths, messages, excludedFolder, &report);
}

void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages) {
  ExpandFileSpecification(specification, paths, messages, String());
}

void ExpandFileSpecification(const wchar_t* specification, Vector<String>& paths,
                             String& messages) {
  String copy(specification);
  ExpandFileSpecification(copy, paths, messages, String());
}
