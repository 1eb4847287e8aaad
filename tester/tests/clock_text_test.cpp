// SPDX-License-Identifier: MIT
// The clock's time text: the medium time format of the locale that
// LC_ALL, LC_TIME and LANG name at the moment of the call.
#include "clock_text.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace tester::test {
namespace {

// Sets the three variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* all, const char* time, const char* lang)
    {
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(kNames[i]);
            saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        set("LC_ALL", all);
        set("LC_TIME", time);
        set("LANG", lang);
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_TIME", "LANG"};
    std::optional<std::string> saved_[3];
};

struct ClockCase {
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* all;
    const char* time;
    const char* lang;
    const char* expected; // for 14:03:27
};

class ClockTextTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTextTest, MediumFormatOfTheLocaleInForce)
{
    const ClockCase& c = GetParam();
    LocaleEnvironment env(c.all, c.time, c.lang);
    EXPECT_EQ(timeText(QTime(14, 3, 27)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ClockTextTest,
    ::testing::Values(
        ClockCase{"Chinese", nullptr, nullptr, "zh_CN.UTF-8", "14:03:27"},
        ClockCase{"German", nullptr, nullptr, "de_DE.UTF-8", "14:03:27"},
        ClockCase{"AmericanEnglish", nullptr, nullptr, "en_US.UTF-8", "2:03:27 PM"},
        ClockCase{"ChineseGb2312", nullptr, nullptr, "zh_CN.GB2312", "14:03:27"},
        ClockCase{"Korean", nullptr, nullptr, "ko_KR.UTF-8", "오후 2:03:27"},
        ClockCase{"Posix", nullptr, nullptr, "C", "14:03:27"},
        ClockCase{"NothingSet", nullptr, nullptr, nullptr, "14:03:27"},
        ClockCase{"Modifier", nullptr, nullptr, "de_DE.UTF-8@euro", "14:03:27"},
        // LC_ALL over LC_TIME over LANG; empty ones do not count.
        ClockCase{"LcAllWins", "en_US.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8", "2:03:27 PM"},
        ClockCase{"LcTimeOverLang", nullptr, "en_US.UTF-8", "de_DE.UTF-8", "2:03:27 PM"},
        ClockCase{"EmptyLcAllIgnored", "", "en_US.UTF-8", "de_DE.UTF-8", "2:03:27 PM"},
        ClockCase{"EmptyLcTimeIgnored", "", "", "en_US.UTF-8", "2:03:27 PM"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Clock, NoZoneAndNoChineseUnitsUnderAnyOfTheThree)
{
    for (const char* lang : {"zh_CN.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"}) {
        LocaleEnvironment env(nullptr, nullptr, lang);
        const QString text = timeText(QTime(9, 5, 7));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d( [AP]M)?$"))
                        .match(text)
                        .hasMatch())
            << lang << ": " << text.toStdString();
    }
}

TEST(Clock, FollowsAChangeOfLocaleAtTheNextCall)
{
    LocaleEnvironment env(nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(timeText(QTime(23, 59, 59)), QStringLiteral("23:59:59"));
    LocaleEnvironment::set("LANG", "en_US.UTF-8");
    EXPECT_EQ(timeText(QTime(23, 59, 59)), QStringLiteral("11:59:59 PM"));
}

// Each way the environment changes is seen at the next call: an entry the
// caller's own string, a removed entry, and a removal and an addition
// between two calls, which leave the list as long as it was.
TEST(Clock, FollowsEachKindOfEnvironmentChange)
{
    LocaleEnvironment env(nullptr, nullptr, "de_DE.UTF-8");
    const QTime t(23, 59, 59);
    EXPECT_EQ(timeText(t), QStringLiteral("23:59:59"));
    static char english[] = "LC_TIME=en_US.UTF-8";
    putenv(english);
    EXPECT_EQ(timeText(t), QStringLiteral("11:59:59 PM"));
    unsetenv("LC_TIME");
    EXPECT_EQ(timeText(t), QStringLiteral("23:59:59"));
    setenv("CIDBOX_CLOCK_TEST", "1", 1);
    EXPECT_EQ(timeText(t), QStringLiteral("23:59:59"));
    unsetenv("CIDBOX_CLOCK_TEST");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(timeText(t), QStringLiteral("11:59:59 PM"));
    unsetenv("LC_ALL");
    EXPECT_EQ(timeText(t), QStringLiteral("23:59:59"));
}

// The texts made from the kept text around the seconds are those the
// locale makes of the whole format, in every locale Qt has: at each second
// of hours either side of noon and midnight (the hour counts to 12 where
// the format shows AM or PM), and after going back in time.
TEST(Clock, SecondBySecondTextsAreTheLocalesOwnInEveryLocale)
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        const QString format = mediumTimeFormat(locale);
        MediumTimeText made(locale);
        int wrong = 0;
        for (int hour : {0, 11, 12, 23, 9})
            for (int minute : {0, 59})
                for (int second = 0; second < 60 && wrong < 3; ++second) {
                    const QTime t(hour, minute, second);
                    const QString expected = locale.toString(t, format);
                    if (made.text(t) != expected) {
                        ADD_FAILURE() << locale.name().toStdString() << " " << format.toStdString()
                                      << ": " << made.text(t).toStdString() << " instead of "
                                      << expected.toStdString();
                        ++wrong;
                    }
                }
        EXPECT_TRUE(made.text(QTime()).isEmpty()) << locale.name().toStdString();
    }
}

TEST(Clock, InvalidTimeGivesEmptyText)
{
    LocaleEnvironment env(nullptr, nullptr, "zh_CN.UTF-8");
    EXPECT_TRUE(timeText(QTime()).isEmpty());
}

TEST(Clock, LocalTimeTextIsTheCurrentTime)
{
    LocaleEnvironment env(nullptr, nullptr, "de_DE.UTF-8");
    const QTime before = QTime::currentTime();
    const QTime shown = QTime::fromString(localTimeText(), QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(std::abs(shown.secsTo(before)), 2);
}

// A change of TZ shows at the next call, within the same second too.
TEST(Clock, LocalTimeTextFollowsTheTimeZone)
{
    LocaleEnvironment env(nullptr, nullptr, "de_DE.UTF-8");
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    const std::pair<const char*, int> zones[] = {
        {"UTC0", 0}, {"<+14>-14", 14}, {"<-10>10", -10}, {"UTC0", 0}};
    for (const auto& [zone, hours] : zones) {
        setenv("TZ", zone, 1);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QTime shown = QTime::fromString(localTimeText(), QStringLiteral("HH:mm:ss"));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(shown.isValid()) << zone;
        const auto hourIn = [h = hours](const QDateTime& utc) {
            return (utc.time().hour() + h + 24) % 24;
        };
        EXPECT_TRUE(shown.hour() == hourIn(before) || shown.hour() == hourIn(after))
            << zone << ": " << shown.hour();
    }
    LocaleEnvironment::set("TZ", saved ? saved->c_str() : nullptr);
    tzset();
}

} // namespace
} // namespace tester::test
