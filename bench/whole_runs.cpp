// whole_runs GAME [ROUNDS]: times whole runs of the built game against a
// baseline command in the same run, interleaved round by round, and prints
// the median of each with their ratio, and the game's peak resident sets.
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "timed_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vantrellis::testing::door_file;
using vantrellis::testing::placeholder_record;
using vantrellis::testing::write_file;

namespace {

// Fields are filled by position in main's braces, so their order matters. `in` has no default and
// must be given each time, while `out` may be left off. A relative path in `argv`, such as cat's
// corvane/corvane.dat, is resolved against `dir`.
struct Command {
    std::string dir;                // working directory
    std::vector<std::string> argv;  // argv[0] is the program
    std::string in;                 // standard input file
    std::string out = "/dev/null";  // standard output file
};

using vantrellis::bench::median;
using vantrellis::bench::Sample;

// A whole run that must succeed: a failed one ends the benchmark.
Sample run(const Command& c)
{
    const Sample s = vantrellis::bench::timed_run(c.dir, c.argv, c.in, c.out);
    // A child ended by a signal also lands here, as its status is 128 plus the signal number. Exit
    // status 1 keeps a failed run apart from a missed target, which is 3.
    if (s.status != 0) {
        std::fprintf(stderr, "whole_runs: %s failed\n", c.argv[0].c_str());
        std::exit(1);
    }
    return s;
}

// With `data_dir` false it returns before making corvane, and `records` is ignored. The stored
// names are "Player 0" on, so the door file's "Bench Caller" matches none of them.
std::string make_board(const std::string& root, const std::string& name, long records,
                       bool data_dir = true)
{
    const std::string dir = root + "/" + name;
    mkdir(dir.c_str(), 0755);
    write_file(dir + "/chain.txt", door_file("Bench Caller"));
    if (!data_dir)
        return dir;
    mkdir((dir + "/corvane").c_str(), 0755);
    FILE* f = std::fopen((dir + "/corvane/corvane.dat").c_str(), "wb");
    for (long i = 0; i < records; ++i) {
        const std::string r = placeholder_record("Player " + std::to_string(i));
        std::fwrite(r.data(), 1, r.size(), f);
    }
    std::fclose(f);
    return dir;
}

// Streamed in small blocks: a large buffer here would raise the resident
// set that every child starts from.
std::string make_keys(const std::string& path, long keys)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // The index takes sizeof less one, 15, to leave out the closing NUL. The 'y' comes on top of
    // `keys`: 10 keys give the 11 bytes yNSEWUD?nse, and the 16th key is N again.
    const char cycle[] = "NSEWUD?nsewudxX";
    std::fputc('y', f);
    for (long i = 0; i < keys; ++i)
        std::fputc(cycle[i % (sizeof cycle - 1)], f);
    // Buffered writes may fail only at the close, so a short key file is caught here before any
    // run uses it.
    if (std::fclose(f) != 0)
        std::exit(1);
    return path;
}

// `game` and `base` are median seconds; `limit` is the highest allowed ratio of the two, not a
// time.
struct Row {
    std::string what;
    double game, base, limit;
    std::string base_name;
};

Row compare(const char* what, const Command& game, const Command& base, const char* base_name,
            double limit, int rounds)
{
    std::vector<double> g, b;
    run(game);  // warm the page cache and the binaries
    run(base);
    for (int i = 0; i < rounds; ++i) {
        // Alternate which goes first, so neither always runs on a warmer machine.
        if (i % 2) {
            g.push_back(run(game).seconds);
            b.push_back(run(base).seconds);
        } else {
            b.push_back(run(base).seconds);
            g.push_back(run(game).seconds);
        }
    }
    // The medians need `rounds` to be at least 1, since median() reads an element of the vector.
    // The two warming runs are not in the samples.
    return {what, median(g), median(b), limit, base_name};
}

// Takes the highest peak of the runs, not the median, because the target is a ceiling that one run
// can break.
long peak_rss(const Command& c, int rounds)
{
    long most = 0;
    for (int i = 0; i < rounds; ++i)
        most = std::max(most, run(c).rss_kib);
    return most;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: whole_runs GAME [ROUNDS]\n", stderr);
        return 2;
    }
    // The children run in other directories, so a relative game path must be made absolute first.
    char game_path[4096];
    if (!realpath(argv[1], game_path)) {
        std::perror(argv[1]);
        return 2;
    }
    // An odd count has a true middle: of 21 samples median() takes index 10, with ten on either
    // side.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char templ[] = "/tmp/vantrellis-bench-XXXXXX";
    const std::string root = mkdtemp(templ);
    const std::string game = game_path;

    std::fprintf(stderr, "making fixtures in %s ...\n", root.c_str());
    const std::string small = make_board(root, "small", 1);
    const std::string big = make_board(root, "big", 100000);
    const std::string walk = make_board(root, "walk", 0, false);
    const std::string none = root + "/empty-input";
    write_file(none, "");
    const std::string keys10 = make_keys(root + "/keys-10", 10);
    const std::string keys1m = make_keys(root + "/keys-1m", 1000000);
    const std::string walk_out = root + "/walk-output";
    // Saves the walk's output for dd to copy as the baseline, so it must come before the third
    // compare. The timed walks write to /dev/null and leave it alone.
    run({walk, {game}, keys1m, walk_out});

    std::vector<Row> rows;
    rows.push_back(compare("search 100,000 records (87 MB), caller absent",
                           {big, {game}, none}, {big, {"/bin/cat", "corvane/corvane.dat"}, none},
                           "cat FILE >/dev/null", 1.25, rounds));
    rows.push_back(compare("run to the sign-up prompt, small player file", {small, {game}, none},
                           {small, {"/bin/true"}, none}, "/bin/true", 1.5, rounds * 10));
    // The rounds are halved but never under 5: 21 gives 10, and 4 gives 5.
    rows.push_back(compare("walk of 1,000,000 keys to /dev/null", {walk, {game}, keys1m},
                           {walk, {"/bin/dd", "if=" + walk_out, "of=/dev/null", "bs=512",
                                   "status=none"}, none},
                           "dd bs=512 of the same output", 2.0, std::max(5, rounds / 2)));

    std::printf("| run | game | baseline | baseline time | ratio | target |\n");
    std::printf("|---|---|---|---|---|---|\n");
    bool all_met = true;
    for (const Row& r : rows) {
        const double ratio = r.game / r.base;
        // The unrounded ratio is judged: 1.252 against 1.25 prints as 1.25 yet is MISSED.
        all_met = all_met && ratio <= r.limit;
        std::printf("| %s | %.2f ms | `%s` | %.2f ms | %.2f | <= %.2f %s |\n", r.what.c_str(),
                    r.game * 1e3, r.base_name.c_str(), r.base * 1e3, ratio, r.limit,
                    ratio <= r.limit ? "met" : "MISSED");
    }

    // Each pair differs in one thing, the records for the first two and the keys for the last two,
    // so a gap shows memory growing with that input.
    const long rss_small = peak_rss({small, {game}, keys10}, 5);
    const long rss_big = peak_rss({big, {game}, keys10}, 5);
    const long rss_walk10 = peak_rss({walk, {game}, keys10}, 5);
    const long rss_walk1m = peak_rss({walk, {game}, keys1m}, 3);
    const long rss_most = std::max({rss_small, rss_big, rss_walk10, rss_walk1m});
    // Both tests must hold: peaks of 1200 and 1500 KiB are under the ceiling, but their gap of 300
    // misses the target.
    const bool rss_met = rss_most <= 1536 && std::labs(rss_big - rss_small) <= 256 &&
                         std::labs(rss_walk1m - rss_walk10) <= 256;
    all_met = all_met && rss_met;
    std::printf("\n| peak resident set | KiB |\n|---|---|\n");
    std::printf("| 1 record, 10 keys | %ld |\n| 100,000 records, 10 keys | %ld |\n", rss_small,
                rss_big);
    std::printf("| no player file, 10 keys | %ld |\n| no player file, 1,000,000 keys | %ld |\n",
                rss_walk10, rss_walk1m);
    std::printf("| target | at most 1536, and within 256 between the pairs: %s |\n",
                rss_met ? "met" : "MISSED");

    std::string cleanup = "rm -rf '" + root + "'";
    // A failed removal is only reported; the exit status still tells of the targets alone.
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "whole_runs: could not remove %s\n", root.c_str());
    return all_met ? 0 : 3;
}
