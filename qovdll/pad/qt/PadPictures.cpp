/*
 * Finds a built-in picture by resource number and decodes its bytes as a BMP image.
 */
#include "qovdll/pad/qt/PadPictures.h"

namespace qov::paddialog {

QImage LoadPadPicture(int id) {
  // The scan stops at the entry with null bytes; the first matching id wins.
  for (const PictureData* p = kPadPictures; p->bytes != nullptr; ++p) {
    if (p->id == id) return QImage::fromData(p->bytes, p->size, "BMP");
  }
  return QImage();
}

}  // namespace qov::paddialog
