#pragma once

// Address space held back for the moment memory runs out. Once armed, a request to operator new
// that cannot be served lets one part of it go before std::bad_alloc is thrown, so that the
// destructors that run while the exception unwinds (many of VTK's allocate, and cannot throw)
// find memory; a request made while its thread unwinds takes a part and is served. Arming again
// after a command that ran out takes back what was let go, as far as memory is there again.
// Arming installs the program's std::new_handler.
void armMemoryReserve();

// How many of the reserve's parts are held now.
int memoryReserveParts();
