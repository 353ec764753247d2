/*
 * Replaces every form of the global operator new and delete. Allocations come from malloc or
 * posix_memalign, and every delete uses free. A thread_local countdown, armed by
 * FailNthAllocation, makes exactly one chosen allocation of the arming thread fail: throwing forms
 * throw std::bad_alloc and nothrow forms return null. StopFailingAllocations disarms the countdown
 * and tells whether that allocation came. Other threads are never counted.
 */
#include "tests/faults/FailingNew.h"

#include <cstdlib>
#include <new>

namespace {

// Plain values, so that reading them from operator new needs no initialisation of the thread.
thread_local long tAllocationsToGo = 0;  // the armed allocation's count from now; 0: none
// Set only when the armed allocation fails. FailNthAllocation clears it.
thread_local bool tFailed = false;

// Counts down only while armed. With n = 3, the first two calls leave 2 and then 1, and the third
// reaches 0 and fails. The count then stays 0, so the failure happens once.
bool ThisOneFails() {
  if (tAllocationsToGo <= 0 || --tAllocationsToGo != 0) return false;
  tFailed = true;
  return true;
}

void* Allocate(std::size_t n) {
  if (ThisOneFails()) throw std::bad_alloc();
  // Asking for at least one byte keeps malloc(0) from returning a null that would look like
  // exhaustion.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t n, std::align_val_t alignment) {
  if (ThisOneFails()) throw std::bad_alloc();
  std::size_t align = static_cast<std::size_t>(alignment);
  // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests are
  // raised to it.
  if (align < sizeof(void*)) align = sizeof(void*);
  void* p = nullptr;
  if (::posix_memalign(&p, align, n == 0 ? 1 : n) == 0) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace qov::test {

void FailNthAllocation(long n) {
  tFailed = false;
  tAllocationsToGo = n;
}

bool StopFailingAllocations() {
  tAllocationsToGo = 0;
  return tFailed;
}

}  // namespace qov::test

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
// The nothrow forms turn both the armed failure and real exhaustion into null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}

// Every allocation above comes from malloc or posix_memalign, and free releases both, so each
// delete form ends in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
