// File identity: the volume and the full file index of an open handle.
#include "sg_fileid.h"

#include <string.h>
#include <wchar.h>

#include "sg_charcase.h"
#include "sg_handle.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

// FNV-1a over the folded text: one volume name in any letter case gives one
// key. Never 0, which means "not known".
uint64_t KeyOfName(const wchar_t* name, int count) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int i = 0; i < count; ++i) {
    wchar_t ch = name[i];
    if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    hash ^= static_cast<uint16_t>(ch);
    hash *= 0x100000001B3ull;
  }
  return hash == 0 ? 1 : hash;
}

// FILE_ID_INFO and its class number, which the headers declare only for
// systems newer than the oldest this program runs on (there the question
// fails, and the older one answers).
struct WideFileId {
  ULONGLONG VolumeSerialNumber;
  BYTE Identifier[16];
};
const FILE_INFO_BY_HANDLE_CLASS kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

}  // namespace

void AppendIdHex(String& text, const FileId& id, const wchar_t* between) {
  // The run-time's formatter of older systems knows no "ll".
  text.AppendFormatW(L"%08X%08X%08X%s%08X%08X%08X%08X", static_cast<unsigned>(id.volume),
                     static_cast<unsigned>(id.device >> 32),
                     static_cast<unsigned>(id.device & 0xFFFFFFFFu), between,
                     static_cast<unsigned>(id.indexHigh >> 32),
                     static_cast<unsigned>(id.indexHigh & 0xFFFFFFFFu),
                     static_cast<unsigned>(id.index >> 32),
                     static_cast<unsigned>(id.index & 0xFFFFFFFFu));
}

String FinalPathOfHandle(void* handle) {
  wchar_t buffer[MAX_PATH + 1];
  String path;
  DWORD length = GetFinalPathNameByHandleW(handle, buffer, MAX_PATH + 1,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return path;
  if (length <= MAX_PATH) {
    path.AssignW(buffer, static_cast<int>(length));
    return path;
  }
  // Too long for the buffer: length is the size needed, terminator included.
  wchar_t* text = path.SetCountW(static_cast<int>(length));
  DWORD got = GetFinalPathNameByHandleW(handle, text, length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got == 0 || got >= length) return String();
  path.SetCountW(static_cast<int>(got));
  return path;
}

uint64_t VolumeKeyOfPath(const String& finalPath) {
  if (finalPath.IsEmpty()) return 0;
  const int room = finalPath.CountW() + 2;
  String mount;
  wchar_t* text = mount.SetCountW(room);
  if (!GetVolumePathNameW(SystemPath(finalPath), text, static_cast<DWORD>(room))) return 0;
  mount.SetCountW(static_cast<int>(wcsnlen(text, static_cast<size_t>(room))));
  // The volume's own GUID name, the same whichever folder or letter it is
  // mounted on; a volume without one (a network share, a memory-backed
  // mount) is named by its mount folder.
  wchar_t guid[64];
  if (GetVolumeNameForVolumeMountPointW(mount.TextW(), guid, 64))
    return KeyOfName(guid, static_cast<int>(wcsnlen(guid, 64)));
  return KeyOfName(mount.TextW(), mount.CountW());
}

namespace {

// The serial number and the full index of the file of a handle into id
// (its volume key left as it is), and its attributes when attributes is
// not null: from the newer question where the system has it (128 bits on
// file systems that keep them, else the 64-bit index widened), else from
// the older one's 64-bit index. id is left as it is on failure.
bool ReadIndex(void* handle, FileId& id, uint32_t& error, uint32_t* attributes) {
  WideFileId wide;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(handle, kFileIdInfo, &wide, sizeof wide) &&
      (attributes == nullptr ||
       GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))) {
    uint64_t low = 0, high = 0;
    for (int i = 7; i >= 0; --i) low = low << 8 | wide.Identifier[i];
    for (int i = 15; i >= 8; --i) high = high << 8 | wide.Identifier[i];
    id.volume = static_cast<uint32_t>(wide.VolumeSerialNumber);
    id.index = low;
    id.indexHigh = high;
    if (attributes) *attributes = basic.FileAttributes;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  id.volume = info.dwVolumeSerialNumber;
  id.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  id.indexHigh = 0;
  if (attributes) *attributes = info.dwFileAttributes;
  return true;
}

}  // namespace

bool FileIndexOfHandle(void* handle, FileId& id, uint32_t& error) {
  id = FileId();
  return ReadIndex(handle, id, error, nullptr);
}

namespace {

// A volume mounted on a folder is no link, though its reparse point has a
// link's tag: the point names the volume itself ("\\??\\Volume{...}\\").
// Where the system keeps no reparse data (a folder that another file
// system is mounted on under some systems), the folder is a mount point
// when the system names it as the root of its volume.
// FSCTL_GET_REPARSE_POINT, of <winioctl.h>, which the lean headers leave out.
constexpr DWORD kGetReparsePoint = 0x000900A8;

bool IsVolumeMountPoint(const String& path) {
  ScopedKernelHandle handle(CreateFileW(SystemPath(path), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
  // The reparse data: tag, lengths, then the mount point's offsets and the
  // names (see the system's REPARSE_DATA_BUFFER).
  alignas(8) BYTE data[16 * 1024];
  DWORD got = 0;
  if (handle && DeviceIoControl(handle.Get(), kGetReparsePoint, nullptr, 0, data, sizeof data,
                                &got, nullptr)) {
    DWORD tag;
    WORD offset, length;
    memcpy(&tag, data, sizeof tag);
    memcpy(&offset, data + 8, sizeof offset);
    memcpy(&length, data + 10, sizeof length);
    if (tag != IO_REPARSE_TAG_MOUNT_POINT || 16u + offset + length > got) return false;
    const wchar_t prefix[] = L"\\??\\Volume{";
    const size_t prefixBytes = sizeof prefix - sizeof(wchar_t);
    return length >= prefixBytes && memcmp(data + 16 + offset, prefix, prefixBytes) == 0;
  }
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(SystemPath(path), root, MAX_PATH + 1)) return false;
  String mount(root);
  RemoveExtendedPrefix(mount, path.TextW());
  mount.RemoveTrailingBackslashW();
  return SameFileName(mount.TextW(), mount.CountW(), path.TextW(), path.CountW());
}

}  // namespace

bool IsLinkItself(const String& given) {
  String path = given;
  path.RemoveTrailingBackslashW();
  // A drive or a share's root is no link of its own.
  if (path.IsEmpty() || NamePart(path).IsEmpty() || path.TextW()[path.CountW() - 1] == L':')
    return false;
  WIN32_FIND_DATAW data;
  const DWORD attributes = GetFileAttributesW(SystemPath(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  // The tag tells a link (its name-surrogate bit) from other reparse
  // points; where the system gives none, the point counts as a link.
  ScopedFindHandle find(FindFirstFileW(SystemPath(path), &data));
  if (find && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && data.dwReserved0 != 0 &&
      !(data.dwReserved0 & 0x20000000u))
    return false;
  return !IsVolumeMountPoint(path);
}

bool FileIdOfHandle(void* handle, FileId& id, uint32_t& error, uint32_t* attributes) {
  if (!ReadIndex(handle, id, error, attributes)) return false;
  id.device = VolumeKeyOfPath(FinalPathOfHandle(handle));
  return true;
}

bool FileIdOf(const wchar_t* path, FileId& id, uint32_t& error) {
  if (!path || !*path) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Backup semantics let a folder be opened; no access rights are asked
  // for, only the attributes are read.
  ScopedKernelHandle handle(CreateFileW(SystemPath(path), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!handle) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  return FileIdOfHandle(handle.Get(), id, error);
}

String WithoutName(const String& finalPath) {
  const wchar_t* text = finalPath.TextW();
  const wchar_t* slash = wcsrchr(text, L'\\');
  if (slash == nullptr) return String();
  String folder;
  folder.AssignW(text, static_cast<int>(slash - text));
  return folder;
}

String FinalFolderOf(const String& folder) {
  if (folder.IsEmpty()) return String();
  ScopedKernelHandle handle(CreateFileW(SystemPath(folder), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!handle) return String();
  String path = FinalPathOfHandle(handle.Get());
  path.RemoveTrailingBackslashW();
  return path;
}

bool NameIsLink(const String& path, const String& finalPath, const String& finalFolder) {
  if (finalPath.IsEmpty()) return false;   // the system cannot say: as before
  const String name = NamePart(path), finalName = NamePart(finalPath);
  if (!SameFileName(name.TextW(), name.CountW(), finalName.TextW(), finalName.CountW()))
    return true;
  const String folder = finalFolder.IsEmpty() ? FinalFolderOf(FolderPart(path)) : finalFolder;
  const String reached = WithoutName(finalPath);
  if (folder.IsEmpty()) return false;
  return !SameFileName(folder.TextW(), folder.CountW(), reached.TextW(), reached.CountW());
}
