// Draws the launcher's pictures: the background (1026 x 770, stretched to the form) with the
// face and caption of each button at the place of its flat button, and the 32 x 32 glyph of the
// settings button as a 256-colour bitmap.
//
//   qov_desktoppics OUTPUT_FOLDER
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

#include "desktop/FormGeometry.h"
#include "platform/qt/jpeg.h"

namespace g = desktop::geometry;

namespace {

// Pixel size fixes the glyph height regardless of screen resolution, so the caption sizes below
// hold on any machine.
QFont Font(const char* family, int pixels, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// A form rectangle in picture coordinates (the picture is 2 pixels larger each way).
QRectF P(const g::Rect& r) {
  // Each axis has its own factor. If the form is 1024 wide and the picture 1026, a left edge of
  // 512 lands at 513.
  const double sx = double(g::kPictureWidth) / g::kFormWidth,
               sy = double(g::kPictureHeight) / g::kFormHeight;
  return QRectF(r.left * sx, r.top * sy, r.width * sx, r.height * sy);
}

// One symbol per launcher button; each has its own case in DrawSymbol.
enum class Symbol { Pos, Web, Radio, Service, Terminal, Power };

void DrawSymbol(QPainter& p, Symbol s, const QRectF& area) {
  // Saving and restoring keeps the 4-pixel white pen from carrying over into Button's caption.
  p.save();
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = area.center();
  // Half the shorter side, less 4, keeps the 4-pixel stroke inside the area on its widest side.
  const double r = std::min(area.width(), area.height()) / 2 - 4;
  switch (s) {
    case Symbol::Pos:  // a till: screen on a stand
      p.drawRoundedRect(QRectF(c.x() - r, c.y() - r * 0.8, 2 * r, r * 1.1), 4, 4);
      p.drawLine(QPointF(c.x(), c.y() + r * 0.3), QPointF(c.x(), c.y() + r * 0.7));
      p.drawLine(QPointF(c.x() - r * 0.6, c.y() + r * 0.8),
                 QPointF(c.x() + r * 0.6, c.y() + r * 0.8));
      break;
    case Symbol::Web:  // a globe
      p.drawEllipse(c, r, r);
      p.drawEllipse(c, r * 0.45, r);
      p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      break;
    case Symbol::Radio:  // a speaker with waves
      p.drawRect(QRectF(c.x() - r * 0.9, c.y() - r * 0.35, r * 0.5, r * 0.7));
      // Qt angles are in sixteenths of a degree. Both arcs run from -50 to +50 degrees around the
      // 3 o'clock direction, so the waves open to the right of the box.
      p.drawArc(QRectF(c.x() - r * 0.8, c.y() - r * 0.6, r * 1.2, r * 1.2), -50 * 16, 100 * 16);
      p.drawArc(QRectF(c.x() - r * 0.9, c.y() - r, r * 1.9, r * 2), -50 * 16, 100 * 16);
      break;
    case Symbol::Service:  // a wrench-like hook: a circle with a handle
      p.drawEllipse(QPointF(c.x() - r * 0.35, c.y() - r * 0.35), r * 0.45, r * 0.45);
      p.drawLine(QPointF(c.x(), c.y()), QPointF(c.x() + r * 0.8, c.y() + r * 0.8));
      break;
    case Symbol::Terminal:  // a card terminal with keys
      p.drawRoundedRect(QRectF(c.x() - r * 0.6, c.y() - r, r * 1.2, 2 * r), 5, 5);
      p.drawRect(QRectF(c.x() - r * 0.4, c.y() - r * 0.8, r * 0.8, r * 0.5));
      // Drawing points with the round-capped 4-pixel pen makes a 3 x 3 grid of dots below the
      // small screen.
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
          p.drawPoint(QPointF(c.x() - r * 0.3 + col * r * 0.3, c.y() + row * r * 0.3));
      break;
    case Symbol::Power:  // the power sign
      // The arc goes 240 degrees clockwise from 120 degrees, leaving a 120-degree gap at the top.
      // The vertical stroke below sits in that gap.
      p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, -240 * 16);
      p.drawLine(QPointF(c.x(), c.y() - r * 1.1), QPointF(c.x(), c.y() - r * 0.1));
      break;
  }
  p.restore();
}

// A rounded button face over the flat button's rectangle, its symbol above the caption.
void Button(QPainter& p, const g::Rect& at, QColor colour, Symbol symbol, const QString& caption) {
  // The one-pixel inset keeps the face inside the flat button it covers.
  const QRectF r = P(at).adjusted(1, 1, -1, -1);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  // The shadow is drawn first and 4 pixels lower, so the face hides all of it except a band at the
  // bottom.
  p.drawRoundedRect(r.translated(0, 4), 14, 14);
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  grad.setColorAt(0, colour.lighter(135));
  grad.setColorAt(1, colour.darker(115));
  p.setBrush(grad);
  p.setPen(QPen(colour.darker(150), 1.5));
  p.drawRoundedRect(r, 14, 14);
  p.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
  // The highlight starts and ends 14 pixels in, matching the corner radius, so it stays on the
  // straight top edge.
  p.drawLine(QPointF(r.left() + 14, r.top() + 2), QPointF(r.right() - 14, r.top() + 2));
  // The symbol takes the top 45% of the face, inset 28 pixels at each side, leaving the bottom for
  // the caption.
  DrawSymbol(p, symbol, QRectF(r.left() + 28, r.top() + 14, r.width() - 56, r.height() * 0.45));
  p.setPen(Qt::white);
  p.setFont(Font("NanumSquare", 15, true));
  // The caption band is 36 pixels high and ends 6 pixels above the bottom edge. Word wrap lets a
  // long caption break onto two lines.
  p.drawText(QRectF(r.left(), r.bottom() - 42, r.width(), 36), Qt::AlignCenter | Qt::TextWordWrap,
             caption);
  p.restore();
}

QImage Background() {
  QImage img(g::kPictureWidth, g::kPictureHeight, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(0, 0, 0, g::kPictureHeight);
  sky.setColorAt(0, QColor(18, 52, 92));
  sky.setColorAt(1, QColor(6, 22, 44));
  // The sky gradient covers every pixel, so the image's uninitialised contents never show.
  p.fillRect(img.rect(), sky);
  QRadialGradient glow(QPointF(g::kPictureWidth / 2.0, g::kPictureHeight * 0.45), 520);
  glow.setColorAt(0, QColor(70, 130, 190, 90));
  glow.setColorAt(1, QColor(70, 130, 190, 0));
  // The glow fades to zero alpha at a radius of 520 pixels around a point slightly above centre,
  // so it blends into the sky.
  p.fillRect(img.rect(), glow);

  // Title strip beside the minimise button.
  p.setPen(QColor(230, 238, 248));
  p.setFont(Font("NanumSquare", 34, true));
  // The title uses fixed picture coordinates rather than a form rectangle.
  p.drawText(QRectF(150, 40, 700, 50), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("PLUMVALE-X"));
  p.setFont(Font("NanumGothic", 17));
  p.setPen(QColor(170, 194, 222));
  p.drawText(QRectF(152, 86, 700, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("매장 프로그램 실행 화면"));

  // Minimise: a small rounded face with a bar.
  const QRectF m = P(g::kSpeedButton7).adjusted(4, 4, -4, -4);
  p.setPen(QPen(QColor(150, 180, 215), 1.5));
  p.setBrush(QColor(34, 76, 124));
  p.drawRoundedRect(m, 10, 10);
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
  // The bar sits 18 pixels above the face's bottom, 16 pixels in from each side.
  p.drawLine(QPointF(m.left() + 16, m.bottom() - 18), QPointF(m.right() - 16, m.bottom() - 18));

  // The centre panel between the two button columns.
  const QRectF centre(P(g::kListBox1).left(), P(g::kSpeedButton1).top(), P(g::kListBox1).width(),
                      P(g::kSpeedButton10).bottom() - P(g::kSpeedButton1).top());
  p.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
  p.setBrush(QColor(255, 255, 255, 18));
  // The panel's width is taken from the list box, and its height spans from the top of
  // SpeedButton1 to the bottom of SpeedButton10.
  p.drawRoundedRect(centre, 18, 18);
  p.setPen(QColor(200, 216, 236));
  p.setFont(Font("NanumSquare", 24, true));
  p.drawText(centre.adjusted(20, 40, -20, 0), Qt::AlignHCenter | Qt::AlignTop,
             QString::fromUtf8("오늘도 좋은 하루 되세요"));
  p.setFont(Font("NanumGothic", 16));
  p.drawText(centre.adjusted(24, 110, -24, -20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             QString::fromUtf8("왼쪽과 오른쪽의 단추를 눌러 포스, 라디오, 상품권 단말기를 실행하고 "
                               "홈페이지를 열 수 있습니다."));

  // The buttons are drawn after the panel, so their faces sit on top of it.
  Button(p, g::kSpeedButton1, QColor(34, 120, 200), Symbol::Pos, QString::fromUtf8("포스 실행"));
  Button(p, g::kSpeedButton2, QColor(40, 150, 120), Symbol::Web,
         QString::fromUtf8("제품 홈페이지"));
  Button(p, g::kSpeedButton10, QColor(130, 90, 200), Symbol::Terminal,
         QString::fromUtf8("상품권 단말기"));
  Button(p, g::kSpeedButton4, QColor(220, 140, 40), Symbol::Service, QString::fromUtf8("A/S 요청"));
  Button(p, g::kSpeedButton3, QColor(200, 80, 120), Symbol::Radio,
         QString::fromUtf8("매장 라디오"));
  Button(p, g::kSpeedButton6, QColor(190, 50, 50), Symbol::Power, QString::fromUtf8("전원 끄기"));
  return img;
}

// A cog on transparent-looking navy, reduced to a 256-colour palette.
QImage Glyph() {
  QImage img(32, 32, QImage::Format_RGB32);
  // RGB32 has no alpha channel, so the navy fill stands in for transparency.
  img.fill(QColor(18, 52, 92));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving the origin to the centre lets each tooth be drawn at the same place and then turned by
  // 45 degrees.
  p.translate(16, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 230, 242));
  for (int i = 0; i < 8; ++i) {
    // Each tooth spans radius 7 to 14. The body circle of radius 9.5 covers the tooth's inner end.
    p.drawRect(QRectF(-2.5, -14, 5, 7));
    p.rotate(45);
  }
  p.drawEllipse(QPointF(0, 0), 9.5, 9.5);
  p.setBrush(QColor(18, 52, 92));
  // The hole is painted in the background colour, because the image has no transparency to cut it
  // with.
  p.drawEllipse(QPointF(0, 0), 4, 4);
  // Ending the painter before the conversion makes sure all drawing is in the image that gets
  // converted.
  p.end();
  return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

bool Save(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Success requires both opening the file and writing every byte. Truncate lets a shorter file
  // replace a longer one.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  // A QGuiApplication must exist before fonts and QPainter text can be used.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qov_desktoppics OUTPUT_FOLDER\n");
    // Exit code 2 is for wrong usage and 1 for a picture that could not be written.
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // The mkpath result is not checked; a folder that cannot be made shows up as a failed save
  // below.
  QDir().mkpath(dir);
  QString error;
  // JPEG quality 90. An empty result counts as failure, just as a failed Save does.
  const QByteArray jpeg = qov::platform::EncodeJpeg(Background(), 90, &error);
  if (jpeg.isEmpty() || !Save(dir + QStringLiteral("/background.jpg"), jpeg)) {
    std::fprintf(stderr, "background.jpg: %s\n", qPrintable(error));
    return 1;
  }
  // The glyph is already 8-bit indexed, so the BMP is written with its palette.
  if (!Glyph().save(dir + QStringLiteral("/settings.bmp"), "BMP")) {
    std::fprintf(stderr, "settings.bmp could not be written\n");
    return 1;
  }
  return 0;
}
