// The run over the files: the working half of Spindrel.
#pragma once
#include "settings.h"

// Runs the mailer once per matching file; returns the process exit code.
// Ends the process through a fatal error when it cannot go on.
int RunSpindrel(const RunSettings& settings);
