#include "records/store_rule.h"

#include "records/data_file.h"

namespace vantrellis {

bool new_caller_is_stored(const FileSeen& seen, const person& p)
{
    return !seen.found && seen.ended_cleanly && p.name[0] != '\0' && storable(p);
}

}  // namespace vantrellis
