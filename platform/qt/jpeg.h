// JPEG pictures through libjpeg-turbo, the system's JPEG library, into and out of QImage.
// Qt's own image plugins are not used, so the screens look the same wherever Qt was built.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

namespace qov::platform {

// The largest picture accepted, per side and in pixels: a damaged or hostile header must not
// make us allocate without bound.
constexpr int kJpegMaxSide = 16384;
constexpr qint64 kJpegMaxPixels = 40LL * 1024 * 1024;

// Decodes a whole JPEG picture. Colour pictures come back as Format_RGB888, grey ones as
// Format_Grayscale8, CMYK ones converted to Format_RGB888. Data that is not JPEG, a picture cut
// short, or one beyond the size limits gives a null image and, when asked, the reason.
QImage DecodeJpeg(const QByteArray& bytes, QString* error = nullptr);

// Decodes like DecodeJpeg, but every picture comes back as Format_RGB32, the format the screen
// draws from without a conversion: the decoder writes those pixels itself, so a picture that is
// only shown costs one decode and no copy.
QImage DecodeJpegForScreen(const QByteArray& bytes, QString* error = nullptr);

// Reads the file and decodes it; a file that cannot be read is reported like bad data.
QImage LoadJpegFile(const QString& path, QString* error = nullptr);

// Encodes an image as baseline JPEG (colour, 4:2:0) at the given quality, 1 to 100. An empty
// result on failure.
QByteArray EncodeJpeg(const QImage& image, int quality = 90, QString* error = nullptr);

}  // namespace qov::platform
