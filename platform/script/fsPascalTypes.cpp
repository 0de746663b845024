#include "platform/script/fsPascalTypes.h"

#include "platform/script/fsConvert.h"
#include "platform/script/fsItems.h"

#include "core/Exception.h"

namespace fs {

namespace types {
const Type Variant{Kind::Variant, QStringLiteral("Variant")};
const Type Integer{Kind::Integer, QStringLiteral("Integer")};
const Type Int64{Kind::Int64, QStringLiteral("Int64")};
const Type Double{Kind::Double, QStringLiteral("Double")};
const Type Currency{Kind::Currency, QStringLiteral("Currency")};
const Type Bool{Kind::Bool, QStringLiteral("Boolean")};
const Type Char{Kind::Char, QStringLiteral("Char")};
const Type String{Kind::String, QStringLiteral("String")};
const Type Date{Kind::Date, QStringLiteral("TDateTime")};
const Type Nil{Kind::Nil, QStringLiteral("nil")};
const Type Void{Kind::Void, QString()};
const Type Object{Kind::Object, QStringLiteral("TObject")};
const Type Proc{Kind::Proc, QStringLiteral("procedure")};
const Type VariantArray{Kind::Array, QStringLiteral("array of Variant"), nullptr, &Variant, true};
} // namespace types

Tag initialTag(const Type* t)
{
    switch (t->kind) {
    case Kind::Integer: case Kind::Enum: return Tag::Int;
    case Kind::Int64: return Tag::Int64;
    case Kind::Double: return Tag::Double;
    case Kind::Currency: return Tag::Currency;
    case Kind::Bool: return Tag::Bool;
    case Kind::Char: return Tag::Char;
    case Kind::String: return Tag::String;
    case Kind::Date: return Tag::Date;
    default: return Tag::Empty;
    }
}

QString typeName(const Type* t)
{
    if (!t->name.isEmpty())
        return t->name;
    if (t->kind == Kind::Array)
        return QStringLiteral("array of ") + typeName(t->elem);
    if (t->kind == Kind::Set)
        return QStringLiteral("set of ") + typeName(t->elem);
    return QStringLiteral("Variant");
}

Value defaultValue(const Type* t)
{
    Value v;
    switch (t->kind) {
    case Kind::Integer: case Kind::Enum: v.tag = Tag::Int; v.i = 0; break;
    case Kind::Int64: v.tag = Tag::Int64; v.i = 0; break;
    case Kind::Double: v.tag = Tag::Double; v.d = 0; break;
    case Kind::Currency: v.tag = Tag::Currency; v.i = 0; break;
    case Kind::Bool: v.tag = Tag::Bool; v.i = 0; break;
    case Kind::Char: v.tag = Tag::Char; v.i = 0; break;
    case Kind::String: v.setString(QString()); break;
    case Kind::Date: v.tag = Tag::Date; v.d = 0; break;
    case Kind::Object: v = Value::fromObject(nullptr, t->cls); break;
    case Kind::Set: v = Value::fromSet(new SetBox); break;
    case Kind::Array: {
        auto* box = new ArrayBox;
        box->dynamic = t->dynamic;
        box->elemType = t->elem;
        if (!t->dynamic) {
            box->low = t->low;
            const qint64 n = t->high - t->low + 1;
            box->items.reserve(size_t(n > 0 ? n : 0));
            for (qint64 k = 0; k < n; ++k)
                box->items.push_back(defaultValue(t->elem));
        }
        v = Value::fromArray(box);
        break;
    }
    default: break;
    }
    return v;
}

void coerce(Value& v, const Type* t)
{
    if (v.tag == Tag::Ref)
        v = *v.ref;
    switch (t->kind) {
    case Kind::Variant:
        return;
    case Kind::Integer:
    case Kind::Enum:
        if (v.tag != Tag::Int) {
            const qint64 x = v.tag == Tag::Char ? qint64(v.ch) : toInt64(v);
            v.clear();
            v.tag = Tag::Int;
            v.i = qint32(quint32(quint64(x)));
        }
        return;
    case Kind::Int64:
        if (v.tag != Tag::Int64) {
            const qint64 x = v.tag == Tag::Char ? qint64(v.ch) : toInt64(v);
            v.clear();
            v.tag = Tag::Int64;
            v.i = x;
        }
        return;
    case Kind::Double:
        if (v.tag != Tag::Double) {
            const double x = toDouble(v);
            v.clear();
            v.tag = Tag::Double;
            v.d = x;
        }
        return;
    case Kind::Date:
        if (v.tag != Tag::Date) {
            const double x = toDate(v);
            v.clear();
            v.tag = Tag::Date;
            v.d = x;
        }
        return;
    case Kind::Currency:
        if (v.tag != Tag::Currency) {
            const qint64 x = toCurrencyRaw(v);
            v.clear();
            v.tag = Tag::Currency;
            v.i = x;
        }
        return;
    case Kind::Bool:
        if (v.tag != Tag::Bool) {
            const bool x = toBool(v);
            v.clear();
            v = Value::fromBool(x);
        }
        return;
    case Kind::Char:
        if (v.tag != Tag::Char) {
            if (v.tag == Tag::Null)
                conversionError(v.tag, QStringLiteral("Char"));
            const char16_t x = toChar(v);
            v = Value::fromChar(x);
        }
        return;
    case Kind::String:
        if (v.tag != Tag::String) {
            QString x = toStr(v);
            v.setString(std::move(x));
        }
        return;
    case Kind::Object:
        if (v.tag == Tag::Object) {
            if (!v.o.cls)
                v.o.cls = t->cls;
            return;
        }
        if (v.tag == Tag::Empty || v.tag == Tag::Null || (v.isIntegral() && v.i == 0)) {
            v = Value::fromObject(nullptr, t->cls);
            return;
        }
        conversionError(v.tag, typeName(t));
    case Kind::Set:
        if (v.tag == Tag::Set)
            return;
        if (v.isIntegral() || v.tag == Tag::Empty) {
            auto* box = new SetBox;
            const qint64 bits = v.tag == Tag::Empty ? 0 : v.i;
            for (int b = 0; b < 64; ++b)
                if (bits & (qint64(1) << b))
                    box->bits.set(size_t(b));
            v = Value::fromSet(box);
            return;
        }
        if (v.tag == Tag::Array) {
            auto* box = new SetBox;
            for (const Value& item : v.a->items) {
                const qint64 x = item.tag == Tag::Char ? item.ch : toInt64(item);
                if (x >= 0 && x < 256)
                    box->bits.set(size_t(x));
            }
            v = Value::fromSet(box);
            return;
        }
        conversionError(v.tag, typeName(t));
    case Kind::Array:
        if (v.tag == Tag::Array)
            return;
        if (v.tag == Tag::Empty || v.tag == Tag::Null) {
            v = defaultValue(t);
            return;
        }
        conversionError(v.tag, typeName(t));
    case Kind::Proc:
    case Kind::Nil:
    case Kind::Void:
        return;
    }
}

} // namespace fs
