// The walk and end operations of the Container interface, written once for
// the containers whose elements sit on one doubly linked chain: List (its
// nodes) and HashTable (its entries in insertion order).
//
// Positions hold link addresses (0, or -1 as a fresh Position holds, for
// none). RemoveAt and TakeAt leave position.next and position.prev alone, so
// a walk may go on after removing the current element.
//
// Self derives from LinkedContainer<T, Self, Link, &Link::next, &Link::prev>,
// where Link holds the element as `value`, and gives this class (a friend)
//   Link* FirstLink() const;   Link* LastLink() const;   int Count() const;
//   void RemoveLink(Link* link);   unlinks the link and deletes it
#pragma once
#include <stdint.h>

#include "sg_container.h"

template <typename T, typename Self, typename Link, Link* Link::*Next, Link* Link::*Prev>
class LinkedContainer : public Container<T> {
 public:
  bool RemoveAt(Position& position) override {
    Link* link = AsLink(position.current);
    if (!link) return false;
    self().RemoveLink(link);
    position.current = 0;
    return true;
  }

  int RemoveFirstN(int n) override {
    int removed = 0;
    while (removed < n && self().FirstLink()) {
      self().RemoveLink(self().FirstLink());
      ++removed;
    }
    return removed;
  }

  bool RemoveFirst() override { return RemoveFirstN(1) == 1; }

  int RemoveLastN(int n) override {
    int removed = 0;
    while (removed < n && self().LastLink()) {
      self().RemoveLink(self().LastLink());
      ++removed;
    }
    return removed;
  }

  bool RemoveLast() override { return RemoveLastN(1) == 1; }

  T* First() const override { return ValueIn(self().FirstLink()); }
  T* Last() const override { return ValueIn(self().LastLink()); }

  T* RandomElement() const override {
    const int count = self().Count();
    if (!count) return nullptr;
    return ValueIn(LinkNumber(RandomIndex(count)));
  }

  T* AtPosition(const Position& position) const override { return ValueOf(position.current); }

  T* IterFirst(Position& position) const override {
    Link* first = self().FirstLink();
    position.current = Address(first);
    position.next = first ? Address(first->*Next) : 0;
    position.prev = 0;
    return First();
  }

  T* IterLast(Position& position) const override {
    Link* last = self().LastLink();
    position.current = Address(last);
    position.next = 0;
    position.prev = last ? Address(last->*Prev) : 0;
    return Last();
  }

  T* IterNext(Position& position) const override {
    position.current = position.next;
    return StepTo(position);
  }

  T* PeekNext(const Position& position) const override { return ValueOf(position.next); }

  bool IterReset(Position& position) const override {
    position.current = 0;
    position.next = Address(self().FirstLink());
    position.prev = 0;
    return self().Count() > 0;
  }

  bool IterResetEnd(Position& position) const override {
    position.current = 0;
    position.next = 0;
    position.prev = Address(self().LastLink());
    return self().Count() > 0;
  }

  T* IterPrev(Position& position) const override {
    position.current = position.prev;
    return StepTo(position);
  }

  T* PeekPrev(const Position& position) const override { return ValueOf(position.prev); }

  // One named result on every path, so that it is returned in place (a
  // copy of a String would duplicate its text).
  T TakeAt(Position& position) override {
    T value{};
    if (Link* link = AsLink(position.current)) {
      MoveElementValue(value, link->value);
      self().RemoveLink(link);
      position.current = 0;
    }
    return value;
  }

  T TakeRandom() override {
    T value{};
    if (const int count = self().Count()) {
      Link* link = LinkNumber(RandomIndex(count));
      MoveElementValue(value, link->value);
      self().RemoveLink(link);
    }
    return value;
  }

  // Removes elements from the front until n remain.
  int KeepLast(int n) override {
    if (n < 0) n = 0;
    const int count = self().Count();
    return count > n ? RemoveFirstN(count - n) : 0;
  }

 protected:
  static intptr_t Address(const Link* link) { return reinterpret_cast<intptr_t>(link); }
  // -1 (what a Position starts with) means no link, as 0 does.
  static Link* AsLink(intptr_t address) {
    return address == -1 ? nullptr : reinterpret_cast<Link*>(address);
  }
  static T* ValueIn(Link* link) { return link ? &link->value : nullptr; }
  static T* ValueOf(intptr_t address) { return ValueIn(AsLink(address)); }

  // The link at index 0 .. Count() - 1 of the chain; null outside.
  Link* LinkNumber(int index) const {
    if (index < 0 || index >= self().Count()) return nullptr;
    Link* link = self().FirstLink();
    while (index-- > 0) link = link->*Next;
    return link;
  }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
  Self& self() { return static_cast<Self&>(*this); }

  // Makes the link at position.current the current one and notes its
  // neighbours; null (position unchanged otherwise) when there is none.
  T* StepTo(Position& position) const {
    Link* link = AsLink(position.current);
    if (!link) return nullptr;
    position.next = Address(link->*Next);
    position.prev = Address(link->*Prev);
    return &link->value;
  }
};
