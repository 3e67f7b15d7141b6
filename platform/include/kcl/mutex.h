#pragma once

#include <mutex>

class CMutex {
  friend class CMutexAuto;
  std::mutex m_mutex;
};

// Holds a CMutex from its construction until Release() or its destruction.
class CMutexAuto {
 public:
  explicit CMutexAuto(CMutex& mutex) : m_lock(mutex.m_mutex) {}

  void Release() {
    if (m_lock.owns_lock()) m_lock.unlock();
  }

 private:
  std::unique_lock<std::mutex> m_lock;
};
