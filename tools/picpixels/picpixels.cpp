// Decodes a picture at build time into the pixels the screen draws from, so that a program
// that holds the result shows it without a decode at start-up:
//
//   qov_picpixels IN.jpg OUT.pixels
//
// OUT holds the width and the height (32 bits each, in the host's order), then the rows of
// Format_RGB32 pixels, four bytes each, with no padding. The decoder is the one the programs
// use at run time, so the pixels are the ones they would have decoded themselves.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>

#include "platform/qt/jpeg.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qov_picpixels IN.jpg OUT.pixels\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  QString error = in.errorString();
  const QImage screen = in.open(QIODevice::ReadOnly)
                            ? qov::platform::DecodeJpegForScreen(in.readAll(), &error)
                            : QImage();
  if (screen.isNull() || screen.format() != QImage::Format_RGB32) {
    std::fprintf(stderr, "qov_picpixels: %s: %s\n", argv[1], error.toLocal8Bit().constData());
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "qov_picpixels: %s: %s\n", argv[2],
                 out.errorString().toLocal8Bit().constData());
    return 1;
  }
  const uint32_t size[2] = {static_cast<uint32_t>(screen.width()),
                            static_cast<uint32_t>(screen.height())};
  bool ok = out.write(reinterpret_cast<const char*>(size), sizeof size) == sizeof size;
  const qsizetype row = static_cast<qsizetype>(screen.width()) * 4;
  for (int y = 0; ok && y < screen.height(); ++y)
    ok = out.write(reinterpret_cast<const char*>(screen.constScanLine(y)), row) == row;
  if (!ok || !out.flush()) {
    std::fprintf(stderr, "qov_picpixels: %s: could not write\n", argv[2]);
    out.remove();
    return 1;
  }
  return 0;
}
