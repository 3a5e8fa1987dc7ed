#include "support/MainWindowTest.h"

#include <QTest>

void MainWindowTest::SetUp()
{
    window = std::make_unique<MyApplication>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void MainWindowTest::TearDown()
{
    window.reset();
}
