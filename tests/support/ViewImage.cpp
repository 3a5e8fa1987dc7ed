#include "support/ViewImage.h"

#include "app/MyQVTKWidget.h"

#include <QApplication>
#include <vtkImageData.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

#include <cstdlib>

QImage renderedImage(MyQVTKWidget* view)
{
    QApplication::processEvents();
    view->renderWindow()->Render();
    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(view->renderWindow());
    grab->SetInputBufferTypeToRGB();
    grab->ReadFrontBufferOff();
    grab->Update();
    vtkImageData* data = grab->GetOutput();
    int dims[3];
    data->GetDimensions(dims);
    QImage image(dims[0], dims[1], QImage::Format_RGB888);
    const auto* pixels = static_cast<const unsigned char*>(data->GetScalarPointer());
    for (int y = 0; y < dims[1]; ++y)
        std::copy(pixels + std::size_t(y) * dims[0] * 3, pixels + std::size_t(y + 1) * dims[0] * 3,
                  image.scanLine(dims[1] - 1 - y));
    return image;
}

int countPixels(const QImage& image, const QColor& color, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}
