// The description of an error number that goes into the terminal's printing messages: the C
// library's English text for the numbers a printer or a port gives, a plain number otherwise.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"

namespace {

TEST(ErrorDescription, EnglishForKnownNumbersAndThePlainNumberForOthers) {
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {ENOSPC, "No space left on device"},
      {EIO, "Input/output error"},
      {EBUSY, "Device or resource busy"},
      {-1, "error -1"},
      {100000, "error 100000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qov::platform::ErrorDescription(c.error), c.text) << "errno " << c.error;
  }
}

}  // namespace
