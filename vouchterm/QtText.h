// CP949 bytes and the screen's QString: conversion happens only here, at the screen.
#pragma once
#include <QString>

#include <string>

#include "platform/cp949.h"

inline QString FromCp949(const std::string& cp949) {
  return QString::fromStdString(qov::platform::Cp949ToUtf8(cp949));
}

// A typed text as CP949; a character CP949 cannot hold becomes '?'.
inline std::string ToCp949(const QString& text) {
  return qov::platform::Utf8ToCp949(text.toStdString());
}
