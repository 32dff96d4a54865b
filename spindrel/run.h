// The run over the files: the working half of Spindrel.
#pragma once
#include "host.h"
#include "settings.h"

// Runs the mailer once per matching file, through host for the mailer's
// start, the keyboard and the waits; returns the process exit code. Ends
// the process through a fatal error when it cannot go on.
int RunSpindrel(const RunSettings& settings, RunHost& host);
// The same on the machine's own host.
inline int RunSpindrel(const RunSettings& settings) { return RunSpindrel(settings, SystemHost()); }
