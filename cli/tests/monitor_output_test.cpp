// SPDX-License-Identifier: MIT
// What `cidbox monitor` prints for a number, whatever bytes a box delivers:
// nothing that could drive a terminal or break a JSON line gets through.
#include "monitor_output.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using cidbox::cli::MonitorTime;

struct EscapeCase {
    const char* name;
    std::string bytes;
    const char* text;
    const char* json;
};

class EscapeNumber : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeNumber, ShowsEveryByteSafely)
{
    EXPECT_EQ(cidbox::cli::escapeNumber(GetParam().bytes, false), GetParam().text);
    EXPECT_EQ(cidbox::cli::escapeNumber(GetParam().bytes, true), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, EscapeNumber,
    ::testing::Values(EscapeCase{"Digits", "+8613800138000", "+8613800138000", "+8613800138000"},
                      EscapeCase{"Escape", "12\x1b[2J", "12\\x1b[2J", "12\\u001b[2J"},
                      EscapeCase{"Newline", "1\n2\r", "1\\x0a2\\x0d", "1\\u000a2\\u000d"},
                      EscapeCase{"Quote", "1\"2\\", "1\\x222\\x5c", "1\\u00222\\u005c"},
                      EscapeCase{"Gb2312", "\xba\xc5", "\\xba\\xc5", "\\u00ba\\u00c5"},
                      EscapeCase{"Delete", "\x7f", "\\x7f", "\\u007f"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MonitorLines, HaveTheirFixedShapes)
{
    const MonitorTime t{"2026-12-31 14:03:27", "2026-12-31T14:03:27.123+08:00"};
    EXPECT_EQ(cidbox::cli::callLine(t, 2, "13800138000", false),
              "2026-12-31 14:03:27 line 2 13800138000");
    EXPECT_EQ(cidbox::cli::callLine(t, 2, "1\"", true),
              "{\"time\":\"2026-12-31T14:03:27.123+08:00\",\"event\":\"call\",\"line\":2,"
              "\"number\":\"1\\u0022\"}");
    EXPECT_EQ(cidbox::cli::errorLine(t, 0, false), "2026-12-31 14:03:27 box error on line 0");
    EXPECT_EQ(cidbox::cli::errorLine(t, 0, true),
              "{\"time\":\"2026-12-31T14:03:27.123+08:00\",\"event\":\"error\",\"line\":0}");
    EXPECT_EQ(cidbox::cli::recoveredLine(t, false), "2026-12-31 14:03:27 box answering again");
    EXPECT_EQ(cidbox::cli::recoveredLine(t, true),
              "{\"time\":\"2026-12-31T14:03:27.123+08:00\",\"event\":\"ok\"}");
}

TEST(MonitorLines, TimeIsLocalWithItsOffset)
{
    // POSIX form: no time-zone database needed. The test starts no other thread.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    const MonitorTime t = cidbox::cli::monitorNow();
    EXPECT_TRUE(std::regex_match(t.local, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << t.local;
    EXPECT_TRUE(
        std::regex_match(t.iso, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+08:00)")))
        << t.iso;
    EXPECT_EQ(t.iso.substr(0, 10) + " " + t.iso.substr(11, 8), t.local);
}

} // namespace
