/*
 * Turns the text of one dialog field, chosen by a member pointer, into a double; unparsable text
 * gives 0, and the default text serves only when there is no dialog.
 */
#include "fitting/FittingPreferences.h"

#include "app/MyApplication.h"
#include "app/PreferencesDlg.h"

#include <QLineEdit>

namespace {

double preferenceValue(QLineEdit* PreferencesDlg::*field, const char* defaultText)
{
    if (g_mainWindow && g_mainWindow->preferences)
        return (g_mainWindow->preferences->*field)->text().toDouble();
    return QString(defaultText).toDouble();
}

} // namespace

double edgeTolerance()
{
    return preferenceValue(&PreferencesDlg::edgeToleranceEdit, "0.000004");
}

double dihedralAngle()
{
    return preferenceValue(&PreferencesDlg::dihedralLineEdit, "30");
}
