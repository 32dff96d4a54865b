// File-set specifications: one or more lines, each holding file names or
// wildcard patterns separated by semicolons, optionally led by a folder and
// optionally ending in " /s" to search subfolders too. Relative folders and
// names are taken relative to the process's current folder.
//
// Problems never stop anything: each malformed line, each part that matches
// nothing and each file matched a second time appends one message line
// (ending in CR LF) to the caller's message text, and whatever was found is
// returned all the same.
#pragma once
#include "sg_string.h"
#include "sg_vector.h"
#include "sg_walker.h"

// Empties paths, then fills it with the full path of every matching file, in
// the order of the specification, each file once. Messages are appended to
// messages (never cleared here). A null specification counts as empty.
void ExpandFileSpecification(const wchar_t* specification, Vector<String>& paths,
                             String& messages);
// The same for a specification held in a String; a NUL character inside it
// ends a line like a line break does.
void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages);
// The same, leaving out the folder excludedFolder names (when it is not
// empty and exists) wherever a recursive search would enter it, by whatever
// path or link: files already moved there are not found again. A part whose
// own folder is that folder is still searched.
void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages, const String& excludedFolder);

// What a walk met but did not list: a file that a part's pattern matches
// whose path holds a semicolon, whose name Windows cannot hold or that is a
// link met while walking; a folder below a part's folder that is a link or
// whose name Windows cannot hold, and is not entered; or one that could not
// be searched (its files are not known).
struct PassedOverEntry {
  int position = 0;     // how many paths were listed before it was met
  String path;          // the file's path, or the search the folder would have had
  bool folder = false;  // a folder not entered or not searched, else a file
  PassedOverReason reason = PassedOverReason::kSemicolon;   // unless error is set
  uint32_t error = 0;   // for a folder that could not be searched, the system's reason
};

// What an expansion reports beside the paths and the notices.
struct ExpansionReport {
  // Every entry that the walks met but did not list.
  Vector<PassedOverEntry> passedOver;
  // The indexes in the paths of the files that a part names as typed (a
  // name without wildcards, found in the part's own folder), ascending.
  // Every other file was met while walking: one that turns out to be a
  // link is not to be handed over.
  Vector<int> named;
  // How many parts named nothing that is there: a part without wildcards
  // that names no file, or one whose folder does not exist or cannot be
  // reached or listed (not a folder, no network path, access denied). A
  // part with wildcards that matches nothing in a folder that can be
  // listed is not counted. Each has its notice as any part matching
  // nothing. A line whose folder is of illegal syntax or relative counts
  // once, with its own notice.
  int missingParts = 0;
  // The first part (with its full path) whose own folder is the excluded
  // folder, by identity, whatever its spelling; empty when there is none.
  String partInExcludedFolder;
};

// The same, filling report (emptied first).
//
// A part whose folder is the same folder as an earlier part's folder under
// another spelling (a short name, a mapped drive, a link) is searched under
// the earlier spelling, so that a file found by both is reported as
// occurring more than once. Two files whose paths differ in letter case
// alone (twins in a folder whose names are case-sensitive) are two files
// when their identities differ; a file met again under another letter case
// is reported as occurring more than once.
void ExpandFileSpecification(const String& specification, Vector<String>& paths,
                             String& messages, const String& excludedFolder,
                             ExpansionReport& report);

// The core of ExpandFileSpecification: empties records, then appends a copy
// of each accepted file's record (its name holding the full path).
void CollectFiles(const wchar_t* specification, Vector<FileInfoW>& records, String& messages);
void CollectFiles(const String& specification, Vector<FileInfoW>& records, String& messages);
