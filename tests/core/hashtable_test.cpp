// HashTable: the text hash, Set, bucket choice, Rehash and its automatic
// rule, the Container operations along the insertion order, the internal
// fatal error of unsupported operations (from a child), and long random
// operation sequences against an insertion-ordered model.
#include <gtest/gtest.h>

#include <wchar.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sg_hashtable.h"
#include "sg_string.h"
#include "sg_test_support.h"

namespace {

// Copies by length, not up to a terminator, so a key with zero bytes inside, such as the wide "p"
// (bytes 'p', 0), compares in full.
std::string Str(const String& s) { return std::string(s.Text(), s.Length()); }

using Table = HashTable<int, String>;

// (key, value) pairs in insertion order, with every entry's links checked.
std::vector<std::pair<std::string, int>> Entries(const Table& t) {
  std::vector<std::pair<std::string, int>> out;
  // Holds the entry visited before e. After the loop it is the last entry, or null for an empty
  // table, which is what LastEntry has to return.
  const Table::Entry* prev = nullptr;
  for (Table::Entry* e = t.FirstEntry(); e; e = e->nextEntry) {
    EXPECT_EQ(e->prevEntry, prev);
    // The bucket is worked out afresh from the key's bytes and the current bucket count, so an
    // entry whose chain pointer went stale in a Rehash fails here.
    EXPECT_EQ(e->chain, t.BucketAt(static_cast<int>(MixedTextHash(e->key.Buffer(), e->key.Length()) %
                                                   static_cast<uint32_t>(t.BucketCount()))));
    out.emplace_back(Str(e->key), e->value);
    prev = e;
  }
  EXPECT_EQ(t.LastEntry(), prev);
  EXPECT_EQ(static_cast<int>(out.size()), t.Count());
  // The insertion-order list and the bucket chains are separate links to the same entries. Adding
  // up the chain lengths catches a node that was taken off one but left on the other.
  int chained = 0;
  for (int i = 0; i < t.BucketCount(); ++i) chained += t.BucketAt(i)->Count();
  EXPECT_EQ(chained, t.Count());
  return out;
}

// Reads the values through the Position interface instead of the raw entry links. IterNext answers
// a pointer, so a stored 0 does not end the walk; only null does.
std::vector<int> Values(const Table& t) {
  std::vector<int> out;
  Position p;
  t.IterReset(p);
  while (int* v = t.IterNext(p)) out.push_back(*v);
  return out;
}

// Key "k7" gets value 7, so on a fresh table filled from 0 the value is also the place in
// insertion order. A later call with from set to the old count appends new keys. No growth step is
// taken here.
void FillNumbered(Table& t, int n, int from = 0) {
  for (int i = from; i < from + n; ++i) t.Set(String(("k" + std::to_string(i)).c_str()), i);
}

}  // namespace

TEST(HashTableHash, TextHashValues) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t hash;
  };
  // An empty text hashes to this seed. The cases add to it each whole four-byte group as a
  // little-endian word, each leftover byte as a signed number, and the length, all modulo 2^32.
  const uint32_t seed = 0x79E2BC9Du;
  // For "ABCDE" the bytes 41 42 43 44 are read as 0x44434241, then 'E' adds 69 and the length adds
  // 5. A leftover 0x80 counts as -128 and 0xFE as -2, so a change to unsigned bytes would alter
  // the hash of non-ASCII text.
  const Case cases[] = {
      {"empty", "", seed},
      {"A", "A", seed + 65 + 1},
      {"four bytes", "ABCD", seed + 0x44434241u + 4},
      {"five bytes", "ABCDE", seed + 0x44434241u + 69 + 5},
      {"high bytes are signed", "\xFF", seed - 1 + 1},
      {"tail of three", std::string("\x01\x02\x03\x04\x80\x7F\xFE", 7),
       seed + 0x04030201u - 128 + 127 - 2 + 7},
      {"eight bytes", "abcdefgh", seed + 0x64636261u + 0x68676665u + 8},
      {"wrapping", "\xFF\xFF\xFF\xFF", seed + 0xFFFFFFFFu + 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextHash(c.bytes.data(), static_cast<int>(c.bytes.size())), c.hash) << c.name;
  }
  // For a null pointer the length is ignored altogether: it is neither read through nor added.
  EXPECT_EQ(TextHash(nullptr, 5), seed);
}

// Both wide names are 14 characters, 28 bytes, or seven 32-bit words. They hold the same words
// with "01" and "02" in swapped places, so a plain sum cannot tell them apart and only a hash that
// depends on order can.
TEST(HashTableHash, StringKeysChooseBucketsByTheMixedHash) {
  // Fixed values: the same on both architectures, whatever the build.
  const std::wstring a = L"img_010200.jpg", b = L"img_020100.jpg";
  struct Case {
    std::string bytes;
    uint32_t hash;
  };
  // The wide names are passed as raw bytes, two for each wchar_t, hence the size times 2.
  const Case cases[] = {
      {"", 0x79E2BC9Du},
      {"A", 0x55A7CEC7u},
      {"ABCD", 0xC9E9F8D9u},
      {"ABCDE", 0x4BEC0A11u},
      {std::string(reinterpret_cast<const char*>(a.data()), a.size() * 2), 0x548BD2F1u},
      {std::string(reinterpret_cast<const char*>(b.data()), b.size() * 2), 0x92418719u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    String s(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(MixedTextHash(c.bytes.data(), static_cast<int>(c.bytes.size())), c.hash);
    // The key hash of a String has to equal MixedTextHash over its bytes, since Entries uses the
    // latter to predict each entry's bucket.
    EXPECT_EQ(HashTableKeyHash(s), c.hash);
  }
  // TextHash, which adds 32-bit words, gives both numbered names one value; the mixed one not.
  EXPECT_EQ(TextHash(a.data(), 28), TextHash(b.data(), 28));
  EXPECT_EQ(MixedTextHash(nullptr, 3), 0x79E2BC9Du);
}

TEST(HashTableHash, NumberedPathsKeepChainsShort) {
  // 200,000 numbered names of one length in a few folders: with the
  // word-adding TextHash they share a few hundred values. Grown by the usual rule
  // from 81 buckets, every chain stays short and every entry is found again.
  HashTable<bool, String> t(81);
  wchar_t name[64];
  for (int i = 1; i <= 200000; ++i) {
    swprintf(name, 64, L"c:\\scans\\%d\\img_%06d.jpg", i / 5000, i);
    String key(name);
    // True means a new entry was made. The key's text moves into the table, which leaves the
    // caller's String empty.
    ASSERT_TRUE(t.SetTakingKey(key, true));
    EXPECT_TRUE(key.IsEmpty());
    // Growth is a separate step after each insertion; the limit of four entries per bucket checked
    // below depends on it.
    t.Grow();
  }
  EXPECT_EQ(t.Count(), 200000);
  EXPECT_LE(t.Count(), 4 * t.BucketCount());
  // If Grow follows the rule pinned in CallersGrowthRuleKeepsEveryEntry, the bucket count goes 81,
  // 1017, 12717, 158967. That leaves about 1.26 entries per bucket at the end, where random
  // placement fills about 72 percent of the buckets, just above the 70 percent asked for.
  int longest = 0, used = 0;
  for (int i = 0; i < t.BucketCount(); ++i) {
    longest = std::max(longest, t.BucketAt(i)->Count());
    used += t.BucketAt(i)->Count() > 0;
  }
  EXPECT_LE(longest, 16);
  EXPECT_GE(used, t.BucketCount() * 7 / 10);   // as random values would
  // Rebuilds the name the loop made for i = 12345, in folder 2, to look up a key that went through
  // the later growth steps.
  swprintf(name, 64, L"c:\\scans\\%d\\img_%06d.jpg", 12345 / 5000, 12345);
  String again(name);
  // False reports a known key, yet the value is still replaced: the Find below reads false where
  // the loop had stored true.
  EXPECT_FALSE(t.SetTakingKey(again, false));
  EXPECT_FALSE(again.IsEmpty());   // an existing entry leaves the key alone
  EXPECT_EQ(*t.Find(String(name)), false);
}

TEST(HashTableHash, FourByteAndPointerKeysUseTheirLow32Bits) {
  EXPECT_EQ(HashTableKeyHash(12345u), 12345u);
  EXPECT_EQ(HashTableKeyHash(-1), 0xFFFFFFFFu);
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x12345678u));
  EXPECT_EQ(HashTableKeyHash(p), 0x12345678u);
#ifdef _WIN64
  // This pointer differs from p only above bit 31. Both hash alike and share a bucket, so key
  // equality has to compare the whole pointer.
  void* high = reinterpret_cast<void*>(static_cast<uintptr_t>(0xABCD000012345678ull));
  EXPECT_EQ(HashTableKeyHash(high), 0x12345678u);
  EXPECT_FALSE(HashTableKeyEquals(high, p));
#endif

  HashTable<bool, void*> table(626);
  int objects[3];
  for (int& o : objects) EXPECT_TRUE(table.Set(&o, true));
  EXPECT_FALSE(table.Set(&objects[1], false));
  for (HashTable<bool, void*>::Entry* e = table.FirstEntry(); e; e = e->nextEntry) {
    // Repeats the bucket choice by hand: the low 32 bits of the address, unsigned, modulo the 626
    // buckets.
    const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e->key));
    EXPECT_EQ(e->chain, table.BucketAt(static_cast<int>(low % 626u)));
  }
  EXPECT_EQ(*table.Find(&objects[1]), false);
}

TEST(HashTableSet, NewKeysAddExistingKeysOverwrite) {
  Table t(81);
  EXPECT_TRUE(t.Set(String("path"), 1));
  EXPECT_TRUE(t.Set(String("other"), 2));
  EXPECT_FALSE(t.Set(String("path"), 3));   // same key: value replaced, place kept
  EXPECT_TRUE(t.Set(String("PATH"), 4));    // case matters
  EXPECT_TRUE(t.Set(String("pat"), 5));
  String wide(L"p");                          // bytes 'p', 0: not the narrow "p"
  EXPECT_TRUE(t.Set(String("p"), 6));
  EXPECT_TRUE(t.Set(wide, 7));
  // A default String and one made from "" are the same key, so the second Set overwrites the 8
  // with 9 and the entry keeps its place at the end.
  EXPECT_TRUE(t.Set(String(), 8));
  EXPECT_FALSE(t.Set(String(""), 9));
  EXPECT_EQ(Entries(t), (std::vector<std::pair<std::string, int>>{
                            {"path", 3}, {"other", 2}, {"PATH", 4}, {"pat", 5}, {"p", 6},
                            {std::string("p\0", 2), 7}, {"", 9}}));
  EXPECT_EQ(*t.Find(String("PATH")), 4);
  EXPECT_EQ(t.Find(String("Path")), nullptr);
  EXPECT_TRUE(t.Remove(String("other")));
  EXPECT_FALSE(t.Remove(String("other")));
  EXPECT_EQ(Values(t), (std::vector<int>{3, 4, 5, 6, 7, 9}));

  // A default-built table has no buckets until InitBuckets is called. Set then answers false, the
  // same answer as for an overwritten key, so false alone does not prove that the key is present.
  Table none;
  EXPECT_FALSE(none.Set(String("x"), 1));   // no buckets: nothing stored
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.Find(String("x")), nullptr);
}

// The first value of a key stays: a new key is taken and answers null, a
// known one answers its stored value and leaves the caller's key alone.
TEST(HashTableSet, FindOrSetKeepsTheFirstValue) {
  // Three buckets for the 21 keys used here mean that at least one chain holds seven or more, so
  // the lookup has to walk past other keys.
  Table t(3);
  String key("path");
  EXPECT_EQ(t.FindOrSetTakingKey(key, 1), nullptr);
  EXPECT_TRUE(key.IsEmpty());   // taken
  String again("path");
  int* first = t.FindOrSetTakingKey(again, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(std::string(again.Text(), again.Length()), "path");   // not taken
  for (int i = 0; i < 20; ++i) {   // chains longer than one entry
    String other(("k" + std::to_string(i)).c_str());
    EXPECT_EQ(t.FindOrSetTakingKey(other, 10 + i), nullptr);
  }
  String third("path");
  EXPECT_EQ(*t.FindOrSetTakingKey(third, 3), 1);
  EXPECT_EQ(t.Count(), 21);
  EXPECT_EQ(Values(t).front(), 1);

  Table none;
  String lost("x");
  // Null is also the answer for a newly stored key. Callers that might hold a table without
  // buckets have to tell the two apart by other means, such as Count.
  EXPECT_EQ(none.FindOrSetTakingKey(lost, 1), nullptr);   // no buckets: nothing stored
  EXPECT_EQ(none.Count(), 0);
}

TEST(HashTableRehash, AutomaticRuleAndExplicitSizes) {
  // The automatic rule grows at exactly four entries per bucket, here 324 over 81. SetAndGrow,
  // tested below, waits until there are more than four.
  Table t(81);
  FillNumbered(t, 323);
  t.Rehash(0);
  EXPECT_EQ(t.BucketCount(), 81);   // 323 < 4 x 81
  // Adds the single key "k323", which brings the count to the threshold of 324.
  FillNumbered(t, 1, 323);
  const auto before = Entries(t);
  t.Rehash(0);   // 324 entries: target 518, (518 + 1) x 1.25 buckets
  EXPECT_EQ(t.BucketCount(), 648);
  EXPECT_EQ(Entries(t), before);
  // A negative size asks for the automatic rule, just as 0 does.
  t.Rehash(-5);
  EXPECT_EQ(t.BucketCount(), 648);   // 324 < 4 x 648, and 648 >= 400 but 16 x 324 > 648

  // Explicit sizes; the requested number itself must differ from the
  // current count for anything to happen.
  t.Rehash(100);
  // An explicit size is a target, not the final count: (100 + 1) x 1.25 = 126.25, cut to 126.
  EXPECT_EQ(t.BucketCount(), 126);
  // A request equal to the present count changes nothing; otherwise it would have given (126 + 1)
  // x 1.25, cut to 158. The next request, 125, does differ and yields 157.
  t.Rehash(126);
  EXPECT_EQ(t.BucketCount(), 126);
  t.Rehash(125);
  EXPECT_EQ(t.BucketCount(), 157);
  EXPECT_EQ(Entries(t), before);

  // A large, sparse table shrinks: 1000 buckets, 10 entries: 16 x 10 <= 1000.
  Table sparse(1000);
  FillNumbered(sparse, 10);
  sparse.Rehash(0);
  // 10 entries x 1.6 is 16, and (16 + 1) x 1.25 = 21.25 is cut to 21.
  EXPECT_EQ(sparse.BucketCount(), 21);   // target 16
  // 399 buckets with few entries stay.
  Table small(399);
  // 16 x 3 = 48 is well under 399, so the table counts as sparse; it is the lower limit of 400
  // buckets that keeps it from shrinking.
  FillNumbered(small, 3);
  small.Rehash(0);
  EXPECT_EQ(small.BucketCount(), 399);
  // Target count x 1.6 when above 16: 2000 buckets, 100 entries.
  Table big(2000);
  // 16 x 100 = 1600 does not exceed 2000, so this table is sparse enough to shrink.
  FillNumbered(big, 100);
  big.Rehash(0);
  EXPECT_EQ(big.BucketCount(), 201);   // (160 + 1) x 1.25
  EXPECT_EQ(Values(big).size(), 100u);
}

TEST(HashTableRehash, CallersGrowthRuleKeepsEveryEntry) {
  Table t(81);
  for (int i = 0; i < 5000; ++i) {
    const int before = t.BucketCount();
    // Worked out before the insertion. Each key in this loop is new, so Count() + 1 is the count
    // afterwards. The first growth comes with entry 325: the target is 813 and the new size 814 x
    // 5 / 4 = 1017.
    const bool grows = t.Count() + 1 > 4 * before;
    ASSERT_TRUE(t.SetAndGrow(String(("file" + std::to_string(i)).c_str()), i));
    // ceil(count x 2.5) as the target: (target + 1) x 1.25 buckets.
    if (grows) ASSERT_EQ(t.BucketCount(), ((t.Count() * 5 + 1) / 2 + 1) * 5 / 4) << i;
    else ASSERT_EQ(t.BucketCount(), before) << i;
  }
  EXPECT_EQ(t.Count(), 5000);
  EXPECT_LE(t.Count(), 4 * t.BucketCount());
  std::vector<int> values = Values(t);
  // Growth relinks the chains but must leave the insertion order alone, so the values still come
  // out as 0, 1, 2 and so on.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(values[i], i);
  for (int i = 0; i < 5000; i += 97)
    EXPECT_FALSE(t.SetAndGrow(String(("file" + std::to_string(i)).c_str()), -i));
  EXPECT_EQ(t.Count(), 5000);
  // Called for the link and chain checks inside it; the returned list is not needed.
  Entries(t);
}

TEST(HashTableContainer, RemovalAndTakingFollowTheInsertionOrder) {
  struct Case {
    const char* name;
    // Answers what the operation returned, as an int: the number of entries removed, a bool as 0
    // or 1, or for TakeRandom the value taken.
    std::function<int(Table&)> op;
    int result;
    std::vector<int> after;
  };
  // Each operation starts from the values 0 to 4 in that order. KeepFirst and KeepLast answer how
  // many entries they removed, not how many they kept: KeepFirst(2) gives 3. Counts beyond the
  // table's size are cut to it, so RemoveFirstN(9) gives 5.
  const Case cases[] = {
      {"RemoveFirstN(2)", [](Table& t) { return t.RemoveFirstN(2); }, 2, {2, 3, 4}},
      {"RemoveFirstN(9)", [](Table& t) { return t.RemoveFirstN(9); }, 5, {}},
      {"RemoveLastN(2)", [](Table& t) { return t.RemoveLastN(2); }, 2, {0, 1, 2}},
      {"RemoveFirst", [](Table& t) { return int(t.RemoveFirst()); }, 1, {1, 2, 3, 4}},
      {"RemoveLast", [](Table& t) { return int(t.RemoveLast()); }, 1, {0, 1, 2, 3}},
      {"KeepFirst(2)", [](Table& t) { return t.KeepFirst(2); }, 3, {0, 1}},
      {"KeepFirst(7)", [](Table& t) { return t.KeepFirst(7); }, 0, {0, 1, 2, 3, 4}},
      {"KeepLast(2)", [](Table& t) { return t.KeepLast(2); }, 3, {3, 4}},
      {"KeepLast(0)", [](Table& t) { return t.KeepLast(0); }, 5, {}},
      {"TakeRandom", [](Table& t) { SetRandomIndexState(0x48E73A850129BD2FULL); return t.TakeRandom(); },
       1, {0, 2, 3, 4}},   // 5 entries: the first choice is index 1
      {"AddOwned(null)", [](Table& t) { return t.AddOwned(nullptr) ? 1 : 0; }, 0, {0, 1, 2, 3, 4}},
      {"PrependOwned(null)", [](Table& t) { return t.PrependOwned(nullptr) ? 1 : 0; }, 0, {0, 1, 2, 3, 4}},
      {"AddRepeated(0)", [](Table& t) { t.AddRepeated(5, 0); t.AddRepeated(5, -1); return 0; }, 0, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(81);
    FillNumbered(t, 5);
    EXPECT_EQ(c.op(t), c.result);
    EXPECT_EQ(Values(t), c.after);
    Entries(t);
    // Even the operations that empty the table keep its buckets, so it can be filled again at
    // once. Clear, tested below, differs in this.
    EXPECT_EQ(t.BucketCount(), 81);
  }

  // KeepFirst(0) empties the table and keeps its number of buckets.
  Table t(81);
  FillNumbered(t, 5);
  EXPECT_EQ(t.KeepFirst(0), 5);
  EXPECT_EQ(t.BucketCount(), 81);
  EXPECT_TRUE(t.Set(String("again"), 1));

  // Clear removes the bucket array too.
  t.Clear();
  EXPECT_EQ(t.BucketCount(), 0);
  EXPECT_FALSE(t.Set(String("again"), 1));
  // After Clear the table refuses entries until it has buckets again.
  t.InitBuckets(5);
  EXPECT_TRUE(t.Set(String("again"), 1));
  t.InitBuckets(7);   // deletes the entries
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.First(), nullptr);
  Position q;
  EXPECT_FALSE(t.IterReset(q));
}

TEST(HashTableContainer, IterationRemoveAtAndTakeAt) {
  Table empty(3);
  Position p;
  // An empty table must not advance the random state; otherwise a harmless call would shift the
  // choices that follow from a fixed state.
  const uint64_t before = RandomIndexState();
  // With nothing to take the answer is 0, which a stored 0 would also give, so Count has to be
  // checked first where that matters.
  EXPECT_EQ(empty.TakeRandom(), 0);
  EXPECT_EQ(empty.RandomElement(), nullptr);
  EXPECT_EQ(RandomIndexState(), before);
  EXPECT_FALSE(empty.IterReset(p));
  EXPECT_EQ(empty.IterNext(p), nullptr);
  EXPECT_EQ(empty.IterFirst(p), nullptr);
  EXPECT_EQ(empty.IterLast(p), nullptr);

  for (bool take : {false, true}) {
    SCOPED_TRACE(take ? "TakeAt" : "RemoveAt");
    Table t(4);   // long chains: removal must find the right node
    FillNumbered(t, 40);
    std::vector<int> visited, kept, taken;
    t.IterReset(p);
    // The walk removes the entry it stands on. RemoveAt and TakeAt must leave p able to go on to
    // the entry that followed, or visited would miss values. *v is copied first because v points
    // into the entry about to go.
    while (int* v = t.IterNext(p)) {
      visited.push_back(*v);
      // Keeps 1, 4, 7 up to 37, which is 13 entries, and removes the other 27. Runs of two
      // neighbours go, so the links are mended next to places that were themselves just mended.
      if (*v % 3 != 1) {
        if (take)
          taken.push_back(t.TakeAt(p));
        else
          EXPECT_TRUE(t.RemoveAt(p));
        // Once its entry is gone the position refers to no value, and a second removal through it
        // is refused instead of hitting a neighbour.
        EXPECT_EQ(t.AtPosition(p), nullptr);
        EXPECT_FALSE(t.RemoveAt(p));
      } else {
        kept.push_back(*v);
      }
    }
    EXPECT_EQ(visited.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(visited[i], i);
    EXPECT_EQ(Values(t), kept);
    Entries(t);
    if (take) {
      EXPECT_EQ(taken.size(), 40u - kept.size());
    }
  }

  Table t(5);
  FillNumbered(t, 4);
  std::vector<int> backwards;
  // Starts behind the last entry, so that the first IterPrev answers the last value.
  t.IterResetEnd(p);
  while (int* v = t.IterPrev(p)) backwards.push_back(*v);
  EXPECT_EQ(backwards, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(*t.IterFirst(p), 0);
  // Peeking does not move the position: KeyAt(p) still gives the first key afterwards.
  EXPECT_EQ(*t.PeekNext(p), 1);
  EXPECT_EQ(Str(*t.KeyAt(p)), "k0");
  EXPECT_EQ(*t.IterLast(p), 3);
  EXPECT_EQ(*t.PeekPrev(p), 2);
  EXPECT_EQ(*t.First(), 0);
  EXPECT_EQ(*t.Last(), 3);
  // CopyTo is given no size, so the array needs room for all the entries, four here.
  int array[4] = {};
  t.CopyTo(array);
  EXPECT_EQ(array[3], 3);

  // String values leave with their buffer.
  HashTable<String, int> texts(3);
  texts.Set(1, String("moved out"));
  // The buffer's address is noted before the entry goes. Finding it again in out shows that TakeAt
  // handed the text over without copying it to a new buffer.
  const char* buffer = texts.First()->Buffer();
  texts.IterFirst(p);
  String out = texts.TakeAt(p);
  EXPECT_EQ(out.Buffer(), buffer);
}

TEST(HashTableFatal, UnsupportedOperationsEndWithAnInternalFatalError) {
  // Each mode names one operation that ends the process, so each needs a child run of its own.
  const wchar_t* modes[] = {L"table-addcopy", L"table-add", L"table-addall", L"table-addowned",
                            L"table-addrepeated", L"table-prepend", L"table-prependcopy",
                            L"table-prependowned", L"table-prependall", L"table-rotateleft",
                            L"table-rotateright"};
  // Matched against the whole output, so extra text before or after the message fails too. The
  // captured line number identifies the operation.
  const std::regex form("\r\nInternal Fatal Error\r\nModule: sg_core\r\nLine: ([1-9][0-9]*)\r\n");
  std::set<std::string> lines;
  for (const wchar_t* mode : modes) {
    SCOPED_TRACE(Narrow(mode));
    ChildResult r = RunChild(BinPath(L"containers_driver.exe"), mode);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
    std::string out = r.out;
    const std::string accepted = "null and zero accepted\r\n";
    // This mode first prints that null and zero were accepted and only then fails. That line is
    // checked and cut off so that the rest fits the common form.
    if (!wcscmp(mode, L"table-addowned")) {
      ASSERT_EQ(out.compare(0, accepted.size(), accepted), 0) << out;
      out.erase(0, accepted.size());
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, form)) << out;
    lines.insert(m[1].str());
  }
  EXPECT_EQ(lines.size(), 11u) << "each operation reports its own line";
}

TEST(HashTableFatal, BucketAccessorUsesTheVectorBoundsMessage) {
  ChildResult r = RunChild(BinPath(L"containers_driver.exe"), L"bucket-get");
  ASSERT_TRUE(r.started);
  // The table has 81 buckets, so the highest index in the message is 80.
  EXPECT_EQ(r.out, "\r\nVector<class List<class Bucket<bool,class String> >>[81]\r\nmax_index = 80\r\n");
  EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
}

TEST(HashTableModel, RandomOperationSequencesMatchAnInsertionOrderedModel) {
  // A fixed seed gives the same sequence on each run, so a failing step number can be reproduced.
  std::mt19937 rng(4242);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Table t(81);
  std::vector<std::pair<std::string, int>> model;   // insertion order
  // A plain linear search that compares case exactly. It answers the place in insertion order, or
  // -1 for an unknown key.
  auto find = [&](const std::string& key) {
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i].first == key) return static_cast<int>(i);
    return -1;
  };

  for (int step = 0; step < 12000; ++step) {
    const int n = static_cast<int>(model.size());
    const int op = pick(10);
    switch (op) {
      case 0: case 1: case 2: case 3: {
        // Keys from a small space, so that overwrites happen; some differ
        // only in case.
        int k = pick(600);
        // 600 distinct keys: 10 gives "key5" and 11 gives "Key5", two separate entries.
        std::string key = (k % 2 ? "Key" : "key") + std::to_string(k / 2);
        int value = step;
        bool added = t.Set(String(key.c_str()), value);
        int at = find(key);
        ASSERT_EQ(added, at < 0);
        if (at < 0)
          model.emplace_back(key, value);
        else
          model[at].second = value;
        // The growth rule of SetAndGrow done by hand with a plain Set: above four entries per
        // bucket, the target is the count x 2.5, rounded up.
        if (added && t.Count() > 4 * t.BucketCount()) t.Rehash((t.Count() * 5 + 1) / 2);
        break;
      }
      case 4: {
        // Remove about a third in a walk.
        Position p;
        t.IterReset(p);
        std::vector<std::pair<std::string, int>> kept;
        // Counts the entries visited, including those removed. The model stays unchanged until the
        // walk ends, so index keeps pointing at the matching pair while the table shrinks.
        int index = 0;
        while (int* v = t.IterNext(p)) {
          ASSERT_EQ(*v, model[index].second);
          ASSERT_EQ(Str(*t.KeyAt(p)), model[index].first);
          if (pick(3) == 0) {
            if (pick(2))
              t.RemoveAt(p);
            else
              ASSERT_EQ(t.TakeAt(p), model[index].second);
          } else {
            kept.push_back(model[index]);
          }
          ++index;
        }
        ASSERT_EQ(index, n);
        model = kept;
        break;
      }
      case 5: {
        // k may exceed n when the table is nearly empty; the operation then removes what there is
        // and reports that number.
        int k = pick(4);
        ASSERT_EQ(t.RemoveFirstN(k), std::min(k, n));
        model.erase(model.begin(), model.begin() + std::min(k, n));
        break;
      }
      case 6: {
        int k = pick(4);
        ASSERT_EQ(t.RemoveLastN(k), std::min(k, n));
        model.erase(model.end() - std::min(k, n), model.end());
        break;
      }
      case 7: {
        int k = n - pick(5);
        // Keeps at least one entry asked for, so that this step drops at most four entries and
        // does not empty the table. With n = 0, k is 1 and nothing is removed.
        if (k < 1) k = 1;
        ASSERT_EQ(t.KeepLast(k), n > k ? n - k : 0);
        if (n > k) model.erase(model.begin(), model.begin() + (n - k));
        break;
      }
      case 8: {
        // Two times in three the automatic rule runs, otherwise an explicit target from 1 to 3000,
        // so that the other operations also meet crowded and very sparse tables.
        int k = pick(3) ? 0 : pick(3000) + 1;
        t.Rehash(k);
        break;
      }
      case 9: {
        int k = n - pick(5);
        if (k < 1) k = 1;
        ASSERT_EQ(t.KeepFirst(k), n > k ? n - k : 0);
        if (n > k) model.resize(k);
        break;
      }
    }
    ASSERT_EQ(t.Count(), static_cast<int>(model.size())) << "step " << step << " op " << op;
    // The full comparison walks every entry and bucket, so it runs only every 50 steps, and after
    // each Rehash step, where the chains may have been rebuilt. The count is compared at every
    // step.
    if (step % 50 == 0 || op == 8) {
      ASSERT_EQ(Entries(t), model) << "step " << step;
    }
  }
  EXPECT_EQ(Entries(t), model);
}
