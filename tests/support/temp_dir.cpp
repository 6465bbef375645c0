/*
 * Gives tests whole-file reads and writes, listings of a directory tree that can be compared, and
 * scratch directories that go away with their object. Writing, appending and making a directory
 * throw when they fail, while reading and looking answer with something empty or false, so a
 * missing file and an empty one read alike. The copies of programs for other users are built from
 * the same pieces: a TempDir that lives until the program ends, filled through read_file and
 * write_file.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis::testing {

namespace fs = std::filesystem;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void append_file(const std::string& path, const std::string& bytes)
{
    // There is no O_CREAT, so the file must already exist. A short write counts as a failure and
    // is not continued, since a second write could land behind another process's bytes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool whole = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                      static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (!whole)
        throw std::runtime_error("cannot append to " + path);
}

std::string link_target(const std::string& path)
{
    // readlink adds no closing NUL; the zeroed array and the byte held back supply it.
    char target[4096] = {};
    return ::readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string path = e.path();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // The mode is in decimal with its type bits: a regular file of mode 0644, owned by root
        // and holding abc, becomes "33188 0 abc".
        std::string about = std::to_string(st.st_mode);
        about += ' ';
        about += std::to_string(st.st_uid);
        if (S_ISLNK(st.st_mode)) {
            about += " -> ";
            about += link_target(path);
        } else if (S_ISREG(st.st_mode)) {
            about += ' ';
            about += st.st_size > 65536 ? std::to_string(st.st_size) : read_file(path);
        }
        // The key keeps its leading slash: under the root /tmp/a, the entry /tmp/a/b is filed as
        // /b.
        entries[path.substr(root.size())] = about;
    }
    return entries;
}

bool exists(const std::string& path)
{
    std::error_code error;
    // The link itself is looked at, so a dangling link exists.
    return fs::exists(fs::symlink_status(path, error));
}

TempDir::TempDir()
{
    char templ[] = "/tmp/vantrellis-test-XXXXXX";
    if (!::mkdtemp(templ))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir()
{
    // Cases close directories to show a refusal: open each again before
    // it is entered, so that everything in it can go.
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error)
            break;
        // A link to a directory is passed over, because permissions would follow it and change a
        // directory elsewhere.
        if (it->symlink_status(error).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

namespace {

// Whether others may run `path` where it is: each directory on the way open
// to them, the file executable by them.
bool others_may_run(const std::string& path)
{
    struct stat st;
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
        return false;
    // For /opt/x/game this looks at /opt and then /opt/x.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (::stat(path.substr(0, slash).c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
    return true;
}

}  // namespace

std::string runnable_by_anyone(const std::string& binary)
{
    // One that may run where it is stays there: the launcher finds the game
    // beside it.
    if (others_may_run(binary))
        return binary;
    static TempDir copies;  // made open to all
    static std::map<std::string, std::string> made;
    // The name is the map's size before the insertion, 0 for the first program and 1 for the
    // second, so programs with the same file name do not collide.
    auto [at, fresh] = made.try_emplace(binary, copies / std::to_string(made.size()));
    if (fresh) {
        write_file(at->second, read_file(binary));
        ::chmod(at->second.c_str(), 0755);
    }
    return at->second;
}

}  // namespace vantrellis::testing
