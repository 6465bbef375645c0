// players_runs TOOL GAME [RECORDS...]: the sysop's tool at board scale.
// For each size (default 100,000 and 1,000,000 records of random unique
// names after the placeholder) it times check and list (to a file) against
// cat of the same file, repair and remove against cp plus sync of it, the
// game's search against cat, and prints each one's peak resident set and
// the longest time nodes could not get the file's lock while the tool
// replaced it.  Then the game's search of three files of 1,000,000 records
// holding none, 12 and 720 line breaks each, against cat.
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "backups.h"
#include "player_files.h"
#include "timed_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vantrellis::bench::make_board;
using vantrellis::bench::make_file;
using vantrellis::bench::median;
using vantrellis::bench::remove_backups;
using vantrellis::bench::Sample;

// Takes the output before the input, the reverse of timed_run, so that the many commands that read
// nothing can leave the input out.
Sample run(const std::string& dir, const std::vector<std::string>& args, const std::string& out,
           const std::string& in = "/dev/null")
{
    return vantrellis::bench::timed_run(dir, args, in, out);
}

// The longest stretch, in ms, during which a shared lock on the file at
// `path` (opened afresh each try, as a node does) could not be had.
class LockWatch {
public:
    explicit LockWatch(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
    // Ends the watch and returns the longest stretch. The join comes before the read because
    // longest_ms_ is a plain double that the thread writes. Call it exactly once: destroying a
    // std::thread that is still joinable terminates the program, and a second join throws.
    double stop()
    {
        done_ = true;
        thread_.join();
        return longest_ms_;
    }

private:
    // Tries the lock about every 200 microseconds. A stretch runs from the first refused try to
    // the next one that succeeds: refused at 10.0 and 10.2 ms, granted at 10.4 ms, it counts as
    // 0.4 ms. The figure is therefore no finer than the gap between tries.
    void watch()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point refused_since{};
        bool refused = false;
        while (!done_) {
            const int fd = open(path_.c_str(), O_RDONLY);
            // LOCK_NB makes a taken lock an immediate refusal instead of a wait. A failed open
            // counts as a refusal too.
            const bool ok = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
            // There is no explicit unlock: a flock goes when the last descriptor of its open file
            // is closed.
            if (fd >= 0)
                close(fd);
            const auto now = Clock::now();
            if (!ok && !refused) {
                refused = true;
                refused_since = now;
            } else if (ok && refused) {
                refused = false;
                longest_ms_ = std::max(
                    longest_ms_, std::chrono::duration<double, std::milli>(now - refused_since).count());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::string path_;
    std::atomic<bool> done_{false};
    double longest_ms_ = 0;
    // Declared last because members are initialised in this order: the thread starts running
    // watch() at once and needs the path, the flag and the maximum already set up.
    std::thread thread_;
};

void sync_all() { ::sync(); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: players_runs TOOL GAME [RECORDS...]\n", stderr);
        return 2;
    }
    // Absolute paths, so that they still hold when a command runs in a board's directory.
    char tool_path[4096], game_path[4096];
    if (!realpath(argv[1], tool_path) || !realpath(argv[2], game_path)) {
        std::perror("players_runs");
        return 2;
    }
    const std::string tool = tool_path, game = game_path;
    std::vector<long> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {100000, 1000000};
    // A writable array, since mkdtemp puts the chosen name in place of the X's.
    char templ[] = "/tmp/vantrellis-players-bench-XXXXXX";
    const std::string root = mkdtemp(templ);
    constexpr int rounds = 3;

    std::printf("| records | command | time | baseline | baseline time | ratio | peak KiB | "
                "exclusive hold |\n|---|---|---|---|---|---|---|---|\n");
    for (const long records : sizes) {
        const std::string dir = make_board(root, "board-" + std::to_string(records));
        const std::string file = dir + "/corvane/corvane.dat";
        // Progress goes to stderr, which leaves only the tables on stdout.
        std::fprintf(stderr, "making %ld records ...\n", records);
        make_file(file, records, 0);
        const std::string copy = root + "/copy";
        const std::string listing = root + "/listing";
        run(dir, {"/bin/cat", file}, "/dev/null");  // warm the page cache

        std::vector<double> cat_times;
        for (int i = 0; i < rounds; ++i)
            cat_times.push_back(run(dir, {"/bin/cat", file}, "/dev/null").seconds);
        const double cat = median(cat_times);
        std::vector<double> cp_times;
        for (int i = 0; i < rounds; ++i) {
            // Flushes what is already dirty, so that the sync inside the timed command pays for
            // the copy alone.
            sync_all();
            // With sh -c the arguments after the script become $0 and $1, so the paths need no
            // quoting of their own within it.
            const Sample s = run(dir, {"/bin/sh", "-c", "cp \"$0\" \"$1\" && sync", file, copy}, "/dev/null");
            cp_times.push_back(s.seconds);
            unlink(copy.c_str());
        }
        const double cp = median(cp_times);

        // Times one command over the rounds and prints its row: the median time, but the worst
        // memory and the worst lock hold. `replaces` marks a command that rewrites the player
        // file; it gets a fresh file each round and cp plus sync as its baseline instead of cat.
        // `reset_tail` matters only then.
        const auto row = [&](const char* what, const std::vector<std::string>& args,
                             const std::string& out, bool replaces, const std::string& reset_tail) {
            std::vector<double> times;
            long rss = 0;
            double hold = 0;
            for (int i = 0; i < rounds; ++i) {
                // The round before changed the file, so it is made again, read into the page cache
                // and written back before the clock starts; otherwise that writeback could run
                // beside the timed command.
                if (replaces) {
                    remove_backups(file);
                    make_file(file, records, 0, reset_tail);
                    run(dir, {"/bin/cat", file}, "/dev/null");
                    sync_all();
                }
                LockWatch watch(file);
                const Sample s = run(dir, args, out);
                const double held = watch.stop();
                // Statuses 0 and 1 both count as a finished run; anything higher ends the whole
                // benchmark.
                if (s.status > 1) {
                    std::fprintf(stderr, "players_runs: %s failed (%d)\n", what, s.status);
                    std::exit(1);
                }
                times.push_back(s.seconds);
                rss = std::max(rss, s.rss_kib);
                hold = std::max(hold, held);
            }
            const double t = median(times);
            const double base = replaces ? cp : cat;
            // The hold is cut to five characters, not rounded: 3.141592 prints as 3.141 ms. The
            // temporary string behind c_str() lives until the printf has returned.
            std::printf("| %ld | %s | %.3f s | %s | %.3f s | %.2f | %ld | %s |\n", records, what, t,
                        replaces ? "cp + sync" : "cat", base, t / base, rss,
                        replaces ? (std::to_string(hold).substr(0, 5) + " ms").c_str() : "-");
            std::fflush(stdout);
        };
        row("game: search, caller absent", {game}, "/dev/null", false, "");
        row("check", {tool, "-d", "corvane", "check"}, "/dev/null", false, "");
        row("list > file", {tool, "-d", "corvane", "list"}, listing, false, "");
        row("list --tsv > file", {tool, "-d", "corvane", "list", "--tsv"}, listing, false, "");
        // The four bytes "torn" after the last record give repair something to mend in each round.
        row("repair --yes (torn tail)", {tool, "-d", "corvane", "repair", "--yes"}, "/dev/null", true, "torn");
        row("remove --yes (the placeholder)", {tool, "-d", "corvane", "remove", "--yes", "nul"}, "/dev/null", true, "");
        // Frees the disk before the next size is made; the board's directory itself stays until
        // the final cleanup.
        unlink(listing.c_str());
        remove_backups(file);
        unlink(file.c_str());
    }

    std::printf("\n| 1,000,000 records, line breaks a record | game's search | cat | ratio |\n"
                "|---|---|---|---|\n");
    // Each break is stored as two bytes, so 720 of them add about 720 MB to the million records.
    // The ratio stays fair because cat reads the same file.
    for (const int breaks : {0, 12, 720}) {
        const std::string dir = make_board(root, "breaks-" + std::to_string(breaks));
        const std::string file = dir + "/corvane/corvane.dat";
        std::fprintf(stderr, "making 1,000,000 records of %d line breaks ...\n", breaks);
        make_file(file, 1000000, breaks);
        run(dir, {"/bin/cat", file}, "/dev/null");
        std::vector<double> g, c;
        // Game and cat take turns, so that a drift in the machine's speed touches both medians
        // alike.
        for (int i = 0; i < 5; ++i) {
            g.push_back(run(dir, {game}, "/dev/null").seconds);
            c.push_back(run(dir, {"/bin/cat", file}, "/dev/null").seconds);
        }
        std::printf("| %d | %.3f s | %.3f s | %.2f |\n", breaks, median(g), median(c),
                    median(g) / median(c));
        std::fflush(stdout);
        unlink(file.c_str());
    }
    const std::string cleanup = "rm -rf '" + root + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "players_runs: could not remove %s\n", root.c_str());
    return 0;
}
