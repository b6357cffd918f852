// Draws the About dialog's background picture: resources/about/about.png.
//
//   vorn_make_about <output file>      (run with QT_QPA_PLATFORM=offscreen if there is no display)
//
// The dialog is 410 x 350 at 96 dpi; the picture is drawn at twice that size so that it stays
// sharp when the dialog is scaled for a denser screen. The labels lie on its dark right-hand
// part from x 103 on, in white and light blue, so that part carries no detail of its own.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

const QColor Night(0x0A, 0x19, 0x28);
const QColor Deep(0x15, 0x33, 0x4F);
const QColor Band(0x07, 0x12, 0x1D);
const QColor Steel(0x94, 0xB2, 0xCC);
const QColor Orange(0xFF, 0x81, 0x18);
const QColor NodeFill(0x1F, 0x4E, 0x79);
const QColor Trace(0x22, 0x44, 0x63);

void DrawBackground(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 350);
    sky.setColorAt(0, Night);
    sky.setColorAt(1, Deep);
    p.fillRect(QRectF(0, 0, 410, 350), sky);

    QRadialGradient glow(QPointF(300, 20), 260);
    glow.setColorAt(0, QColor(0x2F, 0x6A, 0x9C, 90));
    glow.setColorAt(1, QColor(0x2F, 0x6A, 0x9C, 0));
    p.fillRect(QRectF(0, 0, 410, 350), glow);

    QLinearGradient band(0, 0, 84, 0);
    band.setColorAt(0, Band);
    band.setColorAt(1, QColor(Band.red(), Band.green(), Band.blue(), 200));
    p.fillRect(QRectF(0, 0, 84, 350), band);
    p.setPen(QPen(QColor(Orange.red(), Orange.green(), Orange.blue(), 170), 0.75));
    p.drawLine(QPointF(84, 0), QPointF(84, 350));
}

// A LIN bus: one line, a master node in orange and slave nodes on stubs.
void DrawBusEmblem(QPainter& p) {
    p.setPen(QPen(Steel, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 64), QPointF(28, 286));
    const qreal nodes[] = {84, 140, 196, 252};
    for (int i = 0; i < 4; ++i) {
        const qreal y = nodes[i];
        p.setPen(QPen(Steel, 1.5));
        p.drawLine(QPointF(28, y), QPointF(40, y));
        const QRectF box(40, y - 12, 30, 24);
        p.setBrush(i == 0 ? Orange : NodeFill);
        p.setPen(QPen(i == 0 ? QColor(0xFF, 0xC0, 0x8A) : Steel, 1.2));
        p.drawRoundedRect(box, 4, 4);
        // Two status lamps per node.
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? Night : Steel);
        p.drawEllipse(QPointF(49, y), 2.4, 2.4);
        p.setBrush(i == 0 ? Night : QColor(0x5E, 0xD0, 0x7A));
        p.drawEllipse(QPointF(59, y), 2.4, 2.4);
        p.setBrush(Qt::NoBrush);
    }
    p.setBrush(Steel);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(28, 64), 3.5, 3.5);
    p.drawEllipse(QPointF(28, 286), 3.5, 3.5);
}

void DrawTitle(QPainter& p) {
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(27);
    bold.setBold(true);
    bold.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(QPointF(103, 48), QStringLiteral("VORN"));
    const qreal after = 103 + QFontMetricsF(bold).horizontalAdvance(QStringLiteral("VORN")) + 8;

    QFont light(QStringLiteral("DejaVu Sans"));
    light.setPixelSize(19);
    p.setFont(light);
    p.setPen(QColor(0xD5, 0xE4, 0xF0));
    p.drawText(QPointF(after, 48), QStringLiteral("Status Display"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(small);
    p.setPen(Steel);
    p.drawText(QPointF(104, 68), QStringLiteral("LIN BUS MONITOR"));

    QLinearGradient rule(103, 0, 390, 0);
    rule.setColorAt(0, Orange);
    rule.setColorAt(1, QColor(Orange.red(), Orange.green(), Orange.blue(), 0));
    p.fillRect(QRectF(103, 80, 287, 1.5), rule);
}

// A faint LIN frame along the bottom: break, sync and data bits as a square wave.
void DrawSignal(QPainter& p) {
    const int bits[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
                        1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1};
    QPainterPath wave;
    const qreal high = 306;
    const qreal low = 322;
    const qreal step = 6;
    qreal x = 14;
    wave.moveTo(x, high);
    int level = 1;
    for (const int bit : bits) {
        if (bit != level) {
            wave.lineTo(x, bit ? high : low);
            level = bit;
        }
        x += step;
        wave.lineTo(x, level ? high : low);
    }
    p.setPen(QPen(Trace, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.setPen(QPen(QColor(0x2E, 0x54, 0x76), 0.75));
    p.drawLine(QPointF(103, 290), QPointF(390, 290));
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorn_make_about <output.png>\n");
        return 2;
    }
    QImage image(820, 700, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(2, 2);
    DrawBackground(p);
    DrawBusEmblem(p);
    DrawTitle(p);
    DrawSignal(p);
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "vorn_make_about: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
