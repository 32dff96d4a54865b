// Registry access: a store that holds one open key at a time with a stack of
// the keys above it, reads values into a typed Variant (sg_variant.h) and, in
// write mode, writes Variants back.
#pragma once
#include <stdint.h>

#include <memory>

#include "sg_handle.h"
#include "sg_list.h"
#include "sg_string.h"
#include "sg_variant.h"

// A small hierarchical protocol for loading and saving settings with one
// routine: enter keys, exchange values (read or write by the store's mode),
// leave keys. Slots in this order.
class SettingsStore {
 public:
  virtual bool ExchangeValue(const char* name, Variant& value) = 0;
  virtual bool EnterPath(const char* path) = 0;
  virtual int32_t Unused3() { return 0; }
  virtual void LeaveKey() = 0;
  virtual bool Unused5() { return false; }
  virtual bool EnterKey(const char* child) = 0;
  virtual void Unused7() {}
  virtual ~SettingsStore() = default;
};

// The registry implementation of SettingsStore. Keys are opened in the
// process's default registry view; no view flag is ever added.
class RegistryStore : public SettingsStore {
 public:
  // Access masks.
  static constexpr uint32_t ReadAccess = 0x20009;    // KEY_READ without KEY_NOTIFY
  static constexpr uint32_t WriteAccess = 0x2000F;   // ReadAccess, set value, create subkey
  // Open options.
  static constexpr uint32_t ShowErrors = 0x10;
  static constexpr uint32_t OpenOnly = 0x40;
  static constexpr uint32_t FailIfExists = 0x10000;
  // Modes.
  static constexpr uint8_t ReadMode = 0;
  static constexpr uint8_t WriteMode = 1;

  RegistryStore() = default;
  ~RegistryStore() override;
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  uint8_t Mode() const { return mode_; }
  void SetMode(uint8_t mode) { mode_ = mode; }
  char Separator() const { return separator_; }
  void SetSeparator(char separator) { separator_ = separator; }
  HKEY__* CurrentKey() const { return key_.Get(); }   // HKEY
  // Display path of the current key: the root's prefix, then each subkey
  // entered, each followed by one backslash.
  const String& CurrentPath() const { return path_; }

  // Opens (OpenOnly) or opens-or-creates a subkey of parent and makes it the
  // current key, saving the previous one. Returns 0 on failure (with the
  // system's code as last error, nothing changed), 1 when an existing key
  // was opened, 2 when a new key was created.
  int32_t Open(HKEY__* parent, const wchar_t* subkey, uint32_t options, uint32_t access);
  // True when the subkey opens with KEY_READ.
  bool KeyExists(HKEY__* parent, const wchar_t* subkey);
  // Closes the current key and makes the saved one current again.
  void LeaveKey() override;

  // Reads the current key's value: the narrow form gives narrow text (tag 12),
  // the wide form wide text (tag 18); REG_DWORD and REG_QWORD give integers.
  // Values above 1 MiB, of other types or of a wrong size are failures.
  bool QueryValue(const char* name, Variant& value);
  bool QueryValue(const wchar_t* name, Variant& value);
  // The value as wide text; empty on any failure.
  String ReadText(const wchar_t* name);
  // Reads a value of a key under HKEY_LOCAL_MACHINE (opened for reading,
  // never created) into out. False only when the key cannot be opened; out
  // is then unchanged. Leaves the store as it found it.
  bool ReadLocalMachineText(const wchar_t* subkey, const wchar_t* name, String& out);

  bool SetValue(const char* name, uint32_t type, const void* bytes, uint32_t count);
  // Empty Variants delete the value; tags 8 and 9 go as REG_QWORD, other
  // integers as REG_DWORD, everything else as REG_SZ without terminating NUL.
  bool WriteValue(const char* name, const Variant& value);
  // 1 deleted, 2 nothing to delete (or no key), 3 failed.
  int32_t DeleteValue(const char* name);

  bool ExchangeValue(const char* name, Variant& value) override;
  bool EnterKey(const char* child) override;
  // Enters each separator-terminated component in turn; a final component
  // that no separator follows is not entered.
  bool EnterPath(const char* path) override;

  // Shows the system's text for the thread's last error in a message box;
  // false (and no box) when there is no text.
  bool ShowRegistryError();

 private:
  template <typename Char>
  bool Query(const Char* name, Variant& value);

  uint8_t mode_ = ReadMode;
  char separator_ = '\\';
  // A key that Open made current saves the one before it, with its path;
  // each saved level owns the levels saved before it.
  struct SavedKey {
    ScopedRegKey key;
    String path;
    std::unique_ptr<SavedKey> below;
  };

  ScopedRegKey key_;
  String path_;
  std::unique_ptr<SavedKey> saved_;
};
