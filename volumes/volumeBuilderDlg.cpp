#include "volumes/volumeBuilderDlg.h"

bool g_volumeBuilderActive = false;

volumeBuilderDlg::volumeBuilderDlg(QWidget* parent)
    : QDialog(parent)
{
}

void volumeBuilderDlg::setup()
{
    g_volumeBuilderActive = true;
}

void volumeBuilderDlg::ctrlKeyPressed()
{
}
