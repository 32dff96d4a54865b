// String: storage and growth, byte and wide editing, conversions,
// comparison, search, numbers, formatting and line wrapping.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "sg_test_support.h"

// Like Spindrel, this program imports user32, so that the start-up bindings
// find it loaded and case mapping goes through the platform.
LPWSTR(WINAPI* volatile g_importUser32)(LPWSTR) = CharUpperW;

namespace {

// Built from Length(), so zero bytes inside the content are kept and a wrong length shows up in
// comparisons. Text() is not null even for an empty string, which keeps the std::string
// constructor valid.
std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }
// Built from CountW(), so it sees whole units only and does not stop at a zero unit within the
// text.
std::wstring Wide(const String& s) { return std::wstring(s.TextW(), static_cast<size_t>(s.CountW())); }

// The terminator the invariants promise: two zero bytes after the content.
void ExpectTerminated(const String& s) {
  // ASSERT in a helper returns from the helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(s.Text()[s.Length()], 0);
  ASSERT_EQ(s.Text()[s.Length() + 1], 0);
}

// Gives byte i the letter first + i % 26, so bytes that move by a distance that is no multiple of
// 26 are noticed. Filled(3000) is also the exact prefix of Filled(5000), which the shrinking test
// relies on. With 0 bytes SetLength returns null and the loop does not run.
String Filled(int bytes, char first = 'a') {
  String s;
  char* p = s.SetLength(bytes);
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>(first + i % 26);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Empty strings and storage.

TEST(StringStorage, EmptyStringsHaveNoBlock) {
  // Each way of reaching empty must end in the same state: null Buffer(), zero length, zero
  // capacity. Text() and TextW() still return a readable empty text, so callers can pass them on
  // without a null check.
  String fromNull(static_cast<const char*>(nullptr));
  String fromEmpty("");
  String fromWideNull(static_cast<const wchar_t*>(nullptr));
  String fromZeroBytes("abc", 0);
  String cleared("abc");
  cleared.Clear();
  String assigned("abc");
  // Null data makes the count of 3 irrelevant: the old content goes and so does the block.
  assigned.Assign(nullptr, 3);
  // The list holds pointers because a list of String values would check copies instead of the
  // strings prepared above.
  for (const String* s : {&fromNull, &fromEmpty, &fromWideNull, &fromZeroBytes, &cleared, &assigned}) {
    EXPECT_EQ(s->Buffer(), nullptr);
    EXPECT_EQ(s->Length(), 0);
    EXPECT_EQ(s->Capacity(), 0);
    ASSERT_NE(s->Text(), nullptr);
    EXPECT_STREQ(s->Text(), "");
    EXPECT_STREQ(s->TextW(), L"");
  }
}

// The spare room beyond the length has three steps: 2 bytes below 64, 40 bytes from 64 and 1024
// bytes from 16384. So 63 gives 65, 64 gives 104, 16383 gives 16423 and 16384 gives 17408. The
// smallest step is exactly the two terminator bytes.
TEST(StringStorage, SetLengthCapacityBands) {
  struct Case {
    int length;
    int capacity;
  } cases[] = {{1, 3}, {10, 12}, {63, 65}, {64, 104}, {16383, 16423}, {16384, 17408}, {100000, 101024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    String s;
    ASSERT_NE(s.SetLength(c.length), nullptr);
    EXPECT_EQ(s.Length(), c.length);
    EXPECT_EQ(s.Capacity(), c.capacity);
    ExpectTerminated(s);
  }
}

// Idle means capacity minus new length. The block starts at 5000 + 40 = 5040, so 4500 leaves 540
// idle and the block stays, while 3000 would leave 2040 idle and the block is cut to 3000 + 40.
TEST(StringStorage, SetLengthShrinksOnlyWhenMoreThan1024BytesIdle) {
  String s = Filled(5000);
  ASSERT_EQ(s.Capacity(), 5040);
  s.SetLength(4500);
  EXPECT_EQ(s.Capacity(), 5040);
  EXPECT_EQ(s.Length(), 4500);
  ExpectTerminated(s);
  // 4016 is exactly 1024 below the capacity: still kept.
  s.SetLength(4016);
  EXPECT_EQ(s.Capacity(), 5040);
  s.SetLength(3000);
  EXPECT_EQ(s.Capacity(), 3040);
  // The first 3000 bytes must survive the change to a smaller block.
  EXPECT_EQ(Bytes(s), Bytes(Filled(3000)));
  ExpectTerminated(s);
  // Length 0 is not a shrink to a small block: the block is freed and null is returned, so a
  // caller must not write through the result.
  EXPECT_EQ(s.SetLength(0), nullptr);
  EXPECT_EQ(s.Buffer(), nullptr);
  EXPECT_EQ(s.Capacity(), 0);
}

// An unchanged length is a shortcut that returns the current buffer untouched. Whoever overwrites
// the terminator by hand cannot repair it by setting the same length again.
TEST(StringStorage, SetLengthToTheSameLengthChangesNothing) {
  String s = Filled(10);
  s.Buffer()[10] = 'x';   // the terminator is not rewritten
  EXPECT_EQ(s.SetLength(10), s.Buffer());
  EXPECT_EQ(s.Buffer()[10], 'x');
}

TEST(StringStorage, ExactAndSlackForms) {
  String s;
  // The exact form reserves the length plus the two terminator bytes and nothing more. It also
  // shrinks at once: going from 100 to 50 leaves only 50 bytes idle, yet the capacity drops to 52.
  s.SetLengthExact(100);
  EXPECT_EQ(s.Capacity(), 102);
  s.SetLengthExact(50);
  EXPECT_EQ(s.Capacity(), 52);
  ExpectTerminated(s);

  // The Try form keeps a block up to 1024 bytes too large.
  String t;
  t.SetLengthExact(2000);
  // 1000 bytes need 1002, and 2002 is 1000 too large, so the block is kept. The next call needs
  // 972, which makes it 1030 too large, and the block is replaced. Going back to 1000 then has to
  // grow to 1002.
  ASSERT_NE(t.TrySetLengthExact(1000), nullptr);
  EXPECT_EQ(t.Capacity(), 2002);
  ASSERT_NE(t.TrySetLengthExact(970), nullptr);
  EXPECT_EQ(t.Capacity(), 972);
  ASSERT_NE(t.TrySetLengthExact(1000), nullptr);
  EXPECT_EQ(t.Capacity(), 1002);
  ExpectTerminated(t);

  String u;
  // Without "Exact" in its name, the Try form sizes by the same bands as SetLength: 64 + 40.
  ASSERT_NE(u.TrySetLength(64), nullptr);
  EXPECT_EQ(u.Capacity(), 104);

  // Slack: grows to length + slack (at least 2), never shrinks.
  String w;
  // 10 + 50 gives 60. Length 5 would need only 55, so the 60 stay. With slack 0 the two terminator
  // bytes are still added, hence 102 for length 100.
  w.SetLengthWithSlack(10, 50);
  EXPECT_EQ(w.Capacity(), 60);
  w.SetLengthWithSlack(5, 50);
  EXPECT_EQ(w.Capacity(), 60);
  EXPECT_EQ(w.Length(), 5);
  ExpectTerminated(w);
  w.SetLengthWithSlack(100, 0);
  EXPECT_EQ(w.Capacity(), 102);
  EXPECT_EQ(w.SetLengthWithSlack(0, 10), nullptr);
  EXPECT_EQ(w.Buffer(), nullptr);
}

// A count of 31 is 62 bytes and 32 is 64; 8191 is 16382 and 8192 is 16384. Each pair straddles a
// band edge, so a form that applied the bands to characters instead of bytes would give another
// capacity.
TEST(StringStorage, CharacterCountFormsAreTheByteFormsTimesTwo) {
  // Counts on both sides of the capacity bands (64 and 16,384 bytes).
  for (int count : {1, 31, 32, 8191, 8192, 50000}) {
    SCOPED_TRACE(count);
    String bytes, chars, exact;
    bytes.SetLength(count * 2);
    wchar_t* p = chars.SetCountW(count);
    ASSERT_EQ(p, chars.BufferW());
    EXPECT_EQ(chars.CountW(), count);
    EXPECT_EQ(chars.Length(), bytes.Length());
    EXPECT_EQ(chars.Capacity(), bytes.Capacity());
    ExpectTerminated(chars);
    // The exact wide form takes count * 2 bytes plus one zero unit, whatever the band.
    wchar_t* q = exact.SetCountExactW(count);
    ASSERT_EQ(q, exact.BufferW());
    EXPECT_EQ(exact.Capacity(), count * 2 + 2);
    ExpectTerminated(exact);
  }
  // Filled through the wide pointer, cut back to what was written.
  String s;
  // 99 units get 198 + 40 = 238 bytes. Cutting back to 2 units leaves far less than 1024 idle, so
  // the two units written survive. The pointer is still fetched again, since a change of length
  // may move the block.
  wchar_t* p = s.SetCountW(99);
  p[0] = L'a';
  p[1] = 0x0436;
  p = s.SetCountW(2);
  EXPECT_EQ(p, s.BufferW());
  EXPECT_EQ(Wide(s), L"a\u0436");
  ExpectTerminated(s);
  // A count of zero or below frees the block and returns null, even when the string had content.
  for (int count : {0, -1}) {
    String t(L"abc");
    EXPECT_EQ(t.SetCountW(count), nullptr);
    EXPECT_EQ(t.Buffer(), nullptr);
    String u(L"abc");
    EXPECT_EQ(u.SetCountExactW(count), nullptr);
    EXPECT_EQ(u.Buffer(), nullptr);
  }
}

TEST(StringStorage, TryFormsLeaveTheStringAsItWasWhenNoBlockCanBeHad) {
  // Capacities beyond what a String can describe are never requested.
  String s("abc");
  // The old pointer and capacity are noted so that the failed calls can be shown to have left the
  // same block in place, not an equal copy.
  char* block = s.Buffer();
  int capacity = s.Capacity();
  // Adding the 1024 spare bytes of the top band to 0x7FFFFF00 passes the largest int, and so does
  // adding the 2 terminator bytes to 0x7FFFFFFE. Null is the only sign of failure.
  EXPECT_EQ(s.TrySetLength(0x7FFFFF00), nullptr);
  EXPECT_EQ(s.TrySetLengthExact(0x7FFFFFFE), nullptr);
  EXPECT_EQ(s.Buffer(), block);
  EXPECT_EQ(s.Capacity(), capacity);
  EXPECT_EQ(Bytes(s), "abc");
  ExpectTerminated(s);
}

// SyncLengthW is for content written through the raw pointer: it finds the first zero unit, sets
// the length to match and returns the count in units. Without a block the answer is 0.
TEST(StringStorage, SyncLengthW) {
  String s;
  EXPECT_EQ(s.SyncLengthW(), 0);
  wchar_t* p = s.SetCountW(10);   // capacity 22: ten units
  // Four units are copied, the literal's terminator included, because that zero is what the search
  // stops at.
  memcpy(p, L"abc", 4 * sizeof(wchar_t));
  EXPECT_EQ(s.SyncLengthW(), 3);
  EXPECT_EQ(Wide(s), L"abc");
  // No zero unit within the block: the last unit becomes the terminator.
  for (int i = 0; i < 11; ++i) p[i] = L'x';
  // The loop filled all 11 units of the 22-byte block, terminator included. The last unit has to
  // be given up for the new terminator, so 10 units, or 20 bytes, remain as content.
  EXPECT_EQ(s.SyncLengthW(), 10);
  EXPECT_EQ(s.Length(), 20);
  ExpectTerminated(s);
  // An empty result keeps the block.
  p[0] = 0;
  EXPECT_EQ(s.SyncLengthW(), 0);
  EXPECT_EQ(s.Length(), 0);
  EXPECT_NE(s.Buffer(), nullptr);
}

TEST(StringStorage, TakeAndCopy) {
  String a("hello");
  char* block = a.Buffer();
  String b;
  // Take hands the block over without copying: the address is the same afterwards, and the source
  // is left as an empty string with no block, so only one string owns it.
  b.Take(a);
  EXPECT_EQ(b.Buffer(), block);
  EXPECT_EQ(Bytes(b), "hello");
  EXPECT_EQ(a.Buffer(), nullptr);
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(a.Capacity(), 0);

  String c(b);
  // A copy, in contrast to Take, gets a block of its own, so later edits of one string do not
  // reach the other.
  EXPECT_NE(c.Buffer(), b.Buffer());
  EXPECT_TRUE(c.Equals(b));
  // Self-assignment must not release the content before it is copied.
  c = c;
  EXPECT_EQ(Bytes(c), "hello");
  String d(L"wide");
  EXPECT_EQ(d.Length(), 8);
  EXPECT_TRUE(d.EqualsW(L"wide"));
}

// Reads outside the text give 0 and pointer requests give null, so the index of the terminator is
// treated as outside for CharPtrW although memory exists there.
TEST(StringStorage, CharacterAccessOutsideTheText) {
  String s(L"ab");
  EXPECT_EQ(s.CharW(0), L'a');
  EXPECT_EQ(s.CharW(1), L'b');
  EXPECT_EQ(s.CharW(2), 0);
  EXPECT_EQ(s.CharW(-1), 0);
  EXPECT_EQ(s.CharPtrW(1), s.BufferW() + 1);
  EXPECT_EQ(s.CharPtrW(2), nullptr);
  EXPECT_EQ(s.CharPtrW(-1), nullptr);
  EXPECT_EQ(s.LastCharW(), L'b');
  // Byte 3 lies inside the text: L"ab" is stored as 'a', 0, 'b', 0, so this 0 is the high byte of
  // the second unit. Byte 4 is the first one past the content.
  EXPECT_EQ(s.CharA(3), 0);
  EXPECT_EQ(s.CharA(4), 0);
  EXPECT_EQ(s.CharA(-1), 0);
  String one("x");
  EXPECT_EQ(one.LastCharW(), 0);   // less than one whole unit
  EXPECT_EQ(String().CharPtrW(0), nullptr);
}

// ---------------------------------------------------------------------------
// Byte editing.

TEST(StringEdit, ReplaceRangeGrowsWithSlack) {
  String s = Filled(100);
  // Filled leaves 40 spare bytes at this length. They are trimmed to the bare terminator so that
  // inserting one byte has to allocate.
  s.SetLengthExact(100);
  ASSERT_EQ(s.Capacity(), 102);
  std::string before = Bytes(s);
  ASSERT_TRUE(s.ReplaceRange(10, 0, 1));
  EXPECT_EQ(s.Capacity(), 115);   // 101 + 14
  EXPECT_EQ(s.Length(), 101);
  // The range opens a one-byte gap at offset 10 whose content is left to the caller. So the checks
  // compare the 10 bytes before it and the old bytes from 10 on, now at 11, and skip the gap
  // itself.
  EXPECT_EQ(Bytes(s).substr(0, 10), before.substr(0, 10));
  EXPECT_EQ(Bytes(s).substr(11), before.substr(10));
  ExpectTerminated(s);

  // The slack by the new length, appending one byte to a tight block.
  struct Case {
    int length;
    int capacity;
  } cases[] = {{100, 115}, {126, 141}, {127, 176}, {200, 249}, {4095, 4192}, {5000, 5097}, {16383, 18432}, {20000, 22049}};
  // The slack follows the length after the append. 126 + 1 = 127 still gets 14, while 127 + 1 =
  // 128 gets 48; 4096 gets 96 and 16384 gets 2048. These steps differ from those of SetLength, so
  // a capacity tells which rule sized a block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    String t = Filled(c.length);
    // Capacity is now the length plus 2, one byte short of what the longer text and its terminator
    // need.
    t.SetLengthExact(c.length);
    ASSERT_TRUE(t.Append("z", 1));
    EXPECT_EQ(t.Capacity(), c.capacity);
    EXPECT_EQ(t.CharA(c.length), 'z');
  }
}

TEST(StringEdit, ReplaceRangeShrinkingInTheMiddleGivesMemoryBack) {
  String s = Filled(5000);
  std::string expected = Bytes(s);
  expected.erase(1000, 2000);
  // Removing 2000 of 5000 bytes moves the tail down and leaves 3000. With 5040 in hand, 2040 would
  // be idle, so the block is resized to 3000 + 40 by the rule of SetLength.
  ASSERT_TRUE(s.ReplaceRange(1000, 2000, 0));
  EXPECT_EQ(s.Capacity(), 3040);
  EXPECT_EQ(Bytes(s), expected);
  ExpectTerminated(s);
  // At the end only the length changes: the block stays.
  ASSERT_TRUE(s.ReplaceRange(1000, WholeLength, 0));
  EXPECT_EQ(s.Capacity(), 3040);
  EXPECT_EQ(s.Length(), 1000);
}

TEST(StringEdit, ReplaceRangeArguments) {
  struct Case {
    int pos, count, newCount;
    bool ok;
    int length;
  } cases[] = {
      {3, 0, 0, false, 3},           // nothing to do
      {-1, 0, 1, false, 3},          // before the start
      {4, 0, 1, false, 3},           // past the end
      {0, 1, -1, false, 3},          // negative new count
      {0, -5, 0, false, 3},          // neither removes nor inserts
      {0, WholeLength, 5, true, 5},  // all content becomes a 5-byte gap
      {1, 100, 0, true, 1},          // count clipped to the end
      {3, -2, 2, true, 5},           // negative count: an insertion
      {0, 3, 0, true, 0},            // everything removed
  };
  // A negative count is taken as 0 before the test for "nothing to do": {3, -2, 2} inserts two
  // bytes at the end, while {0, -5, 0} is refused. A count past the end is clipped, so {1, 100, 0}
  // removes two bytes and leaves one.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "," << c.count << "," << c.newCount);
    String s("abc");
    EXPECT_EQ(s.ReplaceRange(c.pos, c.count, c.newCount), c.ok);
    EXPECT_EQ(s.Length(), c.length);
    // Removing all content is a success that also frees the block, so pointers into it are dead
    // afterwards.
    if (c.length == 0) {

      EXPECT_EQ(s.Buffer(), nullptr);

    }
    // A refused call must not have changed anything, so callers may treat false as "string as
    // before".
    if (!c.ok) {

      EXPECT_EQ(Bytes(s), "abc");

    }
  }
}

TEST(StringEdit, ReplaceAndAppend) {
  String s("hello world");
  EXPECT_TRUE(s.Replace(0, 5, "bye", 3));
  EXPECT_EQ(Bytes(s), "bye world");
  EXPECT_TRUE(s.Replace(4, WholeLength, "moon!", 5));
  EXPECT_EQ(Bytes(s), "bye moon!");
  // With null data the byte count of 7 is ignored, so the call is a plain removal of the space at
  // offset 3.
  EXPECT_TRUE(s.Replace(3, 1, nullptr, 7));   // null data: 0 bytes
  EXPECT_EQ(Bytes(s), "byemoon!");
  // The text form returns how many bytes it put in, not a flag, so a caller can advance its
  // position by the result.
  EXPECT_EQ(s.ReplaceWithTextA(0, 0, ">> "), 3);
  EXPECT_EQ(Bytes(s), ">> byemoon!");
  // Appending nothing neither removes nor inserts, which counts as "nothing done": false, with the
  // content kept.
  EXPECT_FALSE(s.Append(String()));
  EXPECT_FALSE(s.Append("x", 0));
  EXPECT_EQ(Bytes(s), ">> byemoon!");
  EXPECT_TRUE(s.Append(String("?")));
  EXPECT_EQ(Bytes(s), ">> byemoon!?");
  ExpectTerminated(s);

  // A negative byte count is rejected like a negative new count, also for
  // data from the string itself; only null data counts as 0 bytes.
  String r("abcdef");
  EXPECT_FALSE(r.Replace(1, 2, "xy", -1));
  EXPECT_FALSE(r.Replace(1, 0, "xy", -1));
  EXPECT_FALSE(r.Replace(1, 2, r.Buffer() + 4, -1));
  EXPECT_EQ(Bytes(r), "abcdef");
  // The same count of -1 passes here because null data is looked at first; the two bytes "bc" are
  // removed.
  EXPECT_TRUE(r.Replace(1, 2, nullptr, -1));
  EXPECT_EQ(Bytes(r), "adef");
}

// Every replacement of a range by a range of the same string, on a block
// with no room to spare (so that growing moves it), against std::string.
TEST(StringEdit, ReplaceFromOwnContentInPlace) {
  // All 16 characters differ, so a byte taken from the wrong place cannot match by chance.
  const std::string base = "0123456789abcdef";
  const int n = static_cast<int>(base.size());
  for (int pos = 0; pos <= n; ++pos) {
    for (int count = 0; count <= n - pos; ++count) {
      for (int from = 0; from < n; ++from) {
        for (int bytes = 0; bytes <= n - from; ++bytes) {
          // Nothing removed and nothing inserted is refused with false, which the assertion below
          // would report as a failure.
          if (count == 0 && bytes == 0) continue;
          String s(base.data(), n);
          s.SetLengthExact(n);
          // The source may lie before, after or across the replaced range, and its bytes must be
          // those from before the edit. For pos 2, count 1, from 0 and bytes 4 the result is "01",
          // "0123", "3456789abcdef".
          ASSERT_TRUE(s.Replace(pos, count, s.Buffer() + from, bytes));
          std::string expected = base;
          expected.replace(pos, count, base.substr(from, bytes));
          // ASSERT rather than EXPECT: the loops run about 23,000 cases, and a single fault could
          // otherwise print thousands of failures.
          ASSERT_EQ(Bytes(s), expected) << "pos " << pos << " count " << count << " from " << from << " bytes " << bytes;
          ExpectTerminated(s);
        }
      }
    }
  }
}

TEST(StringEdit, AssignFromOwnContentInPlace) {
  String s("abcdefgh");
  // Here the source lies in the very block being rewritten, so the three bytes have to be moved to
  // the front before the rest is dropped.
  ASSERT_TRUE(s.Assign(s.Buffer() + 5, 3));
  EXPECT_EQ(Bytes(s), "fgh");
  EXPECT_EQ(s.Length(), 3);
  ExpectTerminated(s);

  String t("abcdefgh");
  // WholeLength with a pointer into the string runs to the end of the content, giving the six
  // bytes from offset 2.
  t.Assign(t.Buffer() + 2, WholeLength);
  EXPECT_EQ(Bytes(t), "cdefgh");
  t.Assign(t.Buffer() + 1, 2);
  EXPECT_EQ(Bytes(t), "de");
  t.Assign(t.Buffer(), 100);   // clipped to the content
  EXPECT_EQ(Bytes(t), "de");

  // A large string cut to a small part of itself gives memory back.
  String big = Filled(5000);
  std::string tail = Bytes(big).substr(4000, 500);
  // The result is 500 bytes in a block of 500 + 40, the size SetLength would choose, so a small
  // remainder does not hold on to the 5040 bytes.
  big.Assign(big.Buffer() + 4000, 500);
  EXPECT_EQ(Bytes(big), tail);
  EXPECT_EQ(big.Capacity(), 540);

  String u("abc");
  // The argument is the string being changed, so its three bytes must still be read correctly
  // while the block or the length changes.
  u.Append(u);
  EXPECT_EQ(Bytes(u), "abcabc");
}

TEST(StringEdit, AssignFromOutsideKeepsALargerBlock) {
  String s = Filled(200);
  s.SetLengthExact(200);
  // Data from outside reuses the block if it fits: 3 bytes stay in the 202. A string without a
  // block gets the edit slack instead, 3 + 14 = 17, not the 5 that SetLength(3) would give.
  s.Assign("xyz", 3);
  EXPECT_EQ(Bytes(s), "xyz");
  EXPECT_EQ(s.Capacity(), 202);
  String e;
  e.Assign("xyz", WholeLength);
  EXPECT_EQ(e.Capacity(), 17);   // 3 + 14
}

// ---------------------------------------------------------------------------
// Wide editing.

TEST(StringWide, AssignAndLists) {
  String s;
  EXPECT_TRUE(s.AssignW(L"path"));
  EXPECT_EQ(Wide(s), L"path");
  EXPECT_TRUE(s.AssignW(L"abcdef", 3));
  EXPECT_EQ(Wide(s), L"abc");
  // Null both empties the string and returns false. AppendW differs: there null leaves the content
  // alone.
  EXPECT_FALSE(s.AssignW(nullptr));
  EXPECT_EQ(s.Buffer(), nullptr);

  // The list ends at the first null pointer. Leaving out the final nullptr would make the call
  // read arguments that were not passed.
  s.AssignListW(L"C:", L"\\", L"folder", nullptr);
  EXPECT_EQ(Wide(s), L"C:\\folder");
  s.AppendListW(L"\\", L"name.txt", nullptr);
  EXPECT_EQ(Wide(s), L"C:\\folder\\name.txt");
  ExpectTerminated(s);
  s.AssignListW(L"", nullptr);
  EXPECT_EQ(s.Buffer(), nullptr);

  // Items taken from the string itself.
  String p(L"C:\\dir");
  // Two items point into the string that is being overwritten: its start and, three units on,
  // "dir". Both must be read as they were before the call.
  p.AssignListW(p.TextW(), L"\\", p.TextW() + 3, nullptr);
  EXPECT_EQ(Wide(p), L"C:\\dir\\dir");
  p.AppendListW(L"|", p.TextW(), nullptr);
  EXPECT_EQ(Wide(p), L"C:\\dir\\dir|C:\\dir\\dir");
  ExpectTerminated(p);

  // An item at the string's own end is an empty text, even once the first
  // items have been written over the old terminator.
  String e(L"ab");
  // e.TextW() + 2 is the old terminator. Writing "xyz" puts 'z' at that place, so an item measured
  // only when its turn comes would read "z" and give "xyzz".
  e.AssignListW(L"xyz", e.TextW() + 2, nullptr);
  EXPECT_EQ(Wide(e), L"xyz");
  ExpectTerminated(e);
  String f(L"ab");
  f.AppendListW(L"xyz", f.TextW() + 2, L"!", nullptr);
  EXPECT_EQ(Wide(f), L"abxyz!");
  ExpectTerminated(f);
}

TEST(StringWide, AppendW) {
  String s(L"ab");
  EXPECT_TRUE(s.AppendW(L"cd"));
  EXPECT_TRUE(s.AppendW(L"efgh", 2));
  EXPECT_EQ(Wide(s), L"abcdef");
  ExpectTerminated(s);
  // Nothing to append: false, the content stays.
  EXPECT_FALSE(s.AppendW(L""));
  EXPECT_FALSE(s.AppendW(L"x", 0));
  EXPECT_FALSE(s.AppendW(L"x", -1));
  EXPECT_FALSE(s.AppendW(nullptr));
  EXPECT_FALSE(s.AppendW(nullptr, 3));
  EXPECT_EQ(Wide(s), L"abcdef");
  // From the string's own content, also when the block must grow.
  EXPECT_TRUE(s.AppendW(s.TextW() + 1, 3));
  EXPECT_EQ(Wide(s), L"abcdefbcd");
  // Each pass doubles the text, so six passes turn 9 units into 9 * 64 = 576 and force the block
  // to grow on the way. The check below looks at the last copy, the one furthest from the
  // original.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(s.AppendW(s.TextW()));
  EXPECT_EQ(s.CountW(), 9 * 64);
  EXPECT_EQ(Wide(s).substr(9 * 63), L"abcdefbcd");
  ExpectTerminated(s);
  String empty;
  EXPECT_TRUE(empty.AppendW(L"x"));
  EXPECT_EQ(Wide(empty), L"x");
}

// AppendWordW adds the word and then one space. The space comes even for an empty word, so
// repeated calls can leave double spaces, and the result ends in a space.
TEST(StringWide, AppendWord) {
  String s(L"one");
  s.AppendWordW(String(L"two"));
  EXPECT_EQ(Wide(s), L"onetwo ");
  s.AppendWordW(String());
  EXPECT_EQ(Wide(s), L"onetwo  ");
  String e;
  e.AppendWordW(String());
  EXPECT_EQ(Wide(e), L" ");
  String self(L"ab");
  self.AppendWordW(self);
  EXPECT_EQ(Wide(self), L"abab ");
  ExpectTerminated(self);
}

TEST(StringWide, RangeEdits) {
  String s(L"Hello world");
  // Positions and counts are in units here, not bytes. WholeLength as the text count means up to
  // the text's terminator; as the removal count, two lines on, it means up to the end of the
  // string.
  EXPECT_TRUE(s.ReplaceW(6, 5, L"there", WholeLength));
  EXPECT_EQ(Wide(s), L"Hello there");
  EXPECT_TRUE(s.ReplaceW(5, WholeLength, L"!!!", 1));
  EXPECT_EQ(Wide(s), L"Hello!");
  EXPECT_TRUE(s.ReplaceW(0, 1, nullptr, WholeLength));
  EXPECT_EQ(Wide(s), L"ello!");
  // "ello!" has 5 units, so 5 would be the last valid insert position and 6 is refused.
  EXPECT_FALSE(s.ReplaceW(6, 0, L"x", 1));
  EXPECT_TRUE(s.InsertCharW(0, L'h'));
  // After the 'h' the text has 6 units, so 6 is the end and the character is appended. At 8 the
  // next call is past the 7 units then present.
  EXPECT_TRUE(s.InsertCharW(6, L'?'));
  EXPECT_FALSE(s.InsertCharW(8, L'x'));
  EXPECT_EQ(Wide(s), L"hello!?");

  String k(L"0123456789");
  EXPECT_TRUE(k.KeepW(2, 3));
  EXPECT_EQ(Wide(k), L"234");
  // Starting at the end keeps nothing, which empties the string and returns false. False here does
  // not mean "unchanged" as it does for ReplaceW.
  EXPECT_FALSE(k.KeepW(3, 1));
  EXPECT_EQ(k.Buffer(), nullptr);

  String m(L"0123456789");
  String d(L"old");
  // The count comes before the start: 4 units from position 7 are clipped to the 3 that exist. A
  // negative start is taken as 0, so (2, -5) gives "01". When nothing is left to copy, the
  // destination is emptied and the result is false.
  EXPECT_TRUE(m.MidW(d, 4, 7));
  EXPECT_EQ(Wide(d), L"789");
  EXPECT_TRUE(m.MidW(d, 2, -5));
  EXPECT_EQ(Wide(d), L"01");
  EXPECT_FALSE(m.MidW(d, 2, 10));
  EXPECT_EQ(d.Buffer(), nullptr);
  EXPECT_FALSE(m.MidW(d, 0, 1));
  // Source and destination are the same string, so the middle part must be taken before the old
  // content is lost.
  EXPECT_TRUE(m.MidW(m, 3, 4));
  EXPECT_EQ(Wide(m), L"456");
  ExpectTerminated(m);
}

TEST(StringWide, EnclosingAndTrailing) {
  struct Case {
    const wchar_t* text;
    bool stripped;
    const wchar_t* after;
  } strips[] = {
      {L"\"a b\"", true, L"a b"}, {L"\"", true, L""}, {L"\"\"", true, L""}, {L"", false, L""},
      {L"\"ab", false, L"\"ab"},  {L"ab\"", false, L"ab\""},
  };
  // Both ends must match or nothing is removed. A single quote mark is its own first and last
  // character, so it is stripped to an empty string.
  for (const Case& c : strips) {
    SCOPED_TRACE(c.text);
    String s(c.text);
    EXPECT_EQ(s.StripEnclosingW(L'"'), c.stripped);
    EXPECT_EQ(Wide(s), c.after);
    if (Wide(s).empty()) {

      EXPECT_EQ(s.Buffer(), nullptr);

    }
  }

  String e(L"x");
  EXPECT_TRUE(e.EncloseW(L'"'));
  EXPECT_EQ(Wide(e), L"\"x\"");
  String empty;
  empty.EncloseW(L'\'');
  EXPECT_EQ(Wide(empty), L"''");

  String b;
  // The result says whether something was added, so a second call returns false. An empty string
  // gets the backslash as well and then reads as a root path; callers who do not want that must
  // test for empty first.
  EXPECT_TRUE(b.EnsureTrailingBackslashW());
  EXPECT_EQ(Wide(b), L"\\");
  b.AssignW(L"C:\\dir");
  EXPECT_TRUE(b.EnsureTrailingBackslashW());
  EXPECT_FALSE(b.EnsureTrailingBackslashW());
  EXPECT_EQ(Wide(b), L"C:\\dir\\");
  EXPECT_TRUE(b.RemoveTrailingBackslashW());
  EXPECT_FALSE(b.RemoveTrailingBackslashW());
  EXPECT_EQ(Wide(b), L"C:\\dir");
  EXPECT_TRUE(b.RemoveTrailingCharW(L'r'));
  EXPECT_FALSE(b.RemoveTrailingCharW(L'r'));
  EXPECT_EQ(Wide(b), L"C:\\di");

  String a("line;");
  EXPECT_TRUE(a.RemoveTrailingCharA(';'));
  EXPECT_FALSE(a.RemoveTrailingCharA(';'));
  EXPECT_EQ(Bytes(a), "line");
  EXPECT_TRUE(a.EnsureTrailingNewlineA());
  EXPECT_FALSE(a.EnsureTrailingNewlineA());
  EXPECT_EQ(Bytes(a), "line\r\n");
  String n("x\n");
  // A lone LF already counts as a newline. What gets added when there is none is CR LF.
  EXPECT_FALSE(n.EnsureTrailingNewlineA());
  String en;
  EXPECT_TRUE(en.EnsureTrailingNewlineA());
  EXPECT_EQ(Bytes(en), "\r\n");
  String bar("name");
  EXPECT_TRUE(bar.EnsureLeadingBarA());
  EXPECT_FALSE(bar.EnsureLeadingBarA());
  EXPECT_EQ(Bytes(bar), "|name");
  String emptyBar;
  EXPECT_TRUE(emptyBar.EnsureLeadingBarA());
  EXPECT_EQ(Bytes(emptyBar), "|");
}

TEST(StringWide, Suffixes) {
  struct Case {
    const wchar_t* text;
    const wchar_t* suffix;
    bool exact;
    bool noCase;
  } cases[] = {
      {L"file.TXT", L".TXT", true, true},  {L"file.TXT", L".txt", false, true},
      {L"file.txt", L"", false, false},     {L"txt", L"a.txt", false, false},
      {L"txt", L"txt", true, true},         {L"caf\x00C9", L"\x00E9", false, false},   // only ASCII folds
      {L"file.txt", nullptr, false, false},
  };
  // Both functions see a fresh copy, since a successful removal changes the string. A suffix that
  // is null, empty or longer than the text is not removed and gives false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    String a(c.text);
    EXPECT_EQ(a.RemoveSuffixW(c.suffix), c.exact);
    String b(c.text);
    EXPECT_EQ(b.RemoveSuffixNoCaseW(c.suffix), c.noCase);
    // This guard also keeps wcslen away from the null suffix, whose row expects false.
    if (c.noCase) {

      EXPECT_EQ(b.CountW(), static_cast<int>(wcslen(c.text) - wcslen(c.suffix)));

    }
  }
  String s(L"report.final.txt");
  ASSERT_TRUE(s.RemoveSuffixW(L".txt"));
  EXPECT_EQ(Wide(s), L"report.final");
}

TEST(StringWide, TrimAndBlank) {
  struct Case {
    const wchar_t* text;
    int left, right;
    const wchar_t* after;
    bool blank;
  } cases[] = {
      {L" \t a b \r\n", 3, 3, L"a b", false}, {L"ab", 0, 0, L"ab", false},
      {L" \r\n\t", 4, 0, L"", true},         {L"", 0, 0, L"", true},
      {L"\x00A0x", 0, 0, L"\x00A0x", false},  // only space, CR, LF and tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    String s(c.text);
    // IsBlankW has to be asked before the trims change the text. The left trim runs first and
    // takes all of a blank string, which is why that row expects 4 on the left and 0 on the right.
    EXPECT_EQ(s.IsBlankW(), c.blank);
    EXPECT_EQ(s.TrimLeftW(), c.left);
    EXPECT_EQ(s.TrimRightW(), c.right);
    EXPECT_EQ(Wide(s), c.after);
    if (Wide(s).empty()) {

      EXPECT_EQ(s.Buffer(), nullptr);

    }
  }
}

TEST(StringWide, TakeLine) {
  struct Case {
    std::wstring text;
    std::wstring line, rest;
  } cases[] = {
      {L"a\r\nb", L"a", L"b"},         {L"a\n\rb", L"a", L"b"},
      {L"a\n\nb", L"a", L"\nb"},       {L"a\r\rb", L"a", L"\rb"},
      {L"a\rb", L"a", L"b"},           {L"\r\nb", L"", L"b"},
      {std::wstring(L"ab\0cd", 5), L"ab", L"cd"},
      {L"no break", L"no break", L""}, {L"", L"", L""},
      {L"last\r\n", L"last", L""},
  };
  // CR LF and LF CR are each one break, while two equal characters are two breaks, so the second
  // stays at the front of the rest. A zero unit ends a line too.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    String s;
    // The size is passed because one text holds a zero unit; reading up to the terminator would
    // lose "cd".
    s.AssignW(c.text.data(), static_cast<int>(c.text.size()));
    // Old content in the output shows that the line replaces it, also when the line taken is
    // empty.
    String out(L"previous");
    s.TakeLineW(out);
    EXPECT_EQ(Wide(out), c.line);
    EXPECT_EQ(Wide(s), c.rest);
    if (c.rest.empty()) {

      EXPECT_EQ(s.Buffer(), nullptr);

    }
  }
  // Without a break the block itself changes hands.
  String s(L"whole");
  // With no break the rest is empty and the line is everything, so the same address on the other
  // side proves that nothing was copied.
  char* block = s.Buffer();
  String out;
  s.TakeLineW(out);
  EXPECT_EQ(out.Buffer(), block);
}

// ---------------------------------------------------------------------------
// Conversions.

TEST(StringConvert, SwapNarrowWiden) {
  String s("abc", 3);
  s.SwapBytes();
  EXPECT_EQ(Bytes(s), "bac");   // the odd last byte stays

  String w;
  ASSERT_TRUE(w.AssignSwappedW(L"\x1234\x00FF", WholeLength));
  // On this little-endian platform 0x1234 is stored as 34 12, so swapping gives 12 34. The
  // expected text needs its explicit length of 4 because its third byte is zero.
  EXPECT_EQ(Bytes(w), std::string("\x12\x34\x00\xFF", 4));

  String n;
  ASSERT_TRUE(n.AssignNarrowedW(L"A\x00E9\x20AC", WholeLength));
  EXPECT_EQ(Bytes(n), "A\xE9\xAC");   // the low byte of each unit
  // Narrowing sizes exactly: 3 bytes plus the 2 of the terminator.
  EXPECT_EQ(n.Capacity(), 5);
  EXPECT_FALSE(n.AssignNarrowedW(L"x", 0));
  EXPECT_EQ(n.Buffer(), nullptr);

  // From the string's own block.
  String self(L"0123456789");
  // Units 2 to 9 of the string become 8 bytes in a block of 10, though they were read from the
  // block that is being replaced.
  ASSERT_TRUE(self.AssignNarrowedW(self.TextW() + 2, WholeLength));
  EXPECT_EQ(Bytes(self), "23456789");
  EXPECT_EQ(self.Capacity(), 10);
  String self2(L"abcdef");
  ASSERT_TRUE(self2.AssignNarrowedW(self2.TextW(), 3));
  EXPECT_EQ(Bytes(self2), "abc");

  String widen("A\xE9z");
  widen.WidenInPlace();
  // The byte E9 must become the unit 00E9. Widening through a signed char would give FFE9.
  EXPECT_EQ(Wide(widen), L"A\x00E9z");
  ExpectTerminated(widen);
  String nothing;
  nothing.WidenInPlace();
  EXPECT_EQ(nothing.Buffer(), nullptr);
}

// ---------------------------------------------------------------------------
// Comparison and search.

TEST(StringCompare, Equality) {
  EXPECT_TRUE(String().Equals(String("")));
  EXPECT_TRUE(String("ab").Equals(String("ab")));
  EXPECT_FALSE(String("ab").Equals(String("abc")));
  // The length of 3 takes in the literal's own terminator, so the content is "ab" plus a zero byte
  // and differs from "ab" in length.
  EXPECT_FALSE(String("ab", 3).Equals(String("ab")));   // the zero byte counts
  EXPECT_TRUE(String(L"Ab").EqualsW(L"Ab"));
  EXPECT_FALSE(String(L"Ab").EqualsW(L"ab"));
  EXPECT_TRUE(String().EqualsW(nullptr));
  EXPECT_FALSE(String(L"ab").EqualsW(L"abc"));

  // The literal is split because 'e' and 'E' are hex digits: written in one piece, they would
  // become part of the \x escape.
  EXPECT_TRUE(String(L"Stra\x00DF" L"e").EqualsNoCaseW(L"STRA\x00DF" L"E", 6));
  EXPECT_TRUE(String(L"\x00E9t\x00E9").EqualsNoCaseW(L"\x00C9T\x00C9", 3));
  // The count is the full length of the other text, not a limit: 4 against 3 units and 2 against 3
  // units both fail. An empty string equals nothing here, not even a count of 0.
  EXPECT_FALSE(String(L"abc").EqualsNoCaseW(L"ABCD", 4));
  EXPECT_FALSE(String(L"abc").EqualsNoCaseW(L"ABC", 2));
  EXPECT_FALSE(String().EqualsNoCaseW(L"", 0));
}

// The result is exactly -1, 0 or 1. A positive count n compares n + 1 units, so count 2 still
// looks at the third: 'c' against 'X' gives -1. With a count of 0 or below the other text is not
// consulted: the result is 1 if the string has content and 0 if not.
TEST(StringCompare, CompareNoCase) {
  struct Case {
    const wchar_t* text;   // null: no String content
    const wchar_t* other;
    int count;
    int expected;
  } cases[] = {
      {L"abc", L"ABC", WholeLength, 0},
      {L"abc", L"ABD", WholeLength, -1},
      {L"abd", L"ABC", WholeLength, 1},
      {L"abc", L"AB", WholeLength, 1},     // the shorter side's terminator takes part
      {L"ab", L"ABC", WholeLength, -1},
      {L"abcdef", L"ABX", 2, -1},          // compares "abc" with "ABX"
      {L"abc", L"ABC", 2, 0},              // "abc" with "ABC": the text goes on
      {L"ab", L"ABCDEF", 4, -1},
      {L"", L"x", 0, 0},
      {L"a", L"x", 0, 1},
      {L"a", L"x", -3, 1},
      {L"", L"x", WholeLength, -1},       // no block
      {L"a", nullptr, 1, 1},
      {L"a", nullptr, WholeLength, 1},
      {L"", nullptr, WholeLength, 0},
      {L"\x00E9", L"\x00C9", WholeLength, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Narrow(c.text) << " / " << (c.other ? Narrow(c.other) : "null") << " / " << c.count);
    String s(c.text);
    EXPECT_EQ(s.CompareNoCaseW(c.other, c.count), c.expected);
  }
}

TEST(StringSearch, FindChar) {
  struct Case {
    const wchar_t* text;
    wchar_t ch;
    int flags;
    int expected;
  } cases[] = {
      {L"\"a,b\",c", L',', String::SkipQuoted, 5},
      {L"\"a,b\",c", L',', 0, 2},
      {L"\"a,b,c", L',', String::SkipQuoted, -1},   // an unclosed run ends the search
      {L"\"a,b,c", L',', String::SkipQuoted | String::CountWhenMissing, 6},
      {L"ab\"\"c", L'c', String::SkipQuoted, 4},
      {L"abc", L'x', 0, -1},
      {L"abc", L'x', String::CountWhenMissing, 3},
      {L"", L'x', String::CountWhenMissing, 0},
      {L"aBc", L'b', 0, -1},
      {L"aBc", L'b', String::IgnoreCase, 1},
      {L"caf\x00C9", L'\x00E9', String::IgnoreCase, 3},
      {L"caf\x00E9", L'\x00C9', String::IgnoreCase, 3},
      {L"x\x0101", L'\x0100', String::IgnoreCase, 1},   // beyond Latin-1 through the platform
      {L"caf\x00E9", L'\x00C9', 0, -1},
      {L"\"A\"a", L'a', String::IgnoreCase | String::SkipQuoted, 3},
  };
  // With SkipQuoted, characters between quote marks are passed over: in "a,b",c with its quotes
  // the comma at 2 is ignored and the one at 5 is found. CountWhenMissing turns the -1 for "not
  // found" into the text's length, so that a caller can use the result as an end position
  // directly.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Narrow(c.text) << " flags " << c.flags);
    EXPECT_EQ(String(c.text).FindCharW(c.ch, c.flags), c.expected);
  }
}

TEST(StringSearch, FindLastAndFirstOf) {
  String s(L"a\\b\\c.txt");
  EXPECT_EQ(s.FindLastW(L"\\"), 3);
  EXPECT_EQ(s.FindLastW(L"a\\b"), 0);
  EXPECT_EQ(s.FindLastW(L".txt"), 5);
  EXPECT_EQ(s.FindLastW(L"z"), -1);
  EXPECT_EQ(s.FindLastW(L""), -1);
  EXPECT_EQ(s.FindLastW(nullptr), -1);
  EXPECT_EQ(s.FindLastW(L"a\\b\\c.txt!"), -1);
  EXPECT_EQ(s.FindFirstOfW(L".\\"), 1);
  EXPECT_EQ(s.FindFirstOfW(L"t"), 6);
  EXPECT_EQ(s.FindFirstOfW(L"z"), -1);
  EXPECT_EQ(s.FindFirstOfW(L""), -1);
  EXPECT_EQ(s.FindFirstOfW(nullptr), -1);
  EXPECT_EQ(String().FindFirstOfW(L"a"), -1);
  // The 8 is a length in bytes, so four units including the zero in the middle. The search must go
  // by the length to reach 'c' at 3.
  String withNul(L"ab\0c", 8);
  EXPECT_EQ(withNul.FindFirstOfW(L"c"), 3);
}

// ---------------------------------------------------------------------------
// Numbers.

TEST(StringNumbers, AppendDecimal) {
  String s("n=");
  // The casts pick the overload. The smallest value is written as a difference because 2147483648
  // does not fit an int, and its positive counterpart does not either, which makes it the hard
  // case for a conversion.
  s.AppendDecimalA(static_cast<int32_t>(-2147483647 - 1));
  // The 0 is appended directly after the previous number with no separator, which is why the
  // expected text seems to read -21474836480. It shows that zero produces one digit and not
  // nothing.
  s.AppendDecimalA(static_cast<int32_t>(0));
  s.Append(" ", 1);
  s.AppendDecimalA(static_cast<int64_t>(INT64_MIN));
  s.Append(" ", 1);
  s.AppendDecimalA(static_cast<uint64_t>(UINT64_MAX));
  s.Append(" ", 1);
  s.AppendDecimalA(static_cast<int64_t>(1234567890123));
  EXPECT_EQ(Bytes(s), "n=-21474836480 -9223372036854775808 18446744073709551615 1234567890123");
}

TEST(StringNumbers, ToInt) {
  struct Case {
    const wchar_t* text;
    int expected;
  } cases[] = {
      {L"Total: 1,234 items", 1234}, {L"-7", -7},     {L"x", 0},         {L".5", 0},
      {L"", 0},                      {L"+42", 42},    {L"--5", 0},       {L"abc-12,3,4x5", -1234},
      {L"1,,2", 12},                 {L"-", 0},       {L"007", 7},       {L"2147483647", 2147483647},
      {L"-2147483648", -2147483647 - 1}, {L"v 3.9", 3}, {L",5", 5},
  };
  // Leading text is skipped, a sign counts if it stands directly before the digits, and commas
  // among the digits are passed over: "abc-12,3,4x5" gives -1234 and stops at the x. A second sign
  // or a leading full stop gives 0, so 0 can mean "no number" as well as zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(String(c.text).ToIntW(), c.expected);
    String narrow;
    // The texts are plain ASCII, so taking the low byte of each unit loses nothing, and one column
    // of expected values serves the three functions.
    narrow.AssignNarrowedW(c.text, WholeLength);
    EXPECT_EQ(narrow.ToIntA(), c.expected);
    EXPECT_EQ(String(c.text).ToInt64W(), c.expected);
  }
  EXPECT_EQ(String(L"size 12,345,678,901,234 bytes").ToInt64W(), 12345678901234LL);
  EXPECT_EQ(String(L"-9223372036854775807").ToInt64W(), -9223372036854775807LL);
}

// ---------------------------------------------------------------------------
// Formatting.

TEST(StringFormat, ShortResults) {
  String s;
  // %I64d reads 64 bits, so the argument is cast before the shift; shifting a plain int by 40
  // would be undefined.
  s.FormatA("%s=%d %5.2f|%-3s|%I64d", "x", -3, 1.5, "ab", static_cast<int64_t>(1) << 40);
  EXPECT_EQ(Bytes(s), "x=-3  1.50|ab |1099511627776");
  s.AppendFormatA("%c", '!');
  EXPECT_EQ(Bytes(s), "x=-3  1.50|ab |1099511627776!");
  // An empty result leaves no block, just like the other ways of emptying a string.
  s.FormatA("%s", "");
  EXPECT_EQ(s.Buffer(), nullptr);

  String w;
  // In the wide format %s takes wide text; narrow text needs %hs, as in the append below.
  w.FormatW(L"%s and %s: %d", L"wide", L"caf\x00E9", 42);
  EXPECT_EQ(Wide(w), L"wide and caf\x00E9: 42");
  w.AppendFormatW(L" %hs", "narrow");
  EXPECT_EQ(Wide(w), L"wide and caf\x00E9: 42 narrow");
  ExpectTerminated(w);
  // Appending from a first pass goes through the edit slack.
  String a;
  a.AppendFormatA("%d", 12345);
  EXPECT_EQ(a.Capacity(), 5 + 14);
}

TEST(StringFormat, LongResultsTakeTheSecondPass) {
  std::string big(20000, 'n');
  // Distinct first and last characters reveal a result that was shifted or cut at either end.
  big[0] = '<';
  big[19999] = '>';
  std::wstring bigW(20000, L'w');
  bigW[0] = L'\x00AB';
  bigW[19999] = L'\x00BB';

  String s;
  s.FormatA("[%s]", big.c_str());
  EXPECT_EQ(Bytes(s), "[" + big + "]");
  EXPECT_EQ(s.Capacity(), 20002 + 1024);   // sized by the general rule, not the edit slack
  ExpectTerminated(s);
  s.AppendFormatA("%s", big.c_str());
  EXPECT_EQ(Bytes(s), "[" + big + "]" + big);
  ExpectTerminated(s);

  String w;
  w.FormatW(L"[%s]", bigW.c_str());
  EXPECT_EQ(Wide(w), L"[" + bigW + L"]");
  // 20002 units are 40004 bytes, plus the 1024 of the top band.
  EXPECT_EQ(w.Capacity(), 40004 + 1024);
  ExpectTerminated(w);
  w.AppendFormatW(L"%s%d", bigW.c_str(), 7);
  EXPECT_EQ(Wide(w), L"[" + bigW + L"]" + bigW + L"7");
  ExpectTerminated(w);
}

TEST(StringFormat, BoundaryOfTheLocalBuffer) {
  for (int n : {16382, 16383, 16384, 16385}) {
    SCOPED_TRACE(n);
    std::string text(static_cast<size_t>(n), 'a');
    std::wstring textW(static_cast<size_t>(n), L'b');
    String s;
    s.FormatA("%s", text.c_str());
    EXPECT_EQ(Bytes(s), text);
    String w;
    w.FormatW(L"%s", textW.c_str());
    EXPECT_EQ(Wide(w), textW);
    // Up to 16383 units the result is appended from the local buffer.
    int64_t bytes = static_cast<int64_t>(n) * 2;
    // The capacity shows which path was taken. 16383 units are 32766 bytes appended with the edit
    // slack of 2048; 16384 units are 32768 bytes sized by the general rule with 1024.
    EXPECT_EQ(w.Capacity(), n <= 16383 ? bytes + 2048 : bytes + 1024);
  }
}

TEST(StringFormat, ArgumentsFromTheStringItself) {
  String s(L"abc");
  // The string is both target and argument, so its old text has to stay intact until the formatter
  // has read it both times.
  s.FormatW(L"%s-%s", s.TextW(), s.TextW());
  EXPECT_EQ(Wide(s), L"abc-abc");
  s.AppendFormatW(L"+%s", s.TextW());
  EXPECT_EQ(Wide(s), L"abc-abc+abc-abc");

  std::wstring big(20000, L'q');
  String l(big.c_str());
  l.FormatW(L"%s|%s", l.TextW(), l.TextW());
  EXPECT_EQ(Wide(l), big + L"|" + big);
  String m(big.c_str());
  m.AppendFormatW(L"|%s", m.TextW());
  EXPECT_EQ(Wide(m), big + L"|" + big);
  // The temporary std::string is gone after this statement, so the String must hold its own copy
  // before the next line uses it.
  String n(std::string(20000, 'r').c_str());
  n.AppendFormatA("|%s", n.Text());
  EXPECT_EQ(Bytes(n), std::string(20000, 'r') + "|" + std::string(20000, 'r'));

  // A long result that fits in the room the block already has (the general
  // rule keeps its capacity): the formatter writes after the content, where
  // the terminator of an argument taken from the content lies.
  String roomy;
  // A long block is made first and then cut at its end, which keeps the block. That leaves 3 bytes
  // of content in 31024.
  roomy.SetLength(30000);   // capacity 31024
  memcpy(roomy.Buffer(), "abc", 3);
  roomy.ReplaceRange(3, WholeLength, 0);
  ASSERT_EQ(roomy.Capacity(), 31024);
  // The addition is 1 + 3 + 1 + 29997 = 30002 bytes, too long for the local buffer. The new length
  // of 30005 leaves 1019 bytes idle, within the 1024 allowed, so the block is neither grown nor
  // shrunk.
  std::string fill(29997, 'x');
  roomy.AppendFormatA("|%s|%s", roomy.Text(), fill.c_str());
  // Compared with == inside EXPECT_TRUE so that a failure prints the first 20 characters and not
  // two texts of 30,000.
  EXPECT_TRUE(Bytes(roomy) == "abc|abc|" + fill) << Bytes(roomy).substr(0, 20);
  EXPECT_EQ(roomy.Capacity(), 31024);
  ExpectTerminated(roomy);

  String roomyW;
  roomyW.SetLength(60000);   // capacity 61024
  memcpy(roomyW.Buffer(), L"abc", 6);
  roomyW.ReplaceRange(6, WholeLength, 0);
  ASSERT_EQ(roomyW.Capacity(), 61024);
  // The wide case reaches 30005 units, or 60010 bytes, which leaves 1014 of the 61024 idle and
  // again keeps the block.
  std::wstring fillW(29997, L'y');
  roomyW.AppendFormatW(L"|%s|%s", roomyW.TextW(), fillW.c_str());
  EXPECT_TRUE(Wide(roomyW) == L"abc|abc|" + fillW) << Narrow(Wide(roomyW).substr(0, 20));
  EXPECT_EQ(roomyW.Capacity(), 61024);
  ExpectTerminated(roomyW);
}

// ---------------------------------------------------------------------------
// Line wrapping.

TEST(StringWrap, FindWrapPointW) {
  struct Case {
    const wchar_t* text;
    int pos, width;
    bool result;
    int newPos;
  } cases[] = {
      {L"aaaa bbbb cccc", 0, 7, true, 5},      // first line: the first word and its space
      {L"aaaa bbbb cccc", 5, 7, true, 10},
      {L"aaaa bbbb cccc", 10, 7, false, 14},   // the rest fits
      {L"abcdefgh", 0, 5, true, 5},            // no break character: hard break
      {L"abc\r\ndef", 0, 10, false, 5},        // CR LF ends the line by itself
      {L"abc\n\rdef", 0, 10, false, 5},
      {L"abc\n\ndef", 0, 10, false, 4},
      {L"abc\rdef", 0, 10, false, 4},
      {L"abcde fgh", 0, 5, true, 6},           // the break falls on a space: skipped
      {L"abc. \tx", 0, 4, true, 6},            // full stop, space, tab: both skipped
      {L"abc. x", 0, 4, true, 5},
      {L"abc, \tx", 0, 4, true, 5},
      {L"ab-cdefgh", 0, 6, true, 3},           // after the hyphen
      {L"a/b\\cdefgh", 0, 6, true, 4},
      {L"ab;c>defgh", 0, 7, true, 5},
      {L"ab cdef\r\nx", 0, 7, false, 7},       // the break lands on CR
      {L"ab cdefg", 0, 8, false, 8},           // the text ends where the line does
      {L"ab", -3, 5, false, 2},
      {L"ab", 2, 5, false, 2},
      {L"ab", 7, 5, false, 7},
      // A width below one counts as one, so that every call moves on.
      {L"abc", 0, 0, true, 1},
      {L"abc", 1, -4, true, 2},
  };
  // True asks the caller to insert a break at the new position; false means the line ends by
  // itself there. With width 7, "aaaa bbbb cccc" would be cut at 7, inside "bbbb", so the position
  // goes back to 5, just after the space.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Narrow(c.text) << " pos " << c.pos << " width " << c.width);
    String s(c.text);
    // The position is both input and output, so each call gets its own variable; the narrow call
    // must not start where the wide one ended.
    int pos = c.pos;
    EXPECT_EQ(s.FindWrapPointW(pos, c.width), c.result);
    EXPECT_EQ(pos, c.newPos);
    String narrow;
    narrow.AssignNarrowedW(c.text, WholeLength);
    int posA = c.pos;
    EXPECT_EQ(narrow.FindWrapPointA(posA, c.width), c.result);
    EXPECT_EQ(posA, c.newPos);
  }
}

// The console writers' loop: insert a break wherever asked, resume after it.
TEST(StringWrap, WrappingALongText) {
  String s(L"The quick brown fox jumps over the lazy dog. Again and again.");
  int pos = 0;
  int guard = 0;
  // The loop ends when the rest fits. The guard stops it after 100 rounds if the position ever
  // failed to advance.
  while (s.FindWrapPointW(pos, 16) && ++guard < 100) {
    // Removing 0 units makes this an insertion. The position must then step over the two new
    // units: left in front of them, the next call would meet the CR LF, return false and end the
    // loop after the first line.
    s.ReplaceW(pos, 0, L"\r\n", 2);
    pos += 2;
  }
  // The first line has 16 units including its final space, exactly the width. The next breaks
  // after 15, because "the" would pass 16. The last has 16 units and ends the text, so no break
  // follows it.
  EXPECT_EQ(Wide(s), L"The quick brown \r\nfox jumps over \r\nthe lazy dog. \r\nAgain and again.");
}
