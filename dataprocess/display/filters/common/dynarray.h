#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace qef {

// The resizable array of the numeric modules, in column-major order: element (i, j) lies at
// i + j * size(0). A row-major image of w x h pixels is therefore an array of extents {w, h}.
//
// It owns its buffer or wraps a caller's. It never gives memory back, so an array that is kept
// between frames stops allocating. Elements that a size change adds are not initialised.
template <typename T, std::size_t N = 1>
class DynArray {
  static_assert(N >= 1 && N <= 3 && std::is_trivially_copyable_v<T>);

 public:
  using Extents = std::array<int, N>;

  DynArray() = default;
  explicit DynArray(const Extents& extents) { setSize(extents); }
  DynArray(DynArray&& other) noexcept { swap(other); }
  DynArray& operator=(DynArray&& other) noexcept {
    swap(other);
    return *this;
  }

  // An array over the caller's buffer, which it never frees and leaves when it outgrows it.
  static DynArray wrap(T* elements, const Extents& extents) {
    DynArray array;
    array.m_data = elements;
    array.m_numel = array.m_capacity = ElementCount(extents);
    array.m_size = extents;
    return array;
  }

  // The elements keep their places in memory, not their indices.
  void setSize(const Extents& extents) {
    const int count = ElementCount(extents);
    ensureCapacity(count);
    m_numel = count;
    m_size = extents;
  }

  // Makes room for `count` elements by doubling.
  void ensureCapacity(int count) {
    if (count <= m_capacity) return;
    std::int64_t doubled = std::max(m_capacity, kFirstCapacity);
    while (doubled < count) doubled *= 2;
    reserve(static_cast<int>(std::min<std::int64_t>(doubled, kMaxElements)));
  }

  // Makes room for exactly `count` elements.
  void reserve(int count) {
    if (count > m_capacity) Reallocate(count, m_data, m_numel);
  }

  // Sets the element count without doubling. Only a one-dimensional array's extent follows it.
  void resize(int count) {
    reserve(ElementCount(std::array{count}));
    SetCount(count);
  }

  // Becomes a copy of `count` elements; the extents are treated as in resize().
  void assign(const T* source, int count) {
    if (source == m_data) return resize(count);
    Reallocate(ElementCount(std::array{count}), source, count);
    SetCount(count);
  }

  int numel() const { return m_numel; }
  int capacity() const { return m_capacity; }
  bool owner() const { return m_owned != nullptr; }
  int size(std::size_t dimension) const { return m_size[dimension]; }

  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T* begin() { return m_data; }
  const T* begin() const { return m_data; }
  T* end() { return m_data + m_numel; }
  const T* end() const { return m_data + m_numel; }

  // Indices count from 0.
  T& operator[](int index) { return m_data[index]; }
  const T& operator[](int index) const { return m_data[index]; }
  T& operator()(int i, int j, int k = 0) { return m_data[Offset(i, j, k)]; }
  const T& operator()(int i, int j, int k = 0) const { return m_data[Offset(i, j, k)]; }

 private:
  using Stored = std::remove_const_t<T>;

  static constexpr int kFirstCapacity = 16;
  static constexpr int kMaxElements = std::numeric_limits<int>::max();

  template <std::size_t Dimensions>
  static int ElementCount(const std::array<int, Dimensions>& extents) {
    std::int64_t count = 1;
    for (const int extent : extents) {
      count *= extent;
      if (extent < 0 || count > kMaxElements) {
        throw std::length_error("an array must have 0 .. 2147483647 elements");
      }
    }
    return static_cast<int>(count);
  }

  int Offset(int i, int j, int k) const {
    static_assert(N >= 2);
    return i + m_size[0] * (j + m_size[1] * k);
  }

  void SetCount(int count) {
    m_numel = count;
    if constexpr (N == 1) m_size[0] = count;
  }

  // Allocates before it lets go of anything, so a failure leaves the array as it was.
  void Reallocate(int newCapacity, const T* source, int count) {
    auto buffer = std::make_unique_for_overwrite<Stored[]>(newCapacity);
    std::copy_n(source, count, buffer.get());
    m_owned = std::move(buffer);
    m_data = m_owned.get();
    m_capacity = newCapacity;
  }

  void swap(DynArray& other) noexcept {
    std::swap(m_owned, other.m_owned);
    std::swap(m_data, other.m_data);
    std::swap(m_numel, other.m_numel);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_size, other.m_size);
  }

  std::unique_ptr<Stored[]> m_owned;
  T* m_data = nullptr;
  int m_numel = 0;
  int m_capacity = 0;
  Extents m_size{};
};

}  // namespace qef
