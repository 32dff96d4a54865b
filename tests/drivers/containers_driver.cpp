// Test driver for the containers' fatal paths and the random index generator
// of a fresh process. The mode is the first argument; each fatal mode ends the
// process through the fatal path, the others print their findings.
#include <stdio.h>
#include <string.h>

#include "sg_hashtable.h"
#include "sg_list.h"
#include "sg_string.h"
#include "sg_vector.h"
#include "sg_walker.h"
#include "sg_win.h"

namespace {

// Straight to the standard output handle: a fatal error ends the process
// with ExitProcess, which would lose text still held in a C stream buffer.
void Print(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

}  // namespace

// A class template of the program's own, named in a bounds message.
template <typename T>
struct Pair {
  T first;
  T second;
};

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* mode = argv[1];

  if (!wcscmp(mode, L"string-get-minus1")) {
    Vector<String> v;
    v.AddCopy(String("a"));
    v.AddCopy(String("b"));
    v.AddCopy(String("c"));
    v.Get(-1);
  } else if (!wcscmp(mode, L"string-get-empty")) {
    Vector<String> v;
    v.Get(0);
  } else if (!wcscmp(mode, L"string-item-count")) {
    Vector<String> v;
    v.SetCount(4);
    v.Item(4);
  } else if (!wcscmp(mode, L"int-get")) {
    Vector<int> v;
    v.SetCount(2);
    v.Get(7);
  } else if (!wcscmp(mode, L"fileinfo-get")) {
    Vector<FileInfoW> v;
    v.AddNew();
    v.Get(1);
  } else if (!wcscmp(mode, L"nested-get")) {
    Vector<Vector<Pair<unsigned int>>> v;
    v.Get(0);
  } else if (!wcscmp(mode, L"vector-addrepeated-overflow")) {
    // One element plus INT32_MAX more cannot be counted.
    Vector<String> v;
    v.AddCopy(String("kept"));
    v.AddRepeated(String("x"), INT32_MAX);
    char line[80];
    snprintf(line, sizeof line, "count %d\r\n", v.Count());
    Print(line);
  } else if (!wcscmp(mode, L"vector-setcount-huge")) {
    // A pointer array of 715827883 + 357913941 entries: 2^32 bytes in a
    // 32-bit build.
    Vector<String> v;
    v.SetCount(715827883);
  } else if (!wcscmp(mode, L"table-buckets-huge")) {
    // 268435457 chains of 16 bytes: 2^32 + 16 bytes in a 32-bit build.
    HashTable<bool, String> table;
    table.InitBuckets(268435457);
  } else if (!wcscmp(mode, L"bucket-get")) {
    HashTable<bool, String> table(81);
    table.BucketAt(81);
  } else if (!wcscmp(mode, L"table-addcopy")) {
    HashTable<bool, String> table(81);
    table.AddCopy(true);
  } else if (!wcscmp(mode, L"table-add")) {
    HashTable<bool, String> table(81);
    table.Add(nullptr);
  } else if (!wcscmp(mode, L"table-addall")) {
    HashTable<bool, String> table(81);
    List<bool> other;
    table.AddAll(other);
  } else if (!wcscmp(mode, L"table-addowned")) {
    HashTable<bool, String> table(81);
    table.AddOwned(nullptr);   // nothing happens
    table.AddRepeated(true, 0);   // nothing happens
    Print("null and zero accepted\r\n");
    table.AddOwned(new bool(true));
  } else if (!wcscmp(mode, L"table-addrepeated")) {
    HashTable<bool, String> table(81);
    table.AddRepeated(true, 1);
  } else if (!wcscmp(mode, L"table-prepend")) {
    HashTable<bool, String> table(81);
    table.Prepend(nullptr);
  } else if (!wcscmp(mode, L"table-prependcopy")) {
    HashTable<bool, String> table(81);
    table.PrependCopy(true);
  } else if (!wcscmp(mode, L"table-prependowned")) {
    HashTable<bool, String> table(81);
    table.PrependOwned(new bool(true));
  } else if (!wcscmp(mode, L"table-prependall")) {
    HashTable<bool, String> table(81);
    List<bool> other;
    table.PrependAll(other);
  } else if (!wcscmp(mode, L"table-rotateleft")) {
    HashTable<bool, String> table(81);
    table.RotateLeft(1);
  } else if (!wcscmp(mode, L"table-rotateright")) {
    HashTable<bool, String> table(81);
    table.RotateRight(1);
  } else if (!wcscmp(mode, L"random")) {
    // The generator as a fresh process has it.
    char line[200];
    snprintf(line, sizeof line, "%016llX", static_cast<unsigned long long>(RandomIndexState()));
    Print(line);
    const int ranges[] = {1000, 1000, 1000, 7, 2, 1000000};
    for (int n : ranges) {
      snprintf(line, sizeof line, " %d", RandomIndex(n));
      Print(line);
    }
    Print("\r\n");
    return 0;
  } else {
    return 2;
  }
  Print("returned\r\n");
  return 1;
}
