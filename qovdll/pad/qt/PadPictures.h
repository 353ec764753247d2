// The dialog's pictures and icon, compiled into the library from qovdll/res/.
#pragma once
#include <QImage>

namespace qov::paddialog {

struct PictureData {
  int id;
  const unsigned char* bytes;
  int size;
};
extern const PictureData kPadPictures[];  // ends with an entry of id 0

// The colour of a button face's pixels that let the dialog's background show through (the
// corners around its rounded shape).
constexpr QRgb kSeeThroughColour = 0xFFFF00FFu;

// The picture of a resource number; a null image when there is none.
QImage LoadPadPicture(int id);

}  // namespace qov::paddialog
