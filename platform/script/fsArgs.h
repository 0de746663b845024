// Arguments of a registered call by position, through the script's Variant conversion rules, and
// the one conversion of a script object to the C++ type it stands for, which every binding uses.
#ifndef PLATFORM_SCRIPT_FSARGS_H
#define PLATFORM_SCRIPT_FSARGS_H

#include "platform/script/fsConvert.h"
#include "platform/script/fsItems.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsStringList.h"

#include "core/Exception.h"
#include "core/Progress.h"

#include <QIODevice>

namespace fs {

inline QString paramStr(const TfsMethodParams& p, int i) { return toStr(fsVariantToValue(p.Value(i))); }
inline qint64 paramInt64(const TfsMethodParams& p, int i) { return toInt64(fsVariantToValue(p.Value(i))); }
inline int paramInt(const TfsMethodParams& p, int i) { return int(paramInt64(p, i)); }
inline double paramFloat(const TfsMethodParams& p, int i) { return toDouble(fsVariantToValue(p.Value(i))); }
inline bool paramBool(const TfsMethodParams& p, int i) { return toBool(fsVariantToValue(p.Value(i))); }

// What a script object stands for in C++: by default the object itself as T. A script stream
// (TStream and its descendants) stands for its device, a script string list for its list, a wait
// window for its progress.
template <class T> struct TfsObjectAs
{
    static T* From(QObject* Object) { return qobject_cast<T*>(Object); }
    static const QMetaObject* Meta() { return &T::staticMetaObject; }
    static const char* ScriptName() { return nullptr; }
};
template <> struct TfsObjectAs<QIODevice>
{
    static QIODevice* From(QObject* Object)
    {
        if (auto* stream = qobject_cast<TfsStream*>(Object))
            return &stream->Device();
        return qobject_cast<QIODevice*>(Object);
    }
    static const QMetaObject* Meta() { return &TfsStream::staticMetaObject; }
    static const char* ScriptName() { return "TStream"; }
};
template <> struct TfsObjectAs<TStringList>
{
    static TStringList* From(QObject* Object)
    {
        auto* list = qobject_cast<TfsStringList*>(Object);
        return list ? &list->List : nullptr;
    }
    static const QMetaObject* Meta() { return &TfsStringList::staticMetaObject; }
    static const char* ScriptName() { return "TStrings"; }
};
template <> struct TfsObjectAs<IProgress>
{
    static IProgress* From(QObject* Object) { return dynamic_cast<IProgress*>(Object); }
    static const QMetaObject* Meta() { return nullptr; }
    static const char* ScriptName() { return "TMyWait"; }
};

// Whether a script value is an object reference (nil among them).
inline bool isObjectValue(const QVariant& Value) { return Value.metaType().flags() & QMetaType::PointerToQObject; }

// The object a script value holds: nullptr for nil, Null and Empty. Any other value that is no
// object throws, naming the argument (Position 1-based; 0 for a property's value) and the class
// expected.
QObject* fsObjectOf(const QVariant& Value, int Position, const QMetaObject* Expected, const char* ExpectedName);
// The error of an object of another kind than expected.
[[noreturn]] void fsRaiseObjectKind(const QObject* Object, int Position, const QMetaObject* Expected,
                                    const char* ExpectedName);
// The error of nil where an object is required.
[[noreturn]] void fsRaiseNoObject();

// The value as T: nullptr for nil; an object of another kind (or a value that is no object)
// throws with its class and the class expected.
template <class T> T* valueAs(const QVariant& Value, int Position = 0)
{
    using Traits = TfsObjectAs<T>;
    QObject* object = fsObjectOf(Value, Position, Traits::Meta(), Traits::ScriptName());
    if (!object)
        return nullptr;
    if (T* result = Traits::From(object))
        return result;
    fsRaiseObjectKind(object, Position, Traits::Meta(), Traits::ScriptName());
}

// Argument i as T, nil allowed (nullptr).
template <class T> T* paramOptional(const TfsMethodParams& p, int i) { return valueAs<T>(p.Value(i), i + 1); }

// Argument i as T, required: nil throws as well.
template <class T> T* paramAs(const TfsMethodParams& p, int i)
{
    T* result = paramOptional<T>(p, i);
    if (!result)
        fsRaiseNoObject();
    return result;
}

// Argument i as an object of any class; nullptr for nil.
inline QObject* paramObject(const TfsMethodParams& p, int i) { return paramOptional<QObject>(p, i); }

// The instance of a member call as T.
template <class T> T& selfAs(QObject* instance)
{
    if (!instance)
        fsRaiseNoObject();
    if (T* result = TfsObjectAs<T>::From(instance))
        return *result;
    fsRaiseObjectKind(instance, 0, TfsObjectAs<T>::Meta(), TfsObjectAs<T>::ScriptName());
}

// The items of an array argument with the script objects among them turned into what they stand
// for where the program takes them as values (a stream as its device, for blob parameters);
// empty for a value that is no array.
QVariantList paramValueList(const TfsMethodParams& p, int i);

} // namespace fs

#endif // PLATFORM_SCRIPT_FSARGS_H
