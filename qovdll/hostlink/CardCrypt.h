// Card-number encryption exports. A card number is padded to 16 characters with 'F', encrypted
// with single DES under entry 1 of the card key table (KeyFile.h), and each of the 16 digits is
// masked by a character-wise addition modulo 36 with the key text; the expiry of a card text is
// masked with the key's first four characters. Decryption undoes both.
//
// Results of all three: 0 done; -1 the mode is neither 1 (encrypt) nor 2 (decrypt), nothing
// touched; -2 nothing written: no usable key file, a block that DES refuses (a number that is
// not upper-case hexadecimal once padded, or a text not encrypted under this key), a text over
// the export's limit, or a null pointer. No export writes a terminating zero.
#pragma once

// The 36 symbols, position = value.
inline constexpr char kMod36Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The symbol at value (taken modulo 36).
char Mod36Char(int value);
// The position of a digit or letter (lower case counts as upper case); any other byte gives
// its value modulo 36.
int Mod36Value(unsigned char c);

// Card text (number, '=' or in mode 1 'D', four expiry characters, remainder), at most 40
// characters; writes 40 bytes.
extern "C" __attribute__((visibility("default"))) int cryptCard(int mode, const char* input,
                                                                char* output);
// Cash number, ended by '=', a space or its end, at most 39 characters; writes 16 bytes in mode
// 1 and the restored number in mode 2, or with a clear prefix the input's length.
extern "C" __attribute__((visibility("default"))) int cryptCard_QOV_Cash(int mode,
                                                                         const char* input,
                                                                         char* output);
// As cryptCard, but reads at most 40 characters, so a 40-byte encrypted text needs no zero.
extern "C" __attribute__((visibility("default"))) int cryptCard_QOV_IC(int mode, const char* input,
                                                                       char* output);
