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

namespace {

const QColor kNavy(20, 48, 84);
const QColor kPanel(236, 240, 246);
const QColor kLine(176, 190, 208);

QFont Font(int pixels, bool bold) {
  QFont f(QStringLiteral("NanumGothic"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The dialog's resources are 8-bit pictures with a palette.
bool Save(const QImage& image, const QString& folder, int id) {
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  const QString path = folder + QStringLiteral("/%1.bmp").arg(id);
  if (!indexed.save(path, "BMP")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

QImage Background(bool encrypted) {
  QImage img(362, 186, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 186);
  g.setColorAt(0, encrypted ? QColor(214, 226, 212) : QColor(222, 230, 242));
  g.setColorAt(1, encrypted ? QColor(186, 204, 184) : QColor(190, 204, 224));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(kLine, 1));
  p.drawRect(img.rect().adjusted(0, 0, -1, -1));
  // A soft band behind the button column.
  p.fillRect(QRect(274, 4, 84, 178), QColor(255, 255, 255, 70));
  if (encrypted) {
    p.setPen(kNavy);
    p.setFont(Font(18, true));
    p.drawText(QRect(10, 20, 260, 120), Qt::AlignCenter,
               QStringLiteral(u"비밀번호를\n패드에 입력하세요"));
  }
  return img;
}

QImage Face(int w, int h, const QColor& top, const QColor& bottom, const QString& caption,
            int pixels) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(kPanel);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r = QRectF(img.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setBrush(g);
  p.setPen(QPen(bottom.darker(140), 1));
  p.drawRoundedRect(r, 6, 6);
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
  ok &= Save(Background(false), out, 12038);
  ok &= Save(Background(true), out, 12027);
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
