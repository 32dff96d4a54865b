// Handing files over exactly once: what a file is at one moment, locks that
// several processes on one machine agree on, the move of a held file, the
// work copy and the records of moves across volumes, and the finishing of
// moves that a killed process left.
#pragma once
#include "sg_brieflock.h"
#include "sg_filestate.h"
#include "sg_heldfile.h"
#include "sg_machinelock.h"
#include "sg_moverecords.h"
#include "sg_recovery.h"
#include "sg_tempfile.h"
