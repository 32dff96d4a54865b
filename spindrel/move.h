// Moving processed files into the move folder.
#pragma once
#include "sg_core.h"

// Ends the program with "The folder "..." does not exist." when a move folder
// is given and does not exist; an empty folder means no move and passes.
void CheckMoveFolder(const String& folder);

// Moves one processed file into the move folder. A failure is reported on
// the standard output as "MOVE FAILED: " with the system's reason (also in
// quiet mode) and never stops the run.
void MoveProcessedFile(const String& path, const String& folder);
