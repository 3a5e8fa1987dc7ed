#include "app/CommandGuard.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

class CommandGuardTest : public MainWindowTest
{
};

// What a command's work throws is told in the error box and leaves the command: a failure to get
// memory, the standard one or OpenCASCADE's, as "Out of memory", anything else as the command's
// own failure text.
TEST_F(CommandGuardTest, WhatTheWorkThrowsIsToldAndEndsTheCommand)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        QString told;
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"no memory for OpenCASCADE", [] { throw Standard_OutOfMemory("malloc failed"); }, "Out of memory"},
        {"an OpenCASCADE failure", [] { throw Standard_Failure("no face"); }, "Unable to do it"},
        {"no thread", [] { throw std::runtime_error("pthread_create has failed"); }, "Unable to do it"},
    };
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.name);
        const ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
        EXPECT_FALSE(guardedCommand(
            [&] {
                failing.fail();
                return true;
            },
            "Unable to do it"));
        EXPECT_EQ(box.text, failing.told);
    }
    EXPECT_TRUE(guardedCommand([] { return true; }, "Unable to do it"));
}

} // namespace
