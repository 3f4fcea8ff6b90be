#pragma once
// The names one file defines, in file order and with duplicates, packed into
// one block of bytes: a file's names cost a few allocations however many
// there are, and a name costs its bytes and four more (eight with its key
// hash). Reads like a vector of string views.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

class TNameList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const TNameList* list, size_t i) : FList(list), FIndex(i) {}
    std::string_view operator*() const { return (*FList)[FIndex]; }
    std::string_view operator[](difference_type n) const { return (*FList)[size_t(difference_type(FIndex) + n)]; }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++FIndex;
      return old;
    }
    const_iterator& operator--() {
      --FIndex;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --FIndex;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      FIndex = size_t(difference_type(FIndex) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.FIndex) - difference_type(b.FIndex);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.FIndex == b.FIndex; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.FIndex <=> b.FIndex; }

   private:
    const TNameList* FList = nullptr;
    size_t FIndex = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = size_t;

  TNameList() = default;
  TNameList(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names)
      push_back(name);
  }

  size_t size() const { return FEnds.size(); }
  bool empty() const { return FEnds.empty(); }
  std::string_view operator[](size_t i) const {
    const uint32_t start = i ? FEnds[i - 1] : 0;
    return {FBytes.data() + start, FEnds[i] - start};
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Throws std::length_error when the names would pass 4 GB in all.
  void push_back(std::string_view name);

  // The low 32 bits of each name's SortKeyHashCI, when they were made with the
  // names (AddKeyHashesCI): whoever groups names by that rule then makes no
  // key. A change of the names drops them.
  bool HasKeyHashes() const { return !FKeyHashes.empty() || FEnds.empty(); }
  uint32_t KeyHash(size_t i) const { return FKeyHashes[i]; }
  void SetKeyHashes(std::vector<uint32_t> hashes) { FKeyHashes = std::move(hashes); }
  void clear() {
    FBytes.clear();
    FEnds.clear();
    FKeyHashes.clear();
  }
  // Frees the room that growing left over.
  void ShrinkToFit() {
    FBytes.shrink_to_fit();
    FEnds.shrink_to_fit();
    FKeyHashes.shrink_to_fit();
  }
  // All the names' bytes, one after the other.
  std::string_view Bytes() const { return FBytes; }

  friend bool operator==(const TNameList& a, const TNameList& b) {
    return a.FEnds == b.FEnds && a.FBytes == b.FBytes;
  }

 private:
  std::string FBytes;
  std::vector<uint32_t> FEnds;  // where each name ends in FBytes
  std::vector<uint32_t> FKeyHashes;  // one per name, or none
};

// Makes and keeps the key hashes of the names (see HasKeyHashes).
void AddKeyHashesCI(TNameList& names);
// The key hash of name `i`: the one kept, or one made now.
uint32_t KeyHashCI(const TNameList& names, size_t i);

}  // namespace kelmora
