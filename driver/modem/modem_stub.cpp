// Placeholder until the modem backend is built: every line answers -1.
#include "modem_backend.h"

#include <cstdio>

namespace cidbox {
namespace {

class NoModem final : public Backend {
public:
    explicit NoModem(int lines) : lines_(lines < 1 ? 1 : lines) {}
    void init() override {}
    void setType(int32_t) override {}
    int32_t lineCount() override { return lines_; }
    int32_t receive(int32_t, char*) override { return -1; }
    void release() override {}

private:
    int lines_;
};

} // namespace

std::unique_ptr<Backend> makeModemBackend(const std::vector<std::string>& devices)
{
    std::fprintf(stderr, "cidbox: the modem backend is not part of this build\n");
    return std::make_unique<NoModem>(static_cast<int>(devices.size()));
}

std::string modemStatusReport(const std::vector<std::string>&)
{
    return "modem backend not part of this build\n";
}

} // namespace cidbox
