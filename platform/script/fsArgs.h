// Arguments of a registered call by position, through the script's Variant conversion rules, and
// the objects that scripts pass (nil for none).
#ifndef PLATFORM_SCRIPT_FSARGS_H
#define PLATFORM_SCRIPT_FSARGS_H

#include "platform/script/fsConvert.h"
#include "platform/script/fsItems.h"

#include "core/Exception.h"

namespace fs {

inline QString paramStr(const TfsMethodParams& p, int i) { return toStr(fsVariantToValue(p.Value(i))); }
inline qint64 paramInt64(const TfsMethodParams& p, int i) { return toInt64(fsVariantToValue(p.Value(i))); }
inline int paramInt(const TfsMethodParams& p, int i) { return int(paramInt64(p, i)); }
inline double paramFloat(const TfsMethodParams& p, int i) { return toDouble(fsVariantToValue(p.Value(i))); }
inline bool paramBool(const TfsMethodParams& p, int i) { return toBool(fsVariantToValue(p.Value(i))); }

inline QObject* paramObject(const TfsMethodParams& p, int i)
{
    const QVariant v = p.Value(i);
    return (v.metaType().flags() & QMetaType::PointerToQObject) ? qvariant_cast<QObject*>(v) : nullptr;
}

// The object of class T, or the error a script sees for a missing or foreign object.
template <class T> T* paramAs(const TfsMethodParams& p, int i)
{
    auto* obj = qobject_cast<T*>(paramObject(p, i));
    if (!obj)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    return obj;
}

template <class T> T& selfAs(QObject* instance)
{
    auto* obj = qobject_cast<T*>(instance);
    if (!obj)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    return *obj;
}

} // namespace fs

#endif // PLATFORM_SCRIPT_FSARGS_H
