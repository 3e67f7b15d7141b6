/*
 * List and heap point at each other: a key holds a list position, a member its heap slot, and
 * Place keeps the two in step. A removal fills its gap in the list with the last member, so a
 * caller must update the position it holds for that pixel.
 */
#include "slxmeasure/narrowband.h"

namespace qef {

int NarrowBand::Append(cv::Point pixel, double time) {
  const int last = Size();
  m_list.push_back({pixel, last});
  m_heap.emplace_back();
  Raise({time, last}, last);
  return last;
}

void NarrowBand::Hasten(int position, double time) {
  const int slot = m_list[position].slot;
  if (time < m_heap[slot].time) Raise({time, position}, slot);
}

NarrowBand::Earliest NarrowBand::TakeEarliest() {
  const Key root = m_heap.front();
  const Earliest earliest{PixelAt(root.position), root.time, root.position};
  RemoveRoot();

  // Read only after RemoveRoot, which may still change this member's slot.
  const Member last = m_list.back();
  m_list.pop_back();
  if (root.position < Size()) {
    m_list[root.position] = last;
    // The smaller position can only make the key earlier, so raising it is enough.
    Raise({m_heap[last.slot].time, root.position}, last.slot);
  }
  return earliest;
}

void NarrowBand::Place(Key key, int slot) {
  m_heap[slot] = key;
  m_list[key.position].slot = slot;
}

// Puts `key` into the vacant `slot`, or as far above it as it belongs.
void NarrowBand::Raise(Key key, int slot) {
  while (slot > 0) {
    const int parent = (slot - 1) / 2;
    if (!(key < m_heap[parent])) break;
    Place(m_heap[parent], slot);
    slot = parent;
  }
  Place(key, slot);
}

// The vacancy sinks to a leaf, where the heap's last key fills it.
void NarrowBand::RemoveRoot() {
  const Key last = m_heap.back();
  m_heap.pop_back();
  const auto count = static_cast<int>(m_heap.size());
  if (count == 0) return;
  int slot = 0;
  while (slot < count / 2) {
    int child = 2 * slot + 1;
    if (child + 1 < count && m_heap[child + 1] < m_heap[child]) ++child;
    Place(m_heap[child], slot);
    slot = child;
  }
  // The last key may come from another branch and belong above this leaf.
  Raise(last, slot);
}

}  // namespace qef
