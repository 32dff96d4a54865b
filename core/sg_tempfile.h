// The work copy of a move across volumes: a new file that the system deletes
// unless it is kept, even when the process is killed while it is written.
#pragma once
#include <stdint.h>

#include "sg_fileid.h"
#include "sg_handle.h"
#include "sg_string.h"

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // A copy that cannot be marked again stays under its work name, which no
  // walk lists; there is nobody to tell in a destructor.
  ~TempFile() {
    uint32_t ignored = 0;
    Discard(ignored);
  }

  // Makes a new empty file of a free work name ("~sgmv", eight hexadecimal
  // digits, ".tmp": no walk lists it) in folder, marked for deletion from
  // the start: if this process ends before Keep, the system removes it.
  bool Create(const String& folder, uint32_t& error);
  // Appends everything that can be read from source (a handle opened for
  // reading), then sets the last-write time and flushes the file to disk.
  bool CopyFrom(void* source, uint64_t lastWrite, uint32_t& error);
  // Its identity, after Create.
  bool Identity(FileId& id, uint32_t& error) const;
  // Its open handle, after Create (for questions about it).
  void* Handle() const { return handle_.Get(); }
  // Its name in the folder.
  String Name() const;
  // Gives the file the destination's name in one step, replacing a file
  // there, and sets its attributes (0: none); from then on it stays. On
  // failure it stays marked, and Discard removes it.
  bool Keep(const String& destination, uint32_t attributes, uint32_t& error);
  // The same, the name taken in the open folder of folderHandle (see
  // RenameOpenFileInto), which is the folder at folderPath.
  bool Keep(void* folderHandle, const String& folderPath, const String& name, uint32_t attributes,
            uint32_t& error);
  // Removes the file now, unless it was kept (nothing to remove: true).
  // The file is given up either way; false, with the system's reason, when
  // its deletion mark could not be set again, and it stays.
  bool Discard(uint32_t& error);

 private:
  String path_;
  ScopedKernelHandle handle_;
};
