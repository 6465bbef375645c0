#include "launch/launcher.h"

#include "door/caller_values.h"
#include "drops/chain_writer.h"
#include "door/door_file.h"
#include "drops/drop_choice.h"
#include "drops/drop_file.h"
#include "files/escape.h"
#include "files/file_calls.h"
#include "files/refusal.h"
#include "launch/game_start.h"
#include "launch/node_files.h"
#include "launch/run_dir.h"
#include "launch/socket_option.h"
#include "records/data_dir.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// Drop files are a few hundred bytes; anything far larger is not one.
constexpr std::size_t drop_file_limit = 65536;

struct DropFile {
    std::string path;
    DropKind kind = DropKind::chain;
    std::string bytes;
    OpenFd node;  // the directory it is in
};

std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + escape_bytes(name);
    return out;
}

// A file named on the command line is the board's choice and is read as
// named; one found in a directory only when may_read_found() allows.
DropFile find_drop(const std::string& drop)
{
    struct stat st;
    const bool found = file_calls().stat(drop.c_str(), &st) == 0;
    if (found && S_ISREG(st.st_mode)) {
        const std::optional<DropKind> kind = drop_kind(name_part(drop));
        if (!kind)
            throw Refusal{
                "not a drop file's name (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF)", drop};
        std::string bytes = read_small_file(AT_FDCWD, drop, drop, drop_file_limit, false);
        OpenFd node = open_directory(directory_part(drop), DirUse::look_up);
        return {drop, *kind, std::move(bytes), std::move(node)};
    }
    if (!found || !S_ISDIR(st.st_mode))
        throw Refusal{"no such drop file or directory", drop};
    OpenFd node = open_directory(drop, DirUse::list);
    const DropListing listing = list_drop_files(node.get(), drop);
    const std::optional<std::size_t> chosen = choose_drop(listing.files);
    if (!chosen && !listing.passed_over.empty())
        throw Refusal{"no drop file but links or other users' files (" +
                          listed(listing.passed_over) + ") in",
                      drop};
    if (!chosen)
        throw Refusal{"no drop file (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF) in", drop};
    const DropEntry& entry = listing.files[*chosen];
    const std::string path = join_path(drop, entry.name);
    std::string bytes = read_small_file(node.get(), entry.name, path, drop_file_limit, true);
    return {path, entry.kind, std::move(bytes), std::move(node)};
}

std::string chain_for(const DropFile& drop)
{
    switch (drop.kind) {
    case DropKind::chain:
        return drop.bytes;
    case DropKind::door32:
        return chain_text(read_door32(drop.bytes));
    case DropKind::door_sys:
        return chain_text(read_door_sys(drop.bytes, local_today()));
    case DropKind::dorinfo:
        return chain_text(read_dorinfo(drop.bytes));
    }
    return drop.bytes;
}

// The game would greet "Welcome, ." and never store such a caller; the
// board shows its own message and logs ours.
void require_name(const std::string& chain, const std::string& drop)
{
    CallerValues values;
    parse_door_info(reinterpret_cast<const unsigned char*>(chain.data()), chain.size(), values);
    if (values.name[0] == '\0')
        throw Refusal{"no caller name in", drop};
}

struct DataDir {
    std::string path;
    std::string passed_over;  // the door directory's, when there is none
};

DataDir data_dir_for(const LaunchArgs& args)
{
    DataDir data;
    if (args.data_dir) {
        data.path = *args.data_dir;
    } else {
        const DefaultDataDir found = default_data_dir();
        data.path = found.path();
        if (found.fell_back)
            data.passed_over = found.beside;
    }
    if (!is_directory(data.path)) {
        if (!data.passed_over.empty())
            throw Refusal{"no data directory: neither " + escape_bytes(data.passed_over) +
                          " beside the launcher nor " + data.path + " (give DATA_DIR)"};
        throw Refusal{"no data directory", data.path};
    }
    data.path = resolved(data.path);
    return data;
}

}  // namespace

// Everything is checked and read before anything is made.
void launch(const LaunchArgs& args)
{
    const GameStart start;
    const std::string game = GameStart::game_beside_launcher();
    const DataDir data = data_dir_for(args);
    const DropFile found = find_drop(args.drop);
    const std::string chain = chain_for(found);
    require_name(chain, found.path);

    const std::string shown = join_path(directory_part(found.path), run_dir_name);
    const OpenFd run_dir = prepare_run_dir(found.node.get(), shown, data.path, chain);
    // Entered through the descriptor: the directory checked and written is
    // the one the game runs in, whatever its name points at by now.
    if (file_calls().fchdir(run_dir.get()) != 0)
        throw Refusal{"cannot enter", shown, errno};
    if (args.socket)
        hand_over(*args.socket);
    // A door directory whose corvane was moved away would quietly start a
    // second player file: the board's log says which one is used.
    if (!data.passed_over.empty())
        std::fprintf(stderr, "vantrellis-door: no %s beside the launcher: using %s\n",
                     escape_bytes(data.passed_over).c_str(), escape_bytes(data.path).c_str());
    start.exec(game, args.socket && args.socket->telnet ? "--telnet" : nullptr);
}

}  // namespace vantrellis
