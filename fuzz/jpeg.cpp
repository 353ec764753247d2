// The JPEG decoder on any bytes. Only the wrapper is instrumented; libjpeg-turbo runs as the
// system's library.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/qt/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;
  const QImage image = qov::platform::DecodeJpeg(bytes, &error);
  if (image.isNull() == error.isEmpty()) std::abort();  // a null image always says why
  if (!image.isNull()) {
    if (image.width() > qov::platform::kJpegMaxSide || image.height() > qov::platform::kJpegMaxSide)
      std::abort();
    // Touch every row, so a short buffer shows.
    volatile unsigned sum = 0;
    for (int y = 0; y < image.height(); ++y)
      sum += image.constScanLine(y)[image.bytesPerLine() - 1];
  }
  return 0;
}
