/*
 * Takes objects out of script values and words the errors for values that hold something else. The
 * casting templates call fsObjectOf first, which settles nil and non-objects, then try their own
 * cast and come to fsRaiseObjectKind when it fails. Class names in the messages are the script's
 * own where a current script knows the class.
 */
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"

#include "core/Variants.h"

namespace fs {
namespace {

// The script's name of an object's class, or of a Qt class, for the messages.
QString scriptClassName(const QMetaObject* Meta, const QObject* Object)
{
    // With an object given, its own class is looked up and Meta serves only as the fallback.
    if (TfsScript* script = TfsScript::Current()) {
        if (TfsClassVariable* cls = Object ? script->ClassOfObject(Object) : script->ClassOfMeta(Meta))
            return cls->Name;
    }
    return Meta ? QString::fromLatin1(Meta->className()) : QString();
}

QString expectedName(const QMetaObject* Expected, const char* ExpectedName)
{
    // A given name wins, since Expected may be null, as it is for IProgress.
    return ExpectedName ? QString::fromLatin1(ExpectedName) : scriptClassName(Expected, nullptr);
}

QString wherePrefix(int Position)
{
    return Position > 0 ? QStringLiteral("Параметр %1: ").arg(Position) : QString();
}

} // namespace

QObject* fsObjectOf(const QVariant& Value, int Position, const QMetaObject* Expected, const char* ExpectedName)
{
    if (VarIsClear(Value))
        return nullptr;
    // A null pointer held in the value comes back as nullptr, the same as nil.
    if (Value.metaType().flags() & QMetaType::PointerToQObject)
        return qvariant_cast<QObject*>(Value);
    // FreeAndNil leaves 0 in the script's variable.
    const int type = Value.metaType().id();
    // Only an integer 0 passes as nil; 5 or the text "0" goes on to the error.
    if ((type == QMetaType::Int || type == QMetaType::LongLong) && Value.toLongLong() == 0)
        return nullptr;
    throw Exception(wherePrefix(Position) + QStringLiteral("ожидается объект %1, передано значение «%2»")
                                                .arg(expectedName(Expected, ExpectedName), Value.toString()));
}

void fsRaiseObjectKind(const QObject* Object, int Position, const QMetaObject* Expected, const char* ExpectedName)
{
    throw Exception(wherePrefix(Position) + QStringLiteral("ожидается объект %1, передан объект %2")
                                                .arg(expectedName(Expected, ExpectedName),
                                                     scriptClassName(Object->metaObject(), Object)));
}

void fsRaiseNoObject()
{
    throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
}

QVariantList paramValueList(const TfsMethodParams& p, int i)
{
    const QVariant v = p.Value(i);
    if (v.metaType().id() != QMetaType::QVariantList)
        return {};
    QVariantList items = v.toList();
    // Works on a copy of the list and on its top level only. The devices still belong to their
    // stream objects, which must live as long as the list is used.
    for (QVariant& item : items)
        if (item.metaType().flags() & QMetaType::PointerToQObject)
            if (auto* stream = qobject_cast<TfsStream*>(qvariant_cast<QObject*>(item)))
                item = QVariant::fromValue<QIODevice*>(&stream->Device());
    return items;
}

} // namespace fs
