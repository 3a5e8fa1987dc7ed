#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>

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
