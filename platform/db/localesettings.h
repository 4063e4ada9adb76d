#pragma once

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>

// The user's settings for writing and reading dates, times and numbers.
//
// shortDateFormat uses the letters d, dd, M, MM, yy and yyyy (either case); a "/" in it stands
// for dateSeparator, any other character is written as it stands.
struct LocaleSettings
{
    QString shortDateFormat = QStringLiteral("yyyy-M-d");
    QChar dateSeparator = u'-';
    QChar timeSeparator = u':';
    bool twelveHourClock = false;
    bool hourLeadingZero = false;
    QString amDesignator = QStringLiteral("AM");
    QString pmDesignator = QStringLiteral("PM");
    bool designatorBeforeTime = false;
    QChar decimalSeparator = u'.';
    // Today as the conversions see it; null means the real date. Tests pin it.
    QDate today;

    QDate currentDate() const { return today.isValid() ? today : QDate::currentDate(); }

    // Dates and times as ISO 8601 writes them: 2026-12-09 08:05:00, milliseconds after a ".".
    static LocaleSettings iso();
    // The settings of a Qt locale (its short date and long time formats). The C locale's short
    // date ("9 Dec 2026") would lose its month name here, so it takes the ISO settings.
    static LocaleSettings fromLocale(const QLocale &locale);
    // The settings of the user's locale: dates and times from the locale that LC_ALL, LC_TIME
    // or LANG names (the first one set, C when none is), the decimal separator from Qt's
    // system locale.
    static LocaleSettings system();
};

// The settings that every conversion of the running program uses, taken from the system at the
// first use (tests replace them, see localesettings_p.h).
const LocaleSettings &currentLocaleSettings();
