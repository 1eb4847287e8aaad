// SPDX-License-Identifier: MIT
#include "missing_backend.h"

namespace cidbox {
namespace {

// A stateless box whose calls allocate nothing and do nothing; one function gives the caller an
// owned heap object, the other a shared static one needing no heap.
class MissingBox final : public Backend {
public:
    void init() override {}
    void setType(int32_t) override {}
    int32_t lineCount() override { return kMissingBoxLines; }
    int32_t receive(int32_t, char*) override { return -1; }
    void release() override {}
};

} // namespace

std::unique_ptr<Backend> makeMissingBackend()
{
    return std::make_unique<MissingBox>();
}

Backend& missingBox() noexcept
{
    static MissingBox box;
    return box;
}

} // namespace cidbox
