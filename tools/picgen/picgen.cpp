// Draws the pictures of vouchterm's main form: the header strip, the three page tabs (normal
// and lit), and the two page backgrounds with their buttons, keypad and labelled input boxes.
// The buttons and boxes lie exactly where the form puts its transparent controls.
//
//   qov_picgen OUTPUT_FOLDER
#include "platform/qt/jpeg.h"
#include "vouchterm/FormGeometry.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace g = vouchterm::geometry;

namespace {

const QColor kNavy(14, 42, 74);
const QColor kNavyLight(28, 74, 122);
const QColor kPage(233, 238, 244);
const QColor kPanel(255, 255, 255);
const QColor kPanelLine(196, 207, 220);
const QColor kText(33, 43, 54);
const QColor kMuted(104, 118, 134);
const QColor kAccent(0, 122, 204);

// Turns a form geometry rectangle into a QRect, so that drawings land where the form puts its
// controls.
QRect R(const g::Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// Sizes are in pixels rather than points, so the text has the same size whatever the screen's DPI.
QFont Font(const char* family, int pixels, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void Setup(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
}

// A raised, rounded button face filling r, with a caption.
void Button(QPainter& p, const QRect& r, QColor top, QColor bottom, const QString& caption,
            QColor textColour = Qt::white, int textPixels = 22) {
  p.save();
  // Moving each edge in by half a pixel puts the 1-pixel outline on pixel centres, so it draws
  // sharp inside r and does not spill over it.
  QRectF f = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  // The shadow is the same rounded shape shifted 2 pixels down and drawn in translucent black
  // under the face.
  p.drawRoundedRect(f.translated(0, 2), 7, 7);
  QLinearGradient grad(f.topLeft(), f.bottomLeft());
  grad.setColorAt(0, top);
  grad.setColorAt(1, bottom);
  p.setBrush(grad);
  p.setPen(QPen(bottom.darker(130), 1));
  p.drawRoundedRect(f, 7, 7);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.drawLine(QPointF(f.left() + 7, f.top() + 1.5), QPointF(f.right() - 7, f.top() + 1.5));
  p.setPen(textColour);
  p.setFont(Font("NanumSquare", textPixels, true));
  // The caption is centred on the unadjusted r, so it sits on the control's own centre.
  p.drawText(r, Qt::AlignCenter, caption);
  p.restore();
}

// A white input box around an edit's rectangle, with its label on the left.
void InputBox(QPainter& p, const g::Rect& edit, const QString& label,
              const QString& hint = QString()) {
  p.save();
  // The box reaches 6 pixels past the edit on every side, so the form's edit sits inside the white
  // area.
  const QRect box = R(edit).adjusted(-6, -6, 6, 6);
  p.setPen(QPen(QColor(150, 166, 186), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(QPen(QColor(220, 226, 234), 1));
  p.drawLine(box.left() + 3, box.top() + 2, box.right() - 3, box.top() + 2);
  p.setPen(kText);
  p.setFont(Font("NanumGothic", 17, true));
  // The label fills from x = 40 to 12 pixels left of the box and is right-aligned; for a box
  // starting at x = 200, it spans 40 to 188.
  p.drawText(QRect(40, box.top(), box.left() - 52, box.height()), Qt::AlignRight | Qt::AlignVCenter,
             label);
  if (!hint.isEmpty()) {
    p.setPen(kMuted);
    p.setFont(Font("NanumGothic", 13));
    // The hint starts 8 pixels right of the box and has a fixed width of 120 pixels.
    p.drawText(QRect(box.right() + 8, box.top(), 120, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, hint);
  }
  p.restore();
}

// A white panel with a title bar.
void Panel(QPainter& p, const QRect& r, const QString& title) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 22));
  // The shadow is the panel shape shifted 3 pixels down; the white panel is drawn over it.
  p.drawRoundedRect(QRectF(r).translated(0, 3), 10, 10);
  p.setBrush(kPanel);
  p.setPen(QPen(kPanelLine, 1));
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  // A small accent bar, 5 by 20 pixels, sits to the left of the title text.
  p.drawRoundedRect(QRectF(r.left() + 18, r.top() + 14, 5, 20), 2, 2);
  p.setPen(kText);
  p.setFont(Font("NanumSquare", 19, true));
  p.drawText(QRect(r.left() + 32, r.top() + 10, r.width() - 40, 28),
             Qt::AlignLeft | Qt::AlignVCenter, title);
  p.restore();
}

// The keypad: a recessed tray and the twelve keys at the grid of the form.
void Keypad(QPainter& p) {
  p.save();
  // The tray has fixed coordinates; only the keys inside it take their places from the geometry's
  // key grid.
  const QRect tray(556, 118, 430, 422);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 25));
  p.drawRoundedRect(QRectF(tray).translated(0, 3), 14, 14);
  QLinearGradient bg(tray.topLeft(), tray.bottomLeft());
  bg.setColorAt(0, QColor(52, 64, 80));
  bg.setColorAt(1, QColor(36, 45, 58));
  p.setBrush(bg);
  p.drawRoundedRect(tray, 14, 14);
  p.setPen(QColor(210, 220, 232));
  p.setFont(Font("NanumSquare", 15, true));
  p.drawText(QRect(tray.left() + 20, tray.top() + 12, 300, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("숫자 입력"));
  p.setPen(QColor(150, 164, 182));
  p.setFont(Font("NanumGothic", 12));
  p.drawText(QRect(tray.right() - 240, tray.top() + 12, 220, 24), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8("입력할 칸을 먼저 누르십시오"));
  p.restore();

  for (const g::Key& k : g::kKeypad) {
    const QRect r(k.left, k.top, g::kKeyWidth, g::kKeyHeight);
    const QString hint = QString::fromLatin1(k.hint);
    // The key whose hint is BACK gets a drawn symbol and a small caption; every other key shows
    // its hint as its caption.
    if (hint == QLatin1String("BACK")) {
      Button(p, r, QColor(255, 170, 80), QColor(226, 120, 30), QString());
      // A backspace symbol: a key cap with an arrow point and a cross.
      p.save();
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      // The symbol's centre is 9 pixels above the key's centre, which leaves room for the caption
      // along the bottom edge.
      const QPointF c = QRectF(r).center() - QPointF(0, 9);
      QPainterPath path;
      path.moveTo(c + QPointF(-26, 0));
      path.lineTo(c + QPointF(-12, -14));
      path.lineTo(c + QPointF(24, -14));
      path.lineTo(c + QPointF(24, 14));
      path.lineTo(c + QPointF(-12, 14));
      path.closeSubpath();
      p.drawPath(path);
      p.drawLine(c + QPointF(-2, -6), c + QPointF(12, 6));
      p.drawLine(c + QPointF(12, -6), c + QPointF(-2, 6));
      p.setFont(Font("NanumGothic", 14, true));
      p.drawText(QRect(r.left(), r.bottom() - 26, r.width(), 20), Qt::AlignCenter,
                 QString::fromUtf8("지우기"));
      p.restore();
    } else {
      // A caption of more than one character uses 34 pixels, and a single character uses 40.
      Button(p, r, QColor(255, 255, 255), QColor(214, 222, 232), hint, kText,
             hint.size() > 1 ? 34 : 40);
    }
  }
}

QImage PageBase(const QString& title, const QString& subtitle) {
  // The page is drawn at the form's background size, so the coordinates of the boxes and buttons
  // match the form.
  QImage img(g::kBackgroundWidth, g::kBackgroundHeight, QImage::Format_RGB32);
  img.fill(kPage);
  QPainter p(&img);
  Setup(p);
  p.setPen(kNavy);
  p.setFont(Font("NanumSquare", 30, true));
  p.drawText(QRect(30, 22, 500, 44), Qt::AlignLeft | Qt::AlignVCenter, title);
  p.setPen(kMuted);
  p.setFont(Font("NanumGothic", 15));
  p.drawText(QRect(32, 66, 520, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle);
  // The message strip where the page's message label writes.
  const QRect strip(20, 590, 966, 50);
  p.setPen(QPen(kPanelLine, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(strip).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 236, 236));
  QPainterPath tag;
  // The tag is 112 pixels wide and 1 pixel inside the strip on the top, left and bottom, so the
  // strip's outline stays visible around it.
  tag.addRoundedRect(QRectF(strip.left() + 1, strip.top() + 1, 112, strip.height() - 2), 7, 7);
  p.drawPath(tag);
  p.setPen(QColor(200, 40, 40));
  p.setFont(Font("NanumSquare", 16, true));
  p.drawText(QRect(strip.left(), strip.top(), 114, strip.height()), Qt::AlignCenter,
             QString::fromUtf8("안내"));
  p.setPen(kMuted);
  p.setFont(Font("NanumGothic", 12));
  // This note goes in the 24-pixel band below the message strip.
  p.drawText(QRect(20, 648, 966, 24), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8("숫자는 화면 키패드나 키보드로 입력할 수 있습니다"));
  p.end();
  return img;
}

QImage VoucherPage() {
  QImage img =
      PageBase(QString::fromUtf8("도토패스 로드 이용권"),
               QString::fromUtf8("이용권번호를 넣고 조회하거나, 금액을 넣고 사용을 누르십시오.\n"
                                 "취소할 때는 원거래일과 원거래번호도 넣으십시오."));
  QPainter p(&img);
  Setup(p);
  // The panels are placed by hand around the boxes and buttons, while the boxes and buttons take
  // their places from the geometry.
  Panel(p, QRect(30, 150, 506, 158), QString::fromUtf8("이용권 조회"));
  InputBox(p, g::kEdTno, QString::fromUtf8("이용권번호"));
  Button(p, R(g::kSpeedButton1), QColor(64, 156, 230), QColor(18, 104, 186),
         QString::fromUtf8("조회"));
  Panel(p, QRect(30, 330, 506, 238), QString::fromUtf8("이용권 사용 · 취소"));
  InputBox(p, g::kEdTamt, QString::fromUtf8("이용금액"), QString::fromUtf8("원"));
  InputBox(p, g::kEdTdt, QString::fromUtf8("원거래일"), QString::fromUtf8("예) 20240131"));
  InputBox(p, g::kEdTreg, QString::fromUtf8("원거래번호"), QString::fromUtf8("승인번호"));
  Button(p, R(g::kSpeedButton2), QColor(70, 190, 110), QColor(22, 140, 70),
         QString::fromUtf8("사용"));
  Button(p, R(g::kSpeedButton3), QColor(240, 110, 100), QColor(196, 50, 48),
         QString::fromUtf8("취소"));
  Keypad(p);
  p.end();
  return img;
}

QImage CashPage() {
  QImage img = PageBase(QString::fromUtf8("루루머니 결제"),
                        QString::fromUtf8("바코드번호와 금액을 넣고 승인을 누르십시오.\n"
                                          "취소할 때는 원거래일과 원거래번호도 넣으십시오."));
  QPainter p(&img);
  Setup(p);
  // This page places its panels differently from the voucher page: two boxes share the first panel
  // and two share the second.
  Panel(p, QRect(30, 124, 506, 196), QString::fromUtf8("결제 승인"));
  InputBox(p, g::kEdMno, QString::fromUtf8("바코드번호"));
  InputBox(p, g::kEdMamt, QString::fromUtf8("결제금액"), QString::fromUtf8("원"));
  Button(p, R(g::kSpeedButton5), QColor(70, 190, 110), QColor(22, 140, 70),
         QString::fromUtf8("승인"));
  Panel(p, QRect(30, 340, 506, 200), QString::fromUtf8("결제 취소"));
  InputBox(p, g::kEdMdt, QString::fromUtf8("원거래일"), QString::fromUtf8("예) 20240131"));
  InputBox(p, g::kEdMreg, QString::fromUtf8("원거래번호"), QString::fromUtf8("승인번호"));
  Button(p, R(g::kSpeedButton6), QColor(240, 110, 100), QColor(196, 50, 48),
         QString::fromUtf8("취소"));
  Keypad(p);
  p.end();
  return img;
}

void HeaderBackground(QPainter& p, const QRect& r) {
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  grad.setColorAt(0, kNavyLight);
  grad.setColorAt(1, kNavy);
  p.fillRect(r, grad);
}

QImage Header() {
  // The header matches the size of the form's header image, which Tab also needs to line up its
  // background.
  QImage img(g::kImage1.width, g::kImage1.height, QImage::Format_RGB32);
  QPainter p(&img);
  Setup(p);
  HeaderBackground(p, img.rect());
  p.setPen(QColor(190, 210, 232));
  p.setFont(Font("NanumGothic", 12, true));
  p.drawText(QRect(12, 2, 600, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("도토패스 · 루루머니 가맹점 단말기"));
  // The close area.
  const QRect close = R(g::kImage4).adjusted(20, 6, -4, -6);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.setBrush(QColor(255, 255, 255, 28));
  p.drawRoundedRect(QRectF(close).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // The circled cross sits 34 pixels in from the area's left edge, and the caption starts 56
  // pixels in, to its right.
  const QPointF c(close.left() + 34, close.center().y() + 0.5);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(c, 13, 13);
  p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
  p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
  p.setFont(Font("NanumSquare", 20, true));
  p.drawText(QRect(close.left() + 56, close.top(), close.width() - 60, close.height()),
             Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("종료"));
  // A thin line under the header.
  p.setPen(QPen(kAccent, 3));
  // With a 3-pixel pen centred 2 pixels above the bottom, the line covers the last rows of the
  // image.
  p.drawLine(0, img.height() - 2, img.width(), img.height() - 2);
  p.end();
  return img;
}

enum class Icon { Ticket, Coin, Globe };

// Each icon is drawn centred on c at about 28 pixels across; the painter's state is saved and
// restored, so callers keep their pen and brush.
void DrawIcon(QPainter& p, Icon icon, QPointF c, QColor colour) {
  p.save();
  p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case Icon::Ticket: {
      QPainterPath t;
      const QRectF r(c.x() - 16, c.y() - 10, 32, 20);
      t.addRoundedRect(r, 3, 3);
      p.drawPath(t);
      p.setPen(QPen(colour, 1.5, Qt::DashLine));
      p.drawLine(QPointF(c.x() + 6, r.top() + 2), QPointF(c.x() + 6, r.bottom() - 2));
      break;
    }
    case Icon::Coin:
      p.drawEllipse(c, 14, 14);
      p.setFont(Font("NanumSquare", 15, true));
      p.drawText(QRectF(c.x() - 14, c.y() - 14, 28, 28), Qt::AlignCenter, QString::fromUtf8("₩"));
      break;
    case Icon::Globe:
      p.drawEllipse(c, 14, 14);
      p.drawEllipse(c, 6, 14);
      p.drawLine(c + QPointF(-14, 0), c + QPointF(14, 0));
      break;
  }
  p.restore();
}

// A page tab: normal (dim) or lit (the pressed and hover picture). The tab's lower edge meets
// the page area, so a lit tab looks like the page's own flap.
QImage Tab(const g::Rect& geometry, const QString& caption, Icon icon, bool lit) {
  QImage img(geometry.width, geometry.height, QImage::Format_RGB32);
  QPainter p(&img);
  Setup(p);
  // The header continues behind the tab's rounded corners.
  HeaderBackground(p, QRect(0, -geometry.top, g::kImage1.width, g::kImage1.height));
  QPainterPath shape;
  // The shape starts 5.5 pixels down and is as tall as the image, so its lower rounded corners
  // fall outside the image and the bottom edge comes out straight.
  const QRectF r(3.5, 5.5, geometry.width - 7, geometry.height);
  shape.addRoundedRect(r, 12, 12);
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  if (lit) {
    grad.setColorAt(0, QColor(255, 255, 255));
    // A lit tab fades to the page colour at its bottom, so it blends into the page below.
    grad.setColorAt(1, kPage);
  } else {
    grad.setColorAt(0, QColor(54, 102, 152));
    grad.setColorAt(1, QColor(34, 76, 122));
  }
  p.setPen(QPen(lit ? QColor(255, 255, 255) : QColor(80, 126, 176), 1));
  p.setBrush(grad);
  p.drawPath(shape);
  const QColor text = lit ? kNavy : QColor(224, 234, 246);
  // In a lit tab the icon is drawn in the accent colour and the caption in navy; in a dim tab both
  // use the light text colour.
  DrawIcon(p, icon, QPointF(44, r.top() + 24), lit ? kAccent : text);
  p.setPen(text);
  p.setFont(Font("NanumSquare", 21, true));
  p.drawText(QRectF(70, r.top(), geometry.width - 80, 48), Qt::AlignLeft | Qt::AlignVCenter,
             caption);
  p.end();
  return img;
}

bool Save(const QImage& img, const QString& folder, const char* name) {
  QString error;
  // JPEG quality is 92; an empty result means the encoder failed, and its message is in error.
  const QByteArray bytes = qov::platform::EncodeJpeg(img, 92, &error);
  QFile file(folder + QLatin1Char('/') + QLatin1String(name));
  // When encoding fails, the error printed is the encoder's message; otherwise it is the file's
  // error string.
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "picgen: cannot write %s: %s\n", name,
                 qPrintable(bytes.isEmpty() ? error : file.errorString()));
    return false;
  }
  std::printf("picgen: %s %dx%d, %lld bytes\n", name, img.width(), img.height(),
              static_cast<long long>(bytes.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, while a missing font or a failed write exits with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qov_picgen OUTPUT_FOLDER\n");
    return 2;
  }
  // The QGuiApplication must exist before the font database is queried or any text is painted.
  QGuiApplication app(argc, argv);
  for (const QString& family : {QStringLiteral("NanumSquare"), QStringLiteral("NanumGothic")}) {
    // Qt would use another font in place of a missing family, which would change the layout, so
    // the program stops instead.
    if (!QFontDatabase::families().contains(family)) {
      std::fprintf(stderr, "picgen: font %s missing (Debian package fonts-nanum)\n",
                   qPrintable(family));
      return 1;
    }
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // The &= keeps going after a failed file, so every picture is still attempted and the exit code
  // reports whether any failed.
  bool ok = true;
  ok &= Save(Header(), folder, "header.jpg");
  ok &= Save(Tab(g::kImageButton1, QString::fromUtf8("도토패스 이용권"), Icon::Ticket, false),
             folder, "tab_voucher_up.jpg");
  ok &= Save(Tab(g::kImageButton1, QString::fromUtf8("도토패스 이용권"), Icon::Ticket, true),
             folder, "tab_voucher_down.jpg");
  ok &= Save(Tab(g::kImageButton2, QString::fromUtf8("루루머니"), Icon::Coin, false), folder,
             "tab_cash_up.jpg");
  ok &= Save(Tab(g::kImageButton2, QString::fromUtf8("루루머니"), Icon::Coin, true), folder,
             "tab_cash_down.jpg");
  // The web tab gets only a normal picture; no lit version is written.
  ok &= Save(Tab(g::kImageButton3, QString::fromUtf8("웹 서비스"), Icon::Globe, false), folder,
             "tab_web.jpg");
  ok &= Save(VoucherPage(), folder, "page_voucher.jpg");
  ok &= Save(CashPage(), folder, "page_cash.jpg");
  return ok ? 0 : 1;
}
