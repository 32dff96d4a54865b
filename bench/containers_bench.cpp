// Timed comparison of the core containers with the standard library on the
// work Spindrel gives them: a HashTable<bool,String> that notices repeated
// lower-cased paths, and a Vector<String> that collects them.
//
//   containers_bench [count]      (default 1,000,000 paths)
//
// Every figure is the best of several runs, in milliseconds.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "sg_hashtable.h"
#include "sg_string.h"
#include "sg_vector.h"
#include "sg_win.h"

namespace {

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename F>
double BestOf(int runs, F&& run) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

// Lower-cased paths as a file-set builder sees them: camera folders of
// numbered pictures, documents, music, source trees and downloads.
std::vector<std::wstring> MakePaths(int count) {
  static const wchar_t* const users[] = {L"anna", L"ben", L"chloe", L"dmitri", L"eva", L"farid"};
  static const wchar_t* const events[] = {L"holiday", L"birthday", L"wedding", L"garden",
                                          L"hiking trip", L"christmas", L"school play"};
  static const wchar_t* const words[] = {
      L"report", L"budget", L"draft", L"final", L"notes", L"summary", L"invoice", L"letter",
      L"minutes", L"plan",   L"review", L"offer", L"contract", L"agenda", L"memo", L"slides",
      L"river",  L"night",  L"summer", L"blue",  L"song",   L"light", L"road",  L"dance"};
  static const wchar_t* const projects[] = {L"acme rollout", L"q3 planning", L"newsletter",
                                            L"customer survey", L"website 2024"};
  static const wchar_t* const repos[] = {L"mailer-tools", L"intranet", L"scripts", L"reports"};
  static const wchar_t* const dirs[] = {L"src", L"include", L"tests", L"docs", L"src\\net"};
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  std::unordered_set<std::wstring> seen;
  std::vector<std::wstring> paths;
  paths.reserve(count);
  wchar_t buffer[512];
  int folder = 0;
  int inFolder = 0;
  int folderSize = 0;
  while (static_cast<int>(paths.size()) < count) {
    const int kind = pick(100);
    if (kind < 50) {
      // A camera folder: img_000001.jpg, img_000002.jpg, ...
      if (inFolder >= folderSize) {
        ++folder;
        inFolder = 0;
        folderSize = 200 + pick(1800);
      }
      ++inFolder;
      swprintf(buffer, 512, L"c:\\users\\%ls\\pictures\\%d\\%ls %d\\img_%06d.jpg",
               users[folder % 6], 2005 + folder % 19, events[folder % 7], folder, inFolder);
    } else if (kind < 70) {
      swprintf(buffer, 512, L"c:\\users\\%ls\\documents\\%ls\\%ls_%ls_v%d.docx", users[pick(6)],
               projects[pick(5)], words[pick(16)], words[pick(16)], pick(40));
    } else if (kind < 85) {
      swprintf(buffer, 512, L"d:\\music\\%ls %ls\\album %d\\%02d - %ls %ls.mp3", words[16 + pick(8)],
               words[16 + pick(8)], pick(30), 1 + pick(20), words[16 + pick(8)], words[pick(24)]);
    } else if (kind < 95) {
      swprintf(buffer, 512, L"c:\\src\\%ls\\%ls\\%ls_%ls%d.cpp", repos[pick(4)], dirs[pick(5)],
               words[pick(24)], words[pick(24)], pick(100));
    } else {
      swprintf(buffer, 512, L"c:\\users\\%ls\\downloads\\setup_%d.%d.%d (%d).exe", users[pick(6)],
               pick(10), pick(20), pick(100), pick(5));
    }
    if (seen.insert(buffer).second) paths.push_back(buffer);
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? atoi(argv[1]) : 1000000;
  const int runs = 3;
  std::vector<std::wstring> paths = MakePaths(count);
  std::vector<String> texts;
  texts.reserve(paths.size());
  size_t characters = 0;
  for (const std::wstring& p : paths) {
    texts.emplace_back(p.c_str());
    characters += p.size();
  }
  printf("%d distinct lower-cased paths, %.1f characters on average; best of %d runs\n", count,
         static_cast<double>(characters) / count, runs);
  printf("example: %ls\n\n", paths[1].c_str());

  // --- Set of every path into a fresh table, then again (all present). ---
  int buckets = 0;
  int longestChain = 0;
  int usedBuckets = 0;
  double tableAdd = 0, tableAgain = 0;
  {
    double bestAdd = 1e300, bestAgain = 1e300;
    for (int r = 0; r < runs; ++r) {
      HashTable<bool, String> table;
      double t0 = NowMs();
      table.InitBuckets(81);
      for (const String& s : texts) {
        table.SetAndGrow(s, true);
      }
      double t1 = NowMs();
      int added = 0;
      for (const String& s : texts) added += table.Set(s, true);
      double t2 = NowMs();
      if (added != 0 || table.Count() != count) {
        printf("table lost entries\n");
        return 1;
      }
      bestAdd = std::min(bestAdd, t1 - t0);
      bestAgain = std::min(bestAgain, t2 - t1);
      if (r == 0) {
        buckets = table.BucketCount();
        for (int b = 0; b < buckets; ++b) {
          const int n = table.BucketAt(b)->Count();
          longestChain = std::max(longestChain, n);
          usedBuckets += n > 0;
        }
      }
    }
    tableAdd = bestAdd;
    tableAgain = bestAgain;
  }
  double stdAdd = 0, stdAgain = 0;
  {
    double bestAdd = 1e300, bestAgain = 1e300;
    for (int r = 0; r < runs; ++r) {
      std::unordered_set<std::wstring> set;
      double t0 = NowMs();
      for (const std::wstring& p : paths) set.insert(p);
      double t1 = NowMs();
      size_t added = 0;
      for (const std::wstring& p : paths) added += set.insert(p).second;
      double t2 = NowMs();
      if (added != 0 || set.size() != static_cast<size_t>(count)) {
        printf("set lost entries\n");
        return 1;
      }
      bestAdd = std::min(bestAdd, t1 - t0);
      bestAgain = std::min(bestAgain, t2 - t1);
    }
    stdAdd = bestAdd;
    stdAgain = bestAgain;
  }

  // --- Appending every path to a vector. ---
  double vectorAppend = BestOf(runs, [&] {
    Vector<String> v;
    double t0 = NowMs();
    for (const String& s : texts) v.AddCopy(s);
    double t1 = NowMs();
    if (v.Count() != count) exit(1);
    return t1 - t0;
  });
  double stdAppend = BestOf(runs, [&] {
    std::vector<std::unique_ptr<std::wstring>> v;
    double t0 = NowMs();
    for (const std::wstring& p : paths) v.push_back(std::make_unique<std::wstring>(p));
    double t1 = NowMs();
    if (v.size() != static_cast<size_t>(count)) exit(1);
    return t1 - t0;
  });

  printf("%-58s %10s %10s %7s\n", "operation", "core ms", "std ms", "ratio");
  printf("%-58s %10.1f %10.1f %7.2f\n", "Set of new paths (81 buckets, caller's growth rule)", tableAdd,
         stdAdd, tableAdd / stdAdd);
  printf("%-58s %10.1f %10.1f %7.2f\n", "Set of paths already present", tableAgain, stdAgain,
         tableAgain / stdAgain);
  printf("%-58s %10.1f %10.1f %7.2f\n", "Vector<String>::AddCopy vs vector<unique_ptr<wstring>>",
         vectorAppend, stdAppend, vectorAppend / stdAppend);
  printf("\ntable: %d buckets, %d used, longest chain %d entries (average %.1f per used bucket)\n",
         buckets, usedBuckets, longestChain, static_cast<double>(count) / usedBuckets);
  return 0;
}
