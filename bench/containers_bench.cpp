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

// Ticks of the performance counter scaled to milliseconds: at 10,000,000 ticks per second, a
// difference of 25,000 ticks is 2.5 ms. The frequency is fixed while the system runs, so the
// static reads it once, on the first call. Only differences between two results mean anything.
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

// run times itself and returns its milliseconds, so what it sets up before its first clock
// reading, and its clean-up, stay out of the figure. The minimum is kept because interruptions can
// only make a run longer.
template <typename F>
double BestOf(int runs, F&& run) {
  // Larger than any real time, so the first run always replaces it.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

// Lower-cased paths as a file-set builder sees them in a real tree (the
// kind bench/make_tree.py makes): a few top folders, years and events, and
// in each folder names that start again at 1 (camera pictures IMG_000001,
// scans), dated order exports with spaces, documents with names beyond
// ASCII, and names that recur in every folder. Numbered names of one length
// that differ in a digit or two are what real folders are full of.
std::vector<std::wstring> MakePaths(int count) {
  static const wchar_t* const parts[] = {L"camera roll", L"scans", L"order exports",
                                         L"dokumente m\u00fcller", L"projets \u00e9t\u00e9",
                                         L"\u9879\u76ee\u8d44\u6599", L"invoices", L"meeting notes",
                                         L"archive 2019", L"shared"};
  static const wchar_t* const events[] = {L"holiday", L"birthday", L"garden", L"hiking trip",
                                          L"christmas", L"school play", L"wedding",
                                          L"\u00fcbergabe", L"r\u00e9union", L"\u5e74\u4f1a"};
  static const wchar_t* const words[] = {L"report", L"budget", L"draft", L"final", L"summary",
                                         L"invoice", L"letter", L"minutes", L"angebot",
                                         L"\u00fcbersicht", L"r\u00e9sum\u00e9", L"contrat",
                                         L"\u4f1a\u8bae\u8bb0\u5f55", L"plan"};
  static const wchar_t* const recurring[] = {L"notes", L"report", L"readme", L"todo"};
  // The fixed seed makes runs with the same count work on the same paths, so their times can be
  // compared.
  std::mt19937 rng(20261217);
  // Gives 0 to n - 1; n must be positive.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  // main's checks count on distinct paths: a repeated one would leave the containers with fewer
  // entries than the list has.
  std::unordered_set<std::wstring> seen;
  std::vector<std::wstring> paths;
  paths.reserve(count);
  wchar_t folder[256];
  wchar_t buffer[512];
  for (int folderNo = 0; static_cast<int>(paths.size()) < count; ++folderNo) {
    // The year moves on after every ten folders and wraps after 19 years: folder 25 gets 2007,
    // folder 190 is back at 2005.
    const int year = 2005 + (folderNo / 10) % 19;
    // Stepping by 7 modulo 10 still visits all ten events in ten folders, but in another order
    // than the parts. Folder 3 takes parts[3] and events[1], giving "dokumente
    // müller\2005\birthday 3". The folder number at the end keeps every folder distinct.
    swprintf(folder, 256, L"z:\\tmp\\sg-bench\\tree\\%ls\\%d\\%ls %d", parts[folderNo % 10], year,
             events[(folderNo * 7) % 10], folderNo);
    // 150 to 499 files. The inner loop tests the total as well, so the last folder is cut short at
    // exactly count paths.
    const int inFolder = 150 + pick(350);
    for (int i = 0; i < inFolder && static_cast<int>(paths.size()) < count; ++i) {
      // Out of 100: 40 pictures, 15 scans, 15 order exports, 20 documents and 10 recurring names.
      // Each name carries i or i + 1, which keeps it distinct within its folder. For i = 30 in
      // 2005 an export is dated 2005-07-03; days stop at 28, so every date exists.
      const int kind = pick(100);
      if (kind < 40)
        swprintf(buffer, 512, L"%ls\\img_%06d.txt", folder, i + 1);
      else if (kind < 55)
        swprintf(buffer, 512, L"%ls\\scan %04d.txt", folder, i + 1);
      else if (kind < 70)
        swprintf(buffer, 512, L"%ls\\order export %d-%02d-%02d (%d).txt", folder, year, 1 + i % 12,
                 1 + i % 28, i);
      else if (kind < 90)
        swprintf(buffer, 512, L"%ls\\%ls %ls %d.txt", folder, words[pick(14)], words[pick(14)], i);
      else
        swprintf(buffer, 512, L"%ls\\%ls (%d).txt", folder, recurring[i % 4], i);
      if (seen.insert(buffer).second) paths.push_back(buffer);
    }
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? atoi(argv[1]) : 1000000;
  const int runs = 3;
  std::vector<std::wstring> paths = MakePaths(count);
  // The String forms are built before any clock starts, so converting the paths is not charged to
  // the core containers.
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
      // Inside the timed part, so the first figure includes setting up the buckets.
      table.InitBuckets(81);
      for (const String& s : texts) {
        table.SetAndGrow(s, true);
      }
      double t1 = NowMs();
      int added = 0;
      // Every key is present by now, so the sum must stay 0; the check below relies on that.
      for (const String& s : texts) added += table.Set(s, true);
      double t2 = NowMs();
      if (added != 0 || table.Count() != count) {
        printf("table lost entries\n");
        return 1;
      }
      bestAdd = std::min(bestAdd, t1 - t0);
      bestAgain = std::min(bestAgain, t2 - t1);
      // Every run builds the table from the same keys, so the first one supplies the bucket
      // figures. The clock has already been read, so this walk costs no measured time.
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
      // No reserve here: the set grows from its default size, and its rehashing is part of the
      // time.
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
    // The lambda has to return a time, so a failed check ends the program from here.
    if (v.Count() != count) exit(1);
    return t1 - t0;
  });
  double stdAppend = BestOf(runs, [&] {
    // Each path gets its own heap string, and when the vector grows only the pointers move.
    std::vector<std::unique_ptr<std::wstring>> v;
    double t0 = NowMs();
    for (const std::wstring& p : paths) v.push_back(std::make_unique<std::wstring>(p));
    double t1 = NowMs();
    if (v.size() != static_cast<size_t>(count)) exit(1);
    return t1 - t0;
  });

  // The ratio is core time over standard time: 50 ms against 100 ms prints 0.50, so below 1 the
  // core is faster.
  printf("%-58s %10s %10s %7s\n", "operation", "core ms", "std ms", "ratio");
  printf("%-58s %10.1f %10.1f %7.2f\n", "Set of new paths (81 buckets, SetAndGrow)", tableAdd,
         stdAdd, tableAdd / stdAdd);
  printf("%-58s %10.1f %10.1f %7.2f\n", "Set of paths already present", tableAgain, stdAgain,
         tableAgain / stdAgain);
  printf("%-58s %10.1f %10.1f %7.2f\n", "Vector<String>::AddCopy vs vector<unique_ptr<wstring>>",
         vectorAppend, stdAppend, vectorAppend / stdAppend);
  // The average leaves empty buckets out: 1,000 paths in 400 used buckets give 2.5, however many
  // buckets there are.
  printf("\ntable: %d buckets, %d used, longest chain %d entries (average %.1f per used bucket)\n",
         buckets, usedBuckets, longestChain, static_cast<double>(count) / usedBuckets);
  return 0;
}
