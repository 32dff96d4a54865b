// The directory walker: lists the files that match one path pattern, with
// their full paths, optionally in every folder below the pattern's folder.
#pragma once
#include <stdint.h>

#include "sg_fileid.h"
#include "sg_handle.h"
#include "sg_string.h"
#include "sg_types.h"
#include "sg_vector.h"

struct _WIN32_FIND_DATAW;   // WIN32_FIND_DATAW

// One enumerated directory entry. After FindFiles, name holds the full path.
// A new record has empty names, zero attributes and size, and time stamps
// marked as not set (month 0, hour -1). Copying a record copies its texts.
struct FileInfoW {
  uint32_t attributes = 0;   // FILE_ATTRIBUTE_* bits; 0x10 marks a folder
  uint64_t size = 0;
  String name;
  String shortName;          // the 8.3 alternate name, often empty
  TimeStamp lastAccess;      // UTC
  TimeStamp lastWrite;       // UTC
  TimeStamp creation;        // UTC

  bool IsFolder() const { return (attributes & 0x10) != 0; }   // FILE_ATTRIBUTE_DIRECTORY
  // Takes over what the system's find data says. A time the system cannot
  // convert leaves its stamp as it was.
  void Fill(const _WIN32_FIND_DATAW& data);
};

// True for a name the walker uses: not empty, not "." or "..", and none of
// the characters of "/\"<>|*?;" (so names with a semicolon are skipped).
bool AcceptableEntryName(const wchar_t* name);

// True for the name form of the work files that a move leaves in a folder
// while it copies ("~sgmv", eight hexadecimal digits, ".tmp", in any letter
// case): such a file is half written, and no walk lists it.
bool IsWorkFileName(const wchar_t* name, int length);

// One running directory search over FindFirstFileW / FindNextFileW. Entries
// whose names are not acceptable are passed over. Idle (no handle) or
// searching; destruction closes the search.
class FileFinder {
 public:
  FileFinder() = default;
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // Closes any running search, then starts one on the pattern (one trailing
  // backslash removed). True when an acceptable entry was found; record (may
  // be null) receives it. On false the last-error value is the system's.
  bool FindFirst(const wchar_t* pattern, FileInfoW* record);
  // The next acceptable entry; false (and idle) when there is none.
  bool FindNext(FileInfoW* record);
  // The same, handing over the system's find data as it came (its name
  // NUL-terminated within the array). With foldersOnly, the system is told
  // that only folders are wanted and that short names are not: files may
  // still come, and the short name is then empty.
  bool FindFirstData(const wchar_t* pattern, _WIN32_FIND_DATAW& data, bool foldersOnly = false);
  bool FindNextData(_WIN32_FIND_DATAW& data);
  void Close() { handle_.Close(); }
  bool IsSearching() const { return handle_.IsValid(); }
  // From now on, names holding any of the characters of "/\"<>|*?;" are
  // passed on too: only "." and ".." are dropped (the walker names such
  // entries instead of dropping them without a word).
  void KeepUnusableNames() { keepUnusable_ = true; }

 private:
  bool Acceptable(const wchar_t* name) const;

  ScopedFindHandle handle_;
  bool keepUnusable_ = false;
};
// The first acceptable entry that the path (a name or a wildcard pattern)
// finds, with its bare name. True when there was one.
bool LookUpFile(const wchar_t* path, FileInfoW& record);
inline bool LookUpFile(const String& path, FileInfoW& record) {
  return LookUpFile(path.TextW(), record);
}

// Option bits of FindFiles.
struct FindFilesOptions {
  // Also search every folder below the pattern's folder, at any depth.
  static constexpr int Recurse = 0x2;
  // Append to the records instead of emptying them first.
  static constexpr int KeepList = 0x10;
};

// Why a walk passed over what it met.
enum class PassedOverReason {
  kSemicolon,      // a file whose path holds a semicolon
  kUnusableName,   // a name that Windows cannot hold: one of \ / * ? " < > | in it
  kLink,           // a link (a junction, a symbolic link) met while walking
};

// Receives, in order, each file that a walk finds.
class FileSink {
 public:
  // folder: the search folder the file was found in (empty for a pattern
  // without a folder); data: the system's find data of the file, whose name
  // is acceptable. JoinFoundPath makes the file's path of the two. named:
  // the file is what the pattern names as typed (a name without wildcards,
  // in the pattern's own folder); every other file was met while walking,
  // and a link among those (which the listing does not always show) must
  // not be handed over.
  virtual void Found(const String& folder, const _WIN32_FIND_DATAW& data, bool named) = 0;
  // A file the pattern matches that is passed over, never handed to Found:
  // its path holds a semicolon, its name is one Windows cannot hold, or the
  // listing shows it to be a link met while walking. Nothing happens by
  // default.
  virtual void PassedOver(const String& folder, const _WIN32_FIND_DATAW& data,
                          PassedOverReason why) {
    (void)folder;
    (void)data;
    (void)why;
  }
  // A folder below the pattern's folder that could not be searched for any
  // reason but holding no match (access denied, a sharing violation, a path
  // too long): pattern is the search that failed, error the system's
  // reason. Its files, and what lies below it, are not known. Nothing
  // happens by default.
  virtual void Unsearchable(const String& pattern, uint32_t error) {
    (void)pattern;
    (void)error;
  }
  // A folder below the pattern's folder that is not entered: a folder link,
  // or a name Windows cannot hold (why says which). pattern is the search it
  // would have had. Nothing happens by default.
  virtual void NotEntered(const String& pattern, PassedOverReason why) {
    (void)pattern;
    (void)why;
  }

 protected:
  ~FileSink() = default;
};

// out becomes the folder joined with the entry name as JoinPaths joins them
// (a backslash between, none after a trailing backslash or a bare drive, the
// name alone for an empty folder), in a block of exactly that size.
void JoinFoundPath(String& out, const String& folder, const wchar_t* name);

// Lists the files (never folders) that match the pattern, each record's name
// holding the full path (the pattern's folder joined with the entry's name; a
// pattern without a folder gives bare names). A pattern ending in " /s" in
// any letter case searches recursively too. The pattern is canonicalized
// first, so "." and ".." segments do not show in the paths. Order: the
// folder's files as the system enumerates them, then, with Recurse, each
// subfolder depth first. Nothing is reported: a folder that cannot be read
// contributes nothing, unless the sink takes note of it (FileSink), and so
// do files whose path holds a semicolon or whose name Windows cannot hold. A
// folder whose name ends in a dot or a space is searched by its exact name
// (the system's path rules would reach another folder, or none): its files
// are found with their true paths.
//
// Links met while walking are never followed: a folder link (a junction, a
// symbolic link, a volume mounted on a folder: a reparse point that stands
// for another name, as the listing shows it) below the pattern's folder is
// not entered, and a file that the listing shows to be a link is passed over
// unless the pattern names it as typed. What the user typed is used as
// typed: the pattern's own folder is searched even when it is a link. The
// listing tells this at no cost; no folder is asked for its identity but
// where a move folder is to be left out (ExcludedFolder).
void FindFiles(const String& pattern, Vector<FileInfoW>& records, int options);

// A folder that a walk leaves out: its identity, the name it is listed
// under in its parent and its creation time. Only subfolders of that name
// or that creation time, and folder links, are asked for their identity, so
// the folder is left out whatever path names it (a mapped drive, a link from
// outside the tree) at almost no cost; a folder link that leads to it is
// left out without a word.
struct ExcludedFolder {
  FileId id;
  String name;
  uint64_t created = 0;   // its creation time: a subfolder with the same one is asked too
  // Takes both from the folder's path. False when the folder cannot be
  // asked for its identity: then it cannot be told apart, and nothing may
  // be excluded with this record.
  bool Set(const String& path);
};

// The same walk handing each file to the sink. A subfolder that is the
// excluded folder (may be null) is not entered, whatever path leads to it;
// the pattern's own folder is searched even when it is that folder.
void FindFiles(const String& pattern, FileSink& sink, int options, const ExcludedFolder* excluded);
