// Starting other programs (WinExec): by path, with an argument list, never through a shell.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qov::platform {

// The host file of a program named by a Windows path ("C:\dir\name.exe"): the mapped file
// when it exists, else the same path without ".exe" when that exists, else the mapped path
// (which then fails to start). Empty when the path cannot be mapped.
std::string ProgramFileFor(const std::string& windowsPath);

// Starts the executable file at path, detached: it runs in a session of its own, is never
// waited for and outlives the caller. args are its arguments after argv[0], which is path
// itself; the environment and the current folder are the caller's. No shell ever sees path or
// args, so neither needs quoting. True once the program has been executed; false when path is
// empty, not executable, or the start failed.
bool SpawnDetached(const std::string& path, const std::vector<std::string>& args = {});

// Runs work with SIGPIPE held back on this thread: a write in it to a pipe or socket whose
// reader went away fails with EPIPE rather than ending the caller. A SIGPIPE it raised is taken,
// unless one was already pending before; the caller's signal mask stays as it was.
void RunWithoutSigpipe(const std::function<void()>& work);

// Writes text to standard output whole. A closed or missing output loses it, and a reader that
// went away never ends the caller: the SIGPIPE such a write raises is held back for the write
// and taken, unless one was already pending before. The caller's signal mask stays as it was.
void WriteStandardOutput(std::string_view text);

// The folder of the running program's file, without a trailing '/'; empty when unknown.
std::string RunningProgramFolder();

}  // namespace qov::platform
