// Finishing the moves across volumes that a killed process left.
#pragma once
#include "sg_moverecords.h"
#include "sg_string.h"

// Finishes each move into folder that store records (this account's, of
// one owner: a record anywhere else is nobody's business): when the copy
// has taken its name, the source is deleted if it is still the same
// unchanged plain file; when it has not, the copy is deleted if it is still
// the recorded one. Everything is checked by identity through a handle
// that is then used for the deletion, so that neither a name swapped
// meanwhile nor a link leads anywhere else. For each source deleted,
// finished receives its path. Meant for a process that holds the folder's
// lock, so that no move into it is under way. False, with the system's
// reason, when the folder or the store cannot be asked, and for a store
// that is a link (ERROR_CANT_ACCESS_FILE), whose records are never acted
// on. A record whose move cannot be finished now (the file to delete is
// held by another program) is left to a later run, and so is one that
// cannot be read now (another program holds or locks it); a record with
// nothing left to do (the file gone, or another in its place) is removed.
bool FinishInterruptedMoves(const String& folder, const MoveRecords& store,
                            void (*finished)(const String& source, void* context), void* context,
                            uint32_t& error);
