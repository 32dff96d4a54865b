// Container: the abstract interface of the core library's containers.
//
// Vector, List and HashTable implement the 34 operations below, in this
// order (the order of the table of virtual operations is part of the
// interface: code compiled against one container kind calls any other through
// the same slots). A Vector adds 23 indexed operations after them.
//
// Element means an element object inside the container: the container hands
// out its address and keeps owning it. Value means a copy that goes in or
// comes out; operations that hand a value out return T by value and return a
// default-constructed T when there is none.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <type_traits>
#include <typeinfo>
#include <utility>

// Caller-owned iteration state. For a Vector the fields are element indices
// (-1 for none); for a List they are node addresses and for a HashTable entry
// addresses (0 for none), so each field is wide enough for a pointer.
struct Position {
  intptr_t current = -1;   // element last returned
  intptr_t next = 0;       // what IterNext returns
  intptr_t prev = -1;      // what IterPrev returns
};

// The core library's pseudo-random index generator: an index in 0 .. n - 1.
// n < 2 gives 0 and leaves the generator alone. Not thread-safe.
int RandomIndex(int n);
// The generator's 64-bit state (starts at 0x48E73A850129BD2F).
uint64_t RandomIndexState();
void SetRandomIndexState(uint64_t state);

// Kind of the outermost type for the bounds message.
enum class TypeNameKind { Class, Enum, Union, Other };

template <typename T>
constexpr TypeNameKind TypeNameKindOf() {
  return std::is_enum<T>::value    ? TypeNameKind::Enum
         : std::is_union<T>::value ? TypeNameKind::Union
         : std::is_class<T>::value ? TypeNameKind::Class
                                   : TypeNameKind::Other;
}

// Writes the undecorated name of a type from its run-time type name (the
// compiler's mangled form) into out: classes as "class Name", built-in types
// bare, template arguments by the same rule with a space between two closing
// angle brackets ("class List<class Bucket<bool,class String> >"). The result
// is cut to fit outSize (which includes the terminating NUL). Returns out.
char* UndecoratedTypeName(const char* mangledName, TypeNameKind kind, char* out, size_t outSize);

// Ends the program with "Vector<%s>[%d]\r\nmax_index = %d" for an index
// outside 0 .. count - 1 of an array of elements of the named type.
[[noreturn]] void VectorIndexFatal(const char* mangledName, TypeNameKind kind, int index,
                                   int count);

template <typename T>
[[noreturn]] inline void VectorIndexFatalFor(int index, int count) {
  VectorIndexFatal(typeid(T).name(), TypeNameKindOf<T>(), index, count);
}

// Bytes of an array of count elements of elementSize bytes each. A product
// that does not fit in size_t (a 32-bit build asked for a billion pointers)
// gives SIZE_MAX, a size no allocation can give, so that the request ends in
// the out-of-memory report instead of a small block that is then overrun.
inline size_t ArrayBytes(uint64_t count, size_t elementSize) {
  if (elementSize != 0 && count > SIZE_MAX / elementSize) return SIZE_MAX;
  return static_cast<size_t>(count) * elementSize;
}

// Moving an element's content out: types with a Take(T&) member (String)
// hand over their storage; the others are moved.
namespace sg_detail {
template <typename T, typename = void>
struct HasTake : std::false_type {};
template <typename T>
struct HasTake<T, decltype(std::declval<T&>().Take(std::declval<T&>()), void())>
    : std::true_type {};
}  // namespace sg_detail

template <typename T>
inline void MoveElementValue(T& to, T& from) {
  if constexpr (sg_detail::HasTake<T>::value)
    to.Take(from);
  else
    to = std::move(from);
}

template <typename T>
inline T TakeElementValue(T& from) {
  T result{};
  MoveElementValue(result, from);
  return result;
}

template <typename T>
class Container {
 public:
  virtual T* AddCopy(const T& value) = 0;                       // 0
  virtual T* Add(const T* value = nullptr) = 0;                 // 1
  virtual T* AddOwned(T* element) = 0;                          // 2
  virtual void AddAll(const Container<T>& other) = 0;           // 3
  virtual void AddRepeated(const T& value, int n) = 0;          // 4
  virtual void CopyTo(T* array) const = 0;                      // 5
  virtual void Clear() = 0;                                     // 6
  virtual bool RemoveAt(Position& position) = 0;                // 7
  virtual int RemoveFirstN(int n) = 0;                          // 8
  virtual bool RemoveFirst() = 0;                               // 9
  virtual int RemoveLastN(int n) = 0;                           // 10
  virtual bool RemoveLast() = 0;                                // 11
  virtual T* First() const = 0;                                 // 12
  virtual T* Last() const = 0;                                  // 13
  virtual T* RandomElement() const = 0;                         // 14
  virtual T* AtPosition(const Position& position) const = 0;    // 15
  virtual T* IterFirst(Position& position) const = 0;           // 16
  virtual T* IterLast(Position& position) const = 0;            // 17
  virtual T* IterNext(Position& position) const = 0;            // 18
  virtual T* PeekNext(const Position& position) const = 0;      // 19
  virtual bool IterReset(Position& position) const = 0;         // 20
  virtual bool IterResetEnd(Position& position) const = 0;      // 21
  virtual T* IterPrev(Position& position) const = 0;            // 22
  virtual T* PeekPrev(const Position& position) const = 0;      // 23
  virtual int KeepFirst(int n) = 0;                             // 24
  virtual int KeepLast(int n) = 0;                              // 25
  virtual T* Prepend(const T* value = nullptr) = 0;             // 26
  virtual T* PrependCopy(const T& value) = 0;                   // 27
  virtual T* PrependOwned(T* element) = 0;                      // 28
  virtual void PrependAll(const Container<T>& other) = 0;       // 29
  virtual T TakeAt(Position& position) = 0;                     // 30
  virtual T TakeRandom() = 0;                                   // 31
  virtual bool RotateLeft(int n) = 0;                           // 32
  virtual bool RotateRight(int n) = 0;                          // 33

 protected:
  Container() = default;
  Container(const Container&) = default;
  Container& operator=(const Container&) = default;
  // Containers are destroyed through their own type, never through the
  // interface: the table of virtual operations holds the operations only.
  ~Container() = default;
};
