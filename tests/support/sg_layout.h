// The end-to-end tests' layout of a Spindrel run: a private copy of the
// program, with or without the stand-in mailer beside it, an input folder
// that is the run's current folder, a move folder and the mailer's log;
// and a folder on another volume for moves across volumes.
#pragma once
#include <string>
#include <vector>

#include "sg_test_support.h"

class SpindrelLayout {
 public:
  explicit SpindrelLayout(bool mailerBeside = true);
  // Removes everything, names ending in a dot or a space included.
  ~SpindrelLayout();
  SpindrelLayout(const SpindrelLayout&) = delete;
  SpindrelLayout& operator=(const SpindrelLayout&) = delete;

  // Copies the stand-in mailer into folder (made when missing).
  static void PlaceMailer(const std::wstring& folder);
  // Runs the copy with the tail as its arguments, in the input folder, the
  // mailer logging to the log; env adds NAME=value entries.
  ChildResult Run(const std::wstring& tail, const std::vector<std::wstring>& env = {}) const;
  // The same with further options (a job, a signal on output); their
  // environment entries come first.
  ChildResult RunWith(const std::wstring& tail, ChildOptions options) const;
  // What the mailer logged: one line per start.
  std::string Log() const;
  // The short path of the mailer beside the program, as the CMD line has it
  // (taken when the layout was made: a test may rename the mailer away).
  std::wstring Mailer() const { return mailer_.empty() ? ShortForm(app + L"\\pelmo.exe") : mailer_; }
  // " /move"<out>"".
  std::wstring Move() const { return L" /move\"" + out + L"\""; }
  // The CMD line's text without flags: the mailer and the project "proj".
  std::wstring Plain() const { return Mailer() + L" \"proj\"  "; }

  TempDir root;
  std::wstring app, in, out, log;

 private:
  // Copies the program of this name from the test programs' folder into
  // folder; a copy that fails fails the test.
  static void CopyProgram(const std::wstring& name, const std::wstring& folder);
  std::wstring mailer_;
};

// Removes everything below folder through "\\?\" paths, which also reach
// names that end in a dot or a space; the folder itself stays.
void RemoveContentsRaw(const std::wstring& folder);

// A folder on another volume than the temporary folder (under Wine, below
// Z:\dev\shm), removed with what is in it; its path is empty where there is
// none: a rename from the temporary folder into it must be refused as
// crossing volumes.
class OtherVolume {
 public:
  OtherVolume();
  ~OtherVolume();
  OtherVolume(const OtherVolume&) = delete;
  OtherVolume& operator=(const OtherVolume&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};
