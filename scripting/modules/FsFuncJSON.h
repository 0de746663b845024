// The JSON script module: the JSON document classes (objects with their pairs in the order they
// were added or parsed, arrays, strings, numbers, true, false) and the functions ParseJSONValue,
// EscapeJSonString and EscapeString. A class is declared only when the script has none of that
// name, a method or property only when its class has none (constructors always); an unknown name
// does nothing.
//
// A value added to an object, a pair or an array becomes its child: the container frees it, and a
// script that made it no longer does.
#ifndef SCRIPTING_MODULES_FSFUNCJSON_H
#define SCRIPTING_MODULES_FSFUNCJSON_H

#include "platform/script/fsRTTIModule.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TJSONAncestor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The value as text: a string unescaped, a number's text, "true", "false", "null"; empty for
    // objects and arrays.
    virtual QString Value() const { return QString(); }
    virtual bool IsNull() const { return false; }
    // The JSON text.
    virtual QString ToJSON() const { return QStringLiteral("null"); }
};

// Also the parsed JSON null.
class TJSONValue : public TJSONAncestor
{
    Q_OBJECT
public:
    using TJSONAncestor::TJSONAncestor;
    bool IsNull() const override { return true; }
};

// The JSON null of a parsed text.
class TJSONNull : public TJSONValue
{
    Q_OBJECT
public:
    using TJSONValue::TJSONValue;
    QString Value() const override { return QStringLiteral("null"); }
};

class TJSONString : public TJSONValue
{
    Q_OBJECT
public:
    // Without a value: the JSON null.
    explicit TJSONString(QObject* parent = nullptr) : TJSONValue(parent) {}
    explicit TJSONString(const QString& value, QObject* parent = nullptr)
        : TJSONValue(parent), FValue(value), FNull(false) {}
    QString Value() const override { return FNull ? QStringLiteral("null") : FValue; }
    bool IsNull() const override { return FNull; }
    QString ToJSON() const override;

protected:
    QString FValue;
    bool FNull = true;
};

class TJSONNumber : public TJSONString
{
    Q_OBJECT
public:
    explicit TJSONNumber(QObject* parent = nullptr) : TJSONString(parent) {}
    // The number's JSON text.
    TJSONNumber(const QString& text, QObject* parent) : TJSONString(text, parent) {}
    explicit TJSONNumber(double value, QObject* parent = nullptr);
    explicit TJSONNumber(int value, QObject* parent = nullptr);
    QString ToJSON() const override { return FNull ? QStringLiteral("null") : FValue; }
    int AsInt() const;
    double AsDouble() const;
};

class TJSONTrue : public TJSONValue
{
    Q_OBJECT
public:
    using TJSONValue::TJSONValue;
    QString Value() const override { return QStringLiteral("true"); }
    bool IsNull() const override { return false; }
    QString ToJSON() const override { return Value(); }
};

class TJSONFalse : public TJSONValue
{
    Q_OBJECT
public:
    using TJSONValue::TJSONValue;
    QString Value() const override { return QStringLiteral("false"); }
    bool IsNull() const override { return false; }
    QString ToJSON() const override { return Value(); }
};

class TJSONPair : public TJSONAncestor
{
    Q_OBJECT
public:
    using TJSONAncestor::TJSONAncestor;
    // Takes both as children; the ones they replace are freed.
    TJSONPair(TJSONString* name, TJSONValue* value, QObject* parent = nullptr);
    TJSONString* JsonString() const { return FName; }
    TJSONValue* JsonValue() const { return FValue; }
    void SetJsonString(TJSONString* value);
    void SetJsonValue(TJSONValue* value);
    QString Name() const { return FName ? FName->Value() : QString(); }
    QString ToJSON() const override;

private:
    QPointer<TJSONString> FName;
    QPointer<TJSONValue> FValue;
};

class TJSONObject : public TJSONValue
{
    Q_OBJECT
public:
    using TJSONValue::TJSONValue;
    bool IsNull() const override { return false; }
    QString ToJSON() const override;
    int Size() const { return int(FPairs.size()); }
    // Throws the list's out-of-range error outside 0 .. Size-1.
    TJSONPair* Get(int index) const;
    // The first pair of that name; nullptr when none.
    TJSONPair* GetByName(const QString& name) const;
    // Takes the pair as a child.
    void AddPair(TJSONPair* pair);
    // Takes the pair out (it loses its parent); nullptr when none.
    TJSONPair* RemovePair(const QString& name);
    // Appends the pairs of the object in Text; the count of bytes consumed. Throws on bad JSON.
    int Parse(const QByteArray& bytes, int pos, int count);

private:
    QList<QPointer<TJSONPair>> FPairs;
};

class TJSONArray : public TJSONValue
{
    Q_OBJECT
public:
    using TJSONValue::TJSONValue;
    bool IsNull() const override { return false; }
    QString ToJSON() const override;
    int Size() const { return int(FItems.size()); }
    TJSONValue* Get(int index) const;
    void AddElement(TJSONValue* value);

private:
    QList<QPointer<TJSONValue>> FItems;
};

// The value of the JSON text (leading and trailing blanks allowed); nullptr when it is no JSON.
TJSONValue* ParseJSONValue(const QString& Data);

class TCallMethodJSon : public TfsRTTIModule
{
public:
    explicit TCallMethodJSon(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    // Makes the container the object's owner in place of the script.
    template <class T> T* adopt(T* child, QObject* container);
};

#endif // SCRIPTING_MODULES_FSFUNCJSON_H
