// The engine's own tagged value: what a script variable, an expression result or an array item
// holds at run time. Numbers, booleans, characters and dates live inline; strings, object
// references, arrays and sets carry their own storage. Values cross into the rest of the program
// only as QVariant (fsValueToVariant / fsVariantToValue), with core/Variants.h's Empty and Null.
#ifndef PLATFORM_SCRIPT_FSVALUE_H
#define PLATFORM_SCRIPT_FSVALUE_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <bitset>
#include <cstring>
#include <cstdint>
#include <new>
#include <vector>

class TfsClassVariable;

namespace fs {

struct Type;
struct ArrayBox;
struct SetBox;

// Tags below String need no destruction.
enum class Tag : uint8_t {
    Empty, Null, Bool, Int, Int64, Double, Currency, Date, Char, Ref, Proc,
    String, Object, Array, Set
};

struct ObjRef
{
    QPointer<QObject> ptr;
    TfsClassVariable* cls;
};

class Value
{
public:
    static constexpr size_t PayloadSize = 24;

    Tag tag;
    union {
        qint64 i;          // Int, Int64, Currency (ten-thousandths)
        double d;          // Double, Date (days since 1899-12-30)
        bool b;
        char16_t ch;
        Value* ref;        // a var parameter's target
        void* proc;        // a script routine (event handlers)
        QString s;
        ObjRef o;
        ArrayBox* a;
        SetBox* set;
    };

    Value() noexcept : tag(Tag::Empty), i(0) {}
    ~Value() { if (tag >= Tag::String) release(); }
    Value(const Value& v) { copyFrom(v); }
    Value(Value&& v) noexcept { moveFrom(v); }
    Value& operator=(const Value& v)
    {
        if (this != &v) {
            if (tag >= Tag::String || v.tag >= Tag::String) {
                Value t(v);
                clear();
                moveFrom(t);
            } else {
                tag = v.tag;
                i = v.i;
            }
        }
        return *this;
    }
    Value& operator=(Value&& v) noexcept
    {
        if (this != &v) {
            clear();
            moveFrom(v);
        }
        return *this;
    }

    static Value null() { Value v; v.tag = Tag::Null; return v; }
    static Value fromBool(bool x) { Value v; v.tag = Tag::Bool; v.i = 0; v.b = x; return v; }
    static Value fromInt(qint64 x)
    {
        Value v;
        v.tag = (x >= INT32_MIN && x <= INT32_MAX) ? Tag::Int : Tag::Int64;
        v.i = x;
        return v;
    }
    static Value fromInt64(qint64 x) { Value v; v.tag = Tag::Int64; v.i = x; return v; }
    static Value fromDouble(double x) { Value v; v.tag = Tag::Double; v.d = x; return v; }
    static Value fromCurrencyRaw(qint64 x) { Value v; v.tag = Tag::Currency; v.i = x; return v; }
    static Value fromDate(double x) { Value v; v.tag = Tag::Date; v.d = x; return v; }
    static Value fromChar(char16_t c) { Value v; v.tag = Tag::Char; v.i = 0; v.ch = c; return v; }
    static Value fromString(QString x)
    {
        Value v;
        v.tag = Tag::String;
        new (&v.s) QString(std::move(x));
        return v;
    }
    static Value fromObject(QObject* obj, TfsClassVariable* cls)
    {
        Value v;
        v.tag = Tag::Object;
        new (&v.o) ObjRef{QPointer<QObject>(obj), cls};
        return v;
    }
    static Value fromRef(Value* target) { Value v; v.tag = Tag::Ref; v.ref = target; return v; }
    static Value fromProc(void* routine) { Value v; v.tag = Tag::Proc; v.proc = routine; return v; }
    // Takes over one reference of the box.
    static Value fromArray(ArrayBox* box) { Value v; v.tag = Tag::Array; v.a = box; return v; }
    static Value fromSet(SetBox* box) { Value v; v.tag = Tag::Set; v.set = box; return v; }

    void clear()
    {
        if (tag >= Tag::String)
            release();
        tag = Tag::Empty;
        i = 0;
    }
    bool isEmpty() const { return tag == Tag::Empty; }
    bool isNull() const { return tag == Tag::Null; }
    bool isClear() const { return tag <= Tag::Null; }
    bool isIntegral() const { return tag == Tag::Int || tag == Tag::Int64; }
    bool isNumeric() const
    {
        return tag == Tag::Int || tag == Tag::Int64 || tag == Tag::Double || tag == Tag::Currency
            || tag == Tag::Date;
    }
    bool isText() const { return tag == Tag::String || tag == Tag::Char; }
    QObject* object() const { return tag == Tag::Object ? o.ptr.data() : nullptr; }

    // Sets a string in place, reusing the value when it already holds one.
    void setString(QString x)
    {
        if (tag == Tag::String) {
            s = std::move(x);
        } else {
            clear();
            tag = Tag::String;
            new (&s) QString(std::move(x));
        }
    }
    // The string of a String value for in-place work (appending).
    QString& stringRef()
    {
        if (tag != Tag::String)
            setString(QString());
        return s;
    }

private:
    void release();
    void copyFrom(const Value& v);
    void moveFrom(Value& v) noexcept
    {
        // Every payload is relocatable (QString, QPointer and plain pointers), so bits move.
        tag = v.tag;
        std::memcpy(static_cast<void*>(&i), static_cast<const void*>(&v.i), PayloadSize);
        v.tag = Tag::Empty;
        v.i = 0;
    }
};

static_assert(sizeof(QString) <= Value::PayloadSize && sizeof(ObjRef) <= Value::PayloadSize);
static_assert(sizeof(Value) == 32);

// Array storage. Dynamic arrays are shared by reference, as in Pascal; static and Variant arrays
// are copied on write.
struct ArrayBox
{
    int refs = 1;
    bool dynamic = false;
    qint64 low = 0;
    const Type* elemType = nullptr; // null: Variant items
    std::vector<Value> items;

    qint64 high() const { return low + qint64(items.size()) - 1; }
    void addRef() { ++refs; }
    void releaseRef() { if (--refs == 0) delete this; }
};

// Sets of ordinal values 0..255.
struct SetBox
{
    int refs = 1;
    std::bitset<256> bits;
    void addRef() { ++refs; }
    void releaseRef() { if (--refs == 0) delete this; }
};

// Name of a value's type in conversion messages ("Integer", "String", "Null" ...).
QString tagName(Tag tag);

// QVariant bridge, with the Empty/Null convention of core/Variants.h. Objects travel as QObject*,
// arrays as QVariantList, sets as their bit mask, dates as local QDateTime, money as Currency.
QVariant fsValueToVariant(const Value& v);
Value fsVariantToValue(const QVariant& v);

} // namespace fs

#endif // PLATFORM_SCRIPT_FSVALUE_H
