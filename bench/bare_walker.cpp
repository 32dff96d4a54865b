// The reference for Spindrel's expansion: a bare walker written with the
// standard library and nothing else of ours.
//
//   bare_walker "<folder>\<part>[;<part>...][ /s]" [<folder left out>]
//
// Like Spindrel it takes one specification line: a folder, semicolon-separated
// name patterns (relative to that folder) and an optional " /s". For each
// part and each folder it makes the same two listings as Spindrel's walker
// (FindFirstFileW/FindNextFileW with the part's name pattern, then "*.*" for
// the subfolders), keeps the full paths in a std::vector<std::wstring>, drops
// repeated files through a std::unordered_set of lower-cased paths, and
// writes the same notice for each repeated file once the walk is done. A
// folder left out (Spindrel's move folder) is not entered: its full path, as
// given, is compared with each subfolder's without regard to letter case.
// Exit code 0 when it kept any file, 1 otherwise.
#include <windows.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Walker {
  std::vector<std::wstring> paths;
  std::unordered_set<std::wstring> seen;
  std::wstring notices;
  std::wstring leftOut;
  size_t foundInPart = 0;

  void Folder(const std::wstring& folder, const std::wstring& name, bool recurse) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\" + name).c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (wcschr(data.cFileName, L';')) continue;
        ++foundInPart;
        std::wstring path = folder + L"\\" + data.cFileName;
        std::wstring lower = path;
        CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
        if (seen.insert(std::move(lower)).second) {
          paths.push_back(std::move(path));
        } else {
          std::wstring again = path;
          CharLowerBuffW(&again[0], static_cast<DWORD>(again.size()));
          notices += L"The file \"" + again + L"\" occurs more than once.\r\n";
        }
      } while (FindNextFileW(h, &data));
      FindClose(h);
    }
    if (!recurse) return;
    h = FindFirstFileW((folder + L"\\*.*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      const wchar_t* n = data.cFileName;
      if (wcscmp(n, L".") == 0 || wcscmp(n, L"..") == 0 || wcschr(n, L';')) continue;
      std::wstring sub = folder + L"\\" + n;
      if (!leftOut.empty() && _wcsicmp(sub.c_str(), leftOut.c_str()) == 0) continue;
      Folder(sub, name, true);
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
};

void Write(const std::wstring& text) {
  if (text.empty()) return;
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr,
                      nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring line = argv[1];
  bool recurse = false;
  if (line.size() >= 3 && line.compare(line.size() - 3, 3, L" /s") == 0) {
    recurse = true;
    line.resize(line.size() - 3);
  }
  size_t semicolon = line.find(L';');
  size_t slash = line.rfind(L'\\', semicolon);
  std::wstring folder = line.substr(0, slash);
  std::wstring rest = line.substr(slash + 1);
  Walker walker;
  if (argc >= 3) walker.leftOut = argv[2];
  size_t start = 0;
  for (;;) {
    size_t end = rest.find(L';', start);
    std::wstring part = rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // A part may lead with subfolders of its own: "sub\*.txt".
    std::wstring partFolder = folder, name = part;
    size_t b = part.rfind(L'\\');
    if (b != std::wstring::npos) {
      partFolder = folder + L"\\" + part.substr(0, b);
      name = part.substr(b + 1);
    }
    walker.foundInPart = 0;
    walker.Folder(partFolder, name, recurse);
    if (walker.foundInPart == 0)
      walker.notices += L"The file specification \"" + partFolder + L"\\" + name +
                        L"\" does not match any files.\r\n";
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (!walker.notices.empty()) Write(walker.notices + L"\r\n");
  return walker.paths.empty() ? 1 : 0;
}
