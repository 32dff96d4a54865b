// The command line that starts the mailer for one file.
#pragma once

#include "settings.h"

// Composes, into command, the mailer's path, a space, the project in double
// quotes, a space, the pass-through text, one space, and then, in this fixed
// order, "/attach", "/text" and "/html" with the file's full path and
// "/subject" with its name, each in double quotes and followed by a space.
// The text always ends in a space. The mailer's path stands bare unless it
// holds a space; then it is enclosed in double quotes, so that the mailer's
// own split of its command line still finds the project and the file pieces.
void ComposeCommand(String& command, const String& mailer, const RunSettings& settings,
                    const String& path);
