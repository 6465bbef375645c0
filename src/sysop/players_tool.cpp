// The sysop's tool for the player file: list, check, remove one caller,
// repair.  The facts and texts come from the tool's reading of the file;
// here are the command line, the files, the locks and the question before
// a change.
#include "files/escape.h"
#include "files/file_calls.h"
#include "files/find_name.h"
#include "files/help.h"
#include "files/program_end.h"
#include "files/refusal.h"
#include "records/data_dir.h"
#include "records/player_path.h"
#include "records/same_file.h"
#include "sysop/file_health.h"
#include "sysop/file_listing.h"
#include "sysop/file_report.h"
#include "sysop/file_rewrite.h"
#include "sysop/player_file.h"
#include "sysop/players_tool.h"
#include "sysop/secret_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

constexpr const char* program = "vantrellis-players";

enum Status { done = 0, not_done = 1, trouble = 2 };

const char* const usage_lines =
    "usage: vantrellis-players [-d DATA_DIR] list [--tsv]\n"
    "       vantrellis-players [-d DATA_DIR] check\n"
    "       vantrellis-players [-d DATA_DIR] remove [--yes] NAME\n"
    "       vantrellis-players [-d DATA_DIR] repair [--yes]\n"
    "       vantrellis-players -d DATA_ROOT/TAG secret [--off]";

const std::string help_text = std::string(usage_lines) + "\n" +
    "Lists, checks and repairs the Vantrellis player file corvane.dat in DATA_DIR,\n"
    "and forgets a caller.  DATA_DIR is by default the corvane directory beside\n"
    "the tool (a door directory), else /var/games/vantrellis.  A change asks first\n"
    "(--yes: without asking) and keeps the old file beside the new one as\n"
    "corvane.dat.TIME.bak.  secret gives a door server's board a new secret and\n"
    "prints it (--off: takes it away).  See vantrellis-players(6).\n";

struct Options {
    std::string data_dir;
    std::string command;
    std::string name;
    bool have_name = false;
    bool tsv = false;
    bool yes = false;
    bool force = false;  // once needed to replace a backup; each now has its own name
    bool off = false;
};

// A wrong command line: what is wrong, then how to use the tool, as the
// launcher refuses one.
Refusal misuse(const std::string& why) { return Refusal{why + "\n" + usage_lines}; }

// Set once the file is replaced, for a line about output lost after that.
std::string changed;

// Standard output that could not be written, with `error`: nothing more
// is tried.
Refusal output_lost(int error)
{
    return Refusal{output_lost_text(error, changed.empty() ? "; nothing changed" : "; " + changed)};
}

// One thread writes standard output: no locking a call.  A failed write
// (a full disk, a reader gone with SIGPIPE ignored) ends the run; its
// errno is taken for the line that says so.
void print_text(std::string_view text)
{
    if (::fwrite_unlocked(text.data(), 1, text.size(), stdout) != text.size())
        throw output_lost(errno);
}

void print_line(const std::string& line)
{
    print_text(line);
    if (::fputc_unlocked('\n', stdout) == EOF)
        throw output_lost(errno);
}

// Everything printed so far is out: before the file is changed, so that
// output that cannot be written changes nothing.
void print_out()
{
    if (std::fflush(stdout) != 0)
        throw output_lost(errno);
}

void print(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        print_line(line);
}

// Yes only for an answer of "y" or "yes"; no input counts as no.
bool confirmed(const std::string& question)
{
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t n = ::getline(&line, &capacity, stdin);
    std::string answer = n > 0 ? std::string(line, static_cast<std::size_t>(n)) : std::string();
    std::free(line);
    // Input that ended without a line end leaves the question's line open
    // (no terminal echoed an Enter): end it for the shell's prompt.
    if (answer.empty() || answer.back() != '\n')
        std::fputc('\n', stderr);
    for (const char end : {'\n', '\r'})
        if (!answer.empty() && answer.back() == end)
            answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// The player file in the directory given, or where the launcher finds it
// (the door directory's corvane, else /var/games/vantrellis); its name
// matched ignoring letter case, as the game does.  When no directory was
// given and there is no file, the line says where the tool looked.
std::string player_file_path(const Options& o)
{
    char file[path_capacity];
    const auto find = [&file](const std::string& dir) {
        if (!find_player_file(dir.c_str(), file, sizeof file))
            throw misuse("the data directory's path is too long");
    };
    if (!o.data_dir.empty()) {
        find(o.data_dir);
        return file;
    }
    const DefaultDataDir found = default_data_dir();
    find(found.path());
    if (file_calls().access(file, F_OK) == 0 || errno != ENOENT)
        return file;
    if (!found.fell_back)
        throw Refusal{"no player file in the corvane directory beside the tool (give -d DATA_DIR "
                      "for another)",
                      file};
    throw Refusal{"no player file: no " + escape_bytes(found.beside) + " beside the tool, and no " +
                  escape_bytes(file) + " (give -d DATA_DIR)"};
}

Options parse(int argc, char** argv)
{
    Options o;
    static const option long_options[] = {
        {"tsv", no_argument, nullptr, 't'},
        {"yes", no_argument, nullptr, 'y'},
        {"force", no_argument, nullptr, 'f'},
        {"off", no_argument, nullptr, 'o'},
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
        case 'o':
            o.off = true;
            break;
        case ':':
            throw misuse("-d needs a directory");
        default:
            throw misuse("unknown option " + std::string(argv[optind - 1]));
        }
    }
    const std::vector<std::string> words(argv + optind, argv + argc);
    if (words.empty())
        throw misuse("no command");
    o.command = words[0];
    const bool remove = o.command == "remove";
    if (o.command != "list" && o.command != "check" && !remove && o.command != "repair" &&
        o.command != "secret")
        throw misuse("unknown command " + o.command);
    if (words.size() != (remove ? 2u : 1u))
        throw misuse(remove ? "remove takes one NAME" : o.command + " takes no NAME");
    if (remove)
        o.name = words[1];
    if (o.tsv && o.command != "list")
        throw misuse("--tsv goes with list");
    if ((o.yes || o.force) && o.command != "remove" && o.command != "repair")
        throw misuse("--yes and --force go with remove and repair");
    if (o.off && o.command != "secret")
        throw misuse("--off goes with secret");
    if (o.command == "secret" && o.data_dir.empty())
        throw misuse("secret needs -d DATA_ROOT/TAG, the board's directory on the door server");
    return o;
}

void refuse_unless_player_file(const ScanFacts& facts, const std::string& path)
{
    if (!looks_like_player_file(facts))
        throw Refusal{"not a player file (its first record does not begin with a name, or most "
                      "records have none); nothing changed",
                      path};
}


// A change judged and its new file built from the file as read without a
// lock: the tool's part of a removal or repair.
struct Plan {
    std::vector<std::string> lines;  // what changes; empty when nothing would
    int nothing_status = done;
    std::string nothing_text;
    Assessment health;               // a repair's, of the file as judged
    std::uint64_t size = 0;          // the file judged
    ScanStart resume;                // where its last whole record ended
    std::uint64_t rest = 0;          // digest of the bytes from there on
};

Plan plan(const Options& o, const std::string& path, LockedFile& file, Replacement& replacement)
{
    Plan p;
    const auto size = static_cast<std::uint64_t>(file.st().st_size);
    FileSource source(file.fd(), path, size);
    ScanFacts facts;
    if (o.command == "repair") {
        p.health = assess(source);
        refuse_unless_player_file(p.health.facts, path);
        if (!repair_needed(p.health)) {
            p.nothing_text =
                "Nothing to repair: the game reads " + escape_bytes(path) + " as whole records.";
            return p;
        }
        p.rest = digest(source, p.health.facts.whole_end);
        // Nodes only append after the last whole record, so the bytes up
        // to it stay as judged: the new file is built from them unlocked.
        const Repair r = repair(source, p.health, replacement.sink());
        p.lines = repair_plan_lines(p.health, r);
        facts = r.facts;
    } else {
        const Removal r = remove_named(source, o.name, replacement.sink(), {}, false);
        refuse_unless_player_file(r.facts, path);
        p.nothing_status = not_done;
        if (!r.facts.whole()) {
            p.nothing_text = escape_bytes(path) +
                             " is damaged (see `vantrellis-players check`): `repair` it first; "
                             "nothing changed.";
            return p;
        }
        if (r.removed.count == 0) {
            p.nothing_text = "No record named \"" + escape_bytes(o.name) + "\" in " +
                             escape_bytes(path) + "; nothing changed.";
            return p;
        }
        p.rest = digest(source, r.facts.whole_end);
        p.lines = removal_lines(r, o.name);
        facts = r.facts;
    }
    p.size = size;
    p.resume = {facts.whole_end, facts.written, facts.written};
    return p;
}

// What nodes appended since the plan's reading, read under the exclusive
// lock from the plan's last whole record on and judged as the rest was.
void finish_from(const Options& o, const std::string& path, const LockedFile& file, const Plan& p,
                 Replacement& replacement)
{
    FileSource source(file.fd(), path, static_cast<std::uint64_t>(file.st().st_size));
    if (o.command == "repair")
        repair(source, p.health, replacement.sink(), p.resume);
    else
        remove_named(source, o.name, replacement.sink(), p.resume, true);
}

// Tries of a --yes change while other tools keep replacing the file.
constexpr int starts_at_most = 3;

int rewrite(const Options& o, const std::string& path)
{
    struct stat st;
    if (file_calls().lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw Refusal{"a symbolic link (give -d the directory the file itself is in); nothing "
                      "changed",
                      path};
    Replacement replacement(path);  // before the file's lock: see there
    for (int start = 0;; ++start) {
        if (start == starts_at_most)
            throw Refusal{"keeps being replaced; try again", path};
        LockedFile file;
        file.open(path, LockKind::none);
        const struct stat judged = file.st();
        replacement.begin(judged);
        const Plan p = plan(o, path, file, replacement);
        file.close();  // nobody waits on the build's flush or the sysop's answer
        if (p.lines.empty()) {
            print({p.nothing_text});
            return p.nothing_status;
        }
        replacement.flush();
        // What changes is said before the change: output that cannot be
        // written stops the run with nothing changed.
        print(p.lines);
        print_out();
        if (!o.yes && !confirmed("Change " + escape_bytes(path) +
                                 "? The old file is kept beside it as a backup.")) {
            print({"Nothing changed."});
            return not_done;
        }

        // The short hold: only what nodes appended since is judged.
        file.open(path, LockKind::exclusive);
        const auto size = static_cast<std::uint64_t>(file.st().st_size);
        const bool replaced = !same_file(file.st(), judged) || size < p.resume.at;
        if (!o.yes) {
            FileSource now(file.fd(), path, size);
            if (replaced || size != p.size || digest(now, p.resume.at) != p.rest) {
                print({escape_bytes(path) + " changed while you answered (a node stored a "
                                            "caller); nothing changed: run the command again."});
                return not_done;
            }
        } else if (replaced) {
            continue;  // another tool put a new file in place: start over from it
        }
        finish_from(o, path, file, p, replacement);
        replacement.flush();
        const std::string backup = replacement.put_in_place(file.st());
        file.close();
        try {
            replacement.sync_directory();
        } catch (const Refusal& r) {
            // The file is in place all the same: said, and the run goes on.
            tell_on_standard_error(program, r.message().c_str());
        }
        changed = escape_bytes(path) + " was changed all the same; the old file is " +
                  escape_bytes(backup);
        print({"Done: " + escape_bytes(path) + " replaced; the old file is " + escape_bytes(backup) +
               "."});
        return done;
    }
}

int read_only(const Options& o, const std::string& path)
{
    LockedFile file;
    file.open(path, LockKind::none);
    FileSource source(file.fd(), path, static_cast<std::uint64_t>(file.st().st_size));
    if (o.command == "list") {
        // The second pass reads up to the size of the first: nodes only
        // append, so it meets the same records.
        const Assessment health = assess(source, Names::width);
        refuse_unless_player_file(health.facts, path);
        list_records(source, health, o.tsv, print_text);
        file.close();
        if (!o.tsv)
            print(listing_end(health));
        return done;
    }
    const Assessment health = assess(source);
    file.close();
    refuse_unless_player_file(health.facts, path);
    print(verdict(health, path));
    return health.healthy() ? done : not_done;
}

// The new secret alone on standard output, for the sysop to hand on.
int secret(const Options& o)
{
    if (o.off) {
        const bool had = take_board_secret(o.data_dir);
        print({had ? "Secret removed: the board is admitted by its directory and the addresses alone."
                   : "No secret to remove in " + escape_bytes(o.data_dir) + "; nothing changed."});
        return had ? done : not_done;
    }
    const std::string made = put_board_secret(o.data_dir);
    changed = "the new secret is in place in " + escape_bytes(o.data_dir) + " (run secret again)";
    print({made});
    return done;
}

int run(const Options& o)
{
    if (o.command == "secret")
        return secret(o);
    const std::string path = player_file_path(o);
    return o.command == "list" || o.command == "check" ? read_only(o, path) : rewrite(o, path);
}

}  // namespace

int players_tool(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "-h") == 0) {
        std::fputs(help_text.c_str(), stdout);
        return output_written(program) ? done : trouble;
    }
    if (const auto answered = answer_help(argc, argv, program, help_text.c_str()))
        return *answered;
    return run_program({program, trouble, "out of memory; nothing changed"}, [&] {
        const int status = run(parse(argc, argv));
        return output_written(program, changed.empty() ? "" : "; " + changed) ? status : trouble;
    });
}

}  // namespace vantrellis
