// Small helpers shared by the library's subsystems.
#pragma once

// printf-style text to the debugger output (the trace sink); nothing goes to the log. A line
// that cannot be made is dropped: no failure leaves it.
void DebugTrace(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// value = value * 10 + (c & 0x0F) over the first count characters; no digit test.
int DigitsToInt(const char* text, int count);

// XOR of count bytes, then OR 0x20 (0x20 for a count of 0 or less).
unsigned char MakeLrc(const unsigned char* bytes, int count);

// Splits text in place at separator: fields[i] points at field i, each separator becomes a zero.
// At most limit fields (one at least for a text that is not empty): the last one keeps the rest
// of the text, separators and all. A zero separator leaves the text one field. Returns the
// number of fields, 0 for an empty or null text.
int SplitFields(char* text, char separator, char** fields, int limit);

// The file name at the end of a path such as __FILE__, for traces that name their source.
constexpr const char* SourceBaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/') name = p + 1;
  return name;
}

// Appends one character and a new terminating zero; the caller guarantees two bytes of room.
void AppendChar(char* text, char c);
