#include "platform/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/files_testing.h"
#include "platform/memory.h"

namespace qov::platform {
namespace {

std::atomic<testing::TempNameSource> gTempNameSource{nullptr};

// A name part no earlier or concurrent call can have used: 64 random bits, or, should the
// kernel's source fail, the clock and a counter of this process.
std::string RandomPart() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static std::atomic<uint64_t> counter{0};
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    bits = (static_cast<uint64_t>(ts.tv_sec) << 30) ^ static_cast<uint64_t>(ts.tv_nsec) ^
           (counter.fetch_add(1) << 48) ^ (static_cast<uint64_t>(::getpid()) << 20);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string TempPath(const std::string& target, const std::string& part) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The name stays within a file name's 255 bytes however long the target's is.
  if (base.size() > 200) base.resize(200);
  return folder + "." + base + "." + part + ".tmp";
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An opened file or folder of ours: of the kind asked for and the effective user's; bits beyond
// mode are narrowed to it, so an earlier loose file does not stay open to others.
PrivateFault CheckOwnOpened(int fd, mode_t kind, unsigned mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return PrivateFault::Failed;
  if ((st.st_mode & S_IFMT) != kind) return PrivateFault::WrongKind;
  if (st.st_uid != ::geteuid()) return PrivateFault::NotOurs;
  const mode_t bits = st.st_mode & 07777;
  if ((bits & ~static_cast<mode_t>(mode)) != 0 &&
      ::fchmod(fd, bits & static_cast<mode_t>(mode)) != 0)
    return PrivateFault::Failed;
  return PrivateFault::None;
}

// Makes the folder's entries durable. A file system that cannot sync a folder says EINVAL;
// there is nothing more to do there.
bool SyncFolder(const std::string& folder) {
  int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string* out, const ReadRules& rules) {
  out->clear();
  int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  struct stat st {};
  ReadStatus status = ReadStatus::Ok;
  if (::fstat(fd, &st) != 0)
    status = ReadStatus::Failed;
  else if (!S_ISREG(st.st_mode))
    status = ReadStatus::NotRegular;
  else if (static_cast<uint64_t>(st.st_size) > rules.maxBytes)
    status = ReadStatus::TooLarge;
  else if (rules.refuseExposed && st.st_uid != ::geteuid() && st.st_uid != 0)
    status = ReadStatus::Foreign;
  else if (rules.refuseExposed && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    status = ReadStatus::Writable;
  else if (rules.refuseExposed && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    status = ReadStatus::Exposed;
  if (status != ReadStatus::Ok) {
    ::close(fd);
    return status;
  }
  // Room for one byte more than the file holds shows at once whether it has grown meanwhile.
  out->resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out->size()) {
      if (out->size() > rules.maxBytes) {
        status = ReadStatus::TooLarge;
        break;
      }
      std::string larger(out->size() * 2, '\0');
      larger.replace(0, have, *out, 0, have);
      out->swap(larger);
      SecureWipe(larger.data(), larger.size());
    }
    ssize_t n = ::read(fd, out->data() + have, out->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = ReadStatus::Failed;
      break;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (status == ReadStatus::Ok && have > rules.maxBytes) status = ReadStatus::TooLarge;
  if (status != ReadStatus::Ok) have = 0;
  // What lies past the end goes too; shrinking never moves the bytes.
  SecureWipe(out->data() + have, out->size() - have);
  out->resize(have);
  return status;
}

int WriteAll(int fd, const void* data, size_t len, uint32_t busyWaitMs) {
  const char* p = static_cast<const char*>(data);
  const uint32_t start = TickCount();
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd, p + done, len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (TickCount() - start < busyWaitMs) {
        SleepMs(5);
        continue;
      }
      return EAGAIN;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

const char* PrivateFaultText(PrivateFault fault) {
  switch (fault) {
    case PrivateFault::None: return "in order";
    case PrivateFault::Failed: return "cannot be written";
    case PrivateFault::Link: return "a symbolic link";
    case PrivateFault::NotOurs: return "owned by another user";
    case PrivateFault::WrongKind: return "not a regular file or folder";
  }
  return "cannot be written";
}

bool AppendLine(const std::string& path, std::string_view line, unsigned mode,
                PrivateFault* fault) {
  PrivateFault unused;
  PrivateFault& why = fault != nullptr ? *fault : unused;
  why = PrivateFault::None;
  // Without blocking, so that a pipe at the path cannot hold the caller up.
  int fd = OpenRetrying(
      path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
      mode);
  if (fd < 0) {
    why = errno == ELOOP   ? PrivateFault::Link
          : errno == ENXIO ? PrivateFault::WrongKind
                           : PrivateFault::Failed;
    return false;
  }
  why = CheckOwnOpened(fd, S_IFREG, mode);
  if (why != PrivateFault::None) {
    ::close(fd);
    return false;
  }
  bool ok = WriteAll(fd, line.data(), line.size()) == 0;
  if (!ok) why = PrivateFault::Failed;
  // Closing a file of a local disk does not fail after a good write; an interrupted close has
  // closed the descriptor all the same.
  if (::close(fd) != 0 && errno != EINTR) {
    ok = false;
    why = PrivateFault::Failed;
  }
  return ok;
}

AppendOutcome AppendToExisting(const std::string& path, std::string_view bytes,
                               uint32_t busyWaitMs) {
  AppendOutcome outcome;
  int fd = OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    outcome.failed = AppendOutcome::Step::Open;
    outcome.error = errno;
    return outcome;
  }
  if (int err = WriteAll(fd, bytes.data(), bytes.size(), busyWaitMs)) {
    ::close(fd);
    outcome.failed = AppendOutcome::Step::Write;
    outcome.error = err;
    return outcome;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    outcome.failed = AppendOutcome::Step::Close;
    outcome.error = errno;
  }
  return outcome;
}

bool MakeFolder(const std::string& path, unsigned mode) {
  if (IsFolder(path)) return true;
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ||
         (errno == EEXIST && IsFolder(path));
}

bool MakePrivateFolder(const std::string& path, unsigned mode, PrivateFault* fault) {
  PrivateFault unused;
  PrivateFault& why = fault != nullptr ? *fault : unused;
  why = PrivateFault::None;
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  if (errno != EEXIST) {
    why = PrivateFault::Failed;
    return false;
  }
  int fd = OpenRetrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW on a link to a folder says ENOTDIR with O_DIRECTORY; lstat tells the two apart.
    struct stat st {};
    const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    why = link               ? PrivateFault::Link
          : errno == ENOTDIR ? PrivateFault::WrongKind
                             : PrivateFault::Failed;
    return false;
  }
  why = CheckOwnOpened(fd, S_IFDIR, mode);
  ::close(fd);
  return why == PrivateFault::None;
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty() || IsFolder(path)) return !path.empty();
  size_t slash = path.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode))
    return false;
  return MakeFolder(path, mode);
}

bool ReplaceFile(const std::string& path, std::string_view data, const ReplaceRules& rules) {
  if (path.empty() || path.back() == '/') return false;
  std::string target = path;
  if (rules.throughLink) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  bool setMode = rules.exactMode;
  mode_t mode = static_cast<mode_t>(rules.mode & 07777);
  struct stat st {};
  if (rules.keepExistingMode && ::stat(target.c_str(), &st) == 0) {
    setMode = true;
    mode = st.st_mode & 07777;
  }
  // The kernel applies the umask to a new file; bits set afterwards on purpose are not masked.
  const mode_t createMode = setMode ? 0600 : mode;

  constexpr int kAttempts = 16;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    testing::TempNameSource source = gTempNameSource.load();
    temp = TempPath(target, source != nullptr ? source(attempt) : RandomPart());
    fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      createMode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;  // every name was taken: none of them is ours to touch

  bool ok = WriteAll(fd, data.data(), data.size()) == 0;
  if (ok && setMode) ok = ::fchmod(fd, mode) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0 && errno != EINTR) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  return SyncFolder(FolderOf(target));
}

namespace testing {

void SetTempNameSource(TempNameSource source) { gTempNameSource.store(source); }

std::string TemporaryPathFor(const std::string& target, const std::string& part) {
  return TempPath(target, part);
}

}  // namespace testing
}  // namespace qov::platform
