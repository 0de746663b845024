// Guards and settings shared by the conversion tests: the process-wide format settings and the
// time zone are put back after each test.
#ifndef CORE_TESTS_CONVTESTSUPPORT_H
#define CORE_TESTS_CONVTESTSUPPORT_H

#include "core/ScopedValue.h"
#include "core/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <ctime>
#include <ostream>

class FormatSettingsGuard : TScopedValue<TFormatSettings>
{
public:
    FormatSettingsGuard() : TScopedValue(FormatSettings) {}
    explicit FormatSettingsGuard(const TFormatSettings& use) : TScopedValue(FormatSettings, use) {}
};

class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const char* tz)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// The Russian workstation settings with "," decimals, and the same with "." decimals and ","
// thousands: the two number conventions every number test runs under.
struct DecimalCase
{
    const char* name;
    TFormatSettings settings;
};

inline DecimalCase CommaDecimals() { return {"comma", TFormatSettings::Russian()}; }

inline DecimalCase PointDecimals()
{
    TFormatSettings fs = TFormatSettings::Russian();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return {"point", fs};
}

inline std::ostream& operator<<(std::ostream& os, const DecimalCase& c) { return os << c.name; }

// Writes a number text given with "," as the decimal separator and "_" as the thousands
// separator in the separators of Settings.
inline QString Localized(const QString& text, const TFormatSettings& settings)
{
    QString s = text;
    for (QChar& c : s) {
        if (c == u',')
            c = settings.DecimalSeparator;
        else if (c == u'_')
            c = settings.ThousandSeparator;
    }
    return s;
}

#endif // CORE_TESTS_CONVTESTSUPPORT_H
