// peak_rss DIR KEYS PROGRAM [ARGS...]: runs PROGRAM (the game, or the
// sysop's tool with its ARGS) in DIR with KEYS on standard input and
// standard output to /dev/null, and prints its peak resident set in KiB.  A child's figure starts at its parent's resident set, so the parent
// has to be this small, static program and not a test runner.
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: peak_rss DIR KEYS PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(argv[1]) != 0)
            _exit(126);
        dup2(open(argv[2], O_RDONLY), 0);
        dup2(open("/dev/null", O_WRONLY), 1);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
