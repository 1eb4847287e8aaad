// SPDX-License-Identifier: MIT
#include "box.h"

#include <utility>

namespace lineview {

namespace {
// Library "libx.so" with an empty function and detail "not found" gives "cannot load libx.so: not
// found".
std::string describe(const std::string& library, const std::string& function,
                     const std::string& detail)
{
    std::string text =
        function.empty() ? "cannot load " + library : library + " has no function " + function;
    if (!detail.empty())
        text += ": " + detail;
    return text;
}
} // namespace

// The base class is initialised before the members, so describe() reads the three strings before
// they are moved from.
BindingError::BindingError(std::string library, std::string function, std::string detail)
    : std::runtime_error(describe(library, function, detail)),
      library_(std::move(library)),
      function_(std::move(function)),
      detail_(std::move(detail))
{}

} // namespace lineview
