#include "launch/launcher.h"

#include "door/chain_writer.h"
#include "door/drop_choice.h"
#include "door/drop_file.h"
#include "files/refusal.h"
#include "launch/launch_error.h"
#include "launch/node_files.h"
#include "launch/run_dir.h"
#include "launch/socket_option.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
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
    if (is_regular_file(drop)) {
        const std::optional<DropKind> kind = drop_kind(name_part(drop));
        if (!kind)
            throw LaunchError(describe(
                "not a drop file's name (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF)",
                drop));
        return {drop, *kind};
    }
    if (!is_directory(drop))
        throw LaunchError(describe("no such drop file or directory", drop));
    const std::vector<DropEntry> files = list_files(drop);
    const std::optional<std::size_t> chosen = choose_drop(files);
    if (!chosen)
        throw LaunchError(describe(
            "no drop file (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF) in", drop));
    return {drop + "/" + files[*chosen].name, *drop_kind(files[*chosen].name)};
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

std::string data_dir_for(int argc, char** argv, const std::string& here)
{
    std::string data;
    if (argc == 3)
        data = argv[2];
    else if (is_directory(here + "/corvane"))
        data = here + "/corvane";
    else
        data = debian_data_dir;
    if (!is_directory(data))
        throw LaunchError(describe("no data directory", data));
    return resolved(data);
}

// Everything is checked and read before anything is made.
[[noreturn]] void start(int argc, char** argv)
{
    const std::optional<CallerSocket> socket = take_socket_option(argc, argv);
    if (argc < 2 || argc > 3 || argv[1][0] == '\0')
        throw LaunchError("usage: vantrellis-door [--socket N | --raw-socket N] DROP [DATA_DIR]");
    const std::string drop = argv[1];
    const std::string here = own_directory();
    const std::string game = here + "/vantrellis";
    if (::access(game.c_str(), X_OK) != 0)
        throw LaunchError(describe("the game is not beside the launcher", game));
    const std::string data = data_dir_for(argc, argv, here);
    const DropFile found = find_drop(drop);
    const std::string chain = chain_for(found);

    const std::string run_dir = directory_part(found.path) + "/vantrellis-run";
    prepare_run_dir(run_dir, data, chain);
    if (::chdir(run_dir.c_str()) != 0)
        throw LaunchError(describe("cannot enter", run_dir) + ": " + std::strerror(errno));
    if (socket)
        hand_over(*socket);
    char name[] = "vantrellis";
    char telnet[] = "--telnet";
    char* const args[] = {name, socket && socket->telnet ? telnet : nullptr, nullptr};
    ::execv(game.c_str(), args);
    throw LaunchError(describe("cannot start the game", game) + ": " + std::strerror(errno));
}

}  // namespace

int launch(int argc, char** argv)
{
    try {
        start(argc, argv);
    } catch (const Refusal& r) {
        std::fprintf(stderr, "vantrellis-door: %s\n", r.message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrellis-door: %s\n", e.what());
    }
    return 1;
}

}  // namespace vantrellis
