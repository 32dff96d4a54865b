// A file held while it moves into a folder.
#include "sg_heldfile.h"

#include "sg_fileops.h"
#include "sg_filetests.h"
#include "sg_moverecords.h"
#include "sg_paths.h"
#include "sg_tempfile.h"
#include "sg_win.h"

namespace {

// The attributes a moved file keeps from its source.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Attributes as FileBasicInfo sets them: none at all is said as "normal"
// (a zero would leave them as they are).
DWORD AttributesToSet(DWORD attributes) {
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace

bool HeldFile::Hold(const String& path, uint32_t& error) { return Hold(path, nullptr, error); }

bool HeldFile::Hold(const String& path, const FileState& expected, uint32_t& error) {
  return Hold(path, &expected, error);
}

bool HeldFile::Hold(const String& path, const FileState* expected, uint32_t& error) {
  handle_.Close();
  path_ = path;
  if (IsBlank(path)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Others may read the file while it is held; writing, renaming, replacing
  // and deleting it wait until it is released. A link is held as itself
  // where the system can: its state then differs from what it leads to.
  handle_.Reset(CreateFileW(path.TextW(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle_) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  // The file opened by the same path as expected, with its index, size and
  // last-write time: the same unchanged file, on the same volume.
  uint32_t attributes = 0;
  bool pending = false;
  if (expected != nullptr &&
      ReadStateWithoutVolume(handle_.Get(), state_, attributes, pending) &&
      expected->id.indexHigh == 0 && state_.id.index == expected->id.index &&
      state_.size == expected->size && state_.lastWrite == expected->lastWrite) {
    state_.id = expected->id;
    state_.linked = expected->linked;
  } else {
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!FileIdOfHandle(handle_.Get(), state_.id, error, &attributes)) {
      handle_.Close();
      return false;
    }
    if (!GetFileInformationByHandleEx(handle_.Get(), FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle_.Get(), FileBasicInfo, &basic, sizeof basic)) {
      DWORD failed = GetLastError();
      handle_.Close();
      error = failed;
      return false;
    }
    state_.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    state_.lastWrite = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
    state_.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                    NameIsLink(path, FinalPathOfHandle(handle_.Get()), String());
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
  if (!handle_) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  if (IsBlank(folder)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Moving a link would move, or copy and delete, what it leads to.
  if (state_.linked) {
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  const String destination = JoinPaths(folder, NamePart(path_));
  const DWORD attributes = GetFileAttributesW(destination.TextW());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  // A link there is only a name to replace, whatever it leads to.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      IsThisFileUnlinked(destination)) {
    FileId here, there;
    uint32_t ignored = 0;
    if (FileIdOf(FolderPart(path_), here, ignored) && FileIdOf(folder, there, ignored) &&
        here != there)
      return FinishAsOtherName(placed, error);
    // The destination is this very name (its own folder, another letter
    // case, a short name): the rename may change the spelling, never
    // remove it.
    uint32_t failed = 0;
    if (!RenameOpenFile(handle_.Get(), destination, false, failed) &&
        failed != ERROR_ALREADY_EXISTS) {
      error = failed;
      return false;
    }
    placed = state_.id;
    handle_.Close();
    error = 0;
    return true;
  }
  ReadOnlyCleared cleared(destination);
  uint32_t failed = 0;
  if (RenameOpenFile(handle_.Get(), destination, true, failed)) {
    cleared.Forget();
    // A name replaced that led to this very file (a link to it) can leave
    // the file where it was: a move it is not.
    FileId still;
    uint32_t ignored = 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && FileIdOf(path_, still, ignored) &&
        still == state_.id) {
      error = ERROR_ALREADY_EXISTS;
      return false;
    }
    placed = state_.id;
    handle_.Close();
    error = 0;
    return true;
  }
  cleared.Restore();
  if (failed != ERROR_NOT_SAME_DEVICE) {
    error = failed;
    return false;
  }
  return MoveAcrossVolumes(destination, placed, error);
}

// True when the name at path is the held file itself, not a link to it.
bool HeldFile::IsThisFileUnlinked(const String& path) const {
  ScopedKernelHandle handle(CreateFileW(path.TextW(), 0,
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
  ScopedKernelHandle attributer(CreateFileW(path_.TextW(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!attributer) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  const bool readOnly = (attributes_ & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetOpenFileBasics(attributer.Get(), AttributesToSet(attributes_ & ~FILE_ATTRIBUTE_READONLY), 0);
  const bool marked = MarkOpenFileForDeletion(handle_.Get(), true);
  DWORD refused = marked ? 0 : GetLastError();
  // The other name keeps the file with its attributes.
  if (readOnly) SetOpenFileBasics(attributer.Get(), attributes_, 0);
  if (!marked) {
    error = refused;
    return false;
  }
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
  const bool readOnly = (attributes_ & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetOpenFileBasics(reader, AttributesToSet(attributes_ & ~FILE_ATTRIBUTE_READONLY), 0);
  if (!MarkOpenFileForDeletion(handle_.Get(), true)) {
    DWORD refused = GetLastError();
    if (readOnly) SetOpenFileBasics(reader, attributes_, 0);
    error = refused;
    return false;
  }
  handle_.Close();
  error = 0;
  return true;
}

// Across volumes: the copy is written under a work name, the move recorded,
// the copy takes the destination's name, the source goes, and the record
// with it.
bool HeldFile::MoveAcrossVolumes(const String& destination, FileId& placed, uint32_t& error) {
  // The source for reading, and for its read-only attribute, which would
  // refuse its deletion. The held handle keeps it in place meanwhile.
  ScopedKernelHandle reader(CreateFileW(path_.TextW(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!reader) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  const String folder = FolderPart(destination);
  MoveRecords store;
  TempFile copy;
  MoveRecord record;
  record.source = FullPath(path_);
  record.sourceState = state_;
  record.name = NamePart(destination);
  if (!copy.Create(folder, error) || !copy.CopyFrom(reader.Get(), state_.lastWrite, error) ||
      !copy.Identity(record.copy, error))
    return false;
  record.copyName = copy.Name();
  if (!FileIdOf(folder, record.folder, error)) {
    return false;
  }
  MoveRecordFile written(store);
  if (!written.Write(record, error) ||
      !copy.Keep(destination, attributes_ & kKeptAttributes, error))
    return false;
  placed = record.copy;
  return DeleteSource(reader.Get(), error);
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
