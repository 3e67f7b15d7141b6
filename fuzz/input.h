#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "phantoms/host.h"

namespace qef::fuzz {

// Turns the fuzzer's bytes into arguments. An input that has run out gives the tamest choice.
class Input {
 public:
  Input(const std::uint8_t* bytes, std::size_t count) : m_next(bytes), m_end(bytes + count) {}

  // For the loop over a driver's calls: true while bytes are left, up to a fixed number of calls.
  bool AnotherCall();

  bool Flag() { return Byte() % 2 == 1; }
  bool Rarely() { return Byte() >= 248; }
  int Int(int lowest, int highest);
  double Real(double lowest, double highest);

  template <typename T>
  T OneOf(std::initializer_list<T> choices) {
    return choices.begin()[Int(0, static_cast<int>(choices.size()) - 1)];
  }

  // Mostly a value of the range that works; sometimes 0, a negative, a huge one, NaN or infinity.
  int HostileInt(int lowest, int highest);
  double HostileReal(double lowest, double highest);

  // A width, height or count that a real buffer must back: up to `highest`, or 0, or negative.
  int Extent(int highest);

  template <typename T>
  T* RarelyNull(T* pointer) {
    return Rarely() ? nullptr : pointer;
  }

  // Exactly width x height elements, so that the sanitizer sees any step beyond them. Greys are
  // flat, noisy, or noisy with bright strokes; reals follow them, scaled to 0 .. `highest`, and
  // sometimes hold hostile values.
  std::vector<std::uint8_t> Greys(int width, int height = 1);
  template <typename Real>
  std::vector<Real> Reals(double highest, int width, int height = 1);

  // A preset key and the range of values that work. With a `count` it is a list of about that many.
  struct Key {
    const char* name;
    double lowest;
    double highest;
    int count = 0;
  };

  // Gives some of the keys hostile values and leaves the others as they are.
  void SetPresets(host::Presets& presets, const std::string& section,
                  std::initializer_list<Key> keys);

 private:
  int Byte() { return m_next == m_end ? 0 : *m_next++; }
  std::string PresetText(const Key& key);

  const std::uint8_t* m_next;
  const std::uint8_t* m_end;
  int m_calls = 0;
};

}  // namespace qef::fuzz
