#include "app/MyApplication.h"

void MyApplication::readSettings()
{
}

void MyApplication::writeSettings()
{
}
