// The directory one node runs the game in: the caller's chain.txt and the
// link to the data directory all nodes share.
#pragma once

#include <string>

namespace vantrellis {

// Makes `run_dir` when missing, points its "corvane" link at `data_dir`
// (a real directory of that name is left as it is) and puts `chain` there
// as chain.txt, whole or not at all.  On failure throws Refusal and
// leaves no directory or link of its own making behind.
void prepare_run_dir(const std::string& run_dir, const std::string& data_dir,
                     const std::string& chain);

}  // namespace vantrellis
