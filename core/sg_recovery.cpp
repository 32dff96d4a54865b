// Finishing interrupted moves across volumes from this account's records.
#include "sg_recovery.h"

#include "sg_fileops.h"
#include "sg_handle.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

// Opens the file at path for its deletion and answers it when it is a plain
// file (not a folder, not a link) with the expected identity, and, when
// state is given, still the same size and last-write time. Empty otherwise.
ScopedKernelHandle OpenIfItIs(const String& path, const FileId& id, const FileState* state) {
  // A link is opened as itself where the system can; where it cannot (the
  // system follows it anyway), what it leads to shows another identity or
  // another final path.
  ScopedKernelHandle handle(CreateFileW(SystemPath(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
  if (!handle) return handle;
  FileId found;
  uint32_t attributes = 0, error = 0;
  FileState now;
  bool pending = false;
  if (!FileIdOfHandle(handle.Get(), found, error, &attributes) || found != id ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      NameIsLink(path, FinalPathOfHandle(handle.Get()), String()) ||
      (state && (!ReadStateWithoutVolume(handle.Get(), now, attributes, pending, error) ||
                 now.size != state->size || now.lastWrite != state->lastWrite))) {
    handle.Close();
  }
  return handle;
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

// Finishes the move that record tells of, into folder. What cannot be
// deleted now is not told as finished; the reasons are nobody's to report.
void FinishMove(const String& folder, const MoveRecord& record,
                void (*finished)(const String& source, void* context), void* context) {
  FileId there;
  uint32_t error = 0;
  if (FileIdOf(JoinPaths(folder, record.name), there, error) && there == record.copy) {
    // The copy had taken its name: the source, if it is still the file
    // that was copied, is what was left to delete.
    ScopedKernelHandle source = OpenIfItIs(record.source, record.sourceState.id, &record.sourceState);
    if (source && DeleteOpened(source.Get(), error)) {
      source.Close();
      if (finished) finished(record.source, context);
    }
  } else {
    ScopedKernelHandle copy = OpenIfItIs(JoinPaths(folder, record.copyName), record.copy, nullptr);
    if (copy) DeleteOpened(copy.Get(), error);
  }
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
      FinishMove(folder, record, finished, context);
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
