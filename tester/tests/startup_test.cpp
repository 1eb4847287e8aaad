// SPDX-License-Identifier: MIT
// FormShow's sequence, the device type and the line-count label, against a
// fake box, a fake lock and a fake window sharing one trace.
#include "recording_box.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace tester::test {
namespace {

// Runs the start-up code against fakes that append their calls to one QStringList, so a single
// comparison checks which calls were made, with which arguments and in what order across lock, box
// and window. A test makes its trace first and hands it to the fakes by reference, so the list has
// to outlive them. Two further table-driven tests check the mapping from index to device type,
// alone and through the box, and the label text for a line count.
class FakeLock final : public InstanceLock {
public:
    FakeLock(QStringList& trace, Result result) : trace_(trace), result_(result) {}
    Result acquire() override
    {
        trace_ << QStringLiteral("lock");
        return result_;
    }

private:
    QStringList& trace_;
    Result result_;
};

// Closing is only recorded, so a run carries on after it and the trace shows what follows. Reading
// the index leaves no entry in the trace.
class FakeWindow final : public StartUpWindow {
public:
    FakeWindow(QStringList& trace, int index) : trace_(trace), index_(index) {}
    void showErrorMessage(const QString& message) override { trace_ << "error " + message; }
    void closeMainWindow() override { trace_ << QStringLiteral("close"); }
    int deviceTypeIndex() const override { return index_; }
    void setLineCountText(const QString& text) override { trace_ << "label " + text; }
    void startPolling() override { trace_ << QStringLiteral("Timer1 on"); }

private:
    QStringList& trace_;
    int index_;
};

struct ShowCase {
    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    InstanceLock::Result lock;
    int index;
    // Answered by the box, and expected back through formShow's reference argument.
    int32_t count;
    QStringList expected;
};

class FormShowTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(FormShowTest, RunsItsStepsInOrder)
{
    const ShowCase& c = GetParam();
    QStringList trace;
    RecordingBox box(trace, c.count);
    FakeLock lock(trace, c.lock);
    FakeWindow window(trace, c.index);
    // Starts at 0, so any other count found here afterwards was written by formShow.
    int32_t lineCount = 0;

    StartUp(box, lock, window).formShow(lineCount);

    EXPECT_EQ(trace, c.expected);
    EXPECT_EQ(lineCount, c.count);
}

// The "error " that FakeWindow puts in front, then the exact message; it is the same for a lock
// already held and for one that failed.
const QString kError = QStringLiteral("error 已经有一个同样的程序在运行！");

// The type sent is the index plus one: index 3 gives BX_SetType 4. Index -1 leaves out that call
// alone, and a count of 0 still sets the label and starts the polling.
INSTANTIATE_TEST_SUITE_P(
    StartUp, FormShowTest,
    ::testing::Values(
        ShowCase{"FirstCopy",
                 InstanceLock::Result::Acquired,
                 3,
                 4,
                 {"lock", "BX_Init", "BX_SetType 4", "BX_GetCount", "label 共4线", "Timer1 on"}},
        ShowCase{"FirstCopyOtherType",
                 InstanceLock::Result::Acquired,
                 0,
                 1,
                 {"lock", "BX_Init", "BX_SetType 1", "BX_GetCount", "label 共1线", "Timer1 on"}},
        ShowCase{"NoTypeSelected",
                 InstanceLock::Result::Acquired,
                 -1,
                 4,
                 {"lock", "BX_Init", "BX_GetCount", "label 共4线", "Timer1 on"}},
        ShowCase{"NoBoxCountZero",
                 InstanceLock::Result::Acquired,
                 3,
                 0,
                 {"lock", "BX_Init", "BX_SetType 4", "BX_GetCount", "label 共0线", "Timer1 on"}},
        // A second copy: the error box, the window closed, and still the
        // rest of the start-up, once each.
        ShowCase{"SecondCopy",
                 InstanceLock::Result::AlreadyHeld,
                 3,
                 4,
                 {"lock", kError, "close", "BX_Init", "BX_SetType 4", "BX_GetCount", "label 共4线",
                  "Timer1 on"}},
        ShowCase{"LockCannotBeMade",
                 InstanceLock::Result::Failed,
                 2,
                 16,
                 {"lock", kError, "close", "BX_Init", "BX_SetType 3", "BX_GetCount", "label 共16线",
                  "Timer1 on"}}),
    [](const auto& param) { return std::string(param.param.name); });

struct TypeCase {
    friend void PrintTo(const TypeCase& c, std::ostream* os) { *os << "index " << c.index; }
    int index;
    // Empty means that no type belongs to the index, and the box must then get no call.
    std::optional<int32_t> type;
};

class DeviceTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DeviceTypeTest, OneCallForItemsZeroToThreeElseNone)
{
    const TypeCase& c = GetParam();
    EXPECT_EQ(deviceTypeForIndex(c.index), c.type);

    // Starts empty and is compared as a whole, so an extra call to the box fails the test as much
    // as a wrong type.
    QStringList trace;
    RecordingBox box(trace);
    applyDeviceType(box, c.index);
    if (c.type)
        EXPECT_EQ(trace, QStringList{QStringLiteral("BX_SetType %1").arg(*c.type)});
    else
        EXPECT_TRUE(trace.isEmpty()) << trace.join(u',').toStdString();
}

// Indexes 0 and 3 are the ends of the accepted range, -1 and 4 their nearest neighbours outside
// it. At INT_MAX, adding one before checking the range would overflow an int.
INSTANTIATE_TEST_SUITE_P(StartUp, DeviceTypeTest,
                         ::testing::Values(TypeCase{0, 1}, TypeCase{1, 2}, TypeCase{2, 3},
                                           TypeCase{3, 4}, TypeCase{-1, std::nullopt},
                                           TypeCase{4, std::nullopt}, TypeCase{99, std::nullopt},
                                           TypeCase{INT_MIN, std::nullopt},
                                           TypeCase{INT_MAX, std::nullopt}));

struct LabelCase {
    friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << "count " << c.count; }
    int32_t count;
    const char* text;
};

class LineCountTextTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LineCountTextTest, DecimalBetweenTheTwoCharacters)
{
    EXPECT_EQ(lineCountText(GetParam().count), QString::fromUtf8(GetParam().text));
}

// Negative counts keep their sign. INT32_MIN has no positive int32_t counterpart, so negating it
// to get at its digits would overflow.
INSTANTIATE_TEST_SUITE_P(StartUp, LineCountTextTest,
                         ::testing::Values(LabelCase{0, "共0线"}, LabelCase{4, "共4线"},
                                           LabelCase{16, "共16线"}, LabelCase{-1, "共-1线"},
                                           LabelCase{-40, "共-40线"},
                                           LabelCase{INT32_MAX, "共2147483647线"},
                                           LabelCase{INT32_MIN, "共-2147483648线"}));

} // namespace
} // namespace tester::test
