// HashTable<V,K>: values of type V by keys of type K.
//
// Entries are Bucket<V,K> records held in List chains, one chain per bucket,
// over a fixed bucket array; all entries are also threaded in insertion
// order, which is the order of every Container operation (iteration,
// removal, taking), and those operations hand out values. Within a chain,
// entries also stay in insertion order. The bucket array is sized by
// InitBuckets and Rehash only; SetAndGrow is Set with the usual growth rule
// (after a Set that added, when count > 4 x buckets, Rehash(ceil(count x
// 2.5))).
//
// Keys: String keys select their bucket with MixedTextHash and compare by
// their bytes (case matters); integer, enumeration, handle and pointer keys
// select it by their low 32 bits and compare as values. Other key types need
// an overload of HashTableKeyHash and HashTableKeyEquals.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <type_traits>
#include <utility>

#include "sg_container.h"
#include "sg_fatal.h"
#include "sg_list.h"
#include "sg_string.h"

// Hash of a byte string: 0x79E2BC9D plus every complete 32-bit little-endian
// word, plus each remaining byte as a signed 8-bit value, plus the length; an
// absent or empty text gives 0x79E2BC9D. All sums wrap. Texts that differ
// only in the order of their words or characters (img_000012, img_000021)
// share a value, so tables do not use it to choose buckets.
uint32_t TextHash(const void* data, int length);

// A well-mixed hash of a byte string, the same on every architecture; an
// absent or empty text gives 0x79E2BC9D. Every byte changes about half of the
// bits, so numbered and permuted names spread over all buckets.
uint32_t MixedTextHash(const void* data, int length);

// The bucket of a String key: MixedTextHash of its bytes.
inline uint32_t HashTableKeyHash(const String& key) {
  return MixedTextHash(key.Buffer(), key.Length());
}
inline bool HashTableKeyEquals(const String& a, const String& b) {
  return a.Length() == b.Length() && (a.Length() == 0 || memcmp(a.Buffer(), b.Buffer(), a.Length()) == 0);
}

// Integer, enumeration and pointer keys. A pointer key on a 64-bit build
// selects its bucket by its low 32 bits.
template <typename K, typename std::enable_if<std::is_integral<K>::value || std::is_enum<K>::value ||
                                                  std::is_pointer<K>::value,
                                              int>::type = 0>
inline uint32_t HashTableKeyHash(const K& key) {
  if constexpr (std::is_pointer<K>::value)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  else
    return static_cast<uint32_t>(key);
}
template <typename K, typename std::enable_if<std::is_integral<K>::value || std::is_enum<K>::value ||
                                                  std::is_pointer<K>::value,
                                              int>::type = 0>
inline bool HashTableKeyEquals(const K& a, const K& b) {
  return a == b;
}

// One table entry: the value type comes first, the key type second.
template <typename V, typename K>
struct Bucket {
  K key;
  List<Bucket>* chain;
  Bucket* nextEntry;   // added after this one
  Bucket* prevEntry;   // added before this one
  V value;

  Bucket() : key(), chain(nullptr), nextEntry(nullptr), prevEntry(nullptr), value() {}
  Bucket(const K& k, const V& v)
      : key(k), chain(nullptr), nextEntry(nullptr), prevEntry(nullptr), value(v) {}
};

// A fixed-size array of objects constructed in place; its size changes only
// through Reset. Get tests bounds and ends the program with the Vector bounds
// message naming the element type.
template <typename T>
class FixedArray {
 public:
  FixedArray() = default;
  ~FixedArray() { Reset(0); }
  FixedArray(const FixedArray&) = delete;
  FixedArray& operator=(const FixedArray&) = delete;

  int Count() const { return count_; }
  T* Get(int index) const {
    if (index < 0 || index >= count_) VectorIndexFatalFor<T>(index, count_);
    return items_ + index;
  }
  T& operator[](int index) const { return items_[index]; }   // unchecked

  // Destroys every object and, for n > 0, makes n new ones.
  void Reset(int n) {
    for (int i = count_; i-- > 0;) items_[i].~T();
    free(items_);
    items_ = nullptr;
    count_ = 0;
    if (n <= 0) return;
    items_ = static_cast<T*>(ReallocOrFail(nullptr, ArrayBytes(static_cast<uint64_t>(n), sizeof(T))));
    for (; count_ < n; ++count_) new (items_ + count_) T();
  }

  void Swap(FixedArray& other) {
    std::swap(count_, other.count_);
    std::swap(items_, other.items_);
  }

 private:
  int32_t count_ = 0;
  T* items_ = nullptr;
};

template <typename V, typename K>
class HashTable final : public LinkedContainer<V, HashTable<V, K>, Bucket<V, K>, &Bucket<V, K>::nextEntry,
                                                &Bucket<V, K>::prevEntry> {
 public:
  using Entry = Bucket<V, K>;
  using Linked = LinkedContainer<V, HashTable, Entry, &Entry::nextEntry, &Entry::prevEntry>;
  using Chain = List<Entry>;
  using Node = typename Chain::Node;

  HashTable() = default;
  explicit HashTable(int buckets) { InitBuckets(buckets); }
  ~HashTable() = default;   // the bucket array deletes the entries
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  int Count() const { return count_; }
  int BucketCount() const { return buckets_.Count(); }
  // The chain of a bucket; an index outside the bucket array ends the
  // program with the bounds message.
  Chain* BucketAt(int index) const { return buckets_.Get(index); }
  Entry* FirstEntry() const { return first_; }
  Entry* LastEntry() const { return last_; }
  // The entry at a position (null when there is none).
  Entry* EntryAt(const Position& position) const { return AsEntry(position.current); }
  const K* KeyAt(const Position& position) const {
    Entry* entry = AsEntry(position.current);
    return entry ? &entry->key : nullptr;
  }

  // Replaces the bucket array by n empty chains (none for n <= 0), deleting
  // every entry.
  void InitBuckets(int n) {
    buckets_.Reset(n);
    count_ = 0;
    first_ = last_ = nullptr;
  }

  // Stores value under key. True when a new entry was added; false when an
  // entry with an equal key had its value overwritten (it keeps its place in
  // the insertion order), and false when the table has no buckets.
  bool Set(const K& key, const V& value) { return Store(key, nullptr, value); }

  // Set that hands the key over instead of copying it: a new entry takes
  // the key's storage (a String key is left empty); otherwise the key is
  // left as it was.
  bool SetTakingKey(K& key, const V& value) { return Store(key, &key, value); }

  // The value stored under key. When there is none, stores value under key,
  // taking the key's storage as SetTakingKey does, and answers null (also
  // when the table has no buckets, storing nothing); an existing value is
  // never overwritten. One look-up either way.
  V* FindOrSetTakingKey(K& key, const V& value) {
    if (!buckets_.Count()) return nullptr;
    Chain& chain = *buckets_.Get(BucketIndex(key, buckets_.Count()));
    for (Node* node = chain.FirstNode(); node; node = node->next) {
      if (HashTableKeyEquals(node->value.key, key)) return &node->value.value;
    }
    Link(chain, key, &key, value);
    return nullptr;
  }

  // The growth rule of tables that grow with their contents, for the caller
  // to apply after a Set that added an entry: when count > 4 x buckets,
  // Rehash(ceil(count x 2.5)).
  void Grow() {
    if (4 * static_cast<int64_t>(buckets_.Count()) >= count_) return;
    int64_t target = (static_cast<int64_t>(count_) * 5 + 1) / 2;
    Rehash(target > INT32_MAX ? INT32_MAX : static_cast<int>(target));
  }

  // Set, then Grow when an entry was added. Same result as Set.
  bool SetAndGrow(const K& key, const V& value) {
    if (!Set(key, value)) return false;
    Grow();
    return true;
  }

  // The value stored under key, or null.
  V* Find(const K& key) const {
    Entry* entry = FindEntry(key);
    return entry ? &entry->value : nullptr;
  }

  // Removes the entry with key; false when there was none.
  bool Remove(const K& key) {
    Entry* entry = FindEntry(key);
    if (!entry) return false;
    RemoveEntry(entry);
    return true;
  }

  // Spreads the entries over a new array of (n + 1) x 1.25 buckets, moving
  // the nodes (keys and values are not copied). n <= 0 decides: nothing while
  // count < 4 x buckets and (buckets < 400 or 16 x count > buckets), else the
  // target is the larger of 16 and count x 1.6. Nothing happens when n
  // equals the current number of buckets.
  void Rehash(int n) {
    const int64_t buckets = buckets_.Count();
    if (n <= 0) {
      if (count_ < 4 * buckets && (buckets < 400 || 16 * static_cast<int64_t>(count_) > buckets))
        return;
      const int64_t target = static_cast<int64_t>(count_) * 8 / 5;
      n = target > 16 ? static_cast<int>(target) : 16;
    }
    if (n == buckets) return;
    int64_t size = (static_cast<int64_t>(n) + 1) * 5 / 4;
    if (size > INT32_MAX) size = INT32_MAX;
    FixedArray<Chain> fresh;
    fresh.Reset(static_cast<int>(size));
    for (Entry* entry = first_; entry; entry = entry->nextEntry) {
      Chain* old = entry->chain;
      // Chains keep insertion order, so the entry's node leads its old chain.
      Node* node = old->FirstNode();
      while (&node->value != entry) node = node->next;
      old->Unlink(node);
      Chain& target = fresh[static_cast<int>(BucketIndex(entry->key, fresh.Count()))];
      target.LinkLast(node);
      entry->chain = &target;
    }
    buckets_.Swap(fresh);
  }

  // ---- Container ----
  // Adding without a key, prepending and rotating have no meaning for a
  // table: they end the program with an internal fatal error.

  V* AddCopy(const V&) override { Unsupported(__LINE__); }
  V* Add(const V* = nullptr) override { Unsupported(__LINE__); }
  V* AddOwned(V* element) override {
    if (element) Unsupported(__LINE__);
    return nullptr;
  }
  void AddAll(const Container<V>&) override { Unsupported(__LINE__); }
  void AddRepeated(const V&, int n) override {
    if (n > 0) Unsupported(__LINE__);
  }

  void CopyTo(V* array) const override {
    for (Entry* entry = first_; entry; entry = entry->nextEntry) *array++ = entry->value;
  }

  // Deletes every entry and the bucket array itself: InitBuckets is needed
  // before Set can store again.
  void Clear() override { InitBuckets(0); }

  // Keeps the first n entries of the insertion order, removing from its
  // end; n <= 0 removes every entry and rebuilds the bucket array with the
  // same number of buckets. Returns the number removed.
  int KeepFirst(int n) override {
    if (n <= 0) {
      const int removed = count_;
      InitBuckets(buckets_.Count());
      return removed;
    }
    return count_ > n ? this->RemoveLastN(count_ - n) : 0;
  }

  V* Prepend(const V* = nullptr) override { Unsupported(__LINE__); }
  V* PrependCopy(const V&) override { Unsupported(__LINE__); }
  V* PrependOwned(V* element) override {
    if (element) Unsupported(__LINE__);
    return nullptr;
  }
  void PrependAll(const Container<V>&) override { Unsupported(__LINE__); }

  bool RotateLeft(int) override { Unsupported(__LINE__); }
  bool RotateRight(int) override { Unsupported(__LINE__); }

 private:
  [[noreturn]] static void Unsupported(int line) { InternalFatalError("sg_core", line); }

  // Set's work; with take, a new entry takes the key's storage.
  bool Store(const K& key, K* take, const V& value) {
    if (!buckets_.Count()) return false;
    Chain& chain = *buckets_.Get(BucketIndex(key, buckets_.Count()));
    for (Node* node = chain.FirstNode(); node; node = node->next) {
      if (HashTableKeyEquals(node->value.key, key)) {
        node->value.value = value;
        return false;
      }
    }
    Link(chain, key, take, value);
    return true;
  }

  // Adds a new entry for key (taken when take is set) at the end of chain
  // and of the insertion order.
  void Link(Chain& chain, const K& key, K* take, const V& value) {
    Entry* entry;
    if (take) {
      entry = &chain.EmplaceBack()->value;
      MoveElementValue(entry->key, *take);
      entry->value = value;
    } else {
      entry = &chain.EmplaceBack(key, value)->value;
    }
    entry->chain = &chain;
    entry->prevEntry = last_;
    if (last_)
      last_->nextEntry = entry;
    else
      first_ = entry;
    last_ = entry;
    ++count_;
  }

  static uint32_t BucketIndex(const K& key, int buckets) {
    return HashTableKeyHash(key) % static_cast<uint32_t>(buckets);
  }

  // What LinkedContainer walks: the entries in insertion order.
  friend Linked;
  Entry* FirstLink() const { return first_; }
  Entry* LastLink() const { return last_; }
  void RemoveLink(Entry* entry) { RemoveEntry(entry); }
  static Entry* AsEntry(intptr_t address) { return Linked::AsLink(address); }

  Entry* FindEntry(const K& key) const {
    if (!buckets_.Count()) return nullptr;
    const Chain& chain = buckets_[static_cast<int>(BucketIndex(key, buckets_.Count()))];
    for (Node* node = chain.FirstNode(); node; node = node->next)
      if (HashTableKeyEquals(node->value.key, key)) return &node->value;
    return nullptr;
  }

  // Unlinks the entry from the insertion order and deletes its node (and
  // with it the key and the value).
  void RemoveEntry(Entry* entry) {
    if (entry->prevEntry)
      entry->prevEntry->nextEntry = entry->nextEntry;
    else
      first_ = entry->nextEntry;
    if (entry->nextEntry)
      entry->nextEntry->prevEntry = entry->prevEntry;
    else
      last_ = entry->prevEntry;
    Chain* chain = entry->chain;
    Node* node = chain->FirstNode();
    while (&node->value != entry) node = node->next;
    chain->DeleteNode(node);
    --count_;
  }

  int32_t count_ = 0;
  FixedArray<Chain> buckets_;
  Entry* first_ = nullptr;
  Entry* last_ = nullptr;
};
