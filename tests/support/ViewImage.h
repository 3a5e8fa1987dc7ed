#pragma once

#include <QColor>
#include <QImage>

class MyQVTKWidget;

// Renders the view and reads its pixels back (top row first).
QImage renderedImage(MyQVTKWidget* view);
// How many pixels of the image are within tolerance of the colour in every channel.
int countPixels(const QImage& image, const QColor& color, int tolerance = 8);
