// Draws the pad dialog's pictures: the two backgrounds, the faces of its buttons and keys and
// its icon, as 8-bit bitmaps named by their resource numbers. Run by hand; the pictures are
// committed under qovdll/res/ (cmake --build . --target pad_pictures writes them anew).
//
//   qov_padpicgen OUTPUT_FOLDER
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <set>

#include "qovdll/pad/qt/PadPictures.h"

namespace {

const QColor kNavy(20, 48, 84);
const QColor kLine(176, 190, 208);

QFont Font(int pixels, bool bold) {
  QFont f(QStringLiteral("NanumGothic"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The dialog's window (its template's 177 x 93 units); the backgrounds are 8 pixels wider, and
// what they show lies inside the window.
constexpr int kWindowWidth = 354, kWindowHeight = 186, kBackgroundWidth = 362;

int ColourCount(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

// The dialog's resources are 8-bit pictures with a palette. A picture that must keep its exact
// colours (a soft background would otherwise fall onto a coarse colour cube) is refused when
// it has more than a palette holds.
bool Save(const QImage& image, const QString& folder, int id, bool exactColours = false) {
  if (exactColours && ColourCount(image) > 256) {
    std::fprintf(stderr, "picture %d has more than 256 colours\n", id);
    return false;
  }
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  const QString path = folder + QStringLiteral("/%1.bmp").arg(id);
  if (!indexed.save(path, "BMP")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// Text drawn with a few steps of its edge's shading, so that a picture keeps few colours.
void DrawText(QPainter& p, const QRect& r, const QString& text, const QFont& font,
              const QColor& colour) {
  QImage layer(r.size(), QImage::Format_ARGB32);
  layer.fill(Qt::transparent);
  QPainter lp(&layer);
  lp.setFont(font);
  lp.setPen(colour);
  lp.drawText(layer.rect(), Qt::AlignCenter, text);
  lp.end();
  for (int y = 0; y < layer.height(); ++y) {
    for (int x = 0; x < layer.width(); ++x) {
      const QRgb c = layer.pixel(x, y);
      const int alpha = (qAlpha(c) + 18) / 36 * 36;
      layer.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), qMin(alpha, 255)));
    }
  }
  p.drawImage(r.topLeft(), layer);
}

QImage Background(bool encrypted) {
  QImage img(kBackgroundWidth, kWindowHeight, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, kWindowHeight);
  g.setColorAt(0, encrypted ? QColor(214, 226, 212) : QColor(222, 230, 242));
  g.setColorAt(1, encrypted ? QColor(186, 204, 184) : QColor(190, 204, 224));
  p.fillRect(img.rect(), g);
  const QRect window(0, 0, kWindowWidth, kWindowHeight);
  p.setPen(QPen(kLine, 1));
  p.drawRect(window.adjusted(0, 0, -1, -1));
  // A soft band behind the button column, as far from the window's right edge as from its top.
  p.fillRect(QRect(274, 4, kWindowWidth - 4 - 274, kWindowHeight - 8), QColor(255, 255, 255, 70));
  if (encrypted) {
    // Where the other modes show the signature or the keypad: the request to use the pad.
    const QRect panel(16, 12, 260, 136);
    p.fillRect(panel, QColor(248, 250, 246));
    p.setPen(QPen(kLine, 1));
    p.drawRect(panel.adjusted(0, 0, -1, -1));
    DrawText(p, panel.adjusted(1, 1, -1, -1), QStringLiteral(u"비밀번호를\n패드에 입력하세요"),
             Font(18, true), kNavy);
  }
  return img;
}

QImage Face(int w, int h, const QColor& top, const QColor& bottom, const QString& caption,
            int pixels) {
  QImage img(w, h, QImage::Format_RGB32);
  // Outside the rounded shape the dialog's background shows through; the shape's edge is drawn
  // without smoothing so that no pixel mixes with the see-through colour.
  img.fill(qov::paddialog::kSeeThroughColour);
  QPainter p(&img);
  const QRect r = img.rect().adjusted(1, 1, -2, -2);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setBrush(g);
  p.setPen(QPen(bottom.darker(140), 1));
  p.drawRoundedRect(r, 6, 6);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::white);
  p.setFont(Font(pixels, true));
  p.drawText(img.rect(), Qt::AlignCenter | Qt::TextWordWrap, caption);
  return img;
}

QImage Icon() {
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(kNavy);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 4, 28, 24), 4, 4);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(QPointF(7, 20), QPointF(12, 12));
  p.drawLine(QPointF(12, 12), QPointF(17, 20));
  p.drawLine(QPointF(17, 20), QPointF(24, 10));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qov_padpicgen OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  bool ok = true;
  ok &= Save(Background(false), out, 12038, true);
  ok &= Save(Background(true), out, 12027, true);
  const QColor blueTop(58, 120, 196), blueBottom(28, 78, 146);
  const QColor greyTop(150, 160, 174), greyBottom(104, 114, 130);
  const QColor greenTop(70, 164, 102), greenBottom(36, 118, 66);
  ok &= Save(Face(68, 96, blueTop, blueBottom, QStringLiteral(u"서명\n확인"), 17), out, 12030);
  ok &= Save(Face(68, 38, greyTop, greyBottom, QStringLiteral(u"취소"), 15), out, 12032);
  ok &= Save(Face(68, 64, greenTop, greenBottom, QStringLiteral(u"입력"), 17), out, 12031);
  ok &= Save(Face(68, 38, greyTop, greyBottom, QStringLiteral(u"지우기"), 14), out, 12033);
  for (int d = 0; d <= 9; ++d) {
    const QString digit = QString::number(d);
    ok &= Save(Face(47, 50, blueTop, blueBottom, digit, 22), out, 12006 + 2 * d);
    ok &= Save(Face(47, 50, blueBottom.darker(130), blueBottom, digit, 22), out, 12007 + 2 * d);
  }
  ok &= Save(Icon(), out, 12005);
  return ok ? 0 : 1;
}
