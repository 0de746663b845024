// The late-bound call of a method of an automation object (the work behind the scripts'
// InvokeOLEMethod). No automation objects exist on this platform: no Variant holds one, so every
// call ends in AsDispatch's error.
#ifndef CORE_KMINVOKEDISPATCH_H
#define CORE_KMINVOKEDISPATCH_H

#include <QList>
#include <QString>
#include <QVariant>

// The automation object held by Value; throws "IDispatch not found in Variant parameter (function
// AsDispatch)", as Value can hold none here.
[[noreturn]] void AsDispatch(const QVariant& Value);

// Calls the method MethodName of the object Obj with Args (by reference where ByRefArgs says so);
// Result is cleared first.
void InvokeDispatchMethod(const QVariant& Obj, const QString& MethodName, QVariantList& Args, QVariant& Result,
                          const QList<bool>& ByRefArgs);

#endif // CORE_KMINVOKEDISPATCH_H
