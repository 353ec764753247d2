/*
 * Scans this process's readable and writable memory for a masked secret, as raw bytes or as UTF-16
 * text, and reports each hit with its maps line and whether its mapping is left out of core dumps.
 * FindSecret reads /proc/self/maps into one anonymous scratch mapping, reads each region through
 * /proc/self/mem in chunks, and records hits in fixed tables inside that mapping, so the heap is
 * not touched while reading. Only after the chunk is wiped and the scratch unmapped are hits
 * turned into SecretHit values and checked against /proc/self/smaps.
 */
#include "tests/support/SecretScan.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qov::test {
namespace {

// Room for the maps text, the size of one read step, and the size above which a region is skipped
// rather than read.
constexpr size_t kMapsBytes = 4u << 20;
constexpr size_t kChunkBytes = 1u << 20;
constexpr uintptr_t kLargestRegion = uintptr_t{64} << 30;

// Private anonymous pages, so scratch never comes from the heap; a failed mmap throws instead of
// returning null.
unsigned char* MapScratch(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("mmap for the memory scan failed");
  return static_cast<unsigned char*>(p);
}

// Nothing the scan keeps while it reads lives on the heap: an allocation there could reuse a
// freed block that still holds the secret and so hide it.
struct Region {
  uintptr_t from, to;
  size_t lineAt, lineLen;  // its line in the maps text
};
struct RawHit {
  uintptr_t address;
  bool utf16;
  size_t region;
};
constexpr size_t kMaxRegions = 1u << 16;
constexpr size_t kMaxHits = 1u << 12;

// The readable and writable mappings, from one read of /proc/self/maps into scratch.
size_t WritableRegions(unsigned char* text, size_t room, Region* regions) {
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open /proc/self/maps");
  size_t len = 0;
  for (;;) {
    ssize_t n = ::read(fd, text + len, room - 1 - len);
    if (n <= 0) break;
    len += static_cast<size_t>(n);
  }
  ::close(fd);
  text[len] = 0;
  size_t count = 0;
  size_t at = 0;
  while (at < len && count < kMaxRegions) {
    size_t end = at;
    while (end < len && text[end] != '\n') ++end;
    text[end] = 0;
    uintptr_t from = 0, to = 0;
    char perms[5] = {};
    const char* line = reinterpret_cast<const char*>(text) + at;
    // Guard pages and code are not read.
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, perms) == 3 &&
        perms[0] == 'r' && perms[1] == 'w')
      regions[count++] = {from, to, at, end - at};
    at = end + 1;
  }
  return count;
}

// True when the half-open ranges [from, to) and [p, p + bytes) intersect.
bool Overlaps(const Region& r, const void* p, size_t bytes) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return r.from < a + bytes && a < r.to;
}

}  // namespace

// Each key byte is drawn again until it is nonzero, so every masked byte differs from its clear
// byte; the masked bytes come first and the key follows them in the same mapping.
MaskedSecret::MaskedSecret(const char* clear) {
  size_ = ::strlen(clear);
  masked_ = MapScratch(2 * size_ + 1);
  key_ = masked_ + size_;
  for (size_t i = 0; i < size_; ++i) {
    unsigned char k = 0;
    while (k == 0)
      if (::getrandom(&k, 1, 0) != 1) throw std::runtime_error("getrandom failed");
    key_[i] = k;
    masked_[i] = static_cast<unsigned char>(clear[i]) ^ k;
  }
}

MaskedSecret::~MaskedSecret() { ::munmap(masked_, 2 * size_ + 1); }

// Writes at most room bytes, and the zero only when room exceeds size(): for a six-byte secret and
// room 8, six bytes and a zero.
void MaskedSecret::Reveal(char* out, size_t room) const {
  for (size_t i = 0; i < size_ && i < room; ++i) out[i] = static_cast<char>(At(i));
  if (room > size_) out[size_] = '\0';
}

std::vector<SecretHit> FindSecret(const MaskedSecret& secret) {
  const size_t len = secret.size();
  if (len == 0) return {};
  // Each step reads this many bytes past the chunk, so a match starting near its end, up to 2 *
  // len bytes long as UTF-16, is still seen whole; for len 16 the overlap is 64.
  const size_t overlap = (2 * len + 63) / 64 * 64;  // keeps the tables after the chunk aligned
  const size_t scratchBytes =
      kMapsBytes + kChunkBytes + overlap + kMaxRegions * sizeof(Region) + kMaxHits * sizeof(RawHit);
  unsigned char* scratch = MapScratch(scratchBytes);
  unsigned char* text = scratch;
  unsigned char* chunk = text + kMapsBytes;
  Region* regions = reinterpret_cast<Region*>(chunk + kChunkBytes + overlap);
  RawHit* raw = reinterpret_cast<RawHit*>(regions + kMaxRegions);
  const size_t regionCount = WritableRegions(text, kMapsBytes, regions);
  size_t hitCount = 0;
  int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) throw std::runtime_error("cannot open /proc/self/mem");
  const unsigned char first = secret.At(0);
  for (size_t k = 0; k < regionCount; ++k) {
    const Region& r = regions[k];
    // The scan's own scratch holds the maps text and tables, not the caller's memory, so it is
    // skipped.
    if (Overlaps(r, scratch, scratchBytes)) continue;
    // A sanitizer's reservation of address space (its shadow), terabytes of zero pages.
    if (r.to - r.from > kLargestRegion) continue;
    for (uintptr_t at = r.from; at < r.to; at += kChunkBytes) {
      const size_t want =
          static_cast<size_t>(std::min<uintptr_t>(r.to - at, kChunkBytes + overlap));
      ssize_t got = ::pread(mem, chunk, want, static_cast<off_t>(at));
      if (got <= 0) break;  // a mapping the kernel will not show
      const size_t n = static_cast<size_t>(got);
      // Starts inside this step only; the overlap is the next step's.
      const size_t starts = std::min(n, kChunkBytes);
      for (size_t i = 0; i < starts && hitCount < kMaxHits; ++i) {
        if (chunk[i] != first) continue;
        size_t j = 1;
        while (j < len && i + j < n && chunk[i + j] == secret.At(j)) ++j;
        // The same start is then tested as UTF-16, each secret byte at an even offset followed by
        // a zero, so one place can give two hits; no more are recorded once kMaxHits are found.
        if (j == len) raw[hitCount++] = {at + i, false, k};
        j = 0;
        while (j < len && i + 2 * j + 1 < n && chunk[i + 2 * j] == secret.At(j) &&
               chunk[i + 2 * j + 1] == 0)
          ++j;
        if (j == len && hitCount < kMaxHits) raw[hitCount++] = {at + i, true, k};
      }
    }
  }
  ::close(mem);
  ::explicit_bzero(chunk, kChunkBytes + overlap);
  std::vector<SecretHit> hits;
  for (size_t h = 0; h < hitCount; ++h) {
    const Region& r = regions[raw[h].region];
    hits.push_back({raw[h].address, raw[h].utf16,
                    std::string(reinterpret_cast<const char*>(text) + r.lineAt, r.lineLen), false});
  }
  ::munmap(scratch, scratchBytes);
  // Checked only now, since LeftOutOfDumps reads smaps through a stream that allocates.
  for (SecretHit& h : hits) h.leftOutOfDumps = LeftOutOfDumps(reinterpret_cast<void*>(h.address));
  return hits;
}

std::string Describe(const std::vector<SecretHit>& hits) {
  std::ostringstream s;
  for (const SecretHit& h : hits) {
    char at[32];
    std::snprintf(at, sizeof at, "%" PRIxPTR, h.address);
    s << "  at " << at << (h.utf16 ? " (UTF-16)" : "") << (h.leftOutOfDumps ? " [dd]" : "")
      << " in " << h.mapping << "\n";
  }
  return s.str();
}

// Each mapping's header line sets whether the address lies inside it; that mapping's VmFlags line
// decides, and an address in no listed mapping gives false.
bool LeftOutOfDumps(const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    // A mapping's first line ("from-to perms ..."); its fields follow as "Name: value".
    if (std::sscanf(line.c_str(), "%" SCNxPTR "%c%" SCNxPTR, &from, &dash, &to) == 3 &&
        dash == '-') {
      inside = from <= a && a < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" dd") != std::string::npos;
  }
  return false;
}

void WipeTestBytes(void* data, size_t len) { ::explicit_bzero(data, len); }

}  // namespace qov::test
