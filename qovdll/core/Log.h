// The library's daily log: $HOME/Log/YYYYMMDD.log, one line per event, CR LF line ends.
#pragma once

// Appends "[stamp][text]" and a line end to the day's log file, the text through the masking
// step of LogMask.h. A text too long for the 4096-byte line is cut so that the line still ends
// with its bracket, and never inside a double-byte character. Failures are silent: a folder
// that cannot be made drops the lines, is traced once, and is tried again a second later.
// Threads may log side by side: each line reaches the file in one append and stays whole.
void WriteLog(const char* text) noexcept;

// WriteLog of a format holding one "%.*s", filled with the len bytes of frame.
void LogFrame(const char* format, int len, const unsigned char* frame) noexcept;

// "YYYY/MM/DD hh:mm:ss.m" (milliseconds without leading zeros) into out, no terminating zero.
int GetLogTimeStamp(char* out);

// "YYYYMMDD" into out, no terminating zero.
int GetLogDate(char* out);

// The log's base folder with a trailing slash and a terminating zero (out: at least 512 bytes).
int GetLogBaseDir(char* out);
