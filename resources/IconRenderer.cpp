// Renders the program's icons from their vector drawings, each at the size it is shown at.
// Usage: IconRenderer <folder of the drawings> <output folder>; the folder's icons.txt lists,
// a line each, the drawing, the image to write and its size in pixels.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <drawings> <output>\n", argv[0]);
        return 2;
    }
    const QDir drawings(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    QFile manifest(drawings.filePath("icons.txt"));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text) || !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot read %s or make %s\n", qPrintable(manifest.fileName()), qPrintable(output.path()));
        return 1;
    }
    QTextStream lines(&manifest);
    int written = 0;
    while (!lines.atEnd()) {
        const QStringList fields = lines.readLine().split(' ', Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        bool sized = false;
        const int size = fields.size() == 3 ? fields[2].toInt(&sized) : 0;
        QSvgRenderer drawing(drawings.filePath(fields[0]));
        if (!sized || size <= 0 || !drawing.isValid()) {
            std::fprintf(stderr, "bad icon line or drawing: %s\n", qPrintable(fields.join(' ')));
            return 1;
        }
        // A JPEG has no transparency: its icon stands on white.
        const bool jpeg = fields[1].endsWith(".jpg");
        QImage image(size, size, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.fill(jpeg ? Qt::white : Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter);
        painter.end();
        if (!image.save(output.filePath(fields[1]), jpeg ? "JPG" : "PNG", jpeg ? 95 : -1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output.filePath(fields[1])));
            return 1;
        }
        ++written;
    }
    return written > 0 ? 0 : 1;
}
