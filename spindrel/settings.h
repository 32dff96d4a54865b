// What Spindrel's command line asks for, handed from the argument reading to
// the run over the files.
#pragma once
#include "sg_core.h"

struct RunSettings {
  String fileSpecification;   // wide
  String project;             // wide
  String moveFolder;          // wide; empty: no move
  String passThrough;         // wide; each argument followed by one space
  bool attach = false;
  bool text = false;
  bool html = false;
  bool subject = false;
  bool nologo = false;
  bool quiet = false;
  bool help = false;
};
