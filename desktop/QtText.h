// CP949 bytes and the screen's QString: the launcher converts only here, at the screen.
#pragma once
#include <QString>

#include <string>

#include "platform/cp949.h"

namespace qov::desktop {

inline QString FromCp949(const std::string& cp949) {
  return QString::fromStdString(qov::platform::Cp949ToUtf8(cp949));
}

}  // namespace qov::desktop
