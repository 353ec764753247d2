// Whether the program runs as root, as a child with each mix of real and effective user sees it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/user.h"

namespace {

// What RunningAsRoot says in a child whose real and effective users are these; -1 when the
// child could not take them.
int RootInChild(uid_t real, uid_t effective) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresuid(real, effective, 0) != 0) ::_exit(2);
    ::_exit(qov::platform::RunningAsRoot() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 2 ? -1 : WEXITSTATUS(status);
}

TEST(User, RootIsTheEffectiveUser) {
  if (::geteuid() != 0) {
    EXPECT_FALSE(qov::platform::RunningAsRoot());
    GTEST_SKIP() << "not root: the other users cannot be taken on";
  }
  EXPECT_TRUE(qov::platform::RunningAsRoot());
  const uid_t nobody = 65534;
  const struct {
    uid_t real, effective;
    int root;
  } cases[] = {{0, 0, 1}, {nobody, 0, 1}, {0, nobody, 0}, {nobody, nobody, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(RootInChild(c.real, c.effective), c.root) << c.real << " " << c.effective;
}

}  // namespace
