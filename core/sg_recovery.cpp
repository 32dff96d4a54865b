// Finishing interrupted moves across volumes from this account's records.
#include "sg_recovery.h"

#include "sg_fileops.h"
#include "sg_handle.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

// Opens the file at path for its deletion into handle, when it is a plain
// file (not a folder, not a link) with the expected identity, and, when
// state is given, still the same size and last-write time. False with the
// system's reason when it cannot be opened (IsMissingFileError: it is
// gone), and with ERROR_FILE_INVALID when it is another file or changed.
bool OpenIfItIs(const String& path, const FileId& id, const FileState* state,
                ScopedKernelHandle& handle, uint32_t& error) {
  // A link is opened as itself where the system can; where it cannot (the
  // system follows it anyway), what it leads to shows another identity or
  // another final path.
  handle.Reset(CreateFileW(SystemPath(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    error = GetLastError();
    return false;
  }
  FileId found;
  uint32_t attributes = 0;
  FileState now;
  bool pending = false;
  if (!FileIdOfHandle(handle.Get(), found, error, &attributes)) {
    handle.Close();
    return false;
  }
  if (found != id || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      NameIsLink(path, FinalPathOfHandle(handle.Get()), String()) ||
      (state && (!ReadStateWithoutVolume(handle.Get(), now, attributes, pending, error) ||
                 now.size != state->size || now.lastWrite != state->lastWrite))) {
    handle.Close();
    error = ERROR_FILE_INVALID;
    return false;
  }
  error = 0;
  return true;
}

// True for the reasons that leave a record nothing to do: the file it
// names is gone, or another file is in its place.
bool NothingLeftToDo(uint32_t error) {
  return IsMissingFileError(error) || error == ERROR_FILE_INVALID;
}

// Deletes the file of the handle, its read-only attribute cleared first.
bool DeleteOpened(HANDLE handle, uint32_t& error) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    error = GetLastError();
    return false;
  }
  return MarkForDeletionEvenReadOnly(handle, handle, basic.FileAttributes, false, error);
}

// Finishes the move that record tells of, into folder. True when the
// record is done with: the move finished, or nothing it tells of is left
// (the file gone, or another file in its place). False, with the system's
// reason, when what is left cannot be done now (a file held by another
// program): the record stays for a later run, lest the source that a copy
// replaced be handed over again.
bool FinishMove(const String& folder, const MoveRecord& record,
                void (*finished)(const String& source, void* context), void* context,
                uint32_t& error) {
  FileId there;
  const bool named = FileIdOf(JoinPaths(folder, record.name), there, error);
  if (!named && !IsMissingFileError(error)) return false;
  ScopedKernelHandle handle;
  if (named && there == record.copy) {
    // The copy had taken its name: the source, if it is still the file
    // that was copied, is what was left to delete.
    if (!OpenIfItIs(record.source, record.sourceState.id, &record.sourceState, handle, error))
      return NothingLeftToDo(error);
    if (!DeleteOpened(handle.Get(), error)) return false;
    handle.Close();
    if (finished) finished(record.source, context);
    return true;
  }
  if (!OpenIfItIs(JoinPaths(folder, record.copyName), record.copy, nullptr, handle, error))
    return NothingLeftToDo(error);
  return DeleteOpened(handle.Get(), error);
}

}  // namespace

bool FinishInterruptedMoves(const String& folder, const MoveRecords& store,
                            void (*finished)(const String& source, void* context), void* context,
                            uint32_t& error) {
  FileId folderId;
  // A store that is a link may be a folder that others can write: what it
  // says is nobody's record.
  if (store.IsLink()) {
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  if (IsBlank(folder)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  Vector<String> records;
  if (!FileIdOf(folder, folderId, error) || !store.List(folderId, records, error)) return false;
  Position position;
  records.IterReset(position);
  while (const String* recordPath = records.IterNext(position)) {
    MoveRecord record;
    uint32_t unread = 0;
    if (store.Read(*recordPath, folderId, record, unread)) {
      // What cannot be done now is left to a later run, with its record;
      // the reasons are nobody's to report.
      uint32_t left = 0;
      if (!FinishMove(folder, record, finished, context, left)) continue;
    } else if (unread != ERROR_INVALID_DATA) {
      // A record that could not be read now (held, locked) may still tell
      // of a move to finish: it is left to a later run.
      continue;
    }
    // Acted on, or no record: one cut short was written before the copy
    // lost its deletion mark, and the system removed the copy with its
    // process.
    DeleteFileW(SystemPath(*recordPath));
  }
  error = 0;
  return true;
}
