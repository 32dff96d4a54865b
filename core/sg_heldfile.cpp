// A file held while it moves into a folder.
#include "sg_heldfile.h"

#include <wchar.h>

#include "sg_charcase.h"
#include "sg_fileops.h"
#include "sg_filetests.h"
#include "sg_moverecords.h"
#include "sg_paths.h"
#include "sg_handle.h"
#include "sg_tempfile.h"
#include "sg_win.h"

namespace {

// The attributes a moved file keeps from its source.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool HeldFolder::Hold(const String& path, uint32_t& error) {
  handle_.Close();
  path_ = path;
  linked_ = false;
  narrow_ = false;
  if (IsBlank(path)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Others may list the folder and add or remove its files; renaming and
  // deleting the folder itself wait until it is released. Traversing is
  // all the hold asks for (it takes part in the sharing checks), so that a
  // folder this account may write to but not list is held too.
  handle_.Reset(CreateFileW(SystemPath(path), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle_) {
    // A folder that is not there is a path that leads nowhere.
    DWORD failed = GetLastError();
    error = failed == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : failed;
    return false;
  }
  uint32_t attributes = 0;
  if (!FileIdOfHandle(handle_.Get(), id_, error, &attributes)) {
    handle_.Close();
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    handle_.Close();
    error = ERROR_DIRECTORY;
    return false;
  }
  finalPath_ = FinalPathOfHandle(handle_.Get());
  linked_ = IsLinkItself(path);
  uint64_t index = 0;
  uint32_t unasked = 0;   // the whole identity is asked at each check instead
  narrow_ = id_.indexHigh == 0 && ReadIndexWithoutVolume(handle_.Get(), index, unasked) &&
            index == id_.index;
  error = 0;
  return true;
}

bool HeldFolder::IdOfOpened(void* handle, FileId& id, uint32_t& error) const {
  if (!narrow_) return FileIndexOfHandle(handle, id, error);
  uint64_t index = 0;
  if (!ReadIndexWithoutVolume(handle, index, error)) return false;
  id = id_;
  id.index = index;
  error = 0;
  return true;
}

bool HeldFolder::IdOfFileInside(void* handle, FileId& id, uint32_t& error) const {
  if (narrow_ && handle_ && WithoutName(FinalPathOfHandle(handle)).Equals(finalPath_))
    return IdOfOpened(handle, id, error);
  return FileIdOfHandle(handle, id, error);
}

bool HeldFolder::StillThere(uint32_t& error) const {
  if (!handle_) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  ScopedKernelHandle now(CreateFileW(SystemPath(path_), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!now) {
    DWORD failed = GetLastError();
    error = IsMissingFileError(failed) ? kMoveFolderReplaced : failed;
    return false;
  }
  FileId id;
  if (!IdOfOpened(now.Get(), id, error)) return false;
  // The volume's key is not asked again: the final path tells another
  // volume mounted in the folder's place.
  const String finalPath = FinalPathOfHandle(now.Get());
  if (id.volume != id_.volume || id.index != id_.index || id.indexHigh != id_.indexHigh ||
      !finalPath.Equals(finalPath_)) {
    error = kMoveFolderReplaced;
    return false;
  }
  error = 0;
  return true;
}

bool HeldFile::Hold(const String& path, uint32_t& error) { return Hold(path, nullptr, error); }

bool HeldFile::Hold(const String& path, const FileState& expected, uint32_t& error) {
  return Hold(path, &expected, error);
}

// Opens the file for its hold, waiting out brief locks.
bool HeldFile::Open(const String& path, uint32_t& error) {
  for (;;) {
    // Others may read the file while it is held; writing, renaming,
    // replacing and deleting it wait until it is released. A link is held
    // as itself where the system can: its state then differs from what it
    // leads to.
    const DWORD access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                         (forCopying_ ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : 0);
    handle_.Reset(CreateFileW(SystemPath(path), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                                  (forCopying_ ? FILE_FLAG_SEQUENTIAL_SCAN : 0),
                              nullptr));
    if (handle_) return true;
    DWORD failed = GetLastError();
    error = failed;
    if (!retry_ || !retry_->WaitToRetry(error)) return false;
  }
}

// The state of the opened file: when it still has expected's index, size
// and last-write time, its volume (and whether the path is a link) come
// from expected; otherwise the state is the system's whole answer.
bool HeldFile::ReadState(const String& path, const FileState* expected, uint32_t& attributes,
                         uint32_t& error) {
  bool pending = false;
  if (expected != nullptr &&
      ReadStateWithoutVolume(handle_.Get(), state_, attributes, pending, error) &&
      expected->id.indexHigh == 0 && state_.id.index == expected->id.index &&
      state_.size == expected->size && state_.lastWrite == expected->lastWrite) {
    state_.id = expected->id;
    state_.linked = expected->linked;
    return true;
  }
  if (!ReadHandleState(handle_.Get(), state_, attributes, pending, error)) return false;
  state_.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                  NameIsLink(path, FinalPathOfHandle(handle_.Get()), String());
  return true;
}

bool HeldFile::Hold(const String& path, const FileState* expected, uint32_t& error) {
  handle_.Close();
  path_ = path;
  if (IsBlank(path)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  uint32_t attributes = 0;
  if (!Open(path, error)) return false;
  if (!ReadState(path, expected, attributes, error)) {
    handle_.Close();
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    handle_.Close();
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  attributes_ = attributes;
  error = 0;
  return true;
}

bool HeldFile::MoveInto(const String& folder, FileId& placed, uint32_t& error) {
  if (IsBlank(folder)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  HeldFolder held;
  return held.Hold(folder, error) && MoveInto(held, nullptr, placed, error);
}

namespace {

// True when the name at path is the file's own long name in its folder, or
// a link's own name: not the short name of a file of another name.
bool NameIsItsOwn(const String& path) {
  const String name = NamePart(path);
  // Wildcards would match other names; such names hold no file here.
  if (wcspbrk(name.TextW(), L"*?") != nullptr) return true;
  WIN32_FIND_DATAW data;
  ScopedFindHandle find(FindFirstFileW(SystemPath(path), &data));
  if (!find) return true;
  data.cFileName[MAX_PATH - 1] = 0;
  const int count = static_cast<int>(wcslen(data.cFileName));
  return SameFileName(name.TextW(), name.CountW(), data.cFileName, count);
}

}  // namespace

// Other serial numbers, or other keys of the volumes' names where both are
// known. A rename between them would only be refused; volumes that share
// both are told by that refusal.
bool HeldFolder::OnOtherVolumeThan(const FileId& file) const {
  return file.volume != id_.volume ||
         (file.device != 0 && id_.device != 0 && file.device != id_.device);
}

bool HeldFile::MoveInto(const HeldFolder& folder, const MoveRecords* store, FileId& placed,
                        uint32_t& error) {
  storeRefused_ = false;
  if (!handle_ || !folder.Held()) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  // Moving a link would move, or copy and delete, what it leads to.
  if (state_.linked) {
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  if (!folder.StillThere(error)) return false;
  const String name = NamePart(path_);
  const String destination = JoinPaths(folder.Path(), name);
  const DWORD attributes = GetFileAttributesW(SystemPath(destination));
  const bool there = attributes != INVALID_FILE_ATTRIBUTES;
  if (there && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  // A link there is only a name to replace, whatever it leads to.
  if (there && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsThisFileUnlinked(destination))
    return MoveOntoItself(folder, placed, error);
  if (there && !NameIsItsOwn(destination)) {
    error = kNameOfAnotherFile;
    return false;
  }
  if (folder.OnOtherVolumeThan(state_.id))
    return MoveAcrossVolumes(folder, store, destination, placed, error);
  ReadOnlyCleared cleared(destination, attributes);
  uint32_t failed = 0;
  if (RenameInto(folder, name, true, failed)) {
    cleared.Forget();
    return Placed(there, placed, error);
  }
  // The rename's reason is the one told; across volumes the copy clears
  // the attribute again for its own rename.
  uint32_t unrestored = 0;
  cleared.Restore(unrestored);
  if (failed != ERROR_NOT_SAME_DEVICE) {
    error = failed;
    return false;
  }
  return MoveAcrossVolumes(folder, store, destination, placed, error);
}

// With the store given, or else this account's.
bool HeldFile::MoveAcrossVolumes(const HeldFolder& folder, const MoveRecords* store,
                                 const String& destination, FileId& placed, uint32_t& error) {
  if (store) return MoveAcrossVolumes(folder, *store, destination, placed, error);
  MoveRecords account(kCoreOwner);
  return MoveAcrossVolumes(folder, account, destination, placed, error);
}

// Renames the held file into the held folder, waiting out brief locks.
bool HeldFile::RenameInto(const HeldFolder& folder, const String& name, bool replace,
                          uint32_t& error) {
  for (;;) {
    if (RenameOpenFileInto(handle_.Get(), folder.Handle(), folder.Path(), name, replace, error))
      return true;
    if (!retry_ || !retry_->WaitToRetry(error)) return false;
  }
}

// The destination is this very file: under another name of it in another
// folder (a hard link), or this very name (its own folder, another letter
// case, a short name), which the rename may respell, never remove.
bool HeldFile::MoveOntoItself(const HeldFolder& folder, FileId& placed, uint32_t& error) {
  FileId here;
  uint32_t ignored = 0;
  if (FileIdOf(FolderPart(path_), here, ignored) && here != folder.Id())
    return FinishAsOtherName(placed, error);
  uint32_t failed = 0;
  if (!RenameInto(folder, NamePart(path_), false, failed) && failed != ERROR_ALREADY_EXISTS) {
    error = failed;
    return false;
  }
  placed = state_.id;
  handle_.Close();
  error = 0;
  return true;
}

// After the rename: a name replaced that led to this very file (a link to
// it) can leave the file where it was: a move it is not.
bool HeldFile::Placed(bool replaced, FileId& placed, uint32_t& error) {
  FileId still;
  uint32_t ignored = 0;
  if (replaced && FileIdOf(path_, still, ignored) && still == state_.id) {
    error = ERROR_ALREADY_EXISTS;
    return false;
  }
  placed = state_.id;
  handle_.Close();
  error = 0;
  return true;
}

// True when the name at path is the held file itself, not a link to it.
bool HeldFile::IsThisFileUnlinked(const String& path) const {
  ScopedKernelHandle handle(CreateFileW(SystemPath(path), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  FileId id;
  uint32_t error = 0;
  return handle && FileIdOfHandle(handle.Get(), id, error) && id == state_.id &&
         !NameIsLink(path, FinalPathOfHandle(handle.Get()), String());
}

// The move folder holds this file under the same name already (a hard
// link): the move is over once the held name is gone.
bool HeldFile::FinishAsOtherName(FileId& placed, uint32_t& error) {
  ScopedKernelHandle attributer(CreateFileW(SystemPath(path_), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!attributer) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  // The other name keeps the file with its attributes.
  if (!MarkForDeletionEvenReadOnly(handle_.Get(), attributer.Get(), attributes_, true, error))
    return false;
  attributer.Close();
  handle_.Close();
  placed = state_.id;
  error = 0;
  return true;
}

// Deletes the held file through its handle; reader, open on it with
// FILE_WRITE_ATTRIBUTES, clears a read-only attribute for that and puts it
// back when the file still cannot be deleted.
bool HeldFile::DeleteSource(void* reader, uint32_t& error) {
  if (!MarkForDeletionEvenReadOnly(handle_.Get(), reader, attributes_, false, error)) return false;
  handle_.Close();
  return true;
}

// Across volumes: the copy is written under a work name, the move recorded,
// the copy takes the destination's name, the source goes, and the record
// with it.
bool HeldFile::MoveAcrossVolumes(const HeldFolder& folder, const MoveRecords& store,
                                 const String& destination, FileId& placed, uint32_t& error) {
  // A move that no record could finish after a kill is not begun.
  if (!store.Ready(error)) {
    storeRefused_ = true;
    return false;
  }
  ScopedKernelHandle ownReader;
  void* reader = nullptr;
  if (!OpenReader(ownReader, reader, error)) return false;
  TempFile copy;
  MoveRecord record;
  record.source = FullPath(path_);
  record.sourceState = state_;
  record.name = NamePart(destination);
  record.folder = folder.Id();
  // The copy is made by the folder's path: it must have landed in the held
  // folder.
  if (!copy.Create(folder.Path(), error) || !folder.StillThere(error) ||
      !copy.CopyFrom(reader, state_.lastWrite, error) ||
      !folder.IdOfFileInside(copy.Handle(), record.copy, error))
    return false;
  record.copyName = copy.Name();
  MoveRecordFile written(store);
  if (!written.Write(record, error) ||
      !copy.Keep(folder.Handle(), folder.Path(), record.name, attributes_ & kKeptAttributes, error))
    return false;
  placed = record.copy;
  return DeleteSource(reader, error);
}

// The source for reading, and for its read-only attribute, which would
// refuse its deletion: the hold itself when it was made for copying,
// otherwise a handle of its own, while the hold keeps the file in place.
bool HeldFile::OpenReader(ScopedKernelHandle& own, void*& reader, uint32_t& error) {
  if (forCopying_) {
    reader = handle_.Get();
    return true;
  }
  own.Reset(CreateFileW(SystemPath(path_), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!own) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  reader = own.Get();
  return true;
}

bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error) {
  if (IsBlank(source) || folder.IsEmpty() || IsBlank(folder)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!FileExists(source)) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // A folder text equal to the source's own path moves nothing.
  if (folder.Equals(source)) {
    error = 0;
    return true;
  }
  HeldFile held;
  FileId placed;
  return held.Hold(source, error) && held.MoveInto(folder, placed, error);
}

bool MoveIntoFolder(const String& source, const String& folder) {
  uint32_t error = 0;
  if (MoveIntoFolder(source, folder, error)) return true;
  SetLastError(error);
  return false;
}
