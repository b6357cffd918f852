/*
 * Checks the two image lists, command and object. Every valid index must load a distinct image of
 * the list's size with an alpha channel and some opaque pixels. Indices outside the range must
 * load a null image. The Dark variants must be clearly lighter, and the pixmap accessors must
 * match the image data. MeanLightness is the single measure used for both "visible" and "lighter".
 */
#include "app/ImageLists.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

// Mean lightness of the opaque pixels; -1 for an empty image.
double MeanLightness(const QImage& image) {
    // Pixels with alpha below 128 are treated as transparent and skipped. If no pixel is left, the
    // result is -1, so a fully transparent image counts as empty just like a zero-size one.
    double sum = 0;
    int count = 0;
    // Converting to ARGB32 gives pixelColor a real alpha value whatever format the image was
    // stored in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = argb.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            sum += c.lightnessF();
            ++count;
        }
    return count ? sum / count : -1;
}

// Ties one list's count, size and loader together, so the same checks run over both lists.
struct TList {
    const char* Name;
    int Count;
    QSize Size;
    QImage (*Load)(int);
};

const TList Lists[] = {
    {"CommandImages", CommandImageCount, CommandImageListSize, CommandImageData},
    {"ObjectImages", ObjectImageCount, ObjectImageListSize, ObjectImageData},
};

TEST(ImageLists, EveryIndexHoldsADistinctVisibleImageOfTheListSize) {
    for (const TList& list : Lists) {
        SCOPED_TRACE(list.Name);
        std::vector<QImage> images;
        for (int i = 0; i < list.Count; ++i) {
            const QImage image = list.Load(i);
            ASSERT_FALSE(image.isNull()) << i;
            EXPECT_EQ(image.size(), list.Size) << i;
            EXPECT_TRUE(image.hasAlphaChannel()) << i;
            EXPECT_GE(MeanLightness(image), 0) << "image " << i << " is empty";
            // Each image is compared with every earlier one, so two equal entries are reported by
            // both indices.
            for (std::size_t j = 0; j < images.size(); ++j)
                EXPECT_NE(image, images[j]) << i << " equals " << j;
            images.push_back(image);
        }
        // -1 and Count are the first indices outside the range on either side.
        EXPECT_TRUE(list.Load(-1).isNull());
        EXPECT_TRUE(list.Load(list.Count).isNull());
    }
}

// The Dark style's variants are drawn light so that they stand out on dark boxes and bars.
TEST(ImageLists, DarkStyleVariantsAreLighterThanTheirLightStyleCounterparts) {
    // lightnessF runs from 0 to 1, so the Dark variant must be lighter by a fifth of the full
    // scale.
    EXPECT_GT(MeanLightness(CommandImageData(ciResetDark)),
              MeanLightness(CommandImageData(ciReset)) + 0.2);
    EXPECT_GT(MeanLightness(ObjectImageData(oiHardwareDark)),
              MeanLightness(ObjectImageData(oiHardware)) + 0.2);
    EXPECT_GT(MeanLightness(ObjectImageData(oiNetworkDark)),
              MeanLightness(ObjectImageData(oiNetwork)) + 0.2);
}

TEST(ImageLists, PixmapsMatchTheImages) {
    // Pixmaps need a QGuiApplication. argc is taken by reference and must outlive the app, which
    // is why the arguments are locals here.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    EXPECT_EQ(CommandImage(ciExit).toImage().convertToFormat(QImage::Format_ARGB32),
              CommandImageData(ciExit).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(ObjectImage(oiClient).size(), ObjectImageListSize);
    // An index past the end gives a null pixmap, the same as the images do.
    EXPECT_TRUE(ObjectImage(ObjectImageCount).isNull());
}

} // namespace
