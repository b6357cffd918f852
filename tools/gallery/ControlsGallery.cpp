/*
 * Builds the gallery window. The constructor sets the font and fills one image list with every
 * object image, then lays out one captioned tab strip per entry of TabStyles and, below them, a
 * single row of five buttons. All positions and sizes are written in 96-dpi pixels and pass
 * through Scaled, so the window's fixed size and every child's geometry grow together with the
 * density given to the constructor. The tab strips and the two picture buttons all point at the
 * same m_images, which is parented to the window.
 */
#include "tools/gallery/ControlsGallery.h"

#include "app/ImageLists.h"
#include "controls/KestButton.h"
#include "controls/KestColor.h"
#include "controls/KestImageList.h"
#include "controls/KestMDITabSet.h"

#include <QLabel>

namespace {

struct TStyleName {
    TKestStyle Style;
    const char* Name;
};

// Six rows, shown in this order; each name becomes its row's caption, and the count decides where
// the buttons start.
constexpr TStyleName TabStyles[] = {{stNone, "stNone"},     {stVS2008, "stVS2008"},
                                    {stVS2010, "stVS2010"}, {stVS2012, "stVS2012"},
                                    {stLight, "stLight"},   {stDark, "stDark"}};

constexpr int Width = 700;
constexpr int Margin = 10;
// The caption sits at the row's top and the strip at top + 22, so 22 + 24 = 46 leaves 11 pixels
// before the next row.
constexpr int RowHeight = 57; // a caption line and a 24-pixel strip with space below
constexpr int ButtonHeight = 28;
constexpr int DescribedButtonHeight = 66; // its caption and two lines of description

} // namespace

TControlsGallery::TControlsGallery(int APixelsPerInch, QWidget* AParent)
    : QWidget(AParent), m_pixelsPerInch(APixelsPerInch),
      m_images(new TKestImageList(ObjectImageListSize, this)) {
    setWindowTitle(QStringLiteral("VORN controls gallery"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    setFont(font);
    for (int i = 0; i < ObjectImageCount; ++i)
        m_images->Add(ObjectImage(i));
    AddTabStrips();
    // The buttons start below the last strip row: 10 + 57 * 6 = 352 at 96 dpi.
    const int buttonsTop = Margin + RowHeight * static_cast<int>(std::size(TabStyles));
    AddButtons(buttonsTop);
    // The height is 352 + 66 + 10 = 428 at 96 dpi; all buttons share one top, so the tallest one,
    // the described button, sets it.
    setFixedSize(Scaled(Width), Scaled(buttonsTop + DescribedButtonHeight + Margin));
}

int TControlsGallery::Scaled(int APixels) const {
    // Converts a 96-dpi length to the screen's density: at 144 dpi, 24 becomes 24 * 144 / 96 = 36.
    return MulDiv(APixels, m_pixelsPerInch, 96);
}

void TControlsGallery::AddTabStrips() {
    int top = Margin;
    for (const TStyleName& style : TabStyles) {
        auto* caption = new QLabel(QString::fromLatin1(style.Name), this);
        caption->move(Scaled(Margin), Scaled(top));
        auto* strip = new TKestMDITabSet(this);
        strip->SetImages(m_images);
        strip->SetStartMargin(0);
        strip->SetParentBackground(false);
        const char* texts[] = {"USB", "Second document", "Third",
                               "A tab that is much too long to fit here"};
        for (const char* text : texts) {
            TKestMDITab* tab = strip->Tabs().Add();
            tab->SetText(QString::fromLatin1(text));
            // The dark style gets the dark variant of the hardware image.
            tab->SetImageIndex(style.Style == stDark ? oiHardwareDark : oiHardware);
        }
        // Selects the second tab, "Second document", since the index counts from 0.
        strip->SetTabIndex(1);
        strip->SetStyle(style.Style);
        // Asks the strip to scale itself from 96 dpi to the screen's density; the geometry set
        // below is scaled separately through Scaled.
        strip->ChangeScale(m_pixelsPerInch, 96);
        // The strip sits 22 pixels under its caption and spans the width less both margins, 700 -
        // 20 = 680 at 96 dpi.
        strip->setGeometry(Scaled(Margin), Scaled(top + 22), Scaled(Width - 2 * Margin),
                           Scaled(24));
        top += RowHeight;
    }
}

void TControlsGallery::AddButtons(int ATop) {
    int left = Margin;
    // Each button goes at the current left edge and then moves that edge on by its width plus a
    // 6-pixel gap, and all of them share the row's top ATop.
    auto place = [&](TKestButton* button, int width, int buttonHeight = ButtonHeight) {
        button->setGeometry(Scaled(left), Scaled(ATop), Scaled(width), Scaled(buttonHeight));
        left += width + 6;
    };

    auto* plain = new TKestButton(QStringLiteral("OK"), this);
    plain->SetDefault(true);
    place(plain, 110);

    auto* flat = new TKestButton(QStringLiteral("Flat"), this);
    flat->SetFlat(true);
    flat->SetFlatHotTrack(true);
    place(flat, 110);

    auto* round = new TKestButton(QStringLiteral("Round gradient"), this);
    round->SetShape(bsRoundRect);
    // The radius and the margins are device pixels, so they go through Scaled as well.
    round->SetRoundRectRadius(Scaled(6));
    round->SetGradient(true);
    round->SetColor(HexColor(0xF4F8FC));
    round->SetColorGradient(HexColor(0xC9DBEE));
    place(round, 110);

    auto* picture = new TKestButton(QStringLiteral("Picture &left"), this);
    picture->SetImages(m_images);
    picture->SetImageIndex(oiHardware);
    picture->SetLayout(blLeft);
    picture->SetMargin(Scaled(6));
    place(picture, 110);

    // Only the button's own face draws a description; the platform's face shows the caption alone.
    auto* described = new TKestButton(QStringLiteral("Caption"), this);
    described->SetFlat(true);
    described->SetImages(m_images);
    described->SetImageIndex(oiHardware);
    described->SetLayout(blTopLeft);
    described->SetMargin(Scaled(6));
    // "&&" stands for one ampersand, while a single '&' marks a mnemonic, as in "Picture &left".
    described->SetDescription(
        QStringLiteral("R&&D: a second text, word-wrapped under the caption"));
    // This button is wider (210) and taller (66) than the others so that the description fits.
    place(described, 210, DescribedButtonHeight);
}
