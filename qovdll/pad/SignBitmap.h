// The pad's signature text into the signature picture: base64, then single DES under the
// signature key, then the zero-run packing with its interleave, bits inverted, rows bottom-up
// behind a fixed 62-byte header: a 1086-byte 128 x 64 one-bit Windows bitmap, the file
// "c:\sign.bmp".
#pragma once

namespace qov::pad {

constexpr int kSignBmpSize = 1086;
constexpr int kSignBmpHeaderSize = 62;
constexpr int kSignImageSize = 1024;  // 64 rows of 16 bytes, most significant bit leftmost
constexpr int kSignWorkSize = 2048;
// The options record the dialog passes: packed ('Y' at 4) and encrypted ('Y' at 5).
extern const char kSignOptions[9];  // "TN01YYRD"

// The 62 header bytes of every signature bitmap.
extern const unsigned char kSignBmpHeader[kSignBmpHeaderSize];

// The whole chain into bmp (at least 1086 bytes). Returns 1 when the bitmap stands in bmp, 0 when
// the picture cannot be built: a null text or options, a text longer than 2047 characters, a
// refused packed record, or (for encrypted data) no signature key in the key file. textLen is
// not used: the text is measured by its terminating zero.
int BuildSignBitmapFile(unsigned char* bmp, const char* text, int textLen, const char* options);
// The same under a key the caller holds (8 bytes), for callers and tests that have it.
int BuildSignBitmapWithKey(unsigned char* bmp, const char* text, const char* options,
                           const unsigned char key[8]);

// 0 with *out a new buffer (malloc family; the caller frees it with free) holding the decoded
// bytes and one zero byte, and *count the number of decoded bytes; -1 for a null text or when
// memory runs out. Only whole groups of four count; characters outside the alphabet are not
// refused but set bits (-1 with its sign kept).
int Base64DecodeAlloc(const char* text, unsigned char** out, int* count);

// One block of single DES: the low byte of mode 1 encrypts, any other decrypts. out may be in.
void DesCryptBlock(int mode, unsigned char* out, const unsigned char* in, const unsigned char* key);

// Fills the 1024-byte image from a packed image record of dataLen bytes; returns the number of
// image bytes produced (0 to 1024), 0 when the record is refused. Image bytes the stream does
// not reach are left as they are. A 0x00 as the record's last byte (a run without its count)
// ends the stream.
int UnpackSignData(unsigned char* image, const unsigned char* record, int dataLen);

// Writes the 1086 bytes to "c:\sign.bmp" (on this machine $QOV_ROOT/drive_c/sign.bmp, the drive
// folder made when missing). The file is replaced whole, mode 0600: a write that fails leaves
// an earlier file as it was, and a link at the path is replaced, never written through. True
// when the new file stands.
bool WriteSignBitmapFile(const unsigned char* bmp);
// Where that file is.
const char* SignBitmapWindowsPath();  // "c:\sign.bmp"

}  // namespace qov::pad
