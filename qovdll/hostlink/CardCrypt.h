// Card-number encryption. A card number is padded to 16 characters with 'F', encrypted
// with single DES under entry 1 of the card key table (KeyFile.h), and each of the 16 digits is
// masked by a character-wise addition modulo 36 with the key text; the expiry of a card text is
// masked with the key's first four characters. Decryption undoes both.
#pragma once
#include "qovdll/core/Export.h"

// The 36 symbols, position = value.
inline constexpr char kMod36Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The symbol at value (taken modulo 36).
char Mod36Char(int value);
// The position of a digit or letter (lower case counts as upper case); any other byte gives
// its value modulo 36.
int Mod36Value(unsigned char c);

// The card-number encryption's exports; their contract is written in qovdll/QOVDLL.h.
QOV_EXPORT int cryptCard(int mode, const char* input, char* output);
QOV_EXPORT int cryptCard_QOV_Cash(int mode, const char* input, char* output);
QOV_EXPORT int cryptCard_QOV_IC(int mode, const char* input, char* output);
