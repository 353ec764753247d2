// Files: whole reads, complete writes, appended lines, and the replacement of a file that never
// leaves half of it. Every call retries interrupted system calls and keeps its descriptors out
// of programs started later (close-on-exec).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qov::platform {

enum class ReadStatus {
  Ok,
  Missing,     // there is no such file
  Failed,      // it could not be opened or read
  NotRegular,  // a folder, a device, a pipe
  TooLarge,    // longer than the rules allow
  Exposed,     // readable by group or others, and the rules refuse that
  Writable,    // writable by group or others, and the rules refuse that
  Foreign,     // owned by neither the effective user nor root, and the rules refuse that
};

struct ReadRules {
  size_t maxBytes = size_t{64} << 20;
  // For files that hold a secret or decide one: whoever else may read, write or own the file
  // could learn or choose it, so each of those is refused (owner first, then write, then read).
  bool refuseExposed = false;
};

// Reads the whole of a regular file into *out, which is empty unless the result is Ok. The
// bytes are read straight into *out's own storage and every buffer given up on the way is
// wiped first, so a caller that wipes *out leaves no copy of a secret behind. Opening never
// waits for a pipe's writer or makes a terminal the caller's controlling one.
ReadStatus ReadWholeFile(const std::string& path, std::string* out, const ReadRules& rules = {});

// Writes all len bytes to an open descriptor, going on after partial and interrupted writes. A
// non-blocking descriptor that takes nothing for now (a busy printer) is tried again every 5 ms
// until busyWaitMs have passed; parallel printer drivers offer no readiness to wait for. 0 when
// every byte went out, else the errno of the failure: EAGAIN when that wait ran out, EIO when
// the descriptor took nothing without saying why.
int WriteAll(int fd, const void* data, size_t len, uint32_t busyWaitMs = 0);

// Why a file or folder the system keeps for itself was not used.
enum class PrivateFault {
  None,
  Failed,     // it could not be opened, made or written
  Link,       // a symbolic link stands at the path
  NotOurs,    // owned by another user
  WrongKind,  // not a regular file (a folder, a pipe, a device), or not a folder
};
// A few words for a trace line: "a symbolic link", "owned by another user", ...
const char* PrivateFaultText(PrivateFault fault);

// Appends one line (the bytes as given, line end included) to a file of the effective user's
// own, creating it with mode (less the umask) when it is missing: one open, one write of the
// whole line, one close, so that lines appended by several threads or processes never
// interleave inside a line. A link at the path is never followed, and a file that is not a
// regular one or belongs to another user is not written; an existing file with bits beyond
// mode is narrowed to them first. These are checked on the opened file. False (the reason in
// *fault when given) when the line did not go out whole.
bool AppendLine(const std::string& path, std::string_view line, unsigned mode = 0600,
                PrivateFault* fault = nullptr);

// Appends bytes to a file or device that already exists, never creating it: opened for writing
// without blocking and never as a controlling terminal, written with WriteAll's busy wait, then
// closed. A plain file standing in for a device keeps everything appended to it.
struct AppendOutcome {
  enum class Step { None, Open, Write, Close };
  Step failed = Step::None;  // the step that failed, None when all went out
  int error = 0;             // that step's errno (EAGAIN: the device did not take it in time)
  bool ok() const { return failed == Step::None; }
};
AppendOutcome AppendToExisting(const std::string& path, std::string_view bytes,
                               uint32_t busyWaitMs);

// Makes a folder with mode (less the umask) when none stands there; its parent must exist.
// True when a folder (or a link to one) stands at path afterwards.
bool MakeFolder(const std::string& path, unsigned mode);
// The same for a folder of the effective user's own: one that stands there already is taken
// only when it is a folder, no link, and the user's; bits beyond mode are narrowed to them.
// These are checked on the opened folder. False with the reason in *fault.
bool MakePrivateFolder(const std::string& path, unsigned mode, PrivateFault* fault);
// The same, making missing parents too, each with mode.
bool MakeFolders(const std::string& path, unsigned mode);

struct ReplaceRules {
  unsigned mode = 0666;           // the new file's permission bits, less the umask,
  bool exactMode = false;         // or exactly these bits,
  bool keepExistingMode = false;  // or, when a file stands there already, its own bits
  bool throughLink = false;       // a link's target is replaced, not the link itself
};

// Replaces the file at path with data, whole or not at all. The new contents go into a
// temporary file created afresh (O_EXCL) in the same folder under a random name, reach the
// disk (fsync), are renamed over path, and then the folder's entry reaches the disk too. On
// any failure before the rename the file at path stays exactly as it was and the temporary is
// removed; a name that someone else already holds is never written through or removed. False
// on any failure, including the folder's fsync after the rename (the new contents then stand,
// though they may not survive a power cut).
bool ReplaceFile(const std::string& path, std::string_view data, const ReplaceRules& rules = {});

}  // namespace qov::platform
