// Opens a file with FileObject::OpenRequired and the Required option.
//   run_fileobject_driver <file>
// A file that cannot be opened ends the process through the fatal path;
// otherwise "opened" is printed and the exit code is 0.
#include <stdio.h>

#include "sg_core.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  FileObject file;
  const uint32_t options = FileObject::WideName | FileObject::Required |
                           FileObject::OpenExisting | FileObject::NoWrite |
                           FileObject::ShareRead;
  FileError code = file.OpenRequired(argv[1], options);
  printf("opened %d", static_cast<int>(code));
  return 0;
}
