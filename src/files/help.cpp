#include "files/help.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef VANTRELLIS_VERSION
#error "VANTRELLIS_VERSION is the project's version"
#endif

namespace vantrellis {

std::optional<int> answer_help(int argc, char** argv, const char* program, const char* usage)
{
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0)
        std::fputs(usage, stdout);
    else if (std::strcmp(argv[1], "--version") == 0)
        std::printf("%s %s\n", program, VANTRELLIS_VERSION);
    else
        return std::nullopt;
    return output_written(program) ? 0 : 2;
}

bool output_written(const char* program, const std::string& after)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // A write that failed earlier left its errno behind, unless a later
    // call changed it; the flush's own failure sets it again.
    const int error = errno;
    std::fprintf(stderr, "%s: %s\n", program, output_lost_text(error, after).c_str());
    return false;
}

std::string output_lost_text(int error, const std::string& after)
{
    std::string text = "cannot write standard output";
    if (error != 0)
        text = text + ": " + std::strerror(error);
    return text + after;
}

}  // namespace vantrellis
