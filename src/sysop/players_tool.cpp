// The sysop's tool for the player file: list, check, remove one caller,
// repair.  The facts and texts come from the records code; here are the
// command line, the files, the locks and the question before a change.
#include "files/escape.h"
#include "files/find_name.h"
#include "files/refusal.h"
#include "files/retry.h"
#include "records/player_path.h"
#include "sysop/file_health.h"
#include "sysop/file_report.h"
#include "sysop/file_rewrite.h"
#include "sysop/player_file.h"
#include "sysop/players_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <new>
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

// A wrong command line: what is wrong, then how to use the tool.
struct Misuse {
    std::string why;
};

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
        const ssize_t n = retry_on_eintr([&c] { return ::read(0, &c, 1); });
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

Options parse(int argc, char** argv)
{
    Options o;
    static const option long_options[] = {
        {"tsv", no_argument, nullptr, 't'},
        {"yes", no_argument, nullptr, 'y'},
        {"force", no_argument, nullptr, 'f'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // our own line says what is wrong
    optind = 1;
    for (int c; (c = ::getopt_long(argc, argv, ":d:y", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'd':
            o.data_dir = optarg;
            break;
        case 't':
            o.tsv = true;
            break;
        case 'y':
            o.yes = true;
            break;
        case 'f':
            o.force = true;
            break;
        case ':':
            throw Misuse{"-d needs a directory"};
        default:
            throw Misuse{"unknown option " + std::string(argv[optind - 1])};
        }
    }
    const std::vector<std::string> words(argv + optind, argv + argc);
    if (words.empty())
        throw Misuse{"no command"};
    o.command = words[0];
    const bool remove = o.command == "remove";
    if (o.command != "list" && o.command != "check" && !remove && o.command != "repair")
        throw Misuse{"unknown command " + o.command};
    if (words.size() != (remove ? 2u : 1u))
        throw Misuse{remove ? "remove takes one NAME" : o.command + " takes no NAME"};
    if (remove)
        o.name = words[1];
    if (o.tsv && o.command != "list")
        throw Misuse{"--tsv goes with list"};
    if ((o.yes || o.force) && o.command != "remove" && o.command != "repair")
        throw Misuse{"--yes and --force go with remove and repair"};
    return o;
}

void refuse_unless_player_file(const WrittenView& written, const std::string& path)
{
    if (!looks_like_player_file(written))
        throw Refusal{"not a player file (its first record does not begin with a name, or most "
                      "records have none); nothing changed",
                      path};
}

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
        c.nothing_text = "No record named \"" + escape_bytes(o.name) + "\" in " + path + "; nothing changed.";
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
        throw Refusal{"a symbolic link (give -d the directory the file itself is in); nothing "
                      "changed",
                      path};
    LockedFile file;
    std::string seen;  // the bytes the question was asked about
    if (!o.yes) {
        file.open(path, LockKind::shared);
        seen = file.bytes();
        const struct stat asked = file.st();
        file.unlock();  // nobody waits on the sysop's answer
        refuse_unless_player_file(read_as_written(seen), path);
        const Change c = plan(o, path, seen);
        if (c.lines.empty()) {
            print({c.nothing_text});
            return c.nothing_status;
        }
        if (!o.force && earlier_backup(path, asked))
            throw Refusal{"an earlier backup is there (move it away, or give --force); nothing "
                          "changed",
                          backup_path(path)};
        print(c.lines);
        if (!confirmed("Change " + path + "? The old file is kept as " + backup_path(path) + ".")) {
            print({"Nothing changed."});
            return not_done;
        }
    }
    file.open(path, LockKind::exclusive);
    if (!o.yes && file.bytes() != seen) {
        print({path + " changed while you answered (a node stored a caller); nothing changed: "
                      "run the command again."});
        return not_done;
    }
    refuse_unless_player_file(read_as_written(file.bytes()), path);
    const Change c = plan(o, path, file.bytes());
    if (c.lines.empty()) {
        print({c.nothing_text});
        return c.nothing_status;
    }
    const Replaced replaced = replace_file(file, path, c.bytes, o.force);
    file.unlock();
    if (replaced.directory_flush_error != 0)
        std::fprintf(stderr, "%s: %s\n", program,
                     Refusal{"the directory could not be flushed to disk", path,
                             replaced.directory_flush_error}
                         .message()
                         .c_str());
    if (o.yes)
        print(c.lines);
    print({"Done: " + path + " replaced; the old file is " + backup_path(path) + "."});
    return done;
}

int read_only(const Options& o, const std::string& path)
{
    LockedFile file;
    file.open(path, LockKind::shared);
    const std::string bytes = file.bytes();
    file.unlock();
    const FileHealth health = assess(bytes);
    refuse_unless_player_file(health.written, path);
    if (o.command == "list") {
        print(list_rows(health, o.tsv));
        return done;
    }
    print(verdict(health, path));
    return health.healthy() ? done : not_done;
}

int run(const Options& o)
{
    const std::string path = player_file_path(o);
    if (path.empty())
        throw Misuse{"the data directory's path is too long"};
    return o.command == "list" || o.command == "check" ? read_only(o, path) : rewrite(o, path);
}

}  // namespace

int players_tool(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return done;
    }
    int status = trouble;
    try {
        status = run(parse(argc, argv));
    } catch (const Misuse& m) {
        std::fprintf(stderr, "%s: %s\n%s", program, m.why.c_str(), usage_text);
        return trouble;
    } catch (const Refusal& r) {
        std::fprintf(stderr, "%s: %s\n", program, r.message().c_str());
        return trouble;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory; nothing changed\n", program);
        return trouble;
    }
    if (std::fflush(stdout) != 0)
        return trouble;
    return status;
}

}  // namespace vantrellis
