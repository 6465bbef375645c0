// ratio_runs TOOL GAME [ROUNDS]: the whole runs that read a large player
// file, each against `cat FILE >/dev/null` of the same file, in one run:
//   the game's search for a caller it does not hold, 1,000,000 records;
//   the same of 1,000,000 records holding 12 line breaks each, and 720
//   (nearly every byte of the free answers: every other byte a CR), and
//   of 1,000,000 records as callers write them (answers of lines of any
//   length, so that CRs fall at irregular places, often two or more
//   within 64 bytes);
//   the sysop tool's list (to a file) of the 1,000,000 plain records.
// Each file is made, written back to the disk and read once by each
// command so that it is in the page cache; then each of ROUNDS rounds
// (default 9) runs cat and the commands on that file one after the other,
// the order turning round by round.  Prints the
// medians, bests and worsts, the ratio of the medians, of the bests and the
// spread of each round's own ratio, and exits 1 when a ratio of medians
// misses its target.  Needs about 2.5 GB free in /tmp.
#include "player_files.h"
#include "timed_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using vantrellis::bench::make_board;
using vantrellis::bench::make_file;
using vantrellis::bench::make_written_file;
using vantrellis::bench::median;
using vantrellis::bench::Sample;

struct Command {
    std::string what;
    std::vector<std::string> argv;
    std::string out = "/dev/null";
    double target = 0;  // the most its time may be, as a multiple of cat's
    std::vector<double> times;
};

double seconds(const std::string& dir, const Command& c)
{
    const Sample s = vantrellis::bench::timed_run(dir, c.argv, "/dev/null", c.out);
    if (s.status != 0) {
        std::fprintf(stderr, "ratio_runs: %s ended with status %d\n", c.what.c_str(), s.status);
        std::exit(2);
    }
    return s.seconds;
}

std::string load()
{
    std::ifstream f("/proc/loadavg");
    std::string one, five;
    f >> one >> five;
    return one + " " + five;
}

std::string ms(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s * 1000);
    return text;
}

std::string spread(const std::vector<double>& v)
{
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return ms(median(v)) + " ms (" + ms(*low) + "-" + ms(*high) + ")";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: ratio_runs TOOL GAME [ROUNDS]\n", stderr);
        return 2;
    }
    char tool_path[4096], game_path[4096];
    if (!realpath(argv[1], tool_path) || !realpath(argv[2], game_path)) {
        std::perror("ratio_runs");
        return 2;
    }
    const std::string tool = tool_path, game = game_path;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    char templ[] = "/tmp/vantrellis-ratios-XXXXXX";
    const std::string root = mkdtemp(templ);
    constexpr long records = 1000000;

    std::printf("%d rounds; load average at the start %s\n\n", rounds, load().c_str());
    std::printf("| run | file | cat: median (best-worst) | run: median (best-worst) | ratio of medians | "
                "ratio of bests | each round's ratio | target |\n|---|---|---|---|---|---|---|---|\n");
    bool all_met = true;
    // Line breaks at fixed places in each record (`breaks` of them), or
    // where callers put them (`written`).
    const struct {
        int breaks;
        bool written;
        double search_target;
        const char* file;
    } files[] = {{0, false, 1.25, "1,000,000 records"},
                 {12, false, 1.5, "1,000,000 records, 12 line breaks each"},
                 {0, true, 1.5, "1,000,000 records as callers write them"},
                 {720, false, 12, "1,000,000 records, 720 line breaks each"}};
    for (const auto& f : files) {
        const std::string dir =
            make_board(root, f.written ? "written" : "breaks-" + std::to_string(f.breaks));
        const std::string file = dir + "/corvane/corvane.dat";
        std::fprintf(stderr, "making %s ...\n", f.file);
        if (f.written)
            make_written_file(file, records);
        else
            make_file(file, records, f.breaks);
        struct stat st{};
        stat(file.c_str(), &st);

        std::vector<Command> commands;
        commands.push_back({"cat", {"/bin/cat", file}, "/dev/null", 0, {}});
        commands.push_back({"game: search, caller absent", {game}, "/dev/null", f.search_target, {}});
        if (f.breaks == 0 && !f.written)
            commands.push_back(
                {"tool: list > file", {tool, "-d", "corvane", "list"}, root + "/listing", 3, {}});
        // Written back, so that no writeback runs beside the timings, then
        // into the page cache, and each command run once untimed.
        const int fd = open(file.c_str(), O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) {
            std::perror("ratio_runs");
            return 2;
        }
        close(fd);
        for (const Command& c : commands)
            seconds(dir, c);
        for (int round = 0; round < rounds; ++round)
            for (std::size_t k = 0; k < commands.size(); ++k) {
                Command& c = commands[(k + static_cast<std::size_t>(round)) % commands.size()];
                c.times.push_back(seconds(dir, c));
            }

        const Command& cat = commands[0];
        for (std::size_t k = 1; k < commands.size(); ++k) {
            const Command& c = commands[k];
            std::vector<double> each;
            for (std::size_t round = 0; round < c.times.size(); ++round)
                each.push_back(c.times[round] / cat.times[round]);
            const double ratio = median(c.times) / median(cat.times);
            const double best = *std::min_element(c.times.begin(), c.times.end()) /
                                *std::min_element(cat.times.begin(), cat.times.end());
            const auto [low, high] = std::minmax_element(each.begin(), each.end());
            const bool met = ratio <= c.target;
            all_met = all_met && met;
            std::printf("| %s | %s (%.0f MB) | %s | %s | %.2f | %.2f | %.2f-%.2f | <= %.2f %s |\n",
                        c.what.c_str(), f.file, static_cast<double>(st.st_size) / 1e6,
                        spread(cat.times).c_str(), spread(c.times).c_str(), ratio, best, *low, *high,
                        c.target, met ? "met" : "missed");
            std::fflush(stdout);
        }
        unlink(file.c_str());
        unlink((root + "/listing").c_str());
    }
    std::printf("\nload average at the end %s\n", load().c_str());
    const std::string cleanup = "rm -rf '" + root + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "ratio_runs: could not remove %s\n", root.c_str());
    return all_met ? 0 : 1;
}
