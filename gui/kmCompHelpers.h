// Small values hung on components and string lists: TCompHelper<T>, a named value of a type kept
// by a component (the helper's object name is its key); TOBJHelper<T>, a boxed value kept in the
// objects of a string list (record ids in lists and combo boxes).
#ifndef GUI_KMCOMPHELPERS_H
#define GUI_KMCOMPHELPERS_H

#include "core/Exception.h"
#include "core/TStringList.h"
#include "gui/kmControls.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

template <class T>
class TCompHelper : public QObject
{
public:
    explicit TCompHelper(QObject* AOwner) : QObject(AOwner), FValue() {}
    TCompHelper(QObject* AOwner, const T& pValue, const QString& pName) : QObject(AOwner), FValue(pValue)
    {
        setObjectName(pName);
    }

    const T& Value() const { return FValue; }
    void SetValue(const T& V) { FValue = V; }

    static TCompHelper* GetHelper(QObject* AOwner, bool CreateNew) { return GetHelper(AOwner, QString(), CreateNew); }
    // The first helper of this class owned by AOwner named pName (without case; any when empty); a
    // new one with an empty value when there is none and CreateNew.
    static TCompHelper* GetHelper(QObject* AOwner, const QString& pName, bool CreateNew)
    {
        if (!AOwner)
            throw Exception(QStringLiteral("AOwner not assigned in TCompHelper<T>.GetHelper"));
        for (QObject* o : AOwner->children())
            if (auto* h = dynamic_cast<TCompHelper*>(o))
                if (pName.isEmpty() || h->objectName().compare(pName, Qt::CaseInsensitive) == 0)
                    return h;
        return CreateNew ? new TCompHelper(AOwner, T(), pName) : nullptr;
    }
    static int GetHelperCount(QObject* AOwner)
    {
        int n = 0;
        if (AOwner)
            for (QObject* o : AOwner->children())
                n += dynamic_cast<TCompHelper*>(o) ? 1 : 0;
        return n;
    }
    static TCompHelper* GetHelper(QObject* AOwner, int Index)
    {
        int n = 0;
        if (AOwner)
            for (QObject* o : AOwner->children())
                if (auto* h = dynamic_cast<TCompHelper*>(o); h && n++ == Index)
                    return h;
        throw Exception(QStringLiteral("Index ") + QString::number(Index) + QStringLiteral(" is out of range"));
    }

    // Depth first over the components Sender owns (each, then what it owns, then the next one):
    // the first that owns a helper named pName (with the value Value when CheckValue).
    static QObject* FindComponentWithHelper(QObject* Sender, const QString& pName)
    {
        return FindComponentWithHelper(Sender, pName, T(), false);
    }
    static QObject* FindComponentWithHelper(QObject* Sender, const QString& pName, const T& Value, bool CheckValue)
    {
        if (!Sender)
            return nullptr;
        for (QObject* c : Sender->children()) {
            if (dynamic_cast<TCompHelper*>(c))
                continue;
            if (matches(c, pName, Value, CheckValue))
                return c;
            if (QObject* deeper = FindComponentWithHelper(c, pName, Value, CheckValue))
                return deeper;
        }
        return nullptr;
    }
    // The same over the child controls of a control.
    static QWidget* FindControlWithHelper(QWidget* Sender, const QString& pName)
    {
        return FindControlWithHelper(Sender, pName, T(), false);
    }
    static QWidget* FindControlWithHelper(QWidget* Sender, const QString& pName, const T& Value, bool CheckValue)
    {
        if (!Sender)
            return nullptr;
        for (QWidget* c : ChildControls(Sender)) {
            if (matches(c, pName, Value, CheckValue))
                return c;
            if (QWidget* deeper = FindControlWithHelper(c, pName, Value, CheckValue))
                return deeper;
        }
        return nullptr;
    }

private:
    static bool matches(QObject* c, const QString& pName, const T& Value, bool CheckValue)
    {
        TCompHelper* h = GetHelper(c, pName, false);
        return h && (!CheckValue || h->Value() == Value);
    }

    T FValue;
};

using TCompHelperString = TCompHelper<QString>;
using TCompHelperInt64 = TCompHelper<qint64>;

// A boxed value for the objects of a string list (held by value in the list's QVariant).
template <class T>
struct TOBJHelper
{
    TOBJHelper() = default;
    explicit TOBJHelper(const T& pValue) : Value(pValue) {}
    T Value{};
    bool operator==(const TOBJHelper& o) const { return Value == o.Value; }

    static QVariant Box(const T& pValue) { return QVariant::fromValue(TOBJHelper(pValue)); }
    // The index of the first item whose object is such a box holding pValue; -1 when none.
    static int GetObjectIndex(const TStringList& List, const T& pValue)
    {
        for (int i = 0; i < List.Count(); ++i) {
            const QVariant v = List.Objects(i);
            if (v.metaType() == QMetaType::fromType<TOBJHelper>() && v.value<TOBJHelper>().Value == pValue)
                return i;
        }
        return -1;
    }
};

using TObjHelperInt64 = TOBJHelper<qint64>;
Q_DECLARE_METATYPE(TObjHelperInt64)

// Every item's object is taken from the item and freed.
void FreeStringsObjects(TStringList& Strings);

#endif // GUI_KMCOMPHELPERS_H
