// What the tarnet test programs share: starting TARNET.EXE and registering
// a server file for the mailer's class. Both programs register the class in
// the run's prefix, so ctest runs them one at a time (RESOURCE_LOCK).
#pragma once
#include <string>

#include "sg_test_support.h"

namespace tarnet_test {

inline const wchar_t kClsidKey[] = L"CLSID\\{80FA9B80-382E-4A30-A4F6-0FE56CA9B3F0}";
inline const wchar_t kUserClsidKey[] =
    L"Software\\Classes\\CLSID\\{80FA9B80-382E-4A30-A4F6-0FE56CA9B3F0}";

inline ChildResult RunTarnet(const std::wstring& arguments) {
  return RunChild(BinPath(L"TARNET.EXE"), arguments);
}

// Removes the registration of the mailer's class, per user and machine-wide.
inline void Unregister() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kUserClsidKey);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kClsidKey);
}

inline bool WriteServerKey(HKEY root, const std::wstring& clsidKey, const std::wstring& dll) {
  HKEY key = nullptr;
  std::wstring path = clsidKey + L"\\InprocServer32";
  // No view flags: the key lands in the view of this process's bitness,
  // which is the view that a TARNET.EXE of the same bitness reads.
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const wchar_t model[] = L"Apartment";
  bool ok = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                           static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t))) ==
                ERROR_SUCCESS &&
            RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                           sizeof model) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Registers an in-process server for the mailer's class. Windows honours the
// per-user registration. Wine 8 looks classes up only among the machine-wide
// classes (its HKEY_CLASSES_ROOT does not merge the per-user ones), so the
// key is written through HKEY_CLASSES_ROOT as well; on Windows, once the
// per-user key exists, writes through HKEY_CLASSES_ROOT land in it.
inline bool Register(const std::wstring& dll) {
  return WriteServerKey(HKEY_CURRENT_USER, kUserClsidKey, dll) &&
         WriteServerKey(HKEY_CLASSES_ROOT, kClsidKey, dll);
}

}  // namespace tarnet_test
