// File-set specifications.
#include "sg_fileset.h"

#include <wchar.h>

#include "sg_environment.h"
#include "sg_filetests.h"
#include "sg_hashtable.h"
#include "sg_latebind.h"
#include "sg_paths.h"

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
  messages.Append(rawLine.TextW(), rawLine.CountW() * static_cast<int>(sizeof(wchar_t)));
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
  messages.Append(part.TextW(), part.CountW() * static_cast<int>(sizeof(wchar_t)));
  AppendW(messages, L"\" ");
  if (lineNumber > 1 || HasContent(remaining)) messages.AppendFormatW(L"on line %d ", lineNumber);
  AppendW(messages, wildcards ? L"does not match any files.\r\n" : L"does not exist.\r\n");
}

bool IsRooted(const String& folder) {
  const wchar_t* p = folder.TextW();
  while (IsWhiteW(*p)) ++p;
  return p[0] == L'\\' || (IsAsciiLetterW(p[0]) && p[1] == L':');
}

struct Collector {
  Vector<FileInfoW>& records;
  String& messages;
  String remaining;
  String baseFolder;
  HashTable<bool, String> seen;
  Vector<FileInfoW> found;
  int lineNumber = 0;

  Collector(Vector<FileInfoW>& r, String& m) : records(r), messages(m), seen(kSeenSetBuckets) {}

  void HandleLine();
  void HandlePart(String& part, const String& folder, bool recurse);
};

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

  String folder;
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
    return;
  }
  if (!IsRooted(folder)) {
    AppendSpecificationMessage(messages, rawLine, L"\" cannot be relative.\r\n");
    return;
  }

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

  FindFiles(part, found, recurse ? FindFilesOptions::Recurse : 0);
  if (found.Count() == 0) {
    AppendNoMatchMessage(messages, part, lineNumber, remaining);
    return;
  }
  Position position;
  found.IterReset(position);
  while (FileInfoW* record = found.IterNext(position)) {
    String lower(record->name);
    LowerCaseInPlaceW(lower.BufferW(), lower.CountW());
    if (seen.Set(lower, true)) {
      int count = seen.Count();
      if (4 * static_cast<int64_t>(seen.BucketCount()) < count) {
        // ceil(count x 2.5)
        seen.Rehash(static_cast<int>((static_cast<int64_t>(count) * 5 + 1) / 2));
      }
      records.AddCopy(*record);
    } else {
      AppendW(messages, L"The file \"");
      messages.Append(lower.TextW(), lower.CountW() * static_cast<int>(sizeof(wchar_t)));
      AppendW(messages, L"\" occurs more than once.\r\n");
    }
  }
  found.Clear();
}

}  // namespace

void CollectFiles(const String& specification, Vector<FileInfoW>& records, String& messages) {
  Collector collector(records, messages);
  // The specification may be a range of the caller's messages or records;
  // take the copy before anything changes.
  collector.remaining = specification;
  records.Clear();
  collector.baseFolder = CurrentFolder();
  while (collector.remaining.CountW() > 0) collector.HandleLine();
}

void CollectFiles(const wchar_t* specification, Vector<FileInfoW>& records, String& messages) {
  String copy(specification);
  CollectFiles(copy, records, messages);
}

void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages) {
  // Copied first: the specification may be one of the paths.
  String copy(specification);
  paths.Clear();
  Vector<FileInfoW> records;
  CollectFiles(copy, records, messages);
  Position position;
  records.IterReset(position);
  while (FileInfoW* record = records.IterNext(position)) {
    paths.AddNew()->Take(record->name);
  }
}

void ExpandFileSpecification(const wchar_t* specification, Vector<String>& paths,
                             String& messages) {
  String copy(specification);
  ExpandFileSpecification(copy, paths, messages);
}
