// Why the launcher or the sysop tool cannot go on, told in one line (a
// wrong command line's is followed by the usage lines).  Thrown where the
// program cannot go on and caught once in its main (files/program_end.h);
// the game itself never refuses anything.
#pragma once

#include <string>

namespace vantrellis {

struct Refusal {
    std::string what = {};
    std::string path = {};
    int error = 0;

    // "what: PATH: reason of error", the path's control bytes escaped so
    // the line stays one line; the parts that are empty (or 0) left out.
    std::string message() const;
};

}  // namespace vantrellis
