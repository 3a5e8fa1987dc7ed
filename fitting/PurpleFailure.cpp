#include "fitting/PurpleFailure.h"

#include <cstdlib>
#include <iostream>

namespace Purple {

void reportBadArgument(const std::string& report)
{
    // Every line end flushes, so the report is whole even if the output is a pipe.
    for (char c : report) {
        if (c == '\n')
            std::cout << std::endl;
        else
            std::cout << c;
    }
    std::exit(1);
}

}
