// Vector: slot order, storage figures, iteration and removal, clamping,
// taking values, the random index generator, the bounds message, and long
// random operation sequences against std::vector.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "sg_hashtable.h"
#include "sg_list.h"
#include "sg_model_run.h"
#include "sg_string.h"
#include "sg_test_support.h"
#include "sg_vector.h"
#include "sg_walker.h"

namespace {

// Copies by the stored length rather than up to a terminator, so a zero byte inside the text would
// take part in comparisons.
std::string Str(const String& s) { return std::string(s.Text(), s.Length()); }

// Reads through Get by index, so the result shows the logical order whatever the start offset in
// the array. The texts are copied, which lets a test compare them after the elements have been
// changed or removed.
std::vector<std::string> Contents(const Vector<String>& v) {
  std::vector<std::string> out;
  for (int i = 0; i < v.Count(); ++i) out.push_back(Str(*v.Get(i)));
  return out;
}

// A vector holding "0", "1", ... "n-1".
void FillNumbered(Vector<String>& v, int n) {
  // Since the texts count up from 0, each element names the index it was added at. After a removal
  // or move the tests can read from the text where an element came from.
  for (int i = 0; i < n; ++i) v.AddCopy(String(std::to_string(i).c_str()));
}

// The expected side for FillNumbered: the same texts in the same order, built without using
// Vector.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

// Slot of a virtual member function in the table of virtual operations: the
// compiler's member pointer holds 1 + the slot's byte offset.
template <typename F>
size_t SlotOf(F pmf) {
  // F must be a pointer to a virtual member function. For a non-virtual one the first word is the
  // function's address, and the result would be a meaningless number.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  // The copy below reads the member pointer as two machine words. If the compiler lays it out in
  // another size, the build stops here instead of the test comparing garbage.
  static_assert(sizeof rep == sizeof pmf, "member pointer layout");
  memcpy(&rep, &pmf, sizeof rep);
  // For the fourth virtual function of a 64-bit build the byte offset is 24 and the word holds 25,
  // so (25 - 1) / 8 gives slot 3. A 32-bit build holds 13 and reaches the same 3 through its
  // 4-byte pointers.
  return (rep.ptr - 1) / sizeof(void*);
}

}  // namespace

// Pins the order in which the virtual functions are declared. Adding, removing or reordering one
// in the middle shifts the slots behind it, and code that calls by slot position would then reach
// the wrong function.
TEST(VectorSlots, ContainerAndVectorOperationsSitInTheirSlots) {
  using C = Container<String>;
  using V = Vector<String>;
  struct Case {
    const char* name;
    size_t slot;
    size_t expected;
  };
  // The entries taken through Container fill slots 0 to 33 and those taken through Vector continue
  // from 34 to 56, so a new virtual function in the base would move the whole Vector part.
  const Case cases[] = {
      {"AddCopy", SlotOf(&C::AddCopy), 0},         {"Add", SlotOf(&C::Add), 1},
      {"AddOwned", SlotOf(&C::AddOwned), 2},       {"AddAll", SlotOf(&C::AddAll), 3},
      {"AddRepeated", SlotOf(&C::AddRepeated), 4}, {"CopyTo", SlotOf(&C::CopyTo), 5},
      {"Clear", SlotOf(&C::Clear), 6},             {"RemoveAt", SlotOf(&C::RemoveAt), 7},
      {"RemoveFirstN", SlotOf(&C::RemoveFirstN), 8}, {"RemoveFirst", SlotOf(&C::RemoveFirst), 9},
      {"RemoveLastN", SlotOf(&C::RemoveLastN), 10}, {"RemoveLast", SlotOf(&C::RemoveLast), 11},
      {"First", SlotOf(&C::First), 12},            {"Last", SlotOf(&C::Last), 13},
      {"RandomElement", SlotOf(&C::RandomElement), 14}, {"AtPosition", SlotOf(&C::AtPosition), 15},
      {"IterFirst", SlotOf(&C::IterFirst), 16},    {"IterLast", SlotOf(&C::IterLast), 17},
      {"IterNext", SlotOf(&C::IterNext), 18},      {"PeekNext", SlotOf(&C::PeekNext), 19},
      {"IterReset", SlotOf(&C::IterReset), 20},    {"IterResetEnd", SlotOf(&C::IterResetEnd), 21},
      {"IterPrev", SlotOf(&C::IterPrev), 22},      {"PeekPrev", SlotOf(&C::PeekPrev), 23},
      {"KeepFirst", SlotOf(&C::KeepFirst), 24},    {"KeepLast", SlotOf(&C::KeepLast), 25},
      {"Prepend", SlotOf(&C::Prepend), 26},        {"PrependCopy", SlotOf(&C::PrependCopy), 27},
      {"PrependOwned", SlotOf(&C::PrependOwned), 28}, {"PrependAll", SlotOf(&C::PrependAll), 29},
      {"TakeAt", SlotOf(&C::TakeAt), 30},          {"TakeRandom", SlotOf(&C::TakeRandom), 31},
      {"RotateLeft", SlotOf(&C::RotateLeft), 32},  {"RotateRight", SlotOf(&C::RotateRight), 33},
      {"Get", SlotOf(&V::Get), 34},                {"Reinit", SlotOf(&V::Reinit), 35},
      {"RemoveRange", SlotOf(&V::RemoveRange), 36}, {"RemoveIndex", SlotOf(&V::RemoveIndex), 37},
      {"AddNew", SlotOf(&V::AddNew), 38},          {"ResetFields", SlotOf(&V::ResetFields), 39},
      {"Insert", SlotOf(&V::Insert), 40},          {"InsertCopy", SlotOf(&V::InsertCopy), 41},
      {"InsertNew", SlotOf(&V::InsertNew), 42},    {"DetachFirst", SlotOf(&V::DetachFirst), 43},
      {"DetachLast", SlotOf(&V::DetachLast), 44},  {"Item", SlotOf(&V::Item), 45},
      {"TryGet", SlotOf(&V::TryGet), 46},          {"TakeIndex", SlotOf(&V::TakeIndex), 47},
      {"Reverse", SlotOf(&V::Reverse), 48},        {"SetCount", SlotOf(&V::SetCount), 49},
      {"TrySetCount", SlotOf(&V::TrySetCount), 50}, {"MoveLater", SlotOf(&V::MoveLater), 51},
      {"MoveEarlier", SlotOf(&V::MoveEarlier), 52}, {"Sort", SlotOf(&V::Sort), 53},
      {"SortRange", SlotOf(&V::SortRange), 54},    {"Swap", SlotOf(&V::Swap), 55},
      {"CopyFrom", SlotOf(&V::CopyFrom), 56},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

// ---------------------------------------------------------------------------
// Storage: reserve, side choice, re-centring, closing gaps, new arrays.

struct Figures {
  // Number of elements in use. They occupy the array slots from start up to, but not including,
  // start + count.
  int count;
  // Array index of element 0. A value above 0 means free slots at the front, which a prepend can
  // use without moving anything.
  int start;
  // Number of slots in the array, used or free. It is 0 when the vector has no array.
  int capacity;
};

// The checks are EXPECTs, so a wrong figure is reported with its step and the script carries on.
// Later steps build on the earlier ones, so the first failure of a script is the one to look at.
void ExpectFigures(const Vector<String>& v, Figures f, const char* step) {
  EXPECT_EQ(v.Count(), f.count) << step;
  EXPECT_EQ(v.Start(), f.start) << step;
  EXPECT_EQ(v.Capacity(), f.capacity) << step;
}

TEST(VectorStorage, FiguresAfterEachStep) {
  // One operation and the figures expected right after it. Steps share the vector of their script,
  // so each starts from the state the previous one left.
  struct Step {
    const char* what;
    std::function<void(Vector<String>&)> op;
    Figures after;
  };
  struct Script {
    const char* name;
    std::vector<Step> steps;
  };
  // A newly built array gets count + count / 2 slots, rounded down, and the elements are centred:
  // start = (capacity - count) / 2. Growing to 5 gives capacity 7 and start 1; growing to 601
  // gives 901 and 150. An array that is kept retains its capacity, and only start may change.
  // Emptying the vector brings the three figures back to 0.
  const std::vector<Script> scripts = {
      {"appends",
       {{"Add", [](Vector<String>& v) { v.Add(); }, {1, 0, 1}},
        {"Add", [](Vector<String>& v) { v.Add(); }, {2, 0, 3}},
        {"Add", [](Vector<String>& v) { v.Add(); }, {3, 0, 3}},
        {"Add", [](Vector<String>& v) { v.Add(); }, {4, 1, 6}}}},
      {"full array, insert at front",
       {{"SetCount(3)", [](Vector<String>& v) { v.SetCount(3); }, {3, 0, 4}},
        {"AddNew", [](Vector<String>& v) { v.AddNew(); }, {4, 0, 4}},
        {"InsertNew(0)", [](Vector<String>& v) { v.InsertNew(0); }, {5, 1, 7}}}},
      {"SetCount grows and frees",
       {{"SetCount(4)", [](Vector<String>& v) { v.SetCount(4); }, {4, 1, 6}},
        {"SetCount(2)", [](Vector<String>& v) { v.SetCount(2); }, {2, 1, 6}},
        {"SetCount(0)", [](Vector<String>& v) { v.SetCount(0); }, {0, 0, 0}}}},
      {"side with more free room takes the slot",
       {{"SetCount(4)", [](Vector<String>& v) { v.SetCount(4); }, {4, 1, 6}},
        // start 1 is not above (6 - 4) / 2: the tail moves back.
        {"InsertNew(2)", [](Vector<String>& v) { v.InsertNew(2); }, {5, 1, 6}},
        // start 1 is above (6 - 5) / 2: the head moves to the front.
        {"InsertNew(1)", [](Vector<String>& v) { v.InsertNew(1); }, {6, 0, 6}},
        {"InsertNew(6)", [](Vector<String>& v) { v.InsertNew(6); }, {7, 1, 10}}}},
      {"re-centring",
       {{"SetCount(4)", [](Vector<String>& v) { v.SetCount(4); }, {4, 1, 6}},
        {"AddNew", [](Vector<String>& v) { v.AddNew(); }, {5, 1, 6}},
        {"AddNew", [](Vector<String>& v) { v.AddNew(); }, {6, 0, 6}}}},
      {"re-centring for the new count",
       {{"SetCount(10)", [](Vector<String>& v) { v.SetCount(10); }, {10, 2, 15}},
        {"RemoveFirstN(3)", [](Vector<String>& v) { v.RemoveFirstN(3); }, {7, 5, 15}},
        // 15 < 5 + 13: start becomes (15 - 13) / 2.
        {"SetCount(13)", [](Vector<String>& v) { v.SetCount(13); }, {13, 1, 15}}}},
      {"gaps close from the shorter side; the array never shrinks",
       {{"SetCount(10)", [](Vector<String>& v) { v.SetCount(10); }, {10, 2, 15}},
        {"RemoveIndex(1)", [](Vector<String>& v) { v.RemoveIndex(1); }, {9, 3, 15}},
        {"RemoveIndex(7)", [](Vector<String>& v) { v.RemoveIndex(7); }, {8, 3, 15}},
        {"RemoveRange(4,5)", [](Vector<String>& v) { v.RemoveRange(4, 5); }, {6, 3, 15}},
        {"RemoveRange(1,2)", [](Vector<String>& v) { v.RemoveRange(1, 2); }, {4, 5, 15}},
        {"RemoveFirst", [](Vector<String>& v) { v.RemoveFirst(); }, {3, 6, 15}},
        {"RemoveLast", [](Vector<String>& v) { v.RemoveLast(); }, {2, 6, 15}},
        {"RemoveRange(0,1)", [](Vector<String>& v) { v.RemoveRange(0, 1); }, {0, 0, 0}}}},
      {"a much too large array is replaced when growing",
       {{"SetCount(3000)", [](Vector<String>& v) { v.SetCount(3000); }, {3000, 750, 4500}},
        {"KeepFirst(600)", [](Vector<String>& v) { v.KeepFirst(600); }, {600, 750, 4500}},
        {"AddNew", [](Vector<String>& v) { v.AddNew(); }, {601, 150, 901}}}},
      {"rotations build new arrays",
       {{"SetCount(4)", [](Vector<String>& v) { v.SetCount(4); }, {4, 1, 6}},
        {"AddNew x6",
         [](Vector<String>& v) {
           // Starting at {4, 1, 6}, the fifth element fits, the sixth re-centres to start 0, and
           // the seventh needs a new array of 7 + 3 = 10 with start 1. The eighth and ninth fit
           // behind it, and the tenth re-centres to start 0, which gives {10, 0, 10}.
           for (int i = 0; i < 6; ++i) v.AddNew();
         },
         {10, 0, 10}},
        {"RotateLeft(3)", [](Vector<String>& v) { v.RotateLeft(3); }, {10, 2, 15}},
        {"RemoveFirstN(3)", [](Vector<String>& v) { v.RemoveFirstN(3); }, {7, 5, 15}},
        {"RotateRight(2)", [](Vector<String>& v) { v.RotateRight(2); }, {7, 1, 10}}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    Vector<String> v;
    // A new vector has no array yet; the first growth allocates one.
    ExpectFigures(v, {0, 0, 0}, "new");
    for (const Step& step : script.steps) {
      step.op(v);
      ExpectFigures(v, step.after, step.what);
    }
  }
}

TEST(VectorStorage, InsertionKeepsOrderAndElementAddresses) {
  Vector<String> v;
  v.SetCount(3);
  // The length 1 is right because the numbers 0 to 2 have one digit each.
  for (int i = 0; i < 3; ++i) v.Get(i)->Assign(std::to_string(i).c_str(), 1);
  // The address is remembered to show that the vector stores pointers to separate element objects.
  // A new array copies the pointers, so callers may hold on to an element while the vector grows.
  String* first = v.Get(0);
  v.AddNew()->Assign("3", 1);
  String* added = v.InsertNew(0);   // forces a new array: capacity 7, start 1
  added->Assign("n", 1);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"n", "0", "1", "2", "3"}));
  EXPECT_EQ(v.Get(1), first);   // elements never move
  EXPECT_EQ(v.Get(0), added);
  EXPECT_EQ(v.First(), added);
}

// A copy does not take over the source's array figures. For 8 elements it gets 8 + 4 = 12 slots
// and start (12 - 8) / 2 = 2, however large the source's array is after its removals.
TEST(VectorStorage, CopyFromAndCopiesSizeTheArrayFromTheCount) {
  Vector<String> source;
  FillNumbered(source, 10);
  source.RemoveFirstN(2);   // 8 left, start moved
  Vector<String> copy;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.Count(), 8);
  EXPECT_EQ(copy.Capacity(), 12);
  EXPECT_EQ(copy.Start(), 2);
  EXPECT_EQ(Contents(copy), Contents(source));
  EXPECT_NE(copy.Get(0), source.Get(0));   // own element objects

  Vector<String> constructed(source);
  EXPECT_EQ(Contents(constructed), Contents(source));
  Vector<String> moved(std::move(constructed));
  // Reading the moved-from vector is intended: the move must leave it empty, so that the elements
  // have a single owner.
  EXPECT_EQ(constructed.Count(), 0);
  EXPECT_EQ(Contents(moved), Contents(source));
}

// ---------------------------------------------------------------------------
// Iteration.

TEST(VectorIteration, ForwardBackwardAndPeeks) {
  Vector<String> empty;
  Position p;
  // The result tells whether there is anything to walk. Even after false the position can be used,
  // and the steps that follow answer with null.
  EXPECT_FALSE(empty.IterReset(p));
  EXPECT_EQ(empty.IterNext(p), nullptr);
  EXPECT_EQ(empty.IterFirst(p), nullptr);
  EXPECT_EQ(empty.IterLast(p), nullptr);
  EXPECT_FALSE(empty.IterResetEnd(p));
  EXPECT_EQ(empty.IterPrev(p), nullptr);

  Vector<String> v;
  FillNumbered(v, 3);
  ASSERT_TRUE(v.IterReset(p));
  // -1 stands for no current element. A reset places the position before the first element, so
  // PeekNext already sees element 0 while nothing is current.
  EXPECT_EQ(p.current, -1);
  EXPECT_EQ(v.PeekNext(p), v.Get(0));
  std::vector<String*> seen;
  while (String* s = v.IterNext(p)) seen.push_back(s);
  EXPECT_EQ(seen, (std::vector<String*>{v.Get(0), v.Get(1), v.Get(2)}));
  // A finished walk stays finished: another step answers null again and does not start over.
  EXPECT_EQ(v.IterNext(p), nullptr);

  ASSERT_TRUE(v.IterResetEnd(p));
  // The position now lies behind the last element: next equals the count, so there is nothing
  // ahead, and prev is the last index, where IterPrev begins.
  EXPECT_EQ(p.next, 3);
  EXPECT_EQ(p.prev, 2);
  seen.clear();
  while (String* s = v.IterPrev(p)) seen.push_back(s);
  EXPECT_EQ(seen, (std::vector<String*>{v.Get(2), v.Get(1), v.Get(0)}));

  EXPECT_EQ(v.IterFirst(p), v.Get(0));
  EXPECT_EQ(p.current, 0);
  EXPECT_EQ(p.next, 1);
  // -1 marks that nothing lies before the first element.
  EXPECT_EQ(p.prev, -1);
  EXPECT_EQ(v.IterNext(p), v.Get(1));
  EXPECT_EQ(v.AtPosition(p), v.Get(1));
  EXPECT_EQ(v.PeekPrev(p), v.Get(0));
  EXPECT_EQ(v.PeekNext(p), v.Get(2));

  EXPECT_EQ(v.IterLast(p), v.Get(2));
  EXPECT_EQ(p.current, 2);
  // On the last element next is the largest int instead of 3. No index can reach it, so the
  // following IterNext finds nothing.
  EXPECT_EQ(p.next, 2147483647);
  EXPECT_EQ(p.prev, 1);
  EXPECT_EQ(v.IterNext(p), nullptr);
  // The step past the end also gave up the current element, so the position no longer refers to
  // element 2.
  EXPECT_EQ(v.AtPosition(p), nullptr);
}

// Removing or taking the current element inside an IterNext walk visits every
// element once and removes exactly the chosen ones.
TEST(VectorIteration, RemoveAtAndTakeAtDuringAWalk) {
  // The predicate receives the number in the element's text, which is its original index and not
  // the index it has after earlier removals.
  struct Case {
    const char* name;
    std::function<bool(int)> remove;
  };
  // The patterns cover the places where index bookkeeping could slip: neighbours removed one after
  // the other, alternating elements, and both ends. With nine elements, "runs" removes 0, 1, 4, 5
  // and 8.
  const Case cases[] = {
      {"all", [](int) { return true; }},
      {"even", [](int i) { return i % 2 == 0; }},
      {"odd", [](int i) { return i % 2 == 1; }},
      {"first", [](int i) { return i == 0; }},
      {"last", [](int i) { return i == 8; }},
      {"runs", [](int i) { return i % 4 < 2; }},
      {"none", [](int) { return false; }},
  };
  for (bool take : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (take ? " (TakeAt)" : " (RemoveAt)"));
      Vector<String> v;
      FillNumbered(v, 9);
      std::vector<std::string> visited, kept, taken;
      Position p;
      v.IterReset(p);
      while (String* s = v.IterNext(p)) {
        // The text is copied first because s must not be used once the element has been removed or
        // taken.
        const std::string text = Str(*s);
        visited.push_back(text);
        if (c.remove(std::stoi(text))) {
          if (take) {
            taken.push_back(Str(v.TakeAt(p)));
          } else {
            EXPECT_TRUE(v.RemoveAt(p));
          }
          // After a removal no element is current, yet next still leads to the successor. A second
          // RemoveAt is therefore refused and cannot hit the element that slid into the gap.
          EXPECT_EQ(p.current, -1);
          EXPECT_FALSE(v.RemoveAt(p));   // nothing current any more
        } else {
          kept.push_back(text);
        }
      }
      // Nine visits in the original order show that a removal neither skips the successor nor
      // visits an element twice.
      EXPECT_EQ(visited, Numbered(9));
      EXPECT_EQ(Contents(v), kept);
      if (take) {
        std::vector<std::string> expectTaken;
        for (const std::string& s : visited)
          if (c.remove(std::stoi(s))) expectTaken.push_back(s);
        EXPECT_EQ(taken, expectTaken);
      }
    }
  }
}

TEST(VectorIteration, RemoveAtDuringABackwardWalk) {
  Vector<String> v;
  FillNumbered(v, 6);
  std::vector<std::string> visited;
  Position p;
  v.IterResetEnd(p);
  while (String* s = v.IterPrev(p)) {
    visited.push_back(Str(*s));
    // In a backward walk the elements that change index are the ones already visited. Removing "5"
    // leaves "4" at index 4, where the walk goes on.
    if (std::stoi(Str(*s)) % 2) v.RemoveAt(p);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"0", "2", "4"}));
}

// ---------------------------------------------------------------------------
// Clamping and range operations.

TEST(VectorRanges, RemoveRangeClamps) {
  struct Case {
    int first, last;
    bool result;
    std::vector<std::string> left;
  };
  // With six elements, -3..1 becomes 0..1 and 4..100 becomes 4..5. The range -1..-1 becomes 0..-1
  // and 6..9 becomes 6..5; both are empty, so nothing goes, not even the element nearest to the
  // request.
  const Case cases[] = {
      {5, 2, false, Numbered(6)},
      {-3, 1, true, {"2", "3", "4", "5"}},
      {4, 100, true, {"0", "1", "2", "3"}},
      {-1, -1, false, Numbered(6)},
      {6, 9, false, Numbered(6)},
      {2, 2, true, {"0", "1", "3", "4", "5"}},
      {-10, 10, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    Vector<String> v;
    FillNumbered(v, 6);
    EXPECT_EQ(v.RemoveRange(c.first, c.last), c.result);
    EXPECT_EQ(Contents(v), c.left);
  }
  Vector<String> v;
  FillNumbered(v, 3);
  // A single index is not clamped the way a range is: -1 and 3 are refused rather than turned into
  // the first or last element.
  EXPECT_FALSE(v.RemoveIndex(-1));
  EXPECT_FALSE(v.RemoveIndex(3));
  EXPECT_TRUE(v.RemoveIndex(2));
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"0", "1"}));
}

// These operations return how many elements they removed, not how many are left.
TEST(VectorRanges, KeepAndRemoveCounts) {
  struct Case {
    const char* name;
    std::function<int(Vector<String>&)> op;
    int result;
    std::vector<std::string> left;
  };
  // Counts are limited to 0..4 here. A negative keep count acts like 0 and clears the vector,
  // giving 4, while a negative remove count removes nothing, giving 0.
  const Case cases[] = {
      {"KeepFirst(10)", [](Vector<String>& v) { return v.KeepFirst(10); }, 0, Numbered(4)},
      {"KeepFirst(4)", [](Vector<String>& v) { return v.KeepFirst(4); }, 0, Numbered(4)},
      {"KeepFirst(1)", [](Vector<String>& v) { return v.KeepFirst(1); }, 3, {"0"}},
      {"KeepFirst(0)", [](Vector<String>& v) { return v.KeepFirst(0); }, 4, {}},
      {"KeepFirst(-2)", [](Vector<String>& v) { return v.KeepFirst(-2); }, 4, {}},
      {"KeepLast(1)", [](Vector<String>& v) { return v.KeepLast(1); }, 3, {"3"}},
      {"KeepLast(9)", [](Vector<String>& v) { return v.KeepLast(9); }, 0, Numbered(4)},
      {"RemoveFirstN(2)", [](Vector<String>& v) { return v.RemoveFirstN(2); }, 2, {"2", "3"}},
      {"RemoveFirstN(9)", [](Vector<String>& v) { return v.RemoveFirstN(9); }, 4, {}},
      {"RemoveFirstN(-1)", [](Vector<String>& v) { return v.RemoveFirstN(-1); }, 0, Numbered(4)},
      {"RemoveLastN(3)", [](Vector<String>& v) { return v.RemoveLastN(3); }, 3, {"0"}},
      {"RemoveLastN(0)", [](Vector<String>& v) { return v.RemoveLastN(0); }, 0, Numbered(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector<String> v;
    FillNumbered(v, 4);
    EXPECT_EQ(c.op(v), c.result);
    EXPECT_EQ(Contents(v), c.left);
  }
}

// The bool tells whether the operation was carried out, not whether the order differs afterwards.
TEST(VectorRanges, MovesSwapsAndRotationsClampAndReport) {
  struct Case {
    const char* name;
    std::function<bool(Vector<String>&)> op;
    bool result;
    std::vector<std::string> after;
  };
  // MoveLater and MoveEarlier clamp their indexes, while Swap refuses one outside the vector.
  // Rotations take the distance modulo the count: 7 on five elements acts like 2. A whole turn by
  // 5 still reports true although the order is the same, whereas 0 and negative distances report
  // false.
  const Case cases[] = {
      {"MoveLater(1,3)", [](Vector<String>& v) { return v.MoveLater(1, 3); }, true, {"0", "2", "3", "1", "4"}},
      {"MoveLater(-5,1)", [](Vector<String>& v) { return v.MoveLater(-5, 1); }, true, {"1", "0", "2", "3", "4"}},
      {"MoveLater(2,99)", [](Vector<String>& v) { return v.MoveLater(2, 99); }, true, {"0", "1", "3", "4", "2"}},
      {"MoveLater(3,3)", [](Vector<String>& v) { return v.MoveLater(3, 3); }, false, Numbered(5)},
      {"MoveLater(4,1)", [](Vector<String>& v) { return v.MoveLater(4, 1); }, false, Numbered(5)},
      {"MoveEarlier(0,3)", [](Vector<String>& v) { return v.MoveEarlier(0, 3); }, true, {"3", "0", "1", "2", "4"}},
      {"MoveEarlier(-2,99)", [](Vector<String>& v) { return v.MoveEarlier(-2, 99); }, true, {"4", "0", "1", "2", "3"}},
      {"MoveEarlier(3,1)", [](Vector<String>& v) { return v.MoveEarlier(3, 1); }, false, Numbered(5)},
      {"Swap(0,4)", [](Vector<String>& v) { return v.Swap(0, 4); }, true, {"4", "1", "2", "3", "0"}},
      {"Swap(2,2)", [](Vector<String>& v) { return v.Swap(2, 2); }, false, Numbered(5)},
      {"Swap(-1,2)", [](Vector<String>& v) { return v.Swap(-1, 2); }, false, Numbered(5)},
      {"Swap(1,5)", [](Vector<String>& v) { return v.Swap(1, 5); }, false, Numbered(5)},
      {"RotateLeft(2)", [](Vector<String>& v) { return v.RotateLeft(2); }, true, {"2", "3", "4", "0", "1"}},
      {"RotateLeft(7)", [](Vector<String>& v) { return v.RotateLeft(7); }, true, {"2", "3", "4", "0", "1"}},
      {"RotateLeft(5)", [](Vector<String>& v) { return v.RotateLeft(5); }, true, Numbered(5)},
      {"RotateLeft(0)", [](Vector<String>& v) { return v.RotateLeft(0); }, false, Numbered(5)},
      {"RotateLeft(-1)", [](Vector<String>& v) { return v.RotateLeft(-1); }, false, Numbered(5)},
      {"RotateRight(2)", [](Vector<String>& v) { return v.RotateRight(2); }, true, {"3", "4", "0", "1", "2"}},
      {"RotateRight(6)", [](Vector<String>& v) { return v.RotateRight(6); }, true, {"4", "0", "1", "2", "3"}},
      {"RotateRight(0)", [](Vector<String>& v) { return v.RotateRight(0); }, false, Numbered(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector<String> v;
    FillNumbered(v, 5);
    EXPECT_EQ(c.op(v), c.result);
    EXPECT_EQ(Contents(v), c.after);
  }
  // With a single element there is nothing to rotate, and MoveLater's target 5 is clamped to 0,
  // which equals the source. Hence false in the three cases.
  Vector<String> one;
  FillNumbered(one, 1);
  EXPECT_FALSE(one.RotateLeft(1));
  EXPECT_FALSE(one.RotateRight(1));
  EXPECT_FALSE(one.MoveLater(0, 5));
}

// The operands are swapped to get descending order: for x "a" and y "d" the result is positive, so
// "a" goes behind "d". The arguments point to array slots and not to strings, so one more
// dereference is needed than when sorting an array of String.
int CompareDescending(const void* a, const void* b) {
  // Entries of the pointer array: element pointers.
  const String* x = *static_cast<String* const*>(a);
  const String* y = *static_cast<String* const*>(b);
  return strcmp(y->Text(), x->Text());
}

TEST(VectorRanges, SortAndSortRangeMovePointersOnly) {
  Vector<String> v;
  for (const char* s : {"d", "a", "c", "e", "b"}) v.AddCopy(String(s));
  String* d = v.Get(0);
  // The bounds are inclusive: "a", "c", "e" at 1 to 3 become "e", "c", "a", and "d" and "b" stay
  // in place.
  v.SortRange(CompareDescending, 1, 3);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"d", "e", "c", "a", "b"}));
  // The lower bound is clamped to 0, so only the first two elements are sorted and "d", "e" become
  // "e", "d".
  v.SortRange(CompareDescending, -4, 1);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"e", "d", "c", "a", "b"}));
  v.Sort(CompareDescending);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
  // The same object now sits at index 1: sorting exchanged pointers and left the strings where
  // they were.
  EXPECT_EQ(v.Get(1), d);
  v.Reverse();
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// ---------------------------------------------------------------------------
// Adding, owning, taking.

TEST(VectorElements, AddingCopiesOwningAndDetaching) {
  Vector<String> v;
  String original("x");
  String* copy = v.AddCopy(original);
  EXPECT_NE(copy, &original);
  // Null as the source adds a default element, here an empty string, instead of being refused.
  EXPECT_EQ(Str(*v.Add(nullptr)), "");
  EXPECT_EQ(Str(*v.Prepend(&original)), "x");
  v.PrependCopy(String("p"));
  v.Insert(2, nullptr)->Assign("i", 1);
  v.InsertCopy(99, String("z"));   // clamped to the end
  v.InsertCopy(-7, String("a"));   // clamped to the front
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"a", "p", "x", "i", "x", "", "z"}));

  String* mine = new String("owned");
  // The vector takes over the object itself, so the address stays the same and the test must not
  // delete it while it is in the vector.
  EXPECT_EQ(v.AddOwned(mine), mine);
  EXPECT_EQ(v.Last(), mine);
  String* front = new String("front");
  EXPECT_EQ(v.PrependOwned(front), front);
  EXPECT_EQ(v.First(), front);
  // Unlike Add, AddOwned with null adds nothing. The count is thus 7 + 2 = 9 and no null pointer
  // ends up among the elements.
  EXPECT_EQ(v.AddOwned(nullptr), nullptr);
  EXPECT_EQ(v.Count(), 9);

  String* detached = v.DetachFirst();
  EXPECT_EQ(detached, front);   // the caller owns it now
  delete detached;
  detached = v.DetachLast();
  EXPECT_EQ(detached, mine);
  delete detached;
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"a", "p", "x", "i", "x", "", "z"}));

  // The argument refers to an element of v while v grows from 7 to 10. The value has to stay
  // readable until the last copy is made. The counts 0 and -2 below add nothing.
  v.AddRepeated(*v.Get(0), 3);   // a value inside the vector itself
  v.AddRepeated(String("q"), 0);
  v.AddRepeated(String("q"), -2);
  EXPECT_EQ(v.Count(), 10);
  EXPECT_EQ(Str(*v.Last()), "a");

  // CopyTo receives no size, so the target must already hold Count() constructed strings.
  std::vector<String> array(v.Count());
  v.CopyTo(array.data());
  EXPECT_EQ(Str(array[3]), "i");
  EXPECT_EQ(Str(array[9]), "a");

  // Reinit drops the old contents and starts again with the given number of default elements, so
  // none of the earlier texts may show up.
  v.Reinit(2);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(v.TrySetCount(5));
  EXPECT_EQ(v.Count(), 5);

  Vector<String> empty;
  EXPECT_EQ(empty.DetachFirst(), nullptr);
  EXPECT_EQ(empty.DetachLast(), nullptr);
  EXPECT_EQ(empty.First(), nullptr);
  EXPECT_EQ(empty.Last(), nullptr);
  EXPECT_EQ(empty.TryGet(0), nullptr);
  EXPECT_FALSE(empty.RemoveFirst());
  EXPECT_FALSE(empty.RemoveLast());
}

TEST(VectorElements, TakingMovesTheTextOut) {
  Vector<String> v;
  FillNumbered(v, 4);
  v.Get(2)->Assign("a longer text", 13);
  // The address of the character buffer is kept to tell a move from a copy; comparing the text
  // alone would pass for both.
  const char* buffer = v.Get(2)->Buffer();
  String taken = v.TakeIndex(2);
  EXPECT_EQ(Str(taken), "a longer text");
  EXPECT_EQ(taken.Buffer(), buffer);   // handed over, not copied
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"0", "1", "3"}));
  // The indexes 3 and -1 lie outside the three elements left. Taking there gives an empty string
  // and removes nothing, so the result alone does not tell a failed take from an empty element.
  EXPECT_TRUE(v.TakeIndex(3).IsEmpty());
  EXPECT_TRUE(v.TakeIndex(-1).IsEmpty());
  EXPECT_EQ(v.Count(), 3);

  Position p;
  v.IterReset(p);
  EXPECT_TRUE(v.TakeAt(p).IsEmpty());   // nothing current yet
  EXPECT_EQ(v.Count(), 3);
  v.IterNext(p);
  buffer = v.Get(0)->Buffer();
  String first = v.TakeAt(p);
  EXPECT_EQ(first.Buffer(), buffer);
  EXPECT_EQ(Str(first), "0");
  // TakeAt removed "0", so element 0 is now "1". The random choice below takes it and leaves "3".
  buffer = v.Get(0)->Buffer();
  SetRandomIndexState(0x48E73A850129BD2FULL);   // first choice among 2: index 0
  String random = v.TakeRandom();
  EXPECT_EQ(random.Buffer(), buffer);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"3"}));
}

TEST(VectorElements, AddAllAndPrependAllFromAnyContainer) {
  List<String> list;
  for (const char* s : {"l1", "l2", "l3"}) list.AddCopy(String(s));
  HashTable<String, int> table(7);
  table.Set(30, String("t30"));
  table.Set(10, String("t10"));

  Vector<String> v;
  v.AddCopy(String("v"));
  v.AddAll(list);
  v.PrependAll(table);
  EXPECT_EQ(Contents(v), (std::vector<std::string>{"t30", "t10", "v", "l1", "l2", "l3"}));

  Vector<String> self;
  FillNumbered(self, 3);
  // The source grows while it is being read. Only the three elements present at the start may be
  // copied; a walk that also followed the new ones would not end.
  self.AddAll(self);
  EXPECT_EQ(Contents(self), (std::vector<std::string>{"0", "1", "2", "0", "1", "2"}));
  Vector<String> selfFront;
  FillNumbered(selfFront, 3);
  // The added block keeps its order in front: 0, 1, 2 and not 2, 1, 0, which is what prepending
  // one element after the other would give. The elements being read shift as well while new ones
  // are put before them.
  selfFront.PrependAll(selfFront);
  EXPECT_EQ(Contents(selfFront), (std::vector<std::string>{"0", "1", "2", "0", "1", "2"}));

  Vector<String> fromVector;
  fromVector.AddAll(v);
  EXPECT_EQ(Contents(fromVector), Contents(v));
}

// ---------------------------------------------------------------------------
// Random choices.

TEST(VectorRandom, GeneratorOfAFreshProcess) {
  // The generator state belongs to the process, and other tests here set it. Only a new process
  // shows the state a program starts with.
  ChildResult r = RunChild(BinPath(L"containers_driver.exe"), L"random");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u);
  // First values for 1000, 1000, 1000, 7, 2 and 1000000 from the start state.
  EXPECT_EQ(r.out, "48E73A850129BD2F 956 126 386 1 1 325922\r\n");
}

TEST(VectorRandom, SmallRangesAndEmptyTakesLeaveTheGeneratorAlone) {
  // The state is compared as well as the results, because a needless draw would return the right
  // index and still change the later choices.
  const uint64_t before = RandomIndexState();
  EXPECT_EQ(RandomIndex(1), 0);
  EXPECT_EQ(RandomIndex(0), 0);
  EXPECT_EQ(RandomIndex(-5), 0);
  Vector<String> empty;
  EXPECT_TRUE(empty.TakeRandom().IsEmpty());
  EXPECT_EQ(empty.RandomElement(), nullptr);
  Vector<String> one;
  one.AddCopy(String("only"));
  // With one element the choice is already fixed, so no number is drawn. The same holds for
  // TakeRandom below.
  EXPECT_EQ(one.RandomElement(), one.Get(0));
  EXPECT_EQ(RandomIndexState(), before);
  EXPECT_EQ(Str(one.TakeRandom()), "only");
  EXPECT_EQ(RandomIndexState(), before);
}

TEST(VectorRandom, RandomChoicesFollowTheGenerator) {
  // This is the state that the fresh process prints, so the first two choices among 1000 are again
  // 956 and 126.
  SetRandomIndexState(0x48E73A850129BD2FULL);
  Vector<String> v;
  FillNumbered(v, 1000);
  EXPECT_EQ(v.RandomElement(), v.Get(956));
  EXPECT_EQ(Str(v.TakeRandom()), "126");
  EXPECT_EQ(v.Count(), 999);
  // The limit is now 999, so the third draw gives 536 and not the 386 it gives for 1000. Because
  // "126" has been taken, the elements behind it moved down by one, and index 536 holds "537".
  EXPECT_EQ(Str(*v.RandomElement()), "537");   // index 536 of the 999 left
}

// ---------------------------------------------------------------------------
// The bounds message: a fatal error from a child process.

TEST(VectorBounds, MessageNamesTheElementTypeIndexAndMaximum) {
  struct Case {
    const wchar_t* mode;
    const char* message;
  };
  // max_index is the count minus 1, hence -1 for an empty vector. An index equal to the count is
  // already out of bounds: 4 with a maximum of 3.
  const Case cases[] = {
      {L"string-get-minus1", "Vector<class String>[-1]\r\nmax_index = 2"},
      {L"string-get-empty", "Vector<class String>[0]\r\nmax_index = -1"},
      {L"string-item-count", "Vector<class String>[4]\r\nmax_index = 3"},
      {L"int-get", "Vector<int>[7]\r\nmax_index = 1"},
      {L"fileinfo-get", "Vector<class FileInfoW>[1]\r\nmax_index = 0"},
      // The format itself closes the outer bracket: no space before it.
      {L"nested-get", "Vector<class Vector<class Pair<unsigned int> >>[0]\r\nmax_index = -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.mode));
    ChildResult r = RunChild(BinPath(L"containers_driver.exe"), c.mode);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, std::string("\r\n") + c.message + "\r\n");
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
  }
}

// Requests beyond what a vector can count (its count is signed 32-bit) or a
// 32-bit build can address end in the out-of-memory report, not in a count
// that wraps round (and clears the vector) or in a small block that is then
// overrun.
TEST(VectorBounds, ImpossibleSizesEndInTheOutOfMemoryReport) {
  // This mode runs in both builds because the element count is a signed 32-bit number in either of
  // them.
  std::vector<const wchar_t*> modes = {L"vector-addrepeated-overflow"};
  // Only a 32-bit build can get these byte counts wrong; a 64-bit build would
  // really try to allocate them.
  if (sizeof(void*) == 4) {
    modes.push_back(L"vector-setcount-huge");
    modes.push_back(L"table-buckets-huge");
  }
  // The size in the report is the largest size_t of the build, the value at which ArrayBytes
  // saturates, and not the product that was asked for.
  const std::string report =
      std::string("\r\nOut Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n") +
      (sizeof(void*) == 8 ? "Requested size = 18446744073709551615 (0xFFFFFFFFFFFFFFFF)\r\n"
                          : "Requested size = 4294967295 (0xFFFFFFFF)\r\n");
  for (const wchar_t* mode : modes) {
    SCOPED_TRACE(Narrow(mode));
    ChildResult r = RunChild(BinPath(L"containers_driver.exe"), mode);
    ASSERT_TRUE(r.started);
    // Only the beginning of the output is compared, so text after the size line does not fail the
    // test. A mismatch prints the whole output.
    EXPECT_EQ(r.out.substr(0, report.size()), report) << r.out;
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
  }
}

TEST(VectorBounds, ArrayBytesSaturatesInsteadOfWrapping) {
  struct Case {
    uint64_t count;
    size_t elementSize;
    size_t bytes;
  };
  const bool wide = sizeof(size_t) == 8;
  // SIZE_MAX / 8 elements of 8 bytes still fit, and one more saturates. In 32 bits, 2^30 x 4 would
  // wrap to 0, and 268435457 x 16 = 2^32 + 16 would wrap to 16, a small block for a huge count. A
  // 64-bit build returns both products exactly.
  const Case cases[] = {
      {0, 8, 0},
      {10, 8, 80},
      {SIZE_MAX / 8, 8, SIZE_MAX / 8 * 8},
      {SIZE_MAX / 8 + 1, 8, SIZE_MAX},
      {UINT64_MAX, 1, SIZE_MAX},
      // A billion pointers of a 32-bit build: 2^32 bytes.
      {uint64_t(1) << 30, 4, wide ? size_t(uint64_t(1) << 32) : SIZE_MAX},
      {268435457, 16, wide ? size_t(4294967312ull) : SIZE_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArrayBytes(c.count, c.elementSize), c.bytes) << c.count << " x " << c.elementSize;
}

// This enum and the union below stand outside the unnamed namespace, so their type names carry no
// namespace part and the expected texts stay plain.
enum Colour { kRed };
union Mixed {
  int i;
  float f;
};

// The kind is passed beside the mangled name because it supplies the leading word, such as
// "class", "enum" or "union".
TEST(VectorBounds, UndecoratedTypeNames) {
  struct Case {
    const char* mangled;
    TypeNameKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {typeid(int).name(), TypeNameKindOf<int>(), "int"},
      {typeid(unsigned long long).name(), TypeNameKindOf<unsigned long long>(), "unsigned long long"},
      {typeid(bool).name(), TypeNameKindOf<bool>(), "bool"},
      {typeid(String).name(), TypeNameKindOf<String>(), "class String"},
      {typeid(FileInfoW).name(), TypeNameKindOf<FileInfoW>(), "class FileInfoW"},
      {typeid(List<Bucket<bool, String>>).name(), TypeNameKindOf<List<Bucket<bool, String>>>(),
       "class List<class Bucket<bool,class String> >"},
      {typeid(Vector<Vector<int>>).name(), TypeNameKindOf<Vector<Vector<int>>>(),
       "class Vector<class Vector<int> >"},
      {typeid(Bucket<bool, void*>).name(), TypeNameKindOf<Bucket<bool, void*>>(),
       "class Bucket<bool,void *>"},
      {typeid(const String*).name(), TypeNameKindOf<const String*>(), "class String const *"},
      {typeid(Colour).name(), TypeNameKindOf<Colour>(), "enum Colour"},
      {typeid(Mixed).name(), TypeNameKindOf<Mixed>(), "union Mixed"},
  };
  for (const Case& c : cases) {
    char out[256];
    EXPECT_STREQ(UndecoratedTypeName(c.mangled, c.kind, out, sizeof out), c.expected) << c.mangled;
  }
  // Eight bytes hold seven characters and the terminator: "class String" is cut to "class S" and
  // is still a proper C string.
  char small[8];
  EXPECT_STREQ(UndecoratedTypeName(typeid(String).name(), TypeNameKind::Class, small, sizeof small),
               "class S");
}

// ---------------------------------------------------------------------------
// Long random sequences against std::vector.

TEST(VectorModel, RandomOperationSequencesMatchStdVector) {
  // The seed is a constant, so a failure reported with its step and operation can be reproduced by
  // running the test again.
  ModelRun run(20240611);
  auto pick = [&](int n) { return run.Pick(n); };
  Vector<String> v;
  std::vector<std::string> model;
  auto fresh = [&]() { return run.Fresh(); };

  // The 20 operations are the cases 0 to 19 below. A failing ASSERT returns from this lambda only:
  // it skips the rest of the step, and whether more steps follow is decided by ModelRun.
  run.Steps(20000, 20, [&](int step, int op) {
    // The size before the operation. The cases use it for their limits and expected results, even
    // after the model has changed.
    const int n = static_cast<int>(model.size());
    switch (op) {
      case 0: case 1: {
        std::string s = fresh();
        v.AddCopy(String(s.c_str()));
        model.push_back(s);
        break;
      }
      case 2: {
        std::string s = fresh();
        v.PrependCopy(String(s.c_str()));
        model.insert(model.begin(), s);
        break;
      }
      case 3: case 4: {
        std::string s = fresh();
        // The index may fall below 0 or above n, so both clamps of InsertCopy are exercised.
        int at = pick(n + 3) - 1;
        v.InsertCopy(at, String(s.c_str()));
        // The model has to clamp by hand, since std::vector has no defined behaviour for an insert
        // position outside its range.
        at = at < 0 ? 0 : at > n ? n : at;
        model.insert(model.begin() + at, s);
        break;
      }
      case 5: {
        int first = pick(n + 4) - 2, last = pick(n + 4) - 2;
        bool expect = false;
        // An empty model gives l = -1, so f <= l is false and the expected result is false with
        // nothing erased.
        int f = first < 0 ? 0 : first, l = last > n - 1 ? n - 1 : last;
        if (f <= l) {
          model.erase(model.begin() + f, model.begin() + l + 1);
          expect = true;
        }
        ASSERT_EQ(v.RemoveRange(first, last), expect);
        break;
      }
      case 6: {
        int k = pick(5);
        int removed = k < n ? k : n;
        ASSERT_EQ(v.RemoveFirstN(k), removed);
        model.erase(model.begin(), model.begin() + removed);
        break;
      }
      case 7: {
        int k = pick(5);
        int removed = k < n ? k : n;
        ASSERT_EQ(v.RemoveLastN(k), removed);
        model.erase(model.end() - removed, model.end());
        break;
      }
      case 8: {
        int k = pick(n + 2);
        ASSERT_EQ(v.KeepFirst(k), n > k ? n - k : 0);
        if (n > k) model.resize(k);
        break;
      }
      case 9: {
        // At least n / 2 elements are kept, so one step drops no more than half of them, rounded
        // up.
        int k = pick(n + 2) + n / 2;
        ASSERT_EQ(v.KeepLast(k), n > k ? n - k : 0);
        if (n > k) model.erase(model.begin(), model.begin() + (n - k));
        break;
      }
      case 10: {
        int k = pick(2 * n + 2);
        bool ok = v.RotateLeft(k);
        ASSERT_EQ(ok, n >= 2 && k >= 1);
        // ok implies n >= 2, so the modulus is not taken by zero. For n = 5 and k = 7 the model
        // turns by 2.
        if (ok) std::rotate(model.begin(), model.begin() + k % n, model.end());
        break;
      }
      case 11: {
        int k = pick(2 * n + 2);
        bool ok = v.RotateRight(k);
        ASSERT_EQ(ok, n >= 2 && k >= 1);
        // Turning right by k is turning left by n - k: for n = 5 and k = 7 that is 3. The outer
        // modulus turns a full n into 0 when k is a multiple of n.
        if (ok) std::rotate(model.begin(), model.begin() + (n - k % n) % n, model.end());
        break;
      }
      case 12: {
        // Either index can be n, one past the end, which Swap has to refuse and not clamp.
        int i = pick(n + 1), j = pick(n + 1);
        bool ok = v.Swap(i, j);
        ASSERT_EQ(ok, i != j && i < n && j < n);
        if (ok) std::swap(model[i], model[j]);
        break;
      }
      case 13: {
        int from = pick(n + 2) - 1, to = pick(n + 2) - 1;
        int f = from < 0 ? 0 : from, t = to > n - 1 ? n - 1 : to;
        bool ok = v.MoveLater(from, to);
        ASSERT_EQ(ok, f < t);
        // Rotating the stretch f..t by one to the left carries element f to t. For f = 1 and t =
        // 3, 0 1 2 3 4 becomes 0 2 3 1 4.
        if (ok) std::rotate(model.begin() + f, model.begin() + f + 1, model.begin() + t + 1);
        break;
      }
      case 14: {
        int to = pick(n + 2) - 1, from = pick(n + 2) - 1;
        int t = to < 0 ? 0 : to, f = from > n - 1 ? n - 1 : from;
        bool ok = v.MoveEarlier(to, from);
        ASSERT_EQ(ok, t < f);
        // The mirror image: element f becomes the first of the stretch t..f, and the others move
        // back by one.
        if (ok) std::rotate(model.begin() + t, model.begin() + f, model.begin() + f + 1);
        break;
      }
      case 15: {
        int i = pick(n + 2) - 1;
        String taken = v.TakeIndex(i);
        if (i >= 0 && i < n) {
          ASSERT_EQ(Str(taken), model[i]);
          model.erase(model.begin() + i);
        } else {
          ASSERT_TRUE(taken.IsEmpty());
        }
        break;
      }
      case 16: {
        // Remove every third element in a walk.
        Position p;
        v.IterReset(p);
        int index = 0;
        std::vector<std::string> kept;
        while (String* s = v.IterNext(p)) {
          // The index counts visited elements, and the model stays unchanged until the walk is
          // over. It therefore refers to positions before any removal, while those in v are
          // already shifting.
          ASSERT_EQ(Str(*s), model[index]);
          if (index % 3 == 1)
            v.RemoveAt(p);
          else
            kept.push_back(model[index]);
          ++index;
        }
        ASSERT_EQ(index, n);
        model = kept;
        break;
      }
      case 17: {
        int k = pick(n + 4);
        v.SetCount(k);
        // New entries of the model are empty strings, matching the default elements that SetCount
        // adds when it grows.
        model.resize(k);
        break;
      }
      case 18: {
        v.Reverse();
        std::reverse(model.begin(), model.end());
        break;
      }
      case 19: {
        if (pick(2)) {
          // A detached element belongs to the caller, so it is deleted here. On an empty vector
          // the result is null, and deleting null does nothing.
          String* e = v.DetachFirst();
          if (n) {
            ASSERT_EQ(Str(*e), model.front());
            model.erase(model.begin());
          }
          delete e;
        } else {
          String* e = v.DetachLast();
          if (n) {
            ASSERT_EQ(Str(*e), model.back());
            model.pop_back();
          }
          delete e;
        }
        break;
      }
    }
    ASSERT_EQ(v.Count(), static_cast<int>(model.size())) << "step " << step << " op " << op;
    ASSERT_GE(v.Start(), 0);
    // The elements must lie within the array after every operation, whichever side was moved. A
    // wrong start could otherwise go unnoticed until a later step writes outside the array.
    ASSERT_LE(v.Start() + v.Count(), v.Capacity());
    if (v.Count() == 0) {
      ASSERT_EQ(v.Items(), nullptr) << "an emptied vector frees its array";
    }
    // Comparing the full contents costs time in proportion to the size, so it is done on every
    // seventh step and after each walk with removals. The count and storage checks above run on
    // every step.
    if (step % 7 == 0 || op == 16) {
      ASSERT_EQ(Contents(v), model) << "step " << step << " op " << op;
    }
  });
  EXPECT_EQ(Contents(v), model);
}
