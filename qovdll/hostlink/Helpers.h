// Small helpers shared by the library's subsystems.
#pragma once

// printf-style text to the debugger output (the trace sink); nothing goes to the log.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// value = value * 10 + (c & 0x0F) over the first count characters; no digit test.
int DigitsToInt(const char* text, int count);

// XOR of count bytes, then OR 0x20 (0x20 for a count of 0 or less).
unsigned char MakeLrc(const unsigned char* bytes, int count);

// Splits text in place at separator into at most limit fields (see the header's contract in
// the README); returns the number of fields, 0 for an empty text.
int SplitFields(char* text, char separator, char** fields, int limit);

// Appends one character and a new terminating zero; the caller guarantees two bytes of room.
void AppendChar(char* text, char c);
