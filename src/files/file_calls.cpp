#include "files/file_calls.h"

#include <utility>

namespace vantrellis {
namespace {

// Constant-initialized, so that no code run before main finds an empty table.
constinit const FileCalls real_calls{};
constinit const FileCalls* in_place = &real_calls;

}  // namespace

const FileCalls& file_calls() { return *in_place; }

SwappedFileCalls::SwappedFileCalls(const FileCalls& calls) : before_(std::exchange(in_place, &calls))
{
}

SwappedFileCalls::~SwappedFileCalls() { in_place = before_; }

}  // namespace vantrellis
