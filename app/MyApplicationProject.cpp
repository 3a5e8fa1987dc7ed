#include "app/MyApplication.h"

void MyApplication::on_actionOpenProject_triggered() {}
void MyApplication::on_actionSaveProject_triggered() {}
void MyApplication::on_actionSave_Project_As_triggered() {}
