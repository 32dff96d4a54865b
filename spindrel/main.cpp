// Spindrel's entry. The fatal handler slots and the out-of-memory handler are
// in place before this runs (static initialisation of the core library).
#include "args.h"
#include "run.h"

// The arguments of the start-up code are not used: the whole command line is
// read from the system, so that quotes reach the argument reading unchanged.
int wmain() {
  // No DLL comes from the current folder, which may be the outbox that
  // others fill. Where the system can narrow the search in neither way
  // there is nothing safer to do, and the run goes on.
  uint32_t searchError = 0;
  KeepDllsOutOfCurrentFolder(searchError);
  RunSettings settings;
  if (!PrepareRun(ProcessCommandLineW(), settings)) return 0;   // the usage text was shown
  return RunSpindrel(settings);
}
