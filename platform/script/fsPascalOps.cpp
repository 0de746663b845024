// Variant semantics of the operators: what "+" or "<" do when the compiler does not know the
// kinds of the operands. Null spreads through arithmetic, Empty counts as 0 or '', a numeric text
// takes part as its number, integers widen to Int64 instead of overflowing.
#include "platform/script/fsPascalRuntime.h"

#include "core/Currency.h"

#include <cmath>

namespace fs::pascal {

namespace {

[[noreturn]] void invalidOp()
{
    runtimeError(QStringLiteral("Недопустимая операция с вариантом"));
}

[[noreturn]] void divByZero() { runtimeError(QStringLiteral("Деление на ноль")); }

// A text operand as a number: an integer when it reads as one, else a double.
Value numberOfText(const Value& v)
{
    const QString s = v.tag == Tag::Char ? QString(QChar(v.ch)) : v.s;
    qint64 i;
    if (tryStrToInt64(s, i))
        return Value::fromInt(i);
    double d;
    if (tryStrToFloat(s, d))
        return Value::fromDouble(d);
    conversionError(Tag::String, QStringLiteral("Double"));
}

// Brings an operand into the numeric kinds for arithmetic.
Value numeric(const Value& v)
{
    switch (v.tag) {
    case Tag::Int: case Tag::Int64: case Tag::Double: case Tag::Currency: case Tag::Date:
        return v;
    case Tag::Empty: {
        Value r;
        r.tag = Tag::Int;
        r.i = 0;
        return r;
    }
    case Tag::Bool: {
        Value r;
        r.tag = Tag::Int;
        r.i = v.b ? -1 : 0;
        return r;
    }
    case Tag::String: case Tag::Char:
        return numberOfText(v);
    case Tag::Ref:
        return numeric(*v.ref);
    default:
        invalidOp();
    }
}

enum class Op { Add, Sub, Mul };

Value arith(Op op, const Value& a0, const Value& b0)
{
    const Value a = numeric(a0), b = numeric(b0);
    const Tag ta = a.tag, tb = b.tag;
    if ((ta == Tag::Int || ta == Tag::Int64) && (tb == Tag::Int || tb == Tag::Int64)) {
        qint64 r;
        bool overflow;
        switch (op) {
        case Op::Add: overflow = __builtin_add_overflow(a.i, b.i, &r); break;
        case Op::Sub: overflow = __builtin_sub_overflow(a.i, b.i, &r); break;
        default: overflow = __builtin_mul_overflow(a.i, b.i, &r); break;
        }
        if (overflow)
            return Value::fromDouble(op == Op::Add ? double(a.i) + double(b.i)
                                     : op == Op::Sub ? double(a.i) - double(b.i)
                                                     : double(a.i) * double(b.i));
        if (ta == Tag::Int64 || tb == Tag::Int64)
            return Value::fromInt64(r);
        return Value::fromInt(r);
    }
    if (ta == Tag::Currency || tb == Tag::Currency) {
        const bool otherExact = (ta == Tag::Currency || ta == Tag::Int || ta == Tag::Int64)
            && (tb == Tag::Currency || tb == Tag::Int || tb == Tag::Int64);
        if (otherExact) {
            try {
                const ::Currency x = ::Currency::fromRaw(toCurrencyRaw(a));
                const ::Currency y = ::Currency::fromRaw(toCurrencyRaw(b));
                const ::Currency r = op == Op::Add ? x + y : op == Op::Sub ? x - y
                    : (ta == Tag::Currency && tb == Tag::Currency) ? x * y
                    : (ta == Tag::Currency ? x * b.i : y * a.i);
                return Value::fromCurrencyRaw(r.raw());
            } catch (const std::overflow_error&) {
                runtimeError(QStringLiteral("Переполнение при операции с типом Currency"));
            }
        }
    }
    const double x = floatOf(a.tag == Tag::Currency ? Value::fromDouble(toDouble(a)) : a);
    const double y = floatOf(b.tag == Tag::Currency ? Value::fromDouble(toDouble(b)) : b);
    const double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    if (ta == Tag::Date || tb == Tag::Date) {
        if (op == Op::Sub && ta == Tag::Date && tb == Tag::Date)
            return Value::fromDouble(r);
        if (op != Op::Mul)
            return Value::fromDate(r);
    }
    return Value::fromDouble(r);
}

bool isNullish(const Value& v) { return v.tag == Tag::Null; }

} // namespace

Value varAdd(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    if (a.isText() && b.isText())
        return Value::fromString(strOf(a) + strOf(b));
    if (a.isText() && b.tag == Tag::Empty)
        return Value::fromString(strOf(a));
    if (b.isText() && a.tag == Tag::Empty)
        return Value::fromString(strOf(b));
    if (a.tag == Tag::Empty && b.tag == Tag::Empty)
        return Value();
    return arith(Op::Add, a, b);
}

Value varSub(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    return arith(Op::Sub, a, b);
}

Value varMul(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    return arith(Op::Mul, a, b);
}

Value varDivide(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    const double y = toDouble(numeric(b));
    if (y == 0)
        divByZero();
    return Value::fromDouble(toDouble(numeric(a)) / y);
}

Value varIntDiv(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    const qint64 y = toInt64(numeric(b));
    if (y == 0)
        divByZero();
    const qint64 x = toInt64(numeric(a));
    if (x == INT64_MIN && y == -1)
        return Value::fromInt64(x);
    return Value::fromInt(x / y);
}

Value varMod(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    const qint64 y = toInt64(numeric(b));
    if (y == 0)
        divByZero();
    const qint64 x = toInt64(numeric(a));
    if (y == -1)
        return Value::fromInt(0);
    return Value::fromInt(x % y);
}

namespace {

bool isBoolish(const Value& v) { return v.tag == Tag::Bool; }

template <class F> Value logic(const Value& a, const Value& b, F f)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    if (isBoolish(a) || isBoolish(b)) {
        if ((isBoolish(a) || a.tag == Tag::Empty || a.isText()) && (isBoolish(b) || b.tag == Tag::Empty || b.isText()))
            return Value::fromBool(f(qint64(toBool(a)), qint64(toBool(b))) != 0);
    }
    return Value::fromInt(f(toInt64(numeric(a)), toInt64(numeric(b))));
}

} // namespace

Value varAnd(const Value& a, const Value& b) { return logic(a, b, [](qint64 x, qint64 y) { return x & y; }); }
Value varOr(const Value& a, const Value& b) { return logic(a, b, [](qint64 x, qint64 y) { return x | y; }); }
Value varXor(const Value& a, const Value& b) { return logic(a, b, [](qint64 x, qint64 y) { return x ^ y; }); }

Value varShl(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    const qint64 x = toInt64(numeric(a)), n = toInt64(numeric(b));
    return Value::fromInt(n >= 64 || n < 0 ? 0 : qint64(quint64(x) << n));
}

Value varShr(const Value& a, const Value& b)
{
    if (isNullish(a) || isNullish(b))
        return Value::null();
    const qint64 x = toInt64(numeric(a)), n = toInt64(numeric(b));
    return Value::fromInt(n >= 64 || n < 0 ? 0 : qint64(quint64(x) >> n));
}

Value varNeg(const Value& a)
{
    if (isNullish(a))
        return a;
    const Value v = numeric(a);
    switch (v.tag) {
    case Tag::Int: case Tag::Int64:
        if (v.i == INT64_MIN)
            return Value::fromDouble(-double(v.i));
        return v.tag == Tag::Int64 ? Value::fromInt64(-v.i) : Value::fromInt(-v.i);
    case Tag::Currency: return Value::fromCurrencyRaw(-v.i);
    case Tag::Date: return Value::fromDate(-v.d);
    default: return Value::fromDouble(-v.d);
    }
}

Value varNot(const Value& a)
{
    if (isNullish(a))
        return a;
    if (a.tag == Tag::Bool)
        return Value::fromBool(!a.b);
    if (a.tag == Tag::Empty)
        return Value::fromInt(-1);
    return Value::fromInt(~toInt64(numeric(a)));
}

int varCompare(const Value& a0, const Value& b0)
{
    const Value& a = a0.tag == Tag::Ref ? *a0.ref : a0;
    const Value& b = b0.tag == Tag::Ref ? *b0.ref : b0;
    if (a.tag == Tag::Null || b.tag == Tag::Null) {
        if (a.tag == b.tag)
            return 0;
        return a.tag == Tag::Null ? -1 : 1;
    }
    if (a.tag == Tag::Object || b.tag == Tag::Object) {
        const QObject* x = a.tag == Tag::Object ? a.o.ptr.data() : nullptr;
        const QObject* y = b.tag == Tag::Object ? b.o.ptr.data() : nullptr;
        if ((a.tag != Tag::Object && !a.isClear() && !(a.isIntegral() && a.i == 0))
            || (b.tag != Tag::Object && !b.isClear() && !(b.isIntegral() && b.i == 0)))
            invalidOp();
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    if (a.tag == Tag::Array || b.tag == Tag::Array || a.tag == Tag::Set || b.tag == Tag::Set) {
        if (a.tag == Tag::Set && b.tag == Tag::Set)
            return a.set->bits == b.set->bits ? 0 : 1;
        invalidOp();
    }
    if (a.tag == Tag::Empty && b.tag == Tag::Empty)
        return 0;
    if ((a.isText() || a.tag == Tag::Empty) && (b.isText() || b.tag == Tag::Empty)) {
        const int r = QString::compare(strOf(a), strOf(b), Qt::CaseSensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (a.tag == Tag::Bool && b.tag == Tag::Bool)
        return int(a.b) - int(b.b);
    const Value x = numeric(a), y = numeric(b);
    if (x.isIntegral() && y.isIntegral())
        return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
    if (x.tag == Tag::Currency && y.tag == Tag::Currency)
        return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
    const double p = toDouble(x), q = toDouble(y);
    return p < q ? -1 : (p > q ? 1 : 0);
}

bool varEquals(const Value& a, const Value& b) { return varCompare(a, b) == 0; }

} // namespace fs::pascal
