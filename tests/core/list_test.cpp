// List: node order for every adding and removing operation, ownership of
// handed-over elements, iteration with removal, rotations, and long random
// operation sequences against std::list.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "sg_hashtable.h"
#include "sg_list.h"
#include "sg_model_run.h"
#include "sg_string.h"
#include "sg_vector.h"

namespace {

// Checks the doubly linked List by turning it into plain string vectors and comparing those with
// expected ones; the last test compares with a std::list that receives the same operations.
// Contents does the conversion and checks links and count on the way, so it also tests the
// structure wherever it is called. FillNumbered and Numbered build a list and its matching
// expectation, in which the text of an element is its original index. Walks keep their state in a
// Position, which has to be reset to one end before IterNext or IterPrev runs until null.
std::string Str(const String& s) { return std::string(s.Text(), s.Length()); }

// Builds the forward order twice: once along next, and once along prev with each text inserted at
// the front. It uses EXPECT rather than ASSERT because ASSERT can only return from a void
// function, so a caller still gets the forward vector after a mismatch.
std::vector<std::string> Contents(const List<String>& list) {
  std::vector<std::string> out;
  for (auto* node = list.FirstNode(); node; node = node->next) out.push_back(Str(node->value));
  // The backward links tell the same story.
  std::vector<std::string> backwards;
  for (auto* node = list.LastNode(); node; node = node->prev) backwards.insert(backwards.begin(), Str(node->value));
  EXPECT_EQ(out, backwards);
  EXPECT_EQ(static_cast<int>(out.size()), list.Count());
  return out;
}

void FillNumbered(List<String>& list, int n) {
  for (int i = 0; i < n; ++i) list.AddCopy(String(std::to_string(i).c_str()));
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

// Counts live objects, to see that handed-over elements are deleted.
struct Tracked {
  // Shared by all Tracked objects and never reset by the type itself, so a test that wants
  // absolute numbers has to set it to zero first.
  static int live;
  int value = 0;
  Tracked() { ++live; }
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  // Assignment neither creates nor ends an object, so the count stays as it is.
  Tracked& operator=(const Tracked& other) = default;
  ~Tracked() { --live; }
};
int Tracked::live = 0;

}  // namespace

TEST(ListOrder, AddingAndPrependingPlaceNodesAtTheirEnds) {
  List<String> list;
  list.AddCopy(String("b"));
  // Null still appends an element; the returned pointer refers to the one inside the list, which
  // is then filled in place.
  list.Add(nullptr)->Assign("c", 1);
  String a("a");
  list.Prepend(&a);
  list.PrependCopy(String("0"));
  list.AddRepeated(String("r"), 2);
  // A count of zero or below appends nothing.
  list.AddRepeated(String("never"), 0);
  list.AddRepeated(String("never"), -3);
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"0", "a", "b", "c", "r", "r"}));
  EXPECT_EQ(Str(*list.First()), "0");
  EXPECT_EQ(Str(*list.Last()), "r");

  Vector<String> v;
  for (const char* s : {"x", "y", "z"}) v.AddCopy(String(s));
  // The block goes in front in its own order, x y z, not reversed as three single prepends would
  // leave it.
  list.PrependAll(v);
  list.AddAll(v);
  EXPECT_EQ(Contents(list),
            (std::vector<std::string>{"x", "y", "z", "0", "a", "b", "c", "r", "r", "x", "y", "z"}));

  // CopyTo receives only a pointer, so the array must already hold Count() elements, here twelve.
  // Index 4 is "a", after x, y, z and 0.
  std::vector<String> array(list.Count());
  list.CopyTo(array.data());
  EXPECT_EQ(Str(array[4]), "a");

  List<String> self;
  FillNumbered(self, 3);
  // When a list is added to itself, the copying must stop at the elements that were there at the
  // start. Three become six; a walk that followed the growing tail would never end.
  self.AddAll(self);
  EXPECT_EQ(Contents(self), (std::vector<std::string>{"0", "1", "2", "0", "1", "2"}));
  List<String> selfFront;
  FillNumbered(selfFront, 3);
  selfFront.PrependAll(selfFront);
  EXPECT_EQ(Contents(selfFront), (std::vector<std::string>{"0", "1", "2", "0", "1", "2"}));

  List<String> copy(list);
  EXPECT_EQ(Contents(copy), Contents(list));
  List<String> moved(std::move(copy));
  // The moved-from list must be left empty, with a count that agrees.
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(Contents(moved), Contents(list));
  moved.Clear();
  EXPECT_EQ(Contents(moved), std::vector<std::string>{});
  EXPECT_EQ(moved.First(), nullptr);
}

TEST(ListOrder, OwnedElementsAreMovedInAndTheCallersObjectDeleted) {
  Tracked::live = 0;
  {
    List<Tracked> list;
    Tracked* mine = new Tracked(7);
    Tracked* inside = list.AddOwned(mine);
    // The value is moved into an element of the list's own, so the address differs while the 7
    // arrives. The caller's pointer must not be used after the call.
    EXPECT_NE(inside, mine);
    EXPECT_EQ(inside->value, 7);
    EXPECT_EQ(Tracked::live, 1);   // the caller's object is gone
    list.PrependOwned(new Tracked(3));
    EXPECT_EQ(list.First()->value, 3);
    // Handing over null returns null and adds no node, which is why the count below is still 2.
    EXPECT_EQ(list.AddOwned(nullptr), nullptr);
    EXPECT_EQ(list.PrependOwned(nullptr), nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Tracked::live, 2);
    list.RemoveFirst();
    EXPECT_EQ(Tracked::live, 1);
  }
  // The block has closed, so the list's destructor has deleted the one element that was left.
  EXPECT_EQ(Tracked::live, 0);

  // A String is handed over with its buffer.
  List<String> texts;
  String* s = new String("handed over");
  const char* buffer = s->Buffer();
  // An equal buffer address shows that the characters were taken over and not copied.
  EXPECT_EQ(texts.AddOwned(s)->Buffer(), buffer);
}

TEST(ListIteration, PositionsHoldNodes) {
  List<String> empty;
  Position p;
  EXPECT_EQ(empty.AtPosition(p), nullptr);   // a fresh position has no node
  EXPECT_FALSE(empty.RemoveAt(p));
  EXPECT_FALSE(empty.IterReset(p));
  EXPECT_EQ(empty.IterNext(p), nullptr);
  EXPECT_EQ(empty.IterFirst(p), nullptr);
  EXPECT_EQ(empty.IterLast(p), nullptr);
  EXPECT_FALSE(empty.IterResetEnd(p));
  EXPECT_EQ(empty.IterPrev(p), nullptr);

  List<String> list;
  FillNumbered(list, 3);
  auto* n0 = list.FirstNode();
  auto* n1 = n0->next;
  auto* n2 = n1->next;
  // A Position stores node addresses as integers, with 0 for no node, so the nodes are converted
  // before comparing.
  auto addr = [](void* node) { return reinterpret_cast<intptr_t>(node); };

  // After a reset the position stands before the first node: no current, no previous, and next is
  // the first node. The first IterNext therefore returns element 0.
  EXPECT_TRUE(list.IterReset(p));
  EXPECT_EQ(p.current, 0);
  EXPECT_EQ(p.next, addr(n0));
  EXPECT_EQ(p.prev, 0);
  // Peeking does not move the position; the walk below still sees all three elements.
  EXPECT_EQ(list.PeekNext(p), &n0->value);
  std::vector<std::string> seen;
  while (String* s = list.IterNext(p)) seen.push_back(Str(*s));
  EXPECT_EQ(seen, Numbered(3));

  // The mirror image: the position stands behind the last node, and IterPrev starts with that
  // node.
  EXPECT_TRUE(list.IterResetEnd(p));
  EXPECT_EQ(p.prev, addr(n2));
  seen.clear();
  while (String* s = list.IterPrev(p)) seen.push_back(Str(*s));
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "1", "0"}));

  // Unlike a reset, IterFirst and IterLast land on a node at once, so current is set and the
  // neighbours are those of that node.
  EXPECT_EQ(list.IterFirst(p), &n0->value);
  EXPECT_EQ(p.current, addr(n0));
  EXPECT_EQ(p.next, addr(n1));
  EXPECT_EQ(p.prev, 0);
  EXPECT_EQ(list.IterLast(p), &n2->value);
  EXPECT_EQ(p.current, addr(n2));
  EXPECT_EQ(p.next, 0);
  EXPECT_EQ(p.prev, addr(n1));
  EXPECT_EQ(list.AtPosition(p), &n2->value);
  EXPECT_EQ(list.PeekPrev(p), &n1->value);
  EXPECT_EQ(list.PeekNext(p), nullptr);
}

// The walk has to go on after its current element is gone, which works only if the position still
// knows the neighbours. Each rule runs with both removal calls and in both directions, twenty
// walks in all.
TEST(ListIteration, RemoveAtAndTakeAtDuringAWalk) {
  struct Case {
    const char* name;
    // Receives the number in the element's text, not the step of the walk: "first" means element 0
    // even when a backward walk reaches it last.
    std::function<bool(int)> remove;
  };
  // The rules cover both ends, single gaps and adjacent removals. "runs" removes 0, 1, 4 and 5 and
  // keeps 2, 3 and 6.
  const Case cases[] = {
      {"all", [](int) { return true; }},
      {"even", [](int i) { return i % 2 == 0; }},
      {"first", [](int i) { return i == 0; }},
      {"last", [](int i) { return i == 6; }},
      {"runs", [](int i) { return i % 4 < 2; }},
  };
  for (bool take : {false, true}) {
    for (bool backwards : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (take ? " TakeAt" : " RemoveAt") + (backwards ? " backwards" : ""));
        List<String> list;
        FillNumbered(list, 7);
        std::vector<std::string> visited, kept, taken;
        Position p;
        if (backwards)
          list.IterResetEnd(p);
        else
          list.IterReset(p);
        while (String* s = backwards ? list.IterPrev(p) : list.IterNext(p)) {
          // The text is copied out first because s points into a node that may be removed a few
          // lines below.
          const std::string text = Str(*s);
          visited.push_back(text);
          if (c.remove(std::stoi(text))) {
            if (take)
              taken.push_back(Str(list.TakeAt(p)));
            else
              EXPECT_TRUE(list.RemoveAt(p));
            // Removal leaves the position without a current node, so a second RemoveAt fails
            // instead of taking a neighbour.
            EXPECT_EQ(list.AtPosition(p), nullptr);
            EXPECT_FALSE(list.RemoveAt(p));
          } else {
            kept.push_back(text);
          }
        }
        std::vector<std::string> order = Numbered(7);
        // A backward walk collects in descending order. Visits are compared in walk order, but the
        // kept texts are turned round to match the list.
        if (backwards) {
          std::reverse(order.begin(), order.end());
          std::reverse(kept.begin(), kept.end());
        }
        EXPECT_EQ(visited, order);
        EXPECT_EQ(Contents(list), kept);
        if (take) {
          std::vector<std::string> expectTaken;
          for (const std::string& s : visited)
            if (c.remove(std::stoi(s))) expectTaken.push_back(s);
          EXPECT_EQ(taken, expectTaken);
        }
      }
    }
  }
}

TEST(ListRanges, KeepRemoveAndRotate) {
  struct Case {
    const char* name;
    std::function<int(List<String>&)> op;
    // The number of removed elements for the Keep and RemoveN operations; for the others their
    // bool as 0 or 1.
    int result;
    std::vector<std::string> after;
  };
  // All cases start from 0 to 4. A negative Keep count keeps nothing, and counts above the size
  // are cut to it. Rotation distances wrap: 7 acts as 2, and -1 to the left is 1 to the right.
  // RotateLeft(5) is a full turn that changes nothing yet returns true; only distance 0 returns
  // false here.
  const Case cases[] = {
      {"KeepFirst(2)", [](List<String>& l) { return l.KeepFirst(2); }, 3, {"0", "1"}},
      {"KeepFirst(9)", [](List<String>& l) { return l.KeepFirst(9); }, 0, Numbered(5)},
      {"KeepFirst(-1)", [](List<String>& l) { return l.KeepFirst(-1); }, 5, {}},
      {"KeepLast(1)", [](List<String>& l) { return l.KeepLast(1); }, 4, {"4"}},
      {"KeepLast(5)", [](List<String>& l) { return l.KeepLast(5); }, 0, Numbered(5)},
      {"RemoveFirstN(2)", [](List<String>& l) { return l.RemoveFirstN(2); }, 2, {"2", "3", "4"}},
      {"RemoveFirstN(8)", [](List<String>& l) { return l.RemoveFirstN(8); }, 5, {}},
      {"RemoveLastN(2)", [](List<String>& l) { return l.RemoveLastN(2); }, 2, {"0", "1", "2"}},
      {"RemoveLastN(-2)", [](List<String>& l) { return l.RemoveLastN(-2); }, 0, Numbered(5)},
      {"RemoveFirst", [](List<String>& l) { return int(l.RemoveFirst()); }, 1, {"1", "2", "3", "4"}},
      {"RemoveLast", [](List<String>& l) { return int(l.RemoveLast()); }, 1, {"0", "1", "2", "3"}},
      {"RotateLeft(2)", [](List<String>& l) { return int(l.RotateLeft(2)); }, 1, {"2", "3", "4", "0", "1"}},
      {"RotateLeft(7)", [](List<String>& l) { return int(l.RotateLeft(7)); }, 1, {"2", "3", "4", "0", "1"}},
      {"RotateLeft(-1)", [](List<String>& l) { return int(l.RotateLeft(-1)); }, 1, {"4", "0", "1", "2", "3"}},
      {"RotateLeft(5)", [](List<String>& l) { return int(l.RotateLeft(5)); }, 1, Numbered(5)},
      {"RotateLeft(0)", [](List<String>& l) { return int(l.RotateLeft(0)); }, 0, Numbered(5)},
      {"RotateRight(2)", [](List<String>& l) { return int(l.RotateRight(2)); }, 1, {"3", "4", "0", "1", "2"}},
      {"RotateRight(-2)", [](List<String>& l) { return int(l.RotateRight(-2)); }, 1, {"2", "3", "4", "0", "1"}},
      {"RotateRight(0)", [](List<String>& l) { return int(l.RotateRight(0)); }, 0, Numbered(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List<String> list;
    FillNumbered(list, 5);
    EXPECT_EQ(c.op(list), c.result);
    EXPECT_EQ(Contents(list), c.after);
  }
  List<String> one;
  FillNumbered(one, 1);
  // With a single element there is nothing to rotate, so even a non-zero distance returns false.
  EXPECT_FALSE(one.RotateLeft(1));
  EXPECT_FALSE(one.RotateRight(-1));
  List<String> empty;
  EXPECT_FALSE(empty.RemoveFirst());
  EXPECT_FALSE(empty.RemoveLast());
}

TEST(ListRandom, RandomChoicesAndTheEmptyList) {
  List<String> empty;
  // An empty list must not use up a random number, or later choices would shift.
  const uint64_t before = RandomIndexState();
  EXPECT_TRUE(empty.TakeRandom().IsEmpty());
  EXPECT_EQ(empty.RandomElement(), nullptr);
  EXPECT_EQ(RandomIndexState(), before);

  List<String> list;
  FillNumbered(list, 1000);
  // The fixed state makes both choices repeatable. RandomElement removes nothing, so the second
  // choice is again out of 1000 and the text equals the index.
  SetRandomIndexState(0x48E73A850129BD2FULL);   // choices 956, then 126
  EXPECT_EQ(Str(*list.RandomElement()), "956");
  String taken = list.TakeRandom();
  EXPECT_EQ(Str(taken), "126");
  EXPECT_EQ(list.Count(), 999);
}

TEST(ListModel, RandomOperationSequencesMatchStdList) {
  ModelRun run(777);
  auto pick = [&](int n) { return run.Pick(n); };
  List<String> list;
  std::list<std::string> model;
  auto fresh = [&]() { return run.Fresh(); };

  // A failed ASSERT returns from this lambda only, not from the test body.
  run.Steps(20000, 12, [&](int step, int op) {
    // The size before the operation; the cases still need it after the list has changed.
    const int n = static_cast<int>(model.size());
    switch (op) {
      case 0: case 1: {
        std::string s = fresh();
        list.AddCopy(String(s.c_str()));
        model.push_back(s);
        break;
      }
      case 2: case 3: {
        std::string s = fresh();
        list.PrependCopy(String(s.c_str()));
        model.push_front(s);
        break;
      }
      case 4: {
        int k = pick(4);
        ASSERT_EQ(list.RemoveFirstN(k), std::min(k, n));
        for (int i = 0; i < std::min(k, n); ++i) model.pop_front();
        break;
      }
      case 5: {
        int k = pick(4);
        ASSERT_EQ(list.RemoveLastN(k), std::min(k, n));
        for (int i = 0; i < std::min(k, n); ++i) model.pop_back();
        break;
      }
      case 6: {
        // Adding n / 2 limits the loss to about half the list: with n = 10 at least 5 elements
        // stay. The + 2 keeps the argument of pick above zero when the list is empty.
        int k = pick(n + 2) + n / 2;
        ASSERT_EQ(list.KeepFirst(k), n > k ? n - k : 0);
        while (static_cast<int>(model.size()) > k) model.pop_back();
        break;
      }
      case 7: {
        int k = pick(n + 2) + n / 2;
        ASSERT_EQ(list.KeepLast(k), n > k ? n - k : 0);
        while (static_cast<int>(model.size()) > k) model.pop_front();
        break;
      }
      case 8: {
        // The subtraction allows negative distances, and the range goes beyond one full turn.
        int k = pick(4 * n + 3) - 2 * n - 1;
        bool ok = list.RotateLeft(k);
        ASSERT_EQ(ok, n >= 2 && k != 0);
        if (ok) {
          // In C++ the remainder keeps the sign of k, hence the second step: n = 5 and k = -7 give
          // -2, then 3, and three to the left equals two to the right. n is at least 2 here, so
          // the division is valid.
          int shift = ((k % n) + n) % n;
          auto middle = model.begin();
          std::advance(middle, shift);
          // Moves the first shift nodes behind the rest without copying them.
          model.splice(model.end(), model, model.begin(), middle);
        }
        break;
      }
      case 9: {
        // Take or remove every third element in a walk, backwards or not.
        const bool backwards = pick(2);
        Position p;
        std::vector<std::string> order(model.begin(), model.end());
        if (backwards) std::reverse(order.begin(), order.end());
        std::vector<std::string> kept;
        int index = 0;
        if (backwards)
          list.IterResetEnd(p);
        else
          list.IterReset(p);
        while (String* s = backwards ? list.IterPrev(p) : list.IterNext(p)) {
          ASSERT_EQ(Str(*s), order[index]);
          // Hits indexes 2, 5, 8, 11 and so on; the odd ones go through TakeAt, the even ones
          // through RemoveAt.
          if (index % 3 == 2) {
            if (index % 2)
              ASSERT_EQ(Str(list.TakeAt(p)), order[index]);
            else
              list.RemoveAt(p);
          } else {
            kept.push_back(order[index]);
          }
          ++index;
        }
        // Removals must neither skip an element nor show one twice.
        ASSERT_EQ(index, n);
        if (backwards) std::reverse(kept.begin(), kept.end());
        model.assign(kept.begin(), kept.end());
        break;
      }
      case 10: {
        String taken = list.TakeRandom();
        (void)taken;
        // The model follows by content: every value is unique.
        if (n) {
          auto it = std::find(model.begin(), model.end(), Str(taken));
          ASSERT_NE(it, model.end());
          model.erase(it);
        }
        break;
      }
      case 11: {
        // The second draw makes clearing rare, so the list has time to grow.
        if (pick(50) == 0) {
          list.Clear();
          model.clear();
        }
        break;
      }
    }
    ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << "step " << step << " op " << op;
    // Comparing everything is costly, so it happens on every fifth step. Rotations are compared
    // each time because they leave the count unchanged, and the check above could not notice a
    // wrong order.
    if (step % 5 == 0 || op == 8) {
      ASSERT_EQ(Contents(list), std::vector<std::string>(model.begin(), model.end())) << "step " << step;
    }
  });
}
