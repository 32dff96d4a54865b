// The core library: text, containers, console output and the fatal path,
// paths, file sets, files, registry, system text, environment and dates.
// It brings no <windows.h>: the core's own sources reach the platform
// through sg_win.h, and the late bindings (sg_latebind.h) and facts about
// the operating system (sg_osfacts.h) are included where they are used.
#pragma once
#include "sg_types.h"
#include "sg_string.h"
#include "sg_fatal.h"
#include "sg_codepage.h"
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
