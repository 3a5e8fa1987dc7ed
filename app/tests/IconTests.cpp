#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

const QString images = ":/Karvello/images/";

// The pixels an icon covers at the size it is shown, as a mask.
QImage coverage(const QString& name, int size)
{
    const QImage image = QIcon(images + name).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage mask(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask.setPixel(x, y, qAlpha(image.pixel(x, y)) > 127 ? 0xffffffff : 0);
    return mask;
}

double coveredShare(const QImage& mask)
{
    int covered = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            covered += qGray(mask.pixel(x, y)) != 0;
    return double(covered) / (mask.width() * mask.height());
}

// Intersection over union of the two masks.
double overlap(const QImage& a, const QImage& b)
{
    int both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = qGray(a.pixel(x, y)) != 0, inB = qGray(b.pixel(x, y)) != 0;
            both += inA && inB;
            either += inA || inB;
        }
    return either ? double(both) / either : 1.0;
}

QImage pixels(const QString& name, int size)
{
    return QIcon(images + name).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The share of pixels whose colour or cover differ plainly between the two images.
double differingShare(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                          std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
            differing += d > 128;
        }
    return double(differing) / (a.width() * a.height());
}

double relativeLuminance(double red, double green, double blue)
{
    auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

// The contrast ratio of the image's ink (its colours weighted by their cover) against a light
// grey panel, as the accessibility guidelines measure it.
double contrastOnPanel(const QImage& image)
{
    double red = 0.0, green = 0.0, blue = 0.0, cover = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double a = qAlpha(p) / 255.0;
            red += a * qRed(p);
            green += a * qGreen(p);
            blue += a * qBlue(p);
            cover += a;
        }
    if (cover == 0.0)
        return 1.0;
    const double ink = relativeLuminance(red / cover, green / cover, blue / cover);
    const double panel = relativeLuminance(239, 239, 239);
    return (panel + 0.05) / (ink + 0.05);
}

} // namespace

TEST(Icons, EveryImageOfTheProgramIsDrawnAtItsSize)
{
    const QStringList names = QDir(images).entryList(QDir::Files);
    ASSERT_GE(names.size(), 60);
    for (const QString& name : names) {
        const QImage image(images + name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const int size = name.contains("128") ? 128 : name.contains("64") ? 64 : name.contains("16") ? 16 : 0;
        if (size) {
            EXPECT_EQ(image.size(), QSize(size, size)) << name.toStdString();
        }
        // A pictogram: something is drawn, and not the full square of a swatch (a JPEG has no
        // transparency to tell).
        if (name.endsWith(".png")) {
            const double covered = coveredShare(coverage(name, image.width()));
            EXPECT_GT(covered, 0.05) << name.toStdString();
            EXPECT_LT(covered, 0.9) << name.toStdString();
        }
    }
}

// Toggling icons differ in shape, not only in colour.
TEST(Icons, TogglingPairsDifferInShape)
{
    const std::pair<const char*, const char*> pairs[] = {{"ice32.png", "fire32.png"}, {"eye.png", "eye-close.png"}};
    for (const auto& [on, off] : pairs) {
        for (int size : {16, 32}) {
            EXPECT_LT(overlap(coverage(on, size), coverage(off, size)), 0.5) << on << " / " << off << " at " << size;
        }
    }
}

// The intersection of two discs fills their lens only: the middle, not the parts of either disc
// outside the other.
TEST(Icons, CommonFillsTheLensOfTheTwoDiscs)
{
    const QImage common = pixels("intersect64.png", 64);
    // On the drawing's 32-unit canvas the discs of radius 8.5 stand at x = 12 and x = 20, y = 16.
    const QRgb lens = common.pixel(32, 32);
    EXPECT_GT(qAlpha(lens), 200);
    EXPECT_GT(qBlue(lens), qRed(lens) + 60);
    for (const QPoint outside : {QPoint(14, 32), QPoint(20, 44), QPoint(50, 32), QPoint(44, 20)})
        EXPECT_LT(qAlpha(common.pixel(outside)), 64) << outside.x() << ", " << outside.y();
}

// Making a volume and changing one are told apart at a glance.
TEST(Icons, CreateAndModifyVolumeDiffer)
{
    for (int size : {16, 32}) {
        EXPECT_GT(differingShare(pixels("box32.png", size), pixels("butterfly32.png", size)), 0.25) << size;
    }
}

// The hide button's closed eye stands out on the dock as well as the open one does.
TEST(Icons, TheClosedEyeHasTheContrastOfTheOpenOne)
{
    const double open = contrastOnPanel(pixels("eye.png", 32));
    const double closed = contrastOnPanel(pixels("eye-close.png", 32));
    EXPECT_GE(closed, open);
    EXPECT_GT(closed, 4.5);
}

// The selection commands show four regions as tiles, the selected ones filled: Select All every
// tile, Unselect All none, Reverse Region Selection two, so the three are told apart at 16
// pixels without their tooltips.
TEST(Icons, SelectionCommandsShowTheRegionsSelectedAfterThem)
{
    const auto filled = [](const char* name) {
        const QImage image = pixels(name, 16);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                count += qAlpha(p) > 200 && qBlue(p) > qRed(p) + 80;
            }
        return double(count) / (image.width() * image.height());
    };
    const double all = filled("check16.png"), none = filled("No16.png"), reversed = filled("reverse16.png");
    EXPECT_GT(all, 0.3);
    EXPECT_LT(none, 0.02);
    EXPECT_GT(reversed, 0.15);
    EXPECT_LT(reversed, all - 0.15);
}

// The two conversions' arrows point the ways they convert: towards the CAD face on the left for
// the conversion to CAD, towards the polygons on the right for the other. The arrow runs across
// the top; its head is its tallest part.
TEST(Icons, ConversionArrowsPointTheWayTheyConvert)
{
    const auto headColumn = [](const char* name) {
        const QImage image = pixels(name, 16);
        int tallest = 0, column = -1;
        for (int x = 0; x < image.width(); ++x) {
            int ink = 0;
            for (int y = 0; y < 6; ++y)
                ink += qAlpha(image.pixel(x, y));
            if (ink > tallest) {
                tallest = ink;
                column = x;
            }
        }
        return column;
    };
    EXPECT_LT(headColumn("leftArrow32.png"), 6);
    EXPECT_GT(headColumn("rightArrow32.png"), 9);
}
