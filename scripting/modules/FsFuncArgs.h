// Reading the arguments of a script call by position, as the function modules do: the
// null-tolerant conversions of core/kmVariants.h (Null and Empty take the default), dates as
// date-time numbers. Objects go through the one conversion of platform/script/fsArgs.h.
#ifndef SCRIPTING_MODULES_FSFUNCARGS_H
#define SCRIPTING_MODULES_FSFUNCARGS_H

#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"

#include <QVariant>

namespace fsargs {

inline QString Str(const TfsMethodParams& p, int i) { return AsString(p.Value(i)); }
inline int Int(const TfsMethodParams& p, int i, int def = 0) { return AsInteger(p.Value(i), def); }
inline qint64 Int64(const TfsMethodParams& p, int i, qint64 def = 0) { return AsInt64(p.Value(i), def); }
inline double Float(const TfsMethodParams& p, int i, double def = 0) { return AsFloat(p.Value(i), def); }
inline bool Bool(const TfsMethodParams& p, int i, bool def = false) { return AsBoolean(p.Value(i), def); }
// The first character of the text; code 0 for an empty text.
inline QChar Char(const TfsMethodParams& p, int i) { return AsChar(p.Value(i), QChar(0)); }
// A date-time number; Null and Empty give 0.
inline double Date(const TfsMethodParams& p, int i)
{
    const QVariant v = p.Value(i);
    return VarIsClear(v) ? 0.0 : fs::toDate(fs::fsVariantToValue(v));
}
// A date-time number as the date Variant the engines take.
inline QVariant DateResult(double value) { return fs::fsValueToVariant(fs::Value::fromDate(value)); }

} // namespace fsargs

#endif // SCRIPTING_MODULES_FSFUNCARGS_H
