// Vector: an owning array of element pointers with free room at both ends.
//
// Every element is its own heap object (created value-initialised, so an
// empty String or a zeroed record) and never moves while it is in the vector:
// growth, insertion, removal, rotation and sorting move only pointers. The
// pointer array comes from ReallocOrFail, so exhausted memory ends the
// program there. Indexed access through Get or Item outside 0 .. count - 1
// ends the program with "Vector<%s>[%d]\r\nmax_index = %d".
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "sg_container.h"
#include "sg_fatal.h"

// Comparison for Sort: receives the addresses of two entries of the pointer
// array (each entry is an element pointer, so the arguments are T* const*).
using VectorCompare = int (*)(const void*, const void*);

template <typename T>
class Vector final : public Container<T> {
 public:
  Vector() = default;
  ~Vector() { Clear(); }
  Vector(const Vector& other) : Container<T>() { CopyFrom(other); }
  Vector& operator=(const Vector& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  Vector(Vector&& other) noexcept
      : Container<T>(),
        count_(other.count_),
        start_(other.start_),
        capacity_(other.capacity_),
        items_(other.items_) {
    other.ResetFields();
  }
  Vector& operator=(Vector&& other) noexcept {
    if (this != &other) {
      Clear();
      count_ = other.count_;
      start_ = other.start_;
      capacity_ = other.capacity_;
      items_ = other.items_;
      other.ResetFields();
    }
    return *this;
  }

  int Count() const { return count_; }
  int Start() const { return start_; }          // index of the first element in the array
  int Capacity() const { return capacity_; }    // length of the pointer array
  bool IsEmpty() const { return count_ == 0; }
  // The element pointers in order (count entries), or null when empty.
  T* const* Items() const { return items_ ? items_ + start_ : nullptr; }
  // Bounds-tested like Get.
  T& operator[](int index) const { return *Get(index); }

  // ---- Container ----

  T* AddCopy(const T& value) override {
    T* element = AddNew();
    *element = value;
    return element;
  }

  T* Add(const T* value = nullptr) override {
    T* element = AddNew();
    if (value) *element = *value;
    return element;
  }

  T* AddOwned(T* element) override {
    if (!element) return nullptr;
    Reserve(count_ + 1);
    items_[start_ + count_] = element;
    ++count_;
    return element;
  }

  void AddAll(const Container<T>& other) override {
    if (&other == this) {
      // Copies of the elements present now; the loop must not chase the
      // elements it appends.
      const int n = count_;
      for (int i = 0; i < n; ++i) AddCopy(*items_[start_ + i]);
      return;
    }
    Position position;
    other.IterReset(position);
    while (T* element = other.IterNext(position)) AddCopy(*element);
  }

  void AddRepeated(const T& value, int n) override {
    if (n <= 0) return;
    // The count is a signed 32-bit value: a vector can never hold more, so
    // such a request is memory that cannot be had (not a count that wraps
    // round and clears the vector).
    if (n > INT32_MAX - count_) AllocationFailed(SIZE_MAX);
    const T copy(value);   // value may be an element of this vector
    const int first = count_;
    SetCount(count_ + n);
    for (int i = first; i < count_; ++i) *items_[start_ + i] = copy;
  }

  void CopyTo(T* array) const override {
    for (int i = 0; i < count_; ++i) array[i] = *items_[start_ + i];
  }

  void Clear() override {
    for (int i = 0; i < count_; ++i) delete items_[start_ + i];
    free(items_);
    ResetFields();
  }

  bool RemoveAt(Position& position) override {
    if (!InRange(position.current)) return false;
    RemovePointers(static_cast<int>(position.current), static_cast<int>(position.current), true);
    --position.next;
    position.current = -1;
    return true;
  }

  int RemoveFirstN(int n) override {
    const int k = n < count_ ? n : count_;
    if (k <= 0) return 0;
    RemovePointers(0, k - 1, true);
    return k;
  }

  bool RemoveFirst() override { return RemoveFirstN(1) == 1; }

  int RemoveLastN(int n) override {
    const int k = n < count_ ? n : count_;
    if (k <= 0) return 0;
    RemovePointers(count_ - k, count_ - 1, true);
    return k;
  }

  bool RemoveLast() override { return RemoveLastN(1) == 1; }

  T* First() const override { return count_ ? items_[start_] : nullptr; }
  T* Last() const override { return count_ ? items_[start_ + count_ - 1] : nullptr; }

  T* RandomElement() const override {
    if (!count_) return nullptr;
    return items_[start_ + RandomIndex(count_)];
  }

  T* AtPosition(const Position& position) const override { return At(position.current); }

  T* IterFirst(Position& position) const override {
    position.current = 0;
    position.next = 1;
    position.prev = -1;
    return First();
  }

  T* IterLast(Position& position) const override {
    position.current = count_ - 1;
    position.next = 2147483647;
    position.prev = count_ - 2;
    return Last();
  }

  T* IterNext(Position& position) const override {
    position.current = position.next;
    if (!InRange(position.current)) return nullptr;
    position.next = position.current + 1;
    position.prev = position.current - 1;
    return items_[start_ + position.current];
  }

  T* PeekNext(const Position& position) const override { return At(position.next); }

  bool IterReset(Position& position) const override {
    position.current = -1;
    position.next = 0;
    position.prev = -1;
    return count_ > 0;
  }

  bool IterResetEnd(Position& position) const override {
    position.current = -1;
    position.next = count_;
    position.prev = count_ - 1;
    return count_ > 0;
  }

  T* IterPrev(Position& position) const override {
    position.current = position.prev;
    if (!InRange(position.current)) return nullptr;
    position.next = position.current + 1;
    position.prev = position.current - 1;
    return items_[start_ + position.current];
  }

  T* PeekPrev(const Position& position) const override { return At(position.prev); }

  int KeepFirst(int n) override {
    if (n < 0) n = 0;
    if (count_ <= n) return 0;
    const int removed = count_ - n;
    RemovePointers(n, count_ - 1, true);
    return removed;
  }

  int KeepLast(int n) override {
    if (n < 0) n = 0;
    if (count_ <= n) return 0;
    const int removed = count_ - n;
    RemovePointers(0, removed - 1, true);
    return removed;
  }

  T* Prepend(const T* value = nullptr) override { return Insert(0, value); }
  T* PrependCopy(const T& value) override { return Insert(0, &value); }

  T* PrependOwned(T* element) override {
    if (!element) return nullptr;
    InsertPointer(0, element);
    return element;
  }

  void PrependAll(const Container<T>& other) override {
    if (&other == this) {
      // Walking backwards, each original element sits at index n - 1 once
      // the later ones have been put in front of it.
      const int n = count_;
      for (int i = 0; i < n; ++i) PrependCopy(*items_[start_ + n - 1]);
      return;
    }
    Position position;
    other.IterResetEnd(position);
    while (T* element = other.IterPrev(position)) PrependCopy(*element);
  }

  // The element's value moves out and the element is destroyed. Like
  // RemoveAt, this steps position.next back so that IterNext continues with
  // the element that followed.
  T TakeAt(Position& position) override {
    // One named result on every path, so that it is returned in place: a
    // String has no move constructor, and a copy would duplicate its text.
    T value{};
    if (InRange(position.current)) {
      const int index = static_cast<int>(position.current);
      MoveElementValue(value, *items_[start_ + index]);
      RemovePointers(index, index, true);
      --position.next;
      position.current = -1;
    }
    return value;
  }

  T TakeRandom() override {
    T value{};
    if (count_) {
      const int index = RandomIndex(count_);
      MoveElementValue(value, *items_[start_ + index]);
      RemovePointers(index, index, true);
    }
    return value;
  }

  bool RotateLeft(int n) override {
    if (count_ < 2 || n < 1) return false;
    RebuildRotated(n % count_);
    return true;
  }

  bool RotateRight(int n) override {
    if (count_ < 2 || n < 1) return false;
    RebuildRotated((count_ - n % count_) % count_);
    return true;
  }

  // ---- Vector ----

  virtual T* Get(int index) const {                             // 34
    if (index < 0 || index >= count_) VectorIndexFatalFor<T>(index, count_);
    return items_[start_ + index];
  }

  virtual void Reinit(int n) {                                  // 35
    Clear();
    SetCount(n);
  }

  virtual bool RemoveRange(int first, int last) {               // 36
    if (first < 0) first = 0;
    if (last > count_ - 1) last = count_ - 1;
    if (first > last) return false;
    RemovePointers(first, last, true);
    return true;
  }

  virtual bool RemoveIndex(int index) { return RemoveRange(index, index); }   // 37

  virtual T* AddNew() {                                         // 38
    SetCount(count_ + 1);
    return items_[start_ + count_ - 1];
  }

  // Forgets the storage without freeing it (after it was handed elsewhere).
  virtual void ResetFields() {                                  // 39
    count_ = 0;
    start_ = 0;
    capacity_ = 0;
    items_ = nullptr;
  }

  virtual T* Insert(int index, const T* value = nullptr) {      // 40
    T* element = InsertNew(index);
    if (value) *element = *value;
    return element;
  }

  virtual T* InsertCopy(int index, const T& value) {            // 41
    return Insert(index, &value);
  }

  virtual T* InsertNew(int index) {                             // 42
    T* element = new T();
    InsertPointer(index, element);
    return element;
  }

  // The caller owns the returned element.
  virtual T* DetachFirst() {                                    // 43
    if (!count_) return nullptr;
    T* element = items_[start_];
    RemovePointers(0, 0, false);
    return element;
  }

  virtual T* DetachLast() {                                     // 44
    if (!count_) return nullptr;
    T* element = items_[start_ + count_ - 1];
    RemovePointers(count_ - 1, count_ - 1, false);
    return element;
  }

  virtual T* Item(int index) const { return Get(index); }       // 45

  virtual T* TryGet(int index) const { return At(index); }      // 46

  virtual T TakeIndex(int index) {                              // 47
    T value{};
    if (InRange(index)) {
      MoveElementValue(value, *items_[start_ + index]);
      RemovePointers(index, index, true);
    }
    return value;
  }

  virtual void Reverse() {                                      // 48
    for (int i = 0, j = count_ - 1; i < j; ++i, --j) {
      T* t = items_[start_ + i];
      items_[start_ + i] = items_[start_ + j];
      items_[start_ + j] = t;
    }
  }

  virtual void SetCount(int n) {                                // 49
    if (n <= 0) {
      Clear();
      return;
    }
    if (n > count_) {
      Reserve(n);
      while (count_ < n) {
        items_[start_ + count_] = new T();
        ++count_;
      }
    } else {
      while (count_ > n) {
        --count_;
        delete items_[start_ + count_];
      }
    }
  }

  virtual bool TrySetCount(int n) {                             // 50
    SetCount(n);
    return true;
  }

  virtual bool MoveLater(int from, int to) {                    // 51
    if (from < 0) from = 0;
    if (to > count_ - 1) to = count_ - 1;
    if (from >= to) return false;
    T* element = items_[start_ + from];
    MovePointers(items_ + start_ + from, items_ + start_ + from + 1, to - from);
    items_[start_ + to] = element;
    return true;
  }

  virtual bool MoveEarlier(int to, int from) {                  // 52
    if (to < 0) to = 0;
    if (from > count_ - 1) from = count_ - 1;
    if (to >= from) return false;
    T* element = items_[start_ + from];
    MovePointers(items_ + start_ + to + 1, items_ + start_ + to, from - to);
    items_[start_ + to] = element;
    return true;
  }

  virtual void Sort(VectorCompare compare) {                    // 53
    if (count_ > 1) qsort(items_ + start_, count_, sizeof(T*), compare);
  }

  virtual void SortRange(VectorCompare compare, int first, int last) {   // 54
    if (first < 0) first = 0;
    if (last > count_ - 1) last = count_ - 1;
    if (last > first) qsort(items_ + start_ + first, last - first + 1, sizeof(T*), compare);
  }

  virtual bool Swap(int i, int j) {                             // 55
    if (i == j || !InRange(i) || !InRange(j)) return false;
    T* t = items_[start_ + i];
    items_[start_ + i] = items_[start_ + j];
    items_[start_ + j] = t;
    return true;
  }

  // Meant for a freshly constructed vector; any elements it holds are
  // destroyed first.
  virtual void CopyFrom(const Vector<T>& other) {               // 56
    if (&other == this) return;
    Clear();
    const int n = other.count_;
    if (n <= 0) return;
    AllocateArrayFor(n);
    for (int i = 0; i < n; ++i) {
      items_[start_ + i] = new T(*other.items_[other.start_ + i]);
      count_ = i + 1;
    }
  }

 private:
  // memmove of n element pointers; nothing for n <= 0.
  static void MovePointers(T** to, T* const* from, int n) {
    if (n > 0) memmove(to, from, sizeof(T*) * static_cast<unsigned>(n));
  }

  bool InRange(intptr_t index) const { return index >= 0 && index < count_; }
  T* At(intptr_t index) const { return InRange(index) ? items_[start_ + index] : nullptr; }

  // A fresh pointer array for n elements: capacity n + n / 2 and start
  // n / 4. Near the largest count the capacity stops at INT32_MAX and the
  // start moves down so that the n elements still fit. The old array is the
  // caller's business.
  void AllocateArrayFor(int n) {
    int64_t capacity = static_cast<int64_t>(n) + n / 2;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    items_ = static_cast<T**>(
        ReallocOrFail(nullptr, ArrayBytes(static_cast<uint64_t>(capacity), sizeof(T*))));
    capacity_ = static_cast<int>(capacity);
    start_ = n / 4;
    if (start_ > capacity_ - n) start_ = capacity_ - n;
  }

  // Makes room for n elements: a new array of n + n / 2 with a quarter of
  // the free room in front when the array is too small (or much too large),
  // else the pointers are re-centred when the tail lacks room.
  void Reserve(int n) {
    if (capacity_ < n || (n > 500 && n < capacity_ / 4)) {
      T** old = items_;
      const int oldStart = start_;
      const int keep = count_ < n ? count_ : n;
      AllocateArrayFor(n);
      MovePointers(items_ + start_, old + oldStart, keep);
      free(old);
    } else if (capacity_ < start_ + n) {
      const int newStart = (capacity_ - n) / 2;
      MovePointers(items_ + newStart, items_ + start_, count_);
      start_ = newStart;
    }
  }

  // Inserts a pointer before index (clamped to 0 .. count); the side with
  // more free room gives up the slot.
  void InsertPointer(int index, T* element) {
    if (index < 0) index = 0;
    if (index > count_) index = count_;
    if (count_ < capacity_) {
      if (start_ > (capacity_ - count_) / 2) {
        MovePointers(items_ + start_ - 1, items_ + start_, index);
        --start_;
      } else {
        MovePointers(items_ + start_ + index + 1, items_ + start_ + index, count_ - index);
      }
    } else {
      Reserve(count_ + 1);
      MovePointers(items_ + start_ + index + 1, items_ + start_ + index, count_ - index);
    }
    items_[start_ + index] = element;
    ++count_;
  }

  // Removes the valid range first .. last, destroying the elements when
  // asked. Removing everything frees the array; otherwise the gap closes
  // from the shorter side and the array keeps its length.
  void RemovePointers(int first, int last, bool destroy) {
    const int removed = last - first + 1;
    if (destroy)
      for (int i = first; i <= last; ++i) delete items_[start_ + i];
    if (removed == count_) {
      free(items_);
      ResetFields();
      return;
    }
    const int before = first;
    const int after = count_ - 1 - last;
    if (before < after) {
      MovePointers(items_ + start_ + removed, items_ + start_, before);
      start_ += removed;
    } else {
      MovePointers(items_ + start_ + first, items_ + start_ + last + 1, after);
    }
    count_ -= removed;
  }

  // New pointer array (count + count / 2, start count / 4) whose first
  // element is the one now at index `first`.
  void RebuildRotated(int first) {
    T** old = items_;
    const int oldStart = start_;
    const int n = count_;
    AllocateArrayFor(n);
    for (int i = 0; i < n; ++i) items_[start_ + i] = old[oldStart + (first + i) % n];
    free(old);
  }

  int32_t count_ = 0;
  int32_t start_ = 0;
  int32_t capacity_ = 0;
  T** items_ = nullptr;
};
