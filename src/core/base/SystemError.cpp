/*
 * Turns errno values into text through the standard library's generic category.
 */
#include "base/SystemError.h"

#include <system_error>

namespace vantrel {

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

} // namespace vantrel
