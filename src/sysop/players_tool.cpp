// The sysop's tool for the player file: list, check, remove one caller,
// repair.  The facts and texts come from the records code; here are the
// command line, the files, the locks and the question before a change.
#include "files/find_name.h"
#include "records/data_file.h"
#include "records/file_health.h"
#include "records/file_report.h"
#include "records/file_rewrite.h"
#include "sysop/player_file.h"
#include "sysop/players_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

constexpr const char* program = "vantrellis-players";

enum Status { done = 0, not_done = 1, trouble = 2 };

const char* usage_text =
    "usage: vantrellis-players [-d DATA_DIR] list [--tsv]\n"
    "       vantrellis-players [-d DATA_DIR] check\n"
    "       vantrellis-players [-d DATA_DIR] remove [--yes] [--force] NAME\n"
    "       vantrellis-players [-d DATA_DIR] repair [--yes] [--force]\n";

struct Options {
    std::string data_dir;
    std::string command;
    std::string name;
    bool have_name = false;
    bool tsv = false;
    bool yes = false;
    bool force = false;
};

int usage(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n%s", program, why.c_str(), usage_text);
    return trouble;
}

int fail(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), why.c_str());
    return trouble;
}

void print(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
}

// Yes only for an answer of "y" or "yes"; no input counts as no.
bool confirmed(const std::string& question)
{
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    char c;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        answer += c;
    }
    if (!answer.empty() && answer.back() == '\r')
        answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// "corvane/corvane.dat" as the game finds it, or the file in the
// directory given; empty when the path does not fit.
std::string player_file_path(const Options& o)
{
    char file[path_capacity];
    find_player_file(o.data_dir.empty() ? nullptr : o.data_dir.c_str(), file, sizeof file);
    return file;
}

bool parse(int argc, char** argv, Options& o, std::string& why)
{
    bool options_done = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_done || a.empty() || a[0] != '-' || a == "-") {
            words.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "-d") {
            if (++i == argc) {
                why = "-d needs a directory";
                return false;
            }
            o.data_dir = argv[i];
        } else if (a == "--tsv") {
            o.tsv = true;
        } else if (a == "--yes" || a == "-y") {
            o.yes = true;
        } else if (a == "--force") {
            o.force = true;
        } else {
            why = "unknown option " + a;
            return false;
        }
    }
    if (words.empty()) {
        why = "no command";
        return false;
    }
    o.command = words[0];
    const bool remove = o.command == "remove";
    if (o.command != "list" && o.command != "check" && !remove && o.command != "repair") {
        why = "unknown command " + o.command;
        return false;
    }
    if (words.size() != (remove ? 2u : 1u)) {
        why = remove ? "remove takes one NAME" : o.command + " takes no NAME";
        return false;
    }
    if (remove)
        o.name = words[1];
    if (o.tsv && o.command != "list") {
        why = "--tsv goes with list";
        return false;
    }
    if ((o.yes || o.force) && o.command != "remove" && o.command != "repair") {
        why = "--yes and --force go with remove and repair";
        return false;
    }
    return true;
}

const char* not_a_player_file =
    "not a player file (its first record does not begin with a name, or most records have "
    "none); nothing changed";

// What would change, and the new bytes; empty `lines` when nothing would.
struct Change {
    std::vector<std::string> lines;
    std::string bytes;
    int nothing_status = done;
    std::string nothing_text;
};

Change plan(const Options& o, const std::string& path, const std::string& file)
{
    Change c;
    const FileHealth health = assess(file);
    if (o.command == "repair") {
        const Repair r = plan_repair(health);
        if (!r.needed) {
            c.nothing_text = "Nothing to repair: the game reads " + path + " as whole records.";
            return c;
        }
        c.lines = repair_plan_lines(health, r);
        c.bytes = r.bytes;
        return c;
    }
    c.nothing_status = not_done;
    if (!health.game.whole()) {
        c.nothing_text = path + " is damaged (see `vantrellis-players check`): `repair` it "
                         "first; nothing changed.";
        return c;
    }
    const Removal r = remove_named(file, health.game, o.name);
    if (r.removed.empty()) {
        c.nothing_text = "No record named \"" + shown(o.name) + "\" in " + path + "; nothing changed.";
        return c;
    }
    c.lines = removal_lines(r, o.name);
    c.bytes = r.bytes;
    return c;
}

int rewrite(const Options& o, const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return fail(path, "is a symbolic link: give -d the directory the file itself is in; "
                          "nothing changed");
    LockedFile file;
    std::string error;
    std::string seen;  // the bytes the question was asked about
    if (!o.yes) {
        if (!file.open(path, LockKind::shared, error))
            return fail(path, error);
        seen = file.bytes();
        file.unlock();  // nobody waits on the sysop's answer
        if (!looks_like_player_file(read_as_written(seen)))
            return fail(path, not_a_player_file);
        const Change c = plan(o, path, seen);
        if (c.lines.empty()) {
            print({c.nothing_text});
            return c.nothing_status;
        }
        if (!o.force && ::lstat(backup_path(path).c_str(), &st) == 0)
            return fail(path, backup_path(path) + " exists, an earlier backup: move it away, "
                                                  "or give --force; nothing changed");
        print(c.lines);
        if (!confirmed("Change " + path + "? The old file is kept as " + backup_path(path) + ".")) {
            print({"Nothing changed."});
            return not_done;
        }
    }
    if (!file.open(path, LockKind::exclusive, error))
        return fail(path, error);
    if (!o.yes && file.bytes() != seen) {
        print({path + " changed while you answered (a node stored a caller); nothing changed: "
                      "run the command again."});
        return not_done;
    }
    if (!looks_like_player_file(read_as_written(file.bytes())))
        return fail(path, not_a_player_file);
    const Change c = plan(o, path, file.bytes());
    if (c.lines.empty()) {
        print({c.nothing_text});
        return c.nothing_status;
    }
    if (!replace_file(file, path, c.bytes, o.force, error))
        return fail(path, error + "; nothing changed");
    file.unlock();
    if (!error.empty())
        std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), error.c_str());
    if (o.yes)
        print(c.lines);
    print({"Done: " + path + " replaced; the old file is " + backup_path(path) + "."});
    return done;
}

int read_only(const Options& o, const std::string& path)
{
    LockedFile file;
    std::string error;
    if (!file.open(path, LockKind::shared, error))
        return fail(path, error);
    const std::string bytes = file.bytes();
    file.unlock();
    const FileHealth health = assess(bytes);
    if (!looks_like_player_file(health.written))
        return fail(path, not_a_player_file);
    if (o.command == "list") {
        print(list_rows(health, o.tsv));
        return done;
    }
    print(verdict(health, path));
    return health.healthy() ? done : not_done;
}

}  // namespace

int players_tool(int argc, char** argv)
{
    Options o;
    std::string why;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return done;
    }
    if (!parse(argc, argv, o, why))
        return usage(why);
    const std::string path = player_file_path(o);
    if (path.empty())
        return usage("the data directory's path is too long");
    const int status = o.command == "list" || o.command == "check" ? read_only(o, path) : rewrite(o, path);
    if (std::fflush(stdout) != 0)
        return trouble;
    return status;
}

}  // namespace vantrellis
