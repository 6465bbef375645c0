// stores_runs GAME TOOL LOCK_WAITS_SO [RUNS]: every new caller stored once,
// at board scale, whatever else runs.  Each case starts its nodes at once
// (each in a directory of its own whose "corvane" links to one shared data
// directory), then reads the player file and counts each caller's
// records; the game is preloaded with LOCK_WAITS_SO, which logs every wait
// for a lock.  Cases: 1,000 new callers on an empty data directory; 500 on
// a file of 100 records; 500 on a file of 1,000,000 records; 50 nodes at a
// time beside the sysop tool's remove and repair in a loop.  Each run
// prints stored/expected and the longest and median lock wait; the exit
// status is 1 when a caller was lost or stored twice, or a wait passed
// 100 ms.
#include "support/fixtures.h"
#include "support/player_records.h"
#include "support/temp_dir.h"
#include "backups.h"
#include "timed_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using vantrellis::testing::door_file;
using vantrellis::testing::names_read_from;
using vantrellis::testing::read_file;
using vantrellis::testing::placeholder_record;
using vantrellis::testing::write_file;

namespace {

using vantrellis::bench::finish_child;
using vantrellis::bench::remove_backups;
using vantrellis::bench::start_child;
using vantrellis::bench::Started;

struct Setup {
    std::string game, tool, preload, root;
};

// `records` old callers after the placeholder, written in large pieces.
void make_file(const std::string& path, long records)
{
    std::string file = placeholder_record();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (long i = 0; i < records; ++i) {
        file += placeholder_record("Old caller " + std::to_string(i));
        if (file.size() > (8u << 20)) {
            f.write(file.data(), static_cast<std::streamsize>(file.size()));
            file.clear();
        }
    }
    f.write(file.data(), static_cast<std::streamsize>(file.size()));
}

// The node directories: node i's door file names "<prefix>i".
void make_nodes(const std::string& root, const std::string& data_dir, int nodes,
                const std::string& prefix)
{
    for (int i = 0; i < nodes; ++i) {
        const std::string dir = root + "/node-" + std::to_string(i);
        mkdir(dir.c_str(), 0755);
        write_file(dir + "/chain.txt", door_file(prefix + std::to_string(i)));
        unlink((dir + "/corvane").c_str());
        if (symlink(data_dir.c_str(), (dir + "/corvane").c_str()) != 0) {
            std::perror("stores_runs: symlink");
            std::exit(2);
        }
    }
}

struct Waits {
    double longest_ms = 0;
    double median_ms = 0;
    std::size_t count = 0;
};

Waits read_waits(const std::string& log)
{
    std::ifstream f(log);
    std::vector<long long> us;
    for (long long pid, waited; f >> pid >> waited;)
        us.push_back(waited);
    Waits w;
    w.count = us.size();
    if (!us.empty()) {
        std::sort(us.begin(), us.end());
        w.longest_ms = static_cast<double>(us.back()) / 1000;
        w.median_ms = static_cast<double>(us[us.size() / 2]) / 1000;
    }
    return w;
}

// Starts `nodes` games at once on the data directory `data_dir`, callers
// "<prefix>0" on; returns once all have ended, with the number of
// failed runs.
int run_nodes(const Setup& s, const std::string& data_dir, int nodes, const std::string& prefix,
              const std::string& log)
{
    const std::string dirs = s.root + "/nodes-" + prefix;
    mkdir(dirs.c_str(), 0755);
    make_nodes(dirs, data_dir, nodes, prefix);
    const std::string keys = s.root + "/keys";
    std::vector<Started> started;
    started.reserve(static_cast<std::size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        started.push_back(start_child(dirs + "/node-" + std::to_string(i), {s.game}, keys,
                                      "/dev/null",
                                      {"LD_PRELOAD=" + s.preload, "VANTRELLIS_LOCK_WAITS=" + log}));
    int failed = 0;
    for (const Started& child : started)
        failed += finish_child(child).status != 0 ? 1 : 0;
    return failed;
}

// How many callers "<prefix>i" the file holds exactly once, and whether
// any is there twice.
struct Count {
    int once = 0;
    int twice = 0;
};

Count count_callers(const std::string& file_path, const std::string& prefix, int nodes)
{
    // As the game reads the file: its own reader gives the names.
    std::map<std::string, int> seen;
    for (const std::string& name : names_read_from(file_path))
        if (name.starts_with(prefix))
            ++seen[name];
    Count c;
    for (int i = 0; i < nodes; ++i) {
        const int n = seen[prefix + std::to_string(i)];
        c.once += n == 1 ? 1 : 0;
        c.twice += n > 1 ? 1 : 0;
    }
    return c;
}

bool all_met = true;

void remove_tree(const std::string& path)
{
    if (std::system(("rm -rf '" + path + "'").c_str()) != 0)
        std::fprintf(stderr, "stores_runs: could not remove %s\n", path.c_str());
}

void report(const char* what, int run, const Count& c, int expected, int failed, const Waits& w,
            double seconds)
{
    const bool met = c.once == expected && c.twice == 0 && failed == 0 && w.longest_ms <= 100;
    all_met = all_met && met;
    std::printf("| %s | %d | %d/%d | %d | %.1f ms | %.1f ms | %zu | %.1f s | %s |\n", what, run,
                c.once, expected, c.twice, w.longest_ms, w.median_ms, w.count, seconds,
                met ? "met" : "MISSED");
    std::fflush(stdout);
}

double seconds_since(const timespec& t0)
{
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

// New callers at once on a data directory holding `records` old ones
// (none: no player file at all).
void new_callers(const Setup& s, const char* what, int nodes, long records, int runs)
{
    for (int run = 1; run <= runs; ++run) {
        const std::string data = s.root + "/data";
        remove_tree(data);
        mkdir(data.c_str(), 0777);
        if (records > 0) {
            make_file(data + "/corvane.dat", records);
            read_file(data + "/corvane.dat");  // in the page cache, as on a busy board
        }
        const std::string log = s.root + "/waits";
        unlink(log.c_str());
        timespec t0{};
        clock_gettime(CLOCK_MONOTONIC, &t0);
        const int failed = run_nodes(s, data, nodes, "New caller ", log);
        const double took = seconds_since(t0);
        report(what, run, count_callers(data + "/corvane.dat", "New caller ", nodes), nodes, failed,
               read_waits(log), took);
    }
}

// The tool's remove (an old caller a time) and repair, one after the other
// in a loop, while `rounds` of `nodes` new callers start at once.
void beside_the_tool(const Setup& s, int nodes, int rounds, int runs)
{
    for (int run = 1; run <= runs; ++run) {
        const std::string data = s.root + "/data";
        remove_tree(data);
        mkdir(data.c_str(), 0777);
        const std::string file = data + "/corvane.dat";
        make_file(file, 1000);
        const std::string log = s.root + "/waits";
        unlink(log.c_str());
        std::atomic<bool> done{false};
        int tool_runs = 0;
        int tool_failed = 0;
        std::thread sysop([&] {
            for (long k = 0; !done; ++k) {
                remove_backups(file);
                const std::vector<std::string> args =
                    k % 2 == 0 ? std::vector<std::string>{s.tool, "-d", data, "remove", "--yes",
                                                          "Old caller " + std::to_string(k / 2)}
                               : std::vector<std::string>{s.tool, "-d", data, "repair", "--yes"};
                tool_failed += finish_child(start_child(s.root, args)).status != 0 ? 1 : 0;
                ++tool_runs;
            }
        });
        timespec t0{};
        clock_gettime(CLOCK_MONOTONIC, &t0);
        int failed = 0;
        Count total;
        for (int round = 0; round < rounds; ++round) {
            const std::string prefix = "Round " + std::to_string(run) + "." + std::to_string(round) + " ";
            failed += run_nodes(s, data, nodes, prefix, log);
        }
        const double took = seconds_since(t0);
        done = true;
        sysop.join();
        for (int round = 0; round < rounds; ++round) {
            const Count c = count_callers(
                file, "Round " + std::to_string(run) + "." + std::to_string(round) + " ", nodes);
            total.once += c.once;
            total.twice += c.twice;
        }
        char what[96];
        std::snprintf(what, sizeof what, "%d x %d nodes beside %d tool runs (%d failed)", rounds,
                      nodes, tool_runs, tool_failed);
        all_met = all_met && tool_failed == 0;
        report(what, run, total, rounds * nodes, failed, read_waits(log), took);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: stores_runs GAME TOOL LOCK_WAITS_SO [RUNS]\n", stderr);
        return 2;
    }
    Setup s;
    char path[4096];
    for (int i = 1; i <= 3; ++i) {
        if (!realpath(argv[i], path)) {
            std::perror(argv[i]);
            return 2;
        }
        (i == 1 ? s.game : i == 2 ? s.tool : s.preload) = path;
    }
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    char templ[] = "/tmp/vantrellis-stores-bench-XXXXXX";
    s.root = mkdtemp(templ);
    write_file(s.root + "/keys", "yq");

    std::printf("| case | run | stored once/expected | stored twice | longest lock wait | "
                "median wait | waits | time | target |\n|---|---|---|---|---|---|---|---|---|\n");
    new_callers(s, "1,000 new callers, empty data directory", 1000, 0, runs);
    new_callers(s, "500 new callers, 100 records", 500, 100, runs);
    new_callers(s, "500 new callers, 1,000,000 records", 500, 1000000, runs);
    beside_the_tool(s, 50, 10, runs);

    remove_tree(s.root);
    std::printf("\ntarget: every caller stored exactly once, no lock wait over 100 ms: %s\n",
                all_met ? "met" : "MISSED");
    return all_met ? 0 : 1;
}
