// The end-to-end tests' layout of a Spindrel run, and a folder on another volume.
#include "sg_layout.h"

#include <gtest/gtest.h>

SpindrelLayout::SpindrelLayout(bool mailerBeside) {
  app = root / L"app";
  in = root / L"in";
  out = root / L"out";
  log = root / L"pelmo.log";
  MakeFolder(app);
  MakeFolder(in);
  MakeFolder(out);
  CopyProgram(L"Spindrel.exe", app);
  if (mailerBeside) {
    PlaceMailer(app);
    // Taken after the copy, since ShortForm falls back to the long path when the file does not
    // exist.
    mailer_ = ShortForm(app + L"\\pelmo.exe");
  }
}

// Runs before root's own destructor, whose RemoveTree then finds an empty folder to remove.
SpindrelLayout::~SpindrelLayout() { RemoveContentsRaw(root.path()); }

void SpindrelLayout::PlaceMailer(const std::wstring& folder) {
  MakeFolder(folder);
  CopyProgram(L"pelmo.exe", folder);
}

void SpindrelLayout::CopyProgram(const std::wstring& name, const std::wstring& folder) {
  if (!CopyFileW(BinPath(name).c_str(), (folder + L"\\" + name).c_str(), FALSE))
    ADD_FAILURE() << "could not copy " << Narrow(name) << " into " << Narrow(folder) << " (error "
                  << GetLastError() << ")";
}

ChildResult SpindrelLayout::Run(const std::wstring& tail, const std::vector<std::wstring>& env) const {
  ChildOptions options;
  options.env = env;
  return RunWith(tail, options);
}

ChildResult SpindrelLayout::RunWith(const std::wstring& tail, ChildOptions options) const {
  // Added last because BuildEnvironment lets a later entry replace an earlier one of the same
  // name: a PELMO_LOG from the caller gives way to this log.
  options.env.push_back(L"PELMO_LOG=" + log);
  options.currentFolder = in;
  return RunChild(app + L"\\Spindrel.exe", tail, options);
}

std::string SpindrelLayout::Log() const {
  std::string bytes;
  return ReadFileBytes(log, &bytes) ? bytes : std::string();
}

void RemoveContentsRaw(const std::wstring& folder) {
  // The prefix turns off the path clean-up that would strip a trailing dot or space, so folder
  // must be a full path with backslashes.
  const std::wstring raw = L"\\\\?\\" + folder;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((raw + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Passed without the prefix, which each level adds itself; the subfolder must be empty
      // before RemoveDirectoryW can succeed.
      RemoveContentsRaw(path);
      RemoveDirectoryW((L"\\\\?\\" + path).c_str());
    } else {
      // A read-only file would refuse the delete.
      SetFileAttributesW((L"\\\\?\\" + path).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((L"\\\\?\\" + path).c_str());
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

OtherVolume::OtherVolume() {
  wchar_t name[64];
  swprintf(name, 64, L"Z:\\dev\\shm\\sgt_vol_%lu_%lu", GetCurrentProcessId(), GetTickCount());
  if (!CreateDirectoryW(name, nullptr)) return;
  path_ = name;
  TempDir probeFolder;
  std::wstring probe = probeFolder / L"probe";
  WriteFileBytes(probe, "p");
  // Without MOVEFILE_COPY_ALLOWED a move across volumes fails with ERROR_NOT_SAME_DEVICE instead
  // of turning into a copy.
  BOOL renamed = MoveFileExW(probe.c_str(), (path_ + L"\\probe").c_str(), 0);
  DWORD error = GetLastError();
  // Success or any other error does not prove a second volume, so the folder goes, with the probe
  // if it arrived, and path_ ends empty.
  if (renamed || error != ERROR_NOT_SAME_DEVICE) {
    RemoveContentsRaw(path_);
    RemoveDirectoryW(name);
    path_.clear();
  }
}

OtherVolume::~OtherVolume() {
  if (path_.empty()) return;
  RemoveContentsRaw(path_);
  RemoveDirectoryW(path_.c_str());
}
