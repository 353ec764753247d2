// The JPEG decoder and encoder against Qt's own JPEG reader and writer (an independent user of
// the format), against pictures of known colours, and against damaged data.
#include "platform/qt/jpeg.h"
#include "tests/support/QtTestApp.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdlib>
#include <vector>

using qov::platform::DecodeJpeg;
using qov::platform::DecodeJpegForScreen;
using qov::platform::EncodeJpeg;

namespace {

// A picture with smooth gradients, hard edges and text: what our screens hold.
QImage TestPicture(int w, int h) {
  // Format_RGB32 has no alpha channel, so the JPEG writer has nothing to drop or flatten.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(10, 40, 120));
  g.setColorAt(1, QColor(240, 200, 30));
  // The gradient covers every pixel, so none of the image's uninitialised memory reaches the
  // encoder.
  p.fillRect(img.rect(), g);
  // A solid red rectangle over the gradient gives hard colour edges, which is where chroma
  // subsampling and block artefacts show most.
  p.fillRect(QRect(w / 4, h / 4, w / 3, h / 3), QColor(200, 20, 20));
  p.setPen(Qt::white);
  // The text's exact shapes depend on the installed font, so tests compare two decoders with each
  // other and never with fixed pixels of this picture.
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("0123456789"));
  p.end();
  return img;
}

// Encodes with Qt's own JPEG writer into memory, so the data does not come from the encoder under
// test.
QByteArray QtJpeg(const QImage& img, int quality) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpeg");
  writer.setQuality(quality);
  // This is EXPECT rather than ASSERT because gtest's fatal assertions work only in functions that
  // return void. On failure the caller still gets whatever bytes were written.
  EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
  return bytes;
}

// Qt's reference decode. QImageReader::read returns a null image when the data can't be decoded,
// and callers check for that with isNull.
QImage QtRead(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, "jpeg");
  return reader.read();
}

// Largest difference of any channel between two pictures of one size.
int MaxDiff(const QImage& a, const QImage& b) {
  // Both pictures are read at the same coordinates, so a size mismatch is reported before any
  // pixels are compared.
  EXPECT_EQ(a.size(), b.size());
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // Keeps the worst single-channel gap. For example, pixels (10,20,30) and (12,19,30) give 2.
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(Jpeg, DecodesWhatQtWritesAsQtReadsIt) {
  for (int quality : {50, 90}) {
    // 333 = 20×16 + 13 and 97 = 6×16 + 1, so the right column and bottom row of 16-pixel blocks
    // are partial and must be cropped by the decoder.
    const QByteArray bytes = QtJpeg(TestPicture(333, 97), quality);  // sizes off the 16-grid
    QString error;
    const QImage ours = DecodeJpeg(bytes, &error);
    ASSERT_FALSE(ours.isNull()) << error.toStdString();
    const QImage theirs = QtRead(bytes);
    ASSERT_FALSE(theirs.isNull());
    // Colour input decodes to packed 24-bit RGB, not to one of Qt's 32-bit formats; the screen
    // form is checked in its own test.
    EXPECT_EQ(ours.format(), QImage::Format_RGB888);
    // Both use the same decoder family; rounding of the colour conversion may differ by one.
    EXPECT_LE(MaxDiff(ours, theirs), 2) << "quality " << quality;
  }
}

TEST(Jpeg, GreyPicturesStayGrey) {
  // A Grayscale8 image makes Qt write a one-component JPEG, which sends the decoder down its grey
  // path.
  QImage grey = TestPicture(64, 48).convertToFormat(QImage::Format_Grayscale8);
  const QByteArray bytes = QtJpeg(grey, 90);
  const QImage ours = DecodeJpeg(bytes);
  ASSERT_FALSE(ours.isNull());
  EXPECT_EQ(ours.format(), QImage::Format_Grayscale8);
  // With one channel there is no colour conversion to round, so the tolerance is tighter than the
  // 2 allowed for colour.
  EXPECT_LE(MaxDiff(ours, QtRead(bytes)), 1);
}

TEST(Jpeg, EncodedBlocksOfKnownColourComeBackAndQtReadsThem) {
  // 16 x 16 blocks cover whole chroma blocks of 4:2:0, so each block's centre keeps its colour.
  const std::vector<QColor> colours = {Qt::white,         Qt::black,         QColor(255, 0, 0),
                                       QColor(0, 160, 0), QColor(0, 0, 255), QColor(30, 60, 90)};
  // Six 16-pixel blocks side by side make a picture of 96 × 16 pixels.
  QImage img(16 * static_cast<int>(colours.size()), 16, QImage::Format_RGB32);
  for (size_t i = 0; i < colours.size(); ++i)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) img.setPixel(static_cast<int>(i) * 16 + x, y, colours[i].rgb());
  QString error;
  // Quality 100 keeps quantisation small enough for flat blocks to stay within the ±3 checked
  // below.
  const QByteArray bytes = EncodeJpeg(img, 100, &error);
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  // The same bytes go through our decoder and through Qt's. This shows the encoder's output both
  // round-trips and is readable by an independent decoder.
  for (const QImage& decoded : {DecodeJpeg(bytes), QtRead(bytes)}) {
    ASSERT_FALSE(decoded.isNull());
    for (size_t i = 0; i < colours.size(); ++i) {
      // This is the centre of block i. For red (i = 2) it is x = 40, y = 8, away from the edges
      // where neighbouring colours bleed in.
      const QRgb got = decoded.pixel(static_cast<int>(i) * 16 + 8, 8);
      EXPECT_NEAR(qRed(got), colours[i].red(), 3) << i;
      EXPECT_NEAR(qGreen(got), colours[i].green(), 3) << i;
      EXPECT_NEAR(qBlue(got), colours[i].blue(), 3) << i;
    }
  }
}

// A CMYK picture as Adobe software writes it (inverted values, Adobe marker), made with libjpeg.
QByteArray CmykJpeg(const std::vector<std::array<uint8_t, 4>>& pixels, int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // libjpeg's standard error manager exits the process on a fatal error, so a failure here ends
  // the test run rather than returning.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows the output buffer itself; out and size hold the result once
  // compression finishes.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
  // before it is called.
  jpeg_set_defaults(&c);
  // Quality 100 with baseline-compatible tables keeps the flat colour bands close to their input
  // values.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k)
        row[static_cast<size_t>(x) * 4 + k] = pixels[static_cast<size_t>(x / 16)][k];
    JSAMPROW r = row.data();
    // Each call writes one row and advances next_scanline, so the loop ends after image_height
    // rows.
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Copies the bytes into a QByteArray so that the buffer allocated by jpeg_mem_dest can be freed
  // straight afterwards.
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  std::free(out);
  return bytes;
}

TEST(Jpeg, InvertedCmykBecomesRgb) {
  // Inverted CMYK: 255 is no ink. Red = full magenta and yellow; grey = half black.
  const QByteArray bytes =
      CmykJpeg({{255, 0, 0, 255}, {255, 255, 255, 128}, {0, 0, 0, 255}}, 48, 16);
  const QImage img = DecodeJpeg(bytes);
  ASSERT_FALSE(img.isNull());
  // x = 8, 24 and 40 are the centres of the first, second and third 16-pixel bands.
  const QRgb red = img.pixel(8, 8), grey = img.pixel(24, 8), black = img.pixel(40, 8);
  EXPECT_NEAR(qRed(red), 255, 3);
  EXPECT_NEAR(qGreen(red), 0, 3);
  EXPECT_NEAR(qBlue(red), 0, 3);
  // In the inverted convention K = 128 leaves 127 of 255 as ink, so the grey band comes out near
  // 128.
  EXPECT_NEAR(qGray(grey), 128, 3);
  // {0,0,0,255} is full cyan, magenta and yellow with no black, and it must still come out black.
  EXPECT_NEAR(qGray(black), 0, 3);
}

TEST(Jpeg, ForTheScreenTheSamePixelsInTheScreensFormat) {
  const QImage grey = TestPicture(64, 48).convertToFormat(QImage::Format_Grayscale8);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"colour", QtJpeg(TestPicture(333, 97), 90)},
      {"grey", QtJpeg(grey, 90)},
      {"inverted CMYK", CmykJpeg({{255, 0, 0, 255}, {255, 255, 255, 128}, {0, 0, 0, 255}}, 48, 16)},
  };
  for (const auto& c : cases) {
    QString error;
    const QImage screen = DecodeJpegForScreen(c.bytes, &error);
    ASSERT_FALSE(screen.isNull()) << c.name << ": " << error.toStdString();
    // Whatever the source colour space, grey and CMYK included, the screen decode must be RGB32.
    EXPECT_EQ(screen.format(), QImage::Format_RGB32) << c.name;
    const QImage plain = DecodeJpeg(c.bytes);
    // This is ASSERT so that the pixel loop below never reads plain out of range.
    ASSERT_EQ(screen.size(), plain.size()) << c.name;
    int wrong = 0;
    for (int y = 0; y < screen.height(); ++y) {
      // RGB32 stores one 32-bit word per pixel. Reading the raw words, not pixel(), checks the
      // stored unused byte itself.
      const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
      for (int x = 0; x < screen.width(); ++x) {
        // The unused byte is 0xff, as the format requires, and the colour is the plain decode's.
        if (qAlpha(line[x]) != 0xff || (line[x] & 0xffffff) != (plain.pixel(x, y) & 0xffffff))
          ++wrong;
      }
    }
    // Counting mismatches gives one failure line per case instead of one per pixel.
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(Jpeg, DamagedDataGivesANullImageAndAReason) {
  const QByteArray good = QtJpeg(TestPicture(200, 120), 90);
  QByteArray scrambled = good;
  // Flips bits in every seventh byte from index 2 on. The two-byte start marker stays intact, so
  // the damage is met inside the stream.
  for (qsizetype i = 2; i < scrambled.size(); i += 7)
    scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
  // A valid header that claims a picture of 60000 x 60000.
  QByteArray huge = good;
  // FF C0 is the baseline start-of-frame marker. It follows the start marker and the tables, so
  // its index must be above 0.
  const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  // In a start-of-frame segment the marker is followed by two length bytes and one precision byte.
  // Then come height at +5..+6 and width at +7..+8, big-endian, and 0xEA60 is 60000.
  huge[sof + 5] = static_cast<char>(0xEA);
  huge[sof + 6] = static_cast<char>(0x60);
  huge[sof + 7] = static_cast<char>(0xEA);
  huge[sof + 8] = static_cast<char>(0x60);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"not a picture", QByteArray("GIF89a not a jpeg at all")},
      {"start marker only", QByteArray("\xFF\xD8", 2)},
      {"header only", good.left(300)},
      {"cut in the middle", good.left(good.size() / 2)},
      {"scrambled", scrambled},
      {"too large", huge},
  };
  for (const auto& c : cases) {
    QString error;
    // Each case must give both a null image and a non-empty reason, from both entry points.
    const QImage img = DecodeJpeg(c.bytes, &error);
    EXPECT_TRUE(img.isNull()) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    QString screenError;
    EXPECT_TRUE(DecodeJpegForScreen(c.bytes, &screenError).isNull()) << c.name;
    EXPECT_FALSE(screenError.isEmpty()) << c.name;
  }
}

TEST(Jpeg, MissingFileIsReported) {
  QString error;
  // A path that can't exist must report a reason, not only return a null image.
  EXPECT_TRUE(qov::platform::LoadJpegFile(QStringLiteral("/nonexistent/x.jpg"), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
