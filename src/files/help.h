// --help and --version, answered the same way by every program: on
// standard output, status 0.  Boards never give them, so a program's own
// start is unchanged by them.
#pragma once

#include <optional>
#include <string>

namespace vantrellis {

// For a command line of exactly `--help` or `--version`: writes `usage`
// or "PROGRAM VERSION" and gives the status to end with (2, with a line on
// standard error, when standard output cannot be written).  Otherwise
// nothing.
std::optional<int> answer_help(int argc, char** argv, const char* program, const char* usage);

// Flushes standard output and says whether everything written there
// arrived; if not, one line on standard error: "PROGRAM: cannot write
// standard output: REASON" (and `after`, when given).
bool output_written(const char* program, const std::string& after = "");

// What that line says after "PROGRAM: ", for a write that failed with
// `error` (0: not known).
std::string output_lost_text(int error, const std::string& after = "");

}  // namespace vantrellis
