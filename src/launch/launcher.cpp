#include "launch/launcher.h"

#include "door/chain_writer.h"
#include "door/drop_choice.h"
#include "door/drop_file.h"
#include "files/refusal.h"
#include "launch/node_files.h"
#include "launch/run_dir.h"
#include "launch/socket_option.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// Drop files are a few hundred bytes; anything far larger is not one.
constexpr std::size_t drop_file_limit = 65536;

const char* const debian_data_dir = "/var/games/vantrellis";

struct DropFile {
    std::string path;
    DropKind kind = DropKind::chain;
};

DropFile find_drop(const std::string& drop)
{
    struct stat st;
    const bool found = ::stat(drop.c_str(), &st) == 0;
    if (found && S_ISREG(st.st_mode)) {
        const std::optional<DropKind> kind = drop_kind(name_part(drop));
        if (!kind)
            throw Refusal{
                "not a drop file's name (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF)", drop};
        return {drop, *kind};
    }
    if (!found || !S_ISDIR(st.st_mode))
        throw Refusal{"no such drop file or directory", drop};
    const std::vector<DropEntry> files = list_files(drop);
    const std::optional<std::size_t> chosen = choose_drop(files);
    if (!chosen)
        throw Refusal{"no drop file (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF) in", drop};
    return {join_path(drop, files[*chosen].name), files[*chosen].kind};
}

Date local_today()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

std::string chain_for(const DropFile& drop)
{
    std::string bytes = read_small_file(drop.path, drop_file_limit);
    switch (drop.kind) {
    case DropKind::chain:
        return bytes;
    case DropKind::door32:
        return chain_text(read_door32(bytes));
    case DropKind::door_sys:
        return chain_text(read_door_sys(bytes, local_today()));
    case DropKind::dorinfo:
        return chain_text(read_dorinfo(bytes));
    }
    return bytes;
}

std::string data_dir_for(const LaunchArgs& args, const std::string& here)
{
    std::string data;
    if (args.data_dir)
        data = *args.data_dir;
    else if (is_directory(join_path(here, "corvane")))
        data = join_path(here, "corvane");
    else
        data = debian_data_dir;
    if (!is_directory(data))
        throw Refusal{"no data directory", data};
    return resolved(data);
}

}  // namespace

// Everything is checked and read before anything is made.
void launch(const LaunchArgs& args)
{
    const std::string here = own_directory();
    const std::string game = join_path(here, "vantrellis");
    if (::access(game.c_str(), X_OK) != 0)
        throw Refusal{"the game is not beside the launcher", game};
    const std::string data = data_dir_for(args, here);
    const DropFile found = find_drop(args.drop);
    const std::string chain = chain_for(found);

    const std::string run_dir = join_path(directory_part(found.path), "vantrellis-run");
    prepare_run_dir(run_dir, data, chain);
    if (::chdir(run_dir.c_str()) != 0)
        throw Refusal{"cannot enter", run_dir, errno};
    if (args.socket)
        hand_over(*args.socket);
    char name[] = "vantrellis";
    char telnet[] = "--telnet";
    char* const argv[] = {name, args.socket && args.socket->telnet ? telnet : nullptr, nullptr};
    ::execv(game.c_str(), argv);
    throw Refusal{"cannot start the game", game, errno};
}

}  // namespace vantrellis
