// GoogleTest printers for the project's value types, so that a failed EXPECT_EQ shows both values
// as text.
#ifndef TESTKIT_PRINTERS_H
#define TESTKIT_PRINTERS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }

// Numerator/Denominator as stored, not reduced.
inline void PrintTo(const TRational& r, std::ostream* os)
{
    *os << r.Numerator << '/' << r.Denominator;
}

#endif // TESTKIT_PRINTERS_H
