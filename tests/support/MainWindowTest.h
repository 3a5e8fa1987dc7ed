#pragma once

#include "app/MyApplication.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh main window, shown and exposed, for each test.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<MyApplication> window;
};
