// The directory one node runs the game in, "vantrellis-run" beside the
// drop file: the caller's chain.txt and "corvane", the link to the data
// directory all nodes share.  It is the launcher's own, and nothing in it
// is followed or trusted that the launcher did not make.
#pragma once

#include "files/open_fd.h"

#include <string>

namespace vantrellis {

inline constexpr const char* run_dir_name = "vantrellis-run";

// Makes the run directory in the node directory open as `node_fd` (mode
// 0755 less the umask) or takes the one there when it is a real directory
// of the launcher's user that others may not write.  Opened once, without
// following links; inside it "corvane" is made to point at `data_dir`
// (renamed over the old link: an entry of that name that is not a link is
// refused) and `chain` is put there as chain.txt, whole or not at all.
// Returns the run directory, open, to start the game in.  On failure
// throws Refusal (`shown` names the directory) and leaves nothing of its
// own making behind.
OpenFd prepare_run_dir(int node_fd, const std::string& shown, const std::string& data_dir,
                       const std::string& chain);

}  // namespace vantrellis
