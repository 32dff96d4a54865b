// The command line that starts the mailer for one file.
#include "command.h"

#include <wchar.h>

// The text is built afresh by an assignment in either branch and then only appended to, so the
// caller can reuse one string for every file.
void ComposeCommand(String& command, const String& mailer, const RunSettings& settings,
                    const String& path) {
  if (wcschr(mailer.TextW(), L' ')) {
    command.AssignListW(L"\"", mailer.TextW(), L"\" \"", settings.project.TextW(), L"\" ",
                        settings.passThrough.TextW(), L" ", nullptr);
  } else {
    // Pass-through "/x " already ends in a space, so project p.prj gives "p.prj" /x and two
    // spaces.
    command.AssignListW(mailer.TextW(), L" \"", settings.project.TextW(), L"\" ",
                        settings.passThrough.TextW(), L" ", nullptr);
  }
  // The switches are tested independently: with attach and text both set, the same path appears
  // twice.
  if (settings.attach) command.AppendListW(L"/attach\"", path.TextW(), L"\" ", nullptr);
  if (settings.text) command.AppendListW(L"/text\"", path.TextW(), L"\" ", nullptr);
  if (settings.html) command.AppendListW(L"/html\"", path.TextW(), L"\" ", nullptr);
  if (settings.subject) {
    String name = NamePart(path);
    command.AppendListW(L"/subject\"", name.TextW(), L"\" ", nullptr);
  }
}
