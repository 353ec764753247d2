// The one masking step of every line the library writes to its log or its trace.
#pragma once
#include <cstddef>

// Writes the first outLen bytes of the len bytes of text into out (which may be text itself),
// with every card number masked: a run of 13 to 19 digits that passes the Luhn check has the
// four digits before its last four written as "****", and when an '=' follows the run, the
// track data after it (up to the next control byte or the end) is written as '*' throughout.
// Other digits (amounts, dates, approval numbers) and every other byte stay as they are. The
// whole text is looked at, so a card number that runs past outLen is masked too.
void MaskCardNumbers(const char* text, size_t len, char* out, size_t outLen);
