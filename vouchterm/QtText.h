// CP949 bytes and the screen's QString: conversion happens only here, at the screen.
#pragma once
#include <QString>

#include <string>

#include "vouchterm/core/Cp949.h"

inline QString FromCp949(const std::string& cp949) {
  return QString::fromStdString(qov::vouchterm::Cp949ToUtf8(cp949));
}

// A typed text as CP949; a character CP949 cannot hold becomes '?'.
inline std::string ToCp949(const QString& text) { return qov::vouchterm::Utf8ToCp949(text.toStdString()); }
