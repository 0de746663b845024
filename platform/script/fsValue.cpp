#include "platform/script/fsValue.h"

#include "platform/script/fsConvert.h"

#include "core/Currency.h"
#include "core/Variants.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace fs {

void Value::release()
{
    switch (tag) {
    case Tag::String: s.~QString(); break;
    case Tag::Object: o.~ObjRef(); break;
    case Tag::Array: a->releaseRef(); break;
    case Tag::Set: set->releaseRef(); break;
    default: break;
    }
}

void Value::copyFrom(const Value& v)
{
    tag = v.tag;
    switch (v.tag) {
    case Tag::String: new (&s) QString(v.s); break;
    case Tag::Object: new (&o) ObjRef(v.o); break;
    case Tag::Array: a = v.a; a->addRef(); break;
    case Tag::Set: set = v.set; set->addRef(); break;
    default: i = v.i; break;
    }
}

QString tagName(Tag tag)
{
    switch (tag) {
    case Tag::Empty: return QStringLiteral("Empty");
    case Tag::Null: return QStringLiteral("Null");
    case Tag::Bool: return QStringLiteral("Boolean");
    case Tag::Int: return QStringLiteral("Integer");
    case Tag::Int64: return QStringLiteral("Int64");
    case Tag::Double: return QStringLiteral("Double");
    case Tag::Currency: return QStringLiteral("Currency");
    case Tag::Date: return QStringLiteral("Date");
    case Tag::Char: return QStringLiteral("Char");
    case Tag::String: return QStringLiteral("String");
    case Tag::Object: return QStringLiteral("Object");
    case Tag::Array: return QStringLiteral("Array");
    case Tag::Set: return QStringLiteral("Set");
    case Tag::Ref: return QStringLiteral("Reference");
    case Tag::Proc: return QStringLiteral("Procedure");
    }
    return QString();
}

QVariant fsValueToVariant(const Value& v)
{
    switch (v.tag) {
    case Tag::Empty: return QVariant();
    case Tag::Null: return VarNull();
    case Tag::Bool: return QVariant(v.b);
    case Tag::Int: return QVariant(int(v.i));
    case Tag::Int64: return QVariant(qlonglong(v.i));
    case Tag::Double: return QVariant(v.d);
    case Tag::Currency: return QVariant::fromValue(Currency::fromRaw(v.i));
    case Tag::Date: return QVariant(dateTimeToQt(v.d));
    case Tag::Char: return QVariant(QString(QChar(v.ch)));
    case Tag::String: return QVariant(v.s);
    case Tag::Object: return QVariant::fromValue<QObject*>(v.o.ptr.data());
    case Tag::Array: {
        QVariantList list;
        list.reserve(qsizetype(v.a->items.size()));
        for (const Value& item : v.a->items)
            list << fsValueToVariant(item);
        return list;
    }
    case Tag::Set: {
        qlonglong bits = 0;
        for (int b = 0; b < 64; ++b)
            if (v.set->bits.test(size_t(b)))
                bits |= qlonglong(1) << b;
        if (bits >= INT32_MIN && bits <= INT32_MAX)
            return QVariant(int(bits));
        return QVariant(bits);
    }
    case Tag::Ref: return fsValueToVariant(*v.ref);
    case Tag::Proc: return QVariant();
    }
    return QVariant();
}

Value fsVariantToValue(const QVariant& v)
{
    if (!v.isValid())
        return Value();
    const QMetaType mt = v.metaType();
    switch (mt.id()) {
    case QMetaType::Nullptr: return Value::null();
    case QMetaType::Bool: return Value::fromBool(*static_cast<const bool*>(v.constData()));
    case QMetaType::Int: {
        Value r;
        r.tag = Tag::Int;
        r.i = *static_cast<const int*>(v.constData());
        return r;
    }
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char: {
        Value r;
        r.tag = Tag::Int;
        r.i = v.toInt();
        return r;
    }
    case QMetaType::UInt: return Value::fromInt(qint64(v.toUInt()));
    case QMetaType::Long: return Value::fromInt64(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: return Value::fromInt64(qint64(v.toULongLong()));
    case QMetaType::Double: return Value::fromDouble(*static_cast<const double*>(v.constData()));
    case QMetaType::LongLong: return Value::fromInt64(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::Float: return Value::fromDouble(v.toDouble());
    case QMetaType::QString: return Value::fromString(*static_cast<const QString*>(v.constData()));
    case QMetaType::QChar: return Value::fromChar(v.toChar().unicode());
    case QMetaType::QByteArray: return Value::fromString(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QDateTime: return Value::fromDate(dateTimeFromQt(v.toDateTime()));
    case QMetaType::QDate: return Value::fromDate(dateTimeFromQt(QDateTime(v.toDate(), QTime(0, 0))));
    case QMetaType::QTime: return Value::fromDate(double(v.toTime().msecsSinceStartOfDay()) / 86400000.0);
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        auto* box = new ArrayBox;
        box->items.reserve(size_t(list.size()));
        for (const QVariant& item : list)
            box->items.push_back(fsVariantToValue(item));
        return Value::fromArray(box);
    }
    default: break;
    }
    if (mt == QMetaType::fromType<Currency>())
        return Value::fromCurrencyRaw(v.value<Currency>().raw());
    if (mt.flags() & QMetaType::PointerToQObject)
        return Value::fromObject(qvariant_cast<QObject*>(v), nullptr);
    if (v.canConvert<QString>())
        return Value::fromString(v.toString());
    return Value();
}

} // namespace fs
