#include "files/new_file.h"

#include "files/file_calls.h"
#include "files/refusal.h"
#include "files/retry.h"
#include "files/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace vantrellis {
namespace {

// Tries of a fresh name before giving up: each has 48 random bits, so a
// second try is already needed only when someone plants names.
constexpr int name_tries = 16;

std::string fresh_name(const std::string& name)
{
    static constexpr char hex[] = "0123456789abcdef";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without randomness the pid and the time still differ per call;
        // O_EXCL keeps a clash from doing harm.
        const auto seed = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                          static_cast<unsigned long>(::time(nullptr));
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string out = "." + name + ".";
    for (const unsigned char b : random) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Calls make(temp) with the caller's name or fresh ones until one is made;
// returns the name and the result.
template <typename Make>
std::pair<std::string, int> make_beside(const NewFilePlace& place, Make make)
{
    for (int i = 0;; ++i) {
        std::string temp = place.temp_name.empty() ? fresh_name(place.name) : place.temp_name;
        const int result = make(temp);
        if (result >= 0 || errno != EEXIST || !place.temp_name.empty() || i + 1 == name_tries)
            return {std::move(temp), result};
    }
}

}  // namespace

NewFile::NewFile(NewFilePlace place, mode_t mode) : place_(std::move(place))
{
    auto [temp, fd] = make_beside(place_, [this, mode](const std::string& name) {
        return retry_on_eintr([&] {
            return file_calls().openat(place_.dir_fd, name.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        });
    });
    if (fd < 0)
        refuse(errno);
    temp_ = std::move(temp);
    fd_ = fd;
}

NewFile::NewFile(NewFilePlace place, AsLink, const std::string& target) : place_(std::move(place))
{
    auto [temp, result] = make_beside(place_, [this, &target](const std::string& name) {
        return file_calls().symlinkat(target.c_str(), place_.dir_fd, name.c_str());
    });
    if (result != 0)
        refuse(errno);
    temp_ = std::move(temp);
}

NewFile NewFile::link(NewFilePlace place, const std::string& target)
{
    return NewFile(std::move(place), AsLink{}, target);
}

NewFile::NewFile(NewFile&& other) noexcept
    : place_(std::move(other.place_)), temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)), placed_(other.placed_)
{
    other.temp_.clear();
}

NewFile::~NewFile()
{
    if (fd_ >= 0)
        file_calls().close(fd_);
    if (!placed_ && !temp_.empty())
        file_calls().unlinkat(place_.dir_fd, temp_.c_str(), 0);
}

void NewFile::refuse(int error) const
{
    throw Refusal{"cannot write", place_.shown, error};
}

void NewFile::write(std::string_view bytes)
{
    if (!write_all(fd_, bytes.data(), bytes.size()))
        refuse(errno);
}

void NewFile::commit(Durable durable)
{
    if (fd_ >= 0) {
        const int fd = std::exchange(fd_, -1);
        const bool synced = durable == Durable::no || file_calls().fsync(fd) == 0;
        const int error = synced ? 0 : errno;
        // A close may report a write that failed late (NFS, a full disk).
        if (file_calls().close(fd) != 0 && error == 0)
            refuse(errno);
        if (error != 0)
            refuse(error);
    }
    if (file_calls().renameat(place_.dir_fd, temp_.c_str(), place_.dir_fd, place_.name.c_str()) != 0)
        refuse(errno);
    placed_ = true;
    if (durable == Durable::yes && file_calls().fsync(place_.dir_fd) != 0)
        refuse(errno);
}

}  // namespace vantrellis
