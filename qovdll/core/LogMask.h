// The one masking step of every line the library writes to its log or its trace.
#pragma once
#include <cstddef>

// Writes the first outLen bytes of the len bytes of text into out (which may be text itself),
// with every card number masked. A card number is any window of 13 to 19 consecutive digits that
// passes the Luhn check, also inside a longer run of digits, and also when single spaces or
// hyphens stand between its digit groups. Of each, its first 6 digits (8 when it has 16 or more)
// and its last 4 stay; the digits between become '*', the separators stay. Windows that overlap
// are masked together (a digit hidden by one stays hidden). When '=' or 'D' follows a card
// number's last digit, the track data after it (up to the next control byte or the end) becomes
// '*' throughout. Digits outside every such window (amounts, dates, approval numbers) and every
// other byte stay as they are. The whole text is looked at, so a card number that runs past
// outLen is masked too.
void MaskCardNumbers(const char* text, size_t len, char* out, size_t outLen);
