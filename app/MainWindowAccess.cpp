#include "app/MainWindowAccess.h"

#include "app/MyApplication.h"

#include <iostream>

void showErrorBox(const QString& text)
{
    if (g_mainWindow)
        g_mainWindow->errorBox(text);
    else
        std::cerr << text.toStdString() << std::endl;
}

PolyDocWidget* polyDocument()
{
    return g_mainWindow ? g_mainWindow->polyDoc : nullptr;
}

CadDocWidget* cadDocument()
{
    return g_mainWindow ? g_mainWindow->cadDoc : nullptr;
}

QString applicationTitle()
{
    return g_mainWindow ? g_mainWindow->appTitle : MyApplication::defaultTitle();
}
