#include "platform/memory.h"

#include <alloca.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace qov::platform {
namespace {

// Deeper than the exports' work goes (the host call's own state is about 12 KB); the clearing
// costs about 1.5 us a call.
constexpr size_t kStackWipeBytes = 32 * 1024;

}  // namespace

void SecureWipe(void* data, size_t len) {
  if (data != nullptr && len > 0) explicit_bzero(data, len);
}

// The lowest address of this thread's stack that may be written, found once per thread; null
// when the system does not tell it.
const unsigned char* StackFloor() {
  thread_local const unsigned char* floor = [] {
    const unsigned char* low = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return low;
    void* addr = nullptr;
    size_t size = 0;
    size_t guard = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      (void)pthread_attr_getguardsize(&attr, &guard);
      low = static_cast<const unsigned char*>(addr) + guard;
    }
    pthread_attr_destroy(&attr);
    return low;
  }();
  return floor;
}

__attribute__((noinline)) void WipeStackBelow() {
  // Never closer to the end of the stack than this: signal handlers and the wipe itself need it.
  constexpr size_t kMargin = 16 * 1024;
  size_t bytes = kStackWipeBytes;
  const unsigned char here = 0;
  const unsigned char* floor = StackFloor();
  if (floor != nullptr) {
    const size_t room = &here > floor ? static_cast<size_t>(&here - floor) : 0;
    bytes = room > kMargin ? std::min(bytes, room - kMargin) : 0;
  }
  if (bytes == 0) return;
  unsigned char* below = static_cast<unsigned char*>(alloca(bytes));
  explicit_bzero(below, bytes);
  // Keeps the area where it is: the compiler may neither shrink nor drop it.
  __asm__ __volatile__("" : : "r"(below) : "memory");
}

SecretBytes::SecretBytes(size_t size) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t mapped = ((size == 0 ? 1 : size) + page - 1) / page * page;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  // A kernel without the flag still gives the memory; the secret is then wiped all the same.
  (void)::madvise(p, mapped, MADV_DONTDUMP);
  data_ = static_cast<unsigned char*>(p);
  size_ = size;
  mapped_ = mapped;
}

SecretBytes::~SecretBytes() {
  if (data_ == nullptr) return;
  SecureWipe(data_, mapped_);
  ::munmap(data_, mapped_);
}

}  // namespace qov::platform
