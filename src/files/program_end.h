// How each program's main ends a run that threw: the same three cases in
// all three programs, each told in one line, "PROGRAM: WHY", and the
// program's own status for a failed run.
#pragma once

#include "files/refusal.h"

#include <cstdio>
#include <exception>
#include <new>

namespace vantrellis {

// The line on standard error, written in one call.
inline void tell_on_standard_error(const char* program, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", program, why);
}

struct ProgramEnd {
    const char* program;
    int status;  // of a run that threw
    // What running out of memory is said as: "out of memory", and what
    // the program can add for sure.
    const char* out_of_memory = "out of memory";
    // Where the line goes: the game's goes only to the board's log.
    void (*tell)(const char* program, const char* why) = tell_on_standard_error;
};

// Returns what `run` returns; when it throws a Refusal (its message),
// std::bad_alloc (end.out_of_memory) or another std::exception (its
// what()), the line, then end.status.
template <typename Run>
int run_program(const ProgramEnd& end, Run run)
{
    try {
        return run();
    } catch (const Refusal& r) {
        end.tell(end.program, r.message().c_str());
    } catch (const std::bad_alloc&) {
        end.tell(end.program, end.out_of_memory);
    } catch (const std::exception& e) {
        end.tell(end.program, e.what());
    }
    return end.status;
}

}  // namespace vantrellis
