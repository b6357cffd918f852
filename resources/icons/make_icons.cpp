// Draws the status display's icons: CommandImages (24 x 24) and ObjectImages (16 x 16).
//
//   vorn_make_icons <output folder>     (run with QT_QPA_PLATFORM=offscreen if there is no display)
//
// Writes command_NN.png (with command_NN@1.5x.png and command_NN@2x.png for higher densities)
// and object_NN.png. Every icon has a dark outline and saturated fill so it reads on light and
// dark tool bars alike; the "dark" variants are drawn light for the Dark style's boxes.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Outline is the default edge for Disc and most shapes; LightOutline replaces it only in the dark
// variants.
const QColor Outline(0x1E, 0x2A, 0x38);
const QColor LightOutline(0xE8, 0xEE, 0xF4);
const QColor Blue(0x2F, 0x7F, 0xD8);
const QColor DarkBlue(0x1A, 0x4F, 0x8F);
const QColor Red(0xD9, 0x36, 0x2B);
const QColor Green(0x2E, 0x9E, 0x4F);
const QColor Amber(0xF2, 0xB1, 0x27);
const QColor Grey(0x8C, 0x98, 0xA6);
const QColor White(0xFF, 0xFF, 0xFF);

using TDraw = std::function<void(QPainter&)>;

// The drawings are laid out for the icon's size at 96 dpi; a larger form draws the same shapes
// scaled, so that it is as sharp at 144 and 192 dpi as the small one at 96.
QImage Render(int size, const TDraw& draw, double scale = 1.0) {
    // 24 at scale 1.5 gives 36 pixels and at 2.0 gives 48; qRound keeps other products whole.
    const int pixels = qRound(size * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so it is cleared to transparent and corners outside
    // the shapes stay see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling the painter lets every drawing use 96-dpi coordinates. Pen widths scale too, so a
    // 1.0 pen becomes 2 pixels at 2x.
    p.scale(scale, scale);
    draw(p);
    return image;
}

// Round joins and caps soften the ends of thick strokes such as the kill cross and the ticks.
QPen Pen(const QColor& color, double width = 1.0) {
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The 19-unit circle at 2.5 with a 1-unit pen spans 2 to 22, leaving a 2-unit margin in the 24
// canvas. The half-unit coordinates put a 1-unit pen on whole pixel columns at 96 dpi.
void Disc(QPainter& p, const QColor& fill, const QColor& outline = Outline) {
    p.setPen(Pen(outline));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
}

// Leaves this font and pen set on the painter, so anything drawn after it must set its own.
void CenteredText(QPainter& p, const QRectF& r, const QString& text, int pixelSize, bool bold,
                  const QColor& color) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// ------------------------------------------------------------------ commands (24 x 24)

void DrawExit(QPainter& p) {
    // An open door with an arrow leaving through it.
    p.setPen(Pen(Outline));
    // The frame is drawn first. The darker leaf polygon then hangs from its left edge as the
    // opened door.
    p.setBrush(QColor(0xB0, 0x7A, 0x45));
    p.drawRect(QRectF(3.5, 2.5, 11, 19));
    p.setBrush(QColor(0x6B, 0x45, 0x22));
    QPolygonF leaf;
    leaf << QPointF(3.5, 2.5) << QPointF(9.5, 5.5) << QPointF(9.5, 22.5) << QPointF(3.5, 21.5);
    p.drawPolygon(leaf);
    // The shaft runs from x 11 to 16 between y 10 and 14, and the head widens to 6.5 to 17.5 with
    // its tip at x 22. It is drawn last, so it overlaps the frame.
    QPainterPath arrow;
    arrow.moveTo(11, 10);
    arrow.lineTo(16, 10);
    arrow.lineTo(16, 6.5);
    arrow.lineTo(22, 12);
    arrow.lineTo(16, 17.5);
    arrow.lineTo(16, 14);
    arrow.lineTo(11, 14);
    arrow.closeSubpath();
    p.setBrush(Green);
    p.drawPath(arrow);
}

void DrawHelp(QPainter& p) {
    Disc(p, Blue);
    // The text square covers the disc, so the "?" lands in its centre.
    CenteredText(p, QRectF(2, 2, 20, 20), QStringLiteral("?"), 16, true, White);
}

void DrawAbout(QPainter& p) {
    Disc(p, Blue);
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    // A 3-unit dot above a rounded bar forms an "i".
    p.drawEllipse(QRectF(10.5, 5.5, 3, 3));
    p.drawRoundedRect(QRectF(10.5, 10, 3, 8.5), 1, 1);
}

void DrawResetArrow(QPainter& p, const QColor& fill, const QColor& outline) {
    // A circular arrow turning clockwise.
    QPainterPath ring;
    const QRectF outer(3, 3, 18, 18);
    const QRectF inner(7.5, 7.5, 9, 9);
    // The outer arc starts at 100° and sweeps 290° in Qt's positive, counter-clockwise direction,
    // ending at 30°. The inner arc returns from 30° by -290° to 100°, leaving a 70° gap between
    // 30° and 100°.
    ring.arcMoveTo(outer, 100);
    ring.arcTo(outer, 100, 290);
    ring.arcTo(inner, 30, -290);
    ring.closeSubpath();
    QPainterPath head;
    head.moveTo(12.5, 0.8);
    head.lineTo(12.5, 11.2);
    head.lineTo(6.3, 6.0);
    head.closeSubpath();
    p.setPen(Pen(outline));
    p.setBrush(fill);
    // Uniting the ring with the triangular head lets the pen trace one contour, with no seam where
    // they meet.
    p.drawPath(ring.united(head));
}

void DrawReset(QPainter& p) {
    DrawResetArrow(p, Blue, Outline);
}

void DrawResetDark(QPainter& p) {
    // This is command 13, the same arrow with a lighter fill and light outline for the Dark style.
    DrawResetArrow(p, QColor(0x9F, 0xD0, 0xFF), LightOutline);
}

void DrawKill(QPainter& p) {
    Disc(p, Red);
    // The 3-unit white strokes from 8.5 to 15.5 stay inside the disc, which spans 2.5 to 21.5.
    p.setPen(Pen(White, 3));
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

void Window(QPainter& p, const QRectF& r, const QColor& title, const QColor& body) {
    p.setPen(Pen(Outline));
    p.setBrush(body);
    p.drawRect(r);
    p.setBrush(title);
    // The title bar is 4 units high and is drawn over the top of the body with the same outline.
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 4));
}

void DrawBringToFront(QPainter& p) {
    Window(p, QRectF(2.5, 2.5, 13, 11), Grey, QColor(0xDD, 0xE3, 0xEA));
    // The front window is drawn second, so it covers the back window's lower-right corner. The
    // green strokes meet at (12, 14.5), where two short strokes form the head and the diagonal
    // forms the shaft.
    Window(p, QRectF(8.5, 9.5, 13, 12), Blue, White);
    p.setPen(Pen(Green, 2));
    p.drawLine(QPointF(12, 18.5), QPointF(12, 14.5));
    p.drawLine(QPointF(12, 14.5), QPointF(16, 14.5));
    p.drawLine(QPointF(12, 14.5), QPointF(17.5, 20));
}

void DrawSettings(QPainter& p) {
    // A gear: twelve teeth around a ring.
    QPainterPath gear;
    const QPointF c(12, 12);
    const int teeth = 8;
    // Sixteen steps of π/8 alternate between radius 10 (even i) and 7.2 (odd i), and each adds a
    // chord from a0 to a1. This gives eight teeth, with lineTo(p0) forming their radial sides; i =
    // 0 spans -π/16 to π/16, centring the first tooth on the positive x axis.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? 10.0 : 7.2;
        const QPointF p0 = c + QPointF(r * std::cos(a0), r * std::sin(a0));
        const QPointF p1 = c + QPointF(r * std::cos(a1), r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 3.2, 3.2);
    p.setPen(Pen(Outline));
    p.setBrush(Grey);
    // Subtracting the hole leaves the centre transparent, so the tool bar shows through.
    p.drawPath(gear.subtracted(hole));
}

void DrawGlobe(QPainter& p) {
    Disc(p, QColor(0x3A, 0x9A, 0xD9));
    p.setPen(Pen(White, 1.2));
    p.setBrush(Qt::NoBrush);
    // The meridian ellipse is 8 wide. The parallels at y 7.5 and 16.5 start at x 4.8 so that they
    // end near the rim.
    p.drawEllipse(QRectF(8, 2.5, 8, 19));
    p.drawLine(QPointF(12, 2.5), QPointF(12, 21.5));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    p.drawLine(QPointF(4.8, 7.5), QPointF(19.2, 7.5));
    p.drawLine(QPointF(4.8, 16.5), QPointF(19.2, 16.5));
    // The outline is drawn last, over the white line ends; the brush is still NoBrush, so the disc
    // is not refilled.
    p.setPen(Pen(Outline));
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
}

// 21 by 14 is a 3:2 rectangle, and its half-unit corners keep the outline crisp.
const QRectF FlagRect(1.5, 5.5, 21, 14);

void GermanFlag(QPainter& p) {
    p.setPen(Qt::NoPen);
    // h is 14 / 3 ≈ 4.67, so the inner stripe edges fall between pixels and are antialiased.
    const double h = FlagRect.height() / 3;
    p.fillRect(QRectF(FlagRect.left(), FlagRect.top(), FlagRect.width(), h),
               QColor(0x10, 0x10, 0x10));
    p.fillRect(QRectF(FlagRect.left(), FlagRect.top() + h, FlagRect.width(), h),
               QColor(0xDD, 0x00, 0x00));
    p.fillRect(QRectF(FlagRect.left(), FlagRect.top() + 2 * h, FlagRect.width(), h),
               QColor(0xFF, 0xCE, 0x00));
    // The outline comes after the stripes so that the fills cannot cover it.
    p.setPen(Pen(Outline));
    p.setBrush(Qt::NoBrush);
    p.drawRect(FlagRect);
}

void EnglishFlag(QPainter& p) {
    // The clip keeps the 3.5-wide diagonals, whose square caps overrun the corners, inside the
    // flag. restore drops the clip before the outline, so the outline is not cut in half.
    p.save();
    p.setClipRect(FlagRect);
    p.fillRect(FlagRect, QColor(0x01, 0x21, 0x69));
    p.setPen(QPen(White, 3.5));
    p.drawLine(FlagRect.topLeft(), FlagRect.bottomRight());
    p.drawLine(FlagRect.bottomLeft(), FlagRect.topRight());
    p.setPen(QPen(QColor(0xC8, 0x10, 0x2E), 1.2));
    p.drawLine(FlagRect.topLeft(), FlagRect.bottomRight());
    p.drawLine(FlagRect.bottomLeft(), FlagRect.topRight());
    p.setPen(Qt::NoPen);
    // The centre is (12, 12.5). The red cross, 3.5 wide, sits on the white one, 6 wide, leaving
    // 1.25 of white on each side.
    const QPointF c = FlagRect.center();
    p.fillRect(QRectF(c.x() - 3, FlagRect.top(), 6, FlagRect.height()), White);
    p.fillRect(QRectF(FlagRect.left(), c.y() - 3, FlagRect.width(), 6), White);
    p.fillRect(QRectF(c.x() - 1.75, FlagRect.top(), 3.5, FlagRect.height()),
               QColor(0xC8, 0x10, 0x2E));
    p.fillRect(QRectF(FlagRect.left(), c.y() - 1.75, FlagRect.width(), 3.5),
               QColor(0xC8, 0x10, 0x2E));
    p.restore();
    p.setPen(Pen(Outline));
    p.setBrush(Qt::NoBrush);
    p.drawRect(FlagRect);
}

// The badge that marks the language chosen explicitly.
void ChosenBadge(QPainter& p) {
    // The 10-unit disc spans 13.5 to 23.5 in the bottom-right corner, over the flag drawn before
    // it (commands 9 and 11).
    p.setPen(Pen(Outline));
    p.setBrush(Green);
    p.drawEllipse(QRectF(13.5, 13.5, 10, 10));
    p.setPen(Pen(White, 1.8));
    QPolygonF tick;
    tick << QPointF(15.8, 18.6) << QPointF(17.9, 20.7) << QPointF(21.3, 16.3);
    p.drawPolyline(tick);
}

void DrawStyle(QPainter& p) {
    // A painter's palette with three colour dots.
    QPainterPath board;
    board.addEllipse(QRectF(2.5, 3.5, 19, 17));
    QPainterPath thumb;
    thumb.addEllipse(QRectF(12, 13, 5, 5));
    p.setPen(Pen(Outline));
    p.setBrush(QColor(0xE8, 0xC8, 0x94));
    // Subtracting the thumb hole makes it transparent rather than painted.
    p.drawPath(board.subtracted(thumb));
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    p.drawEllipse(QRectF(6, 7, 4, 4));
    p.setBrush(Blue);
    p.drawEllipse(QRectF(11, 6, 4, 4));
    p.setBrush(Green);
    p.drawEllipse(QRectF(5.5, 12.5, 4, 4));
}

void DrawViewStatus(QPainter& p) {
    // A signal lamp: red, amber, green.
    p.setPen(Pen(Outline));
    p.setBrush(QColor(0x3A, 0x44, 0x50));
    p.drawRoundedRect(QRectF(7.5, 1.5, 9, 21), 2, 2);
    const QColor lamps[] = {Red, Amber, Green};
    // Lamps sit at y 3.5, 10 and 16.5, each 5 tall, inside the housing from 1.5 to 22.5.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lamps[i]);
        p.drawEllipse(QRectF(9.5, 3.5 + i * 6.5, 5, 5));
    }
}

void DrawViewQueues(QPainter& p) {
    // Stacked frames waiting in a queue.
    p.setPen(Pen(Outline));
    // i = 0 is the amber frame at the bottom (y 17.5), and the blue ones stack upward at 12.5, 7.5
    // and 2.5. Each is 3.5 tall, leaving 1.5-unit gaps.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 0 ? Amber : Blue);
        p.drawRect(QRectF(4.5, 17.5 - i * 5, 15, 3.5));
    }
}

void DrawViewMsgRate(QPainter& p) {
    // A gauge with its needle.
    p.setPen(Pen(Outline));
    p.setBrush(White);
    QPainterPath dial;
    dial.moveTo(2.5, 18.5);
    // The 24-high rectangle topped at 6.5 puts the ellipse centre at y 18.5. The arc from 180°
    // sweeping -180° is its upper half from (2.5, 18.5) to the right, and closeSubpath adds the
    // flat base.
    dial.arcTo(QRectF(2.5, 6.5, 19, 24), 180, -180);
    dial.closeSubpath();
    p.drawPath(dial);
    p.setPen(Pen(Green, 2));
    // drawArc takes sixteenths of a degree: green covers 180° to 120° on the left, and red covers
    // 60° to 0° on the right.
    p.drawArc(QRectF(5, 9, 14, 19), 180 * 16, -60 * 16);
    p.setPen(Pen(Red, 2));
    p.drawArc(QRectF(5, 9, 14, 19), 60 * 16, -60 * 16);
    p.setPen(Pen(Outline, 1.8));
    // The needle runs from the pivot at (12, 18) toward the upper right, into the red side.
    p.drawLine(QPointF(12, 18), QPointF(17, 10.5));
    p.setBrush(Outline);
    p.drawEllipse(QPointF(12, 18), 1.5, 1.5);
}

void DrawViewFilter(QPainter& p) {
    QPolygonF funnel;
    // Six points form a wide rim narrowing to a stem from x 10 to 14, whose bottom slopes from
    // (14, 20.5) down to (10, 22.5).
    funnel << QPointF(2.5, 3.5) << QPointF(21.5, 3.5) << QPointF(14, 12.5) << QPointF(14, 20.5)
           << QPointF(10, 22.5) << QPointF(10, 12.5);
    p.setPen(Pen(Outline));
    p.setBrush(Blue);
    p.drawPolygon(funnel);
}

void DrawViewOptions(QPainter& p) {
    // Two check boxes, one ticked.
    for (int i = 0; i < 2; ++i) {
        // The boxes are at y 3.5 and 13.5; the tick drawn after the loop falls inside the first
        // box only.
        const double y = 3.5 + i * 10;
        p.setPen(Pen(Outline));
        p.setBrush(White);
        p.drawRect(QRectF(2.5, y, 7, 7));
        p.setBrush(Grey);
        p.drawRect(QRectF(12.5, y + 2, 9, 3));
    }
    p.setPen(Pen(Green, 2));
    QPolygonF tick;
    tick << QPointF(4, 7) << QPointF(5.8, 9) << QPointF(8.8, 4.8);
    p.drawPolyline(tick);
}

void DrawViewHandles(QPainter& p) {
    p.setPen(Pen(Outline));
    p.setBrush(QColor(0xEE, 0xF2, 0xF6));
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 3, 3);
    CenteredText(p, QRectF(2, 2, 20, 20), QStringLiteral("#"), 15, true, DarkBlue);
}

void DrawIdentify(QPainter& p) {
    // A lamp giving off rays.
    p.setPen(Pen(Amber, 1.6));
    for (int i = 0; i < 5; ++i) {
        // i from 0 to 4 gives a from π to 2π, where sin ≤ 0 with y pointing down, so the rays fan
        // over the upper half around (12, 10). For i = 2 the ray runs from (12, 2.5) to (12,
        // -0.5).
        const double a = M_PI * (1.0 + i / 4.0);
        p.drawLine(QPointF(12 + 7.5 * std::cos(a), 10 + 7.5 * std::sin(a)),
                   QPointF(12 + 10.5 * std::cos(a), 10 + 10.5 * std::sin(a)));
    }
    p.setPen(Pen(Outline));
    p.setBrush(QColor(0xFF, 0xDD, 0x55));
    // The bulb has centre (12, 10) and radius 4.5, so the rays start 3 units clear of it; the grey
    // base sits below.
    p.drawEllipse(QRectF(7.5, 5.5, 9, 9));
    p.setBrush(Grey);
    p.drawRect(QRectF(9.5, 15.5, 5, 5));
}

// ------------------------------------------------------------------ objects (16 x 16)

void DrawHardware(QPainter& p, const QColor& outline, const QColor& body) {
    // A bus interface: a device with a cable and three pins.
    p.setPen(Pen(outline));
    // The outline and body come from the caller, so object 1 can swap both for the dark variant.
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 4.5, 11, 8), 1.5, 1.5);
    p.setBrush(Green);
    p.drawRect(QRectF(3.5, 6.5, 2, 2));
    p.setBrush(Amber);
    p.drawRect(QRectF(7.5, 6.5, 2, 2));
    // The cable leaves the right edge at x 12.5 and bends down to y 14.5.
    p.setPen(Pen(outline, 1.5));
    p.drawLine(QPointF(12.5, 8.5), QPointF(15, 8.5));
    p.drawLine(QPointF(15, 8.5), QPointF(15, 14.5));
}

void DrawClient(QPainter& p) {
    // An application window.
    p.setPen(Pen(Outline));
    p.setBrush(White);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    // The title bar is 3 units high, drawn over the top of the white body.
    p.setBrush(Blue);
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(Pen(Grey));
    p.drawLine(QPointF(3.5, 8.5), QPointF(11.5, 8.5));
    p.drawLine(QPointF(3.5, 10.5), QPointF(9.5, 10.5));
}

void DrawNetwork(QPainter& p, const QColor& line, const QColor& outline) {
    // Three nodes on one bus.
    p.setPen(Pen(line, 1.5));
    p.drawLine(QPointF(1.5, 12.5), QPointF(14.5, 12.5));
    // The stubs at x 3.5, 8 and 12.5 meet the box centres, since the boxes start at 1.5, 6 and
    // 10.5 and are 4 wide. They end at y 8, the boxes' bottom edge of 7.5 plus half the pen.
    for (double x : {3.5, 8.0, 12.5})
        p.drawLine(QPointF(x, 12.5), QPointF(x, 8));
    p.setPen(Pen(outline));
    const QColor nodes[] = {Blue, Green, Amber};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(nodes[i]);
        p.drawRect(QRectF(1.5 + i * 4.5, 3.5, 4, 4));
    }
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG"))
        return true;
    // Reports the path and returns false without stopping; the caller decides the exit status.
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // QDir only joins the folder with file names here; Save does the writing.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Position in this array becomes the NN in command_NN, so inserting or reordering entries
    // renumbers the files.
    const TDraw commands[] = {
        DrawExit,         // 0 FileExit
        DrawHelp,         // 1 HelpContents
        DrawAbout,        // 2 HelpAbout
        DrawReset,        // 3 ClientReset, HwReset
        DrawKill,         // 4 kill commands
        DrawBringToFront, // 5 ClientBringToFront
        DrawSettings,     // 6 Settings submenu
        DrawGlobe,        // 7 Language submenu
        GermanFlag,       // 8 LanguageGerman
        [](QPainter& p) {
            GermanFlag(p);
            ChosenBadge(p);
        },           // 9 German chosen
        EnglishFlag, // 10 LanguageEnglish
        [](QPainter& p) {
            EnglishFlag(p);
            ChosenBadge(p);
        },               // 11 English chosen
        DrawStyle,       // 12 Style submenu
        DrawResetDark,   // 13 reset in the Dark style
        DrawViewStatus,  // 14 ViewStatus
        DrawViewQueues,  // 15 ViewQueues
        DrawViewMsgRate, // 16 ViewMsgRate
        DrawViewFilter,  // 17 ViewFilter
        DrawViewOptions, // 18 ViewOptions
        DrawViewHandles, // 19 ViewHandles
        DrawIdentify,    // 20 HwIdentify
    };
    // Indices likewise become object_NN; entries 1 and 4 are the light-on-dark variants of 0 and
    // 3.
    const TDraw objects[] = {
        [](QPainter& p) { DrawHardware(p, Outline, QColor(0x5A, 0x6B, 0x7D)); },      // 0
        [](QPainter& p) { DrawHardware(p, LightOutline, QColor(0x9A, 0xAB, 0xBD)); }, // 1 dark
        DrawClient,                                                                   // 2
        [](QPainter& p) { DrawNetwork(p, Outline, Outline); },                        // 3
        [](QPainter& p) { DrawNetwork(p, LightOutline, LightOutline); },              // 4 dark
    };
    // Failures are accumulated with &=, so one failed save does not stop the rest, and the exit
    // status is 1 if any failed.
    bool ok = true;
    int i = 0;
    // Tool-bar and menu icons in three forms: 24 px, and 36 and 48 px for 1.5 and 2 times the
    // density.
    for (const TDraw& draw : commands) {
        // The argument is zero-padded to two digits, so i = 3 gives "command_03". i++ advances
        // once per drawing, not once per file.
        const QString stem = QStringLiteral("command_%1").arg(i++, 2, 10, QChar(u'0'));
        ok &= Save(Render(24, draw), out.filePath(stem + QStringLiteral(".png")));
        ok &= Save(Render(24, draw, 1.5), out.filePath(stem + QStringLiteral("@1.5x.png")));
        ok &= Save(Render(24, draw, 2.0), out.filePath(stem + QStringLiteral("@2x.png")));
    }
    // The objects are numbered from 00 again.
    i = 0;
    for (const TDraw& draw : objects)
        ok &= Save(Render(16, draw),
                   out.filePath(QStringLiteral("object_%1.png").arg(i++, 2, 10, QChar(u'0'))));
    return ok ? 0 : 1;
}
