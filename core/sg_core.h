// The core library: text, containers, console output and the fatal path,
// paths, file sets, files, registry, system text, environment and dates.
// It brings no <windows.h>: the core's own sources reach the platform
// through sg_win.h, and the late bindings (sg_latebind.h) and facts about
// the operating system (sg_osfacts.h) are included where they are used.
//
// Soft errors. The core never throws and never prints a soft failure. Two
// forms, each for its own kind of function:
// - The long-standing interface whose results are fixed (text, containers,
//   file objects, the registry store, paths and file tests, environment,
//   dates, and the same-file, delete and move operations on paths) reports
//   through the result, as each header says: false, 0, -1, a null or empty
//   value or a FileError code, with the system's code as the thread's last
//   error (a file object keeps a text of its last failure as well).
// - Every other operation that can fail for a reason the system gives
//   answers bool and hands the system's code back in an out parameter,
//     bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error);
//   read with GetLastError once, right after the call that failed and before
//   anything else can change it. New operations take this form.
#pragma once
#include "sg_types.h"
#include "sg_dllsearch.h"
#include "sg_string.h"
#include "sg_fatal.h"
#include "sg_codepage.h"
#include "sg_convert.h"
#include "sg_stdout.h"
#include "sg_console.h"
#include "sg_charcase.h"
#include "sg_container.h"
#include "sg_vector.h"
#include "sg_list.h"
#include "sg_hashtable.h"
#include "sg_lowmem.h"
#include "sg_paths.h"
#include "sg_syserr.h"
#include "sg_walker.h"
#include "sg_fileid.h"
#include "sg_filetests.h"
#include "sg_environment.h"
#include "sg_fileset.h"
#include "sg_fileobject.h"
#include "sg_fileops.h"
#include "sg_handover.h"
#include "sg_registry.h"
#include "sg_numbers.h"
#include "sg_dates.h"
#include "sg_variant.h"
