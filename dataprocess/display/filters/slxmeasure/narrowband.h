#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qef {

// The pixels that a front is about to reach, as a list with a heap over it. Among equal times the
// lower position in the list goes first, which decides the times at a front's corners.
class NarrowBand {
 public:
  struct Earliest {
    cv::Point pixel;
    double time;
    int position;  // which the last pixel of the list has taken over, unless it was this one
  };

  int Size() const { return static_cast<int>(m_list.size()); }
  cv::Point PixelAt(int position) const { return m_list[position].pixel; }

  // Returns the pixel's position, the last.
  int Append(cv::Point pixel, double time);

  // Keeps the earlier of the two times.
  void Hasten(int position, double time);

  Earliest TakeEarliest();

 private:
  struct Member {
    cv::Point pixel;
    int slot;  // in the heap
  };

  struct Key {
    double time;
    int position;

    bool operator<(const Key& other) const {
      return time < other.time || (time == other.time && position < other.position);
    }
  };

  void Place(Key key, int slot);
  void Raise(Key key, int slot);
  void RemoveRoot();

  std::vector<Member> m_list;
  std::vector<Key> m_heap;
};

}  // namespace qef
