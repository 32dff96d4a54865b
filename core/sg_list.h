// List: a doubly linked owning list; each node holds one T by value.
//
// Positions over a list hold node addresses (0, or -1 as a fresh Position
// holds, for none); the walk and end operations are LinkedContainer's. RemoveAt
// and TakeAt leave position.next and position.prev alone, so a walk may go on
// after removing the current node.
#pragma once
#include <stdint.h>

#include <utility>

#include "sg_linked.h"

template <typename T>
struct ListNode {
  ListNode* prev = nullptr;
  ListNode* next = nullptr;
  T value;

  struct InPlace {};
  template <typename... Args>
  explicit ListNode(InPlace, Args&&... args) : value(std::forward<Args>(args)...) {}
};

template <typename T>
class List final : public LinkedContainer<T, List<T>, ListNode<T>, &ListNode<T>::next, &ListNode<T>::prev> {
 public:
  using Node = ListNode<T>;
  using Linked = LinkedContainer<T, List<T>, Node, &Node::next, &Node::prev>;

  List() = default;
  ~List() { Clear(); }
  List(const List& other) : Linked() { AddAll(other); }
  List& operator=(const List& other) {
    if (this != &other) {
      Clear();
      AddAll(other);
    }
    return *this;
  }
  List(List&& other) noexcept
      : Linked(), count_(other.count_), first_(other.first_), last_(other.last_) {
    other.count_ = 0;
    other.first_ = other.last_ = nullptr;
  }
  List& operator=(List&& other) noexcept {
    if (this != &other) {
      Clear();
      count_ = other.count_;
      first_ = other.first_;
      last_ = other.last_;
      other.count_ = 0;
      other.first_ = other.last_ = nullptr;
    }
    return *this;
  }

  int Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  Node* FirstNode() const { return first_; }
  Node* LastNode() const { return last_; }

  // Node-level operations (used by HashTable for its chains).
  template <typename... Args>
  Node* EmplaceBack(Args&&... args) {
    Node* node = new Node(typename Node::InPlace(), std::forward<Args>(args)...);
    LinkLast(node);
    return node;
  }
  template <typename... Args>
  Node* EmplaceFront(Args&&... args) {
    Node* node = new Node(typename Node::InPlace(), std::forward<Args>(args)...);
    LinkFirst(node);
    return node;
  }
  void LinkLast(Node* node) {
    node->next = nullptr;
    node->prev = last_;
    if (last_)
      last_->next = node;
    else
      first_ = node;
    last_ = node;
    ++count_;
  }
  void LinkFirst(Node* node) {
    node->prev = nullptr;
    node->next = first_;
    if (first_)
      first_->prev = node;
    else
      last_ = node;
    first_ = node;
    ++count_;
  }
  // Takes the node out of the list without deleting it.
  void Unlink(Node* node) {
    if (node->prev)
      node->prev->next = node->next;
    else
      first_ = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      last_ = node->prev;
    node->prev = node->next = nullptr;
    --count_;
  }
  void DeleteNode(Node* node) {
    Unlink(node);
    delete node;
  }
  // ---- Container ----

  T* AddCopy(const T& value) override { return &EmplaceBack(value)->value; }

  T* Add(const T* value = nullptr) override {
    return value ? &EmplaceBack(*value)->value : &EmplaceBack()->value;
  }

  // Moves the caller's element into a new node and deletes the caller's
  // object; null adds nothing.
  T* AddOwned(T* element) override {
    if (!element) return nullptr;
    Node* node = EmplaceBack();
    MoveElementValue(node->value, *element);
    delete element;
    return &node->value;
  }

  void AddAll(const Container<T>& other) override {
    Position position;
    other.IterReset(position);
    // Only the elements present now, also when other is this list.
    int remaining = &other == this ? count_ : -1;
    while (remaining != 0) {
      T* element = other.IterNext(position);
      if (!element) break;
      AddCopy(*element);
      if (remaining > 0) --remaining;
    }
  }

  void AddRepeated(const T& value, int n) override {
    if (n <= 0) return;
    const T copy(value);
    while (n-- > 0) AddCopy(copy);
  }

  void CopyTo(T* array) const override {
    for (Node* node = first_; node; node = node->next) *array++ = node->value;
  }

  void Clear() override {
    Node* node = first_;
    while (node) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
  }

  // Removes nodes from the back until n remain.
  int KeepFirst(int n) override {
    if (n < 0) n = 0;
    return count_ > n ? this->RemoveLastN(count_ - n) : 0;
  }

  T* Prepend(const T* value = nullptr) override {
    return value ? &EmplaceFront(*value)->value : &EmplaceFront()->value;
  }

  T* PrependCopy(const T& value) override { return &EmplaceFront(value)->value; }

  T* PrependOwned(T* element) override {
    if (!element) return nullptr;
    Node* node = EmplaceFront();
    MoveElementValue(node->value, *element);
    delete element;
    return &node->value;
  }

  // Walks the other container backwards so that its order stays.
  void PrependAll(const Container<T>& other) override {
    Position position;
    other.IterResetEnd(position);
    int remaining = &other == this ? count_ : -1;
    while (remaining != 0) {
      T* element = other.IterPrev(position);
      if (!element) break;
      PrependCopy(*element);
      if (remaining > 0) --remaining;
    }
  }

  // Moves the first node to the end n times (modulo count); a negative n
  // rotates the other way.
  bool RotateLeft(int n) override {
    if (count_ < 2 || n == 0) return false;
    int k = n % count_;
    if (k < 0) k += count_;
    if (k) MakeFirst(this->LinkNumber(k));
    return true;
  }

  // Moves the last node to the front n times (modulo count).
  bool RotateRight(int n) override {
    if (count_ < 2 || n == 0) return false;
    int k = n % count_;
    if (k < 0) k += count_;
    if (k) MakeFirst(this->LinkNumber(count_ - k));
    return true;
  }

 private:
  // What LinkedContainer walks: the nodes.
  friend Linked;
  Node* FirstLink() const { return first_; }
  Node* LastLink() const { return last_; }
  void RemoveLink(Node* node) { DeleteNode(node); }

  // Closes the list into a ring and opens it again before node.
  void MakeFirst(Node* node) {
    last_->next = first_;
    first_->prev = last_;
    first_ = node;
    last_ = node->prev;
    first_->prev = nullptr;
    last_->next = nullptr;
  }

  int32_t count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};
