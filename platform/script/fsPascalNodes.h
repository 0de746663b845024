// The compiled tree of PascalScript: expression, place and statement nodes. Typed nodes evaluate
// integers, floats, booleans and strings without building values; variant nodes follow the
// Variant rules of fsPascalOps.
#ifndef PLATFORM_SCRIPT_FSPASCALNODES_H
#define PLATFORM_SCRIPT_FSPASCALNODES_H

#include "platform/script/fsItems.h"
#include "platform/script/fsPascalRuntime.h"

#include <QHash>
#include <bitset>
#include <cmath>
#include <type_traits>

class TfsScript;

namespace fs::pascal {

// A value from outside (a module's answer) as a value of the static type; objects get their
// registered class.
Value variantToTyped(const QVariant& q, const Type* t, TfsScript* script);

// ---------------------------------------------------------------- constants

struct ConstNode final : Expr
{
    Value v;
    qint64 iv = 0;
    double fv = 0;
    bool bv = false;
    QString sv;
    bool numeric = false;
    bool charText = false;
    explicit ConstNode(Value value, const Type* t) : v(std::move(value))
    {
        type = t;
        // A one-character text is also an ordinal (set members, case labels).
        if (v.tag == Tag::String && v.s.size() == 1) { iv = v.s[0].unicode(); charText = true; }
        if (v.isIntegral() || v.tag == Tag::Char) { iv = intOf(v); fv = double(iv); numeric = true; }
        else if (v.tag == Tag::Double || v.tag == Tag::Date) { fv = v.d; numeric = true; }
        else if (v.tag == Tag::Currency) { fv = double(v.i) / 10000.0; numeric = true; }
        if (v.tag == Tag::Bool) bv = v.b;
        if (v.isText()) sv = strOf(v);
    }
    Value eval(Ctx&) override { return v; }
    qint64 evalInt(Ctx&) override { return (numeric && v.tag != Tag::Double) || charText ? iv : intOf(v); }
    double evalFloat(Ctx&) override { return numeric ? fv : floatOf(v); }
    bool evalBool(Ctx&) override { return v.tag == Tag::Bool ? bv : boolOf(v); }
    QString evalStr(Ctx&) override { return v.isText() ? sv : strOf(v); }
    void appendStr(Ctx&, QString& out) override
    {
        if (sv.size() == 1)
            out += sv.front();
        else
            out += v.isText() ? sv : strOf(v);
    }
    bool isConst() const override { return true; }
};

// ---------------------------------------------------------------- variables

struct GlobalAccess
{
    Value* p;
    Value& get(Ctx&) const { return *p; }
};
struct LocalAccess
{
    int idx;
    Value& get(Ctx& c) const { return c.frame->cells[idx]; }
};
struct OuterAccess
{
    int idx;
    int hops;
    Value& get(Ctx& c) const
    {
        Frame* f = c.frame;
        for (int h = hops; h > 0; --h)
            f = f->outer;
        return f->cells[idx];
    }
};
template <class A> struct RefAccess
{
    A base;
    Value& get(Ctx& c) const { return *base.get(c).ref; }
};

template <class A> struct VarNode final : LValue
{
    A acc;
    explicit VarNode(A a, const Type* t) : acc(a) { type = t; }
    Value eval(Ctx& c) override { return acc.get(c); }
    qint64 evalInt(Ctx& c) override
    {
        const Value& v = acc.get(c);
        return (v.tag == Tag::Int || v.tag == Tag::Int64) ? v.i : intOf(v);
    }
    double evalFloat(Ctx& c) override
    {
        const Value& v = acc.get(c);
        if (v.tag == Tag::Double || v.tag == Tag::Date)
            return v.d;
        return floatOf(v);
    }
    bool evalBool(Ctx& c) override
    {
        const Value& v = acc.get(c);
        return v.tag == Tag::Bool ? v.b : boolOf(v);
    }
    QString evalStr(Ctx& c) override
    {
        const Value& v = acc.get(c);
        return v.tag == Tag::String ? v.s : strOf(v);
    }
    void appendStr(Ctx& c, QString& out) override
    {
        const Value& v = acc.get(c);
        if (v.tag == Tag::String)
            out += v.s;
        else
            out += strOf(v);
    }
    Value* addr(Ctx& c) override { return &acc.get(c); }
    void store(Ctx& c, Value&& v) override { acc.get(c) = std::move(v); }
    bool isVariable() const override { return true; }
};

// ---------------------------------------------------------------- arithmetic

namespace ops {
// Both operands within 32 bits: the 32-bit division is several times cheaper than the 64-bit one.
inline bool fit32(qint64 a, qint64 b) { return ((quint64(a) + 0x80000000u) | (quint64(b) + 0x80000000u)) >> 32 == 0; }
struct Add { static qint64 i(qint64 a, qint64 b) { return qint64(quint64(a) + quint64(b)); } static double f(double a, double b) { return a + b; } };
struct Sub { static qint64 i(qint64 a, qint64 b) { return qint64(quint64(a) - quint64(b)); } static double f(double a, double b) { return a - b; } };
struct Mul { static qint64 i(qint64 a, qint64 b) { return qint64(quint64(a) * quint64(b)); } static double f(double a, double b) { return a * b; } };
struct IDiv { static qint64 i(qint64 a, qint64 b)
    {
        if (b == 0) runtimeError(QStringLiteral("Деление на ноль"));
        if (b == -1) return qint64(0 - quint64(a));
        if (fit32(a, b)) return qint32(a) / qint32(b);
        return a / b;
    } };
struct IMod { static qint64 i(qint64 a, qint64 b)
    {
        if (b == 0) runtimeError(QStringLiteral("Деление на ноль"));
        if (b == -1) return 0;
        if (fit32(a, b)) return qint32(a) % qint32(b);
        return a % b;
    } };
struct And { static qint64 i(qint64 a, qint64 b) { return a & b; } };
struct Or { static qint64 i(qint64 a, qint64 b) { return a | b; } };
struct Xor { static qint64 i(qint64 a, qint64 b) { return a ^ b; } };
struct Shl { static qint64 i(qint64 a, qint64 b) { return b >= 64 || b < 0 ? 0 : qint64(quint64(a) << b); } };
struct Shr { static qint64 i(qint64 a, qint64 b) { return b >= 64 || b < 0 ? 0 : qint64(quint64(a) >> b); } };
struct FDiv { static double f(double a, double b)
    {
        if (b == 0) runtimeError(QStringLiteral("Деление на ноль"));
        return a / b;
    } };
struct Lt { template <class T> static bool c(T a, T b) { return a < b; } };
struct Le { template <class T> static bool c(T a, T b) { return a <= b; } };
struct Gt { template <class T> static bool c(T a, T b) { return a > b; } };
struct Ge { template <class T> static bool c(T a, T b) { return a >= b; } };
struct Eq { template <class T> static bool c(T a, T b) { return a == b; } };
struct Ne { template <class T> static bool c(T a, T b) { return a != b; } };
} // namespace ops

struct BinNode : Expr
{
    ExprP l, r;
    bool callsScript() const override { return l->callsScript() || r->callsScript(); }
    bool isConst() const override { return l->isConst() && r->isConst(); }
};

// Integer arithmetic: both operands integral; an Integer result is kept as 64 bits and cut to
// 32 only when stored.
template <class Op> struct IntBin final : BinNode
{
    qint64 evalInt(Ctx& c) override
    {
        const qint64 a = l->evalInt(c);
        return Op::i(a, r->evalInt(c));
    }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
};

// The same with a constant right operand.
template <class Op> struct IntBinK final : Expr
{
    ExprP l;
    qint64 k = 0;
    qint64 evalInt(Ctx& c) override { return Op::i(l->evalInt(c), k); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
    bool callsScript() const override { return l->callsScript(); }
    bool isConst() const override { return l->isConst(); }
};

// "div" and "mod" by a constant of 2 up to 2^32 - 1: a 32-bit dividend is divided by a
// multiplication with the divisor's inverse (exact for every 32-bit dividend), a wider one by the
// division itself. The quotient truncates, the remainder takes the dividend's sign.
template <class Op> struct IntDivK final : Expr
{
    static constexpr bool Mod = std::is_same_v<Op, ops::IMod>;
    ExprP l;
    qint64 k = 0;
    quint64 d = 0;
    quint64 inverse = 0;   // 2^64 / d rounded up
    static bool fits(qint64 k) { return k != INT64_MIN && (k < 0 ? -k : k) >= 2 && (k < 0 ? -k : k) <= UINT32_MAX; }
    void setDivisor(qint64 divisor)
    {
        k = divisor;
        d = quint64(k < 0 ? -k : k);
        inverse = UINT64_MAX / d + 1;
    }
    qint64 evalInt(Ctx& c) override
    {
        const qint64 a = l->evalInt(c);
        if (a != qint32(a))
            return Op::i(a, k);
        const quint64 u = quint64(a < 0 ? -a : a);
        if constexpr (Mod) {
            const qint64 r = qint64((static_cast<unsigned __int128>(inverse * u) * d) >> 64);
            return a < 0 ? -r : r;
        } else {
            const qint64 q = qint64((static_cast<unsigned __int128>(inverse) * u) >> 64);
            return (a < 0) != (k < 0) ? -q : q;
        }
    }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
    bool callsScript() const override { return l->callsScript(); }
    bool isConst() const override { return l->isConst(); }
};

// Integer arithmetic with a variable of the program or of the running routine on the left.
template <class Op, class A> struct IntVarBin final : Expr
{
    A acc;
    ExprP r;
    qint64 evalInt(Ctx& c) override
    {
        const qint64 a = intOf(acc.get(c));
        return Op::i(a, r->evalInt(c));
    }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
    bool callsScript() const override { return r->callsScript(); }
};

// The same with a constant on the right.
template <class Op, class A> struct IntVarBinK final : Expr
{
    A acc;
    qint64 k = 0;
    qint64 evalInt(Ctx& c) override { return Op::i(intOf(acc.get(c)), k); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
};

template <class Op> struct FloatBin final : BinNode
{
    double evalFloat(Ctx& c) override
    {
        const double a = l->evalFloat(c);
        return Op::f(a, r->evalFloat(c));
    }
    qint64 evalInt(Ctx& c) override { return roundHalfEven(evalFloat(c)); }
    Value eval(Ctx& c) override
    {
        const double x = evalFloat(c);
        return type->kind == Kind::Date ? Value::fromDate(x) : Value::fromDouble(x);
    }
};

using VarBinFn = Value (*)(const Value&, const Value&);
struct VarBin final : BinNode
{
    VarBinFn fn;
    Value eval(Ctx& c) override
    {
        const Value a = l->eval(c);
        return fn(a, r->eval(c));
    }
};

struct StrConcat final : Expr
{
    std::vector<ExprP> parts;
    QString evalStr(Ctx& c) override
    {
        QString s = parts[0]->evalStr(c);
        for (size_t k = 1; k < parts.size(); ++k)
            parts[k]->appendStr(c, s);
        return s;
    }
    void appendStr(Ctx& c, QString& out) override
    {
        for (const ExprP& p : parts)
            p->appendStr(c, out);
    }
    Value eval(Ctx& c) override { return Value::fromString(evalStr(c)); }
    bool callsScript() const override
    {
        for (const auto& p : parts)
            if (p->callsScript())
                return true;
        return false;
    }
    bool isConst() const override
    {
        for (const auto& p : parts)
            if (!p->isConst())
                return false;
        return true;
    }
};

struct UnNode : Expr
{
    ExprP e;
    bool callsScript() const override { return e->callsScript(); }
    bool isConst() const override { return e->isConst(); }
};
struct IntNeg final : UnNode
{
    qint64 evalInt(Ctx& c) override { return qint64(0 - quint64(e->evalInt(c))); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
};
struct FloatNeg final : UnNode
{
    double evalFloat(Ctx& c) override { return -e->evalFloat(c); }
    Value eval(Ctx& c) override { return Value::fromDouble(evalFloat(c)); }
};
struct IntNot final : UnNode
{
    qint64 evalInt(Ctx& c) override { return ~e->evalInt(c); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
};
struct BoolNot final : UnNode
{
    bool evalBool(Ctx& c) override { return !e->evalBool(c); }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
struct VarUn final : UnNode
{
    Value (*fn)(const Value&);
    Value eval(Ctx& c) override { return fn(e->eval(c)); }
};
// Ordinal of a boolean (0 or 1).
struct OrdBool final : UnNode
{
    qint64 evalInt(Ctx& c) override { return e->evalBool(c) ? 1 : 0; }
    Value eval(Ctx& c) override { return Value::fromInt(evalInt(c)); }
};

struct BoolAnd final : BinNode
{
    bool evalBool(Ctx& c) override { return l->evalBool(c) && r->evalBool(c); }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
struct BoolOr final : BinNode
{
    bool evalBool(Ctx& c) override { return l->evalBool(c) || r->evalBool(c); }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
struct BoolXor final : BinNode
{
    bool evalBool(Ctx& c) override { return l->evalBool(c) != r->evalBool(c); }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};

template <class Op> struct IntCmp final : BinNode
{
    bool evalBool(Ctx& c) override
    {
        const qint64 a = l->evalInt(c);
        return Op::c(a, r->evalInt(c));
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
template <class Op> struct IntCmpK final : Expr
{
    ExprP l;
    qint64 k = 0;
    bool evalBool(Ctx& c) override { return Op::c(l->evalInt(c), k); }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
    bool callsScript() const override { return l->callsScript(); }
    bool isConst() const override { return l->isConst(); }
};
template <class Op, class A> struct IntVarCmpK final : Expr
{
    A acc;
    qint64 k = 0;
    bool evalBool(Ctx& c) override { return Op::c(intOf(acc.get(c)), k); }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
template <class Op> struct FloatCmp final : BinNode
{
    bool evalBool(Ctx& c) override
    {
        const double a = l->evalFloat(c);
        return Op::c(a, r->evalFloat(c));
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
template <class Op> struct StrCmp final : BinNode
{
    bool evalBool(Ctx& c) override
    {
        const QString a = l->evalStr(c);
        return Op::c(QString::compare(a, r->evalStr(c), Qt::CaseSensitive), 0);
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
template <class Op> struct BoolCmp final : BinNode
{
    bool evalBool(Ctx& c) override
    {
        const int a = l->evalBool(c) ? 1 : 0;
        return Op::c(a, r->evalBool(c) ? 1 : 0);
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
template <class Op> struct VarCmp final : BinNode
{
    bool evalBool(Ctx& c) override
    {
        const Value a = l->eval(c);
        return Op::c(varCompare(a, r->eval(c)), 0);
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};

// Converts a value to a static type (typecasts and implicit conversions). A class typecast
// takes the object as being of that class.
struct Cast final : UnNode
{
    Value eval(Ctx& c) override
    {
        Value v = e->eval(c);
        coerce(v, type);
        if (type->kind == Kind::Object && type->cls && v.tag == Tag::Object)
            v.o.cls = type->cls;
        return v;
    }
};

// ---------------------------------------------------------------- sets

struct SetCtorNode final : Expr
{
    struct Element { ExprP low, high; };
    std::vector<Element> elements;
    Value eval(Ctx& c) override;
    bool isConst() const override
    {
        for (const auto& e : elements)
            if (!e.low->isConst() || (e.high && !e.high->isConst()))
                return false;
        return true;
    }
};
// "x in [..]" against a constant set.
struct InConstSet final : Expr
{
    ExprP e;
    std::bitset<256> bits;
    bool evalBool(Ctx& c) override
    {
        const qint64 x = e->evalInt(c);
        return x >= 0 && x < 256 && bits.test(size_t(x));
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
// "x in [a, b..c]" with run-time members.
struct InRanges final : Expr
{
    ExprP e;
    std::vector<SetCtorNode::Element> elements;
    bool evalBool(Ctx& c) override;
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
struct InSetValue final : Expr
{
    ExprP e, set;
    bool evalBool(Ctx& c) override;
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
// An open array argument "[a, b, c]".
struct ArrayCtor final : Expr
{
    std::vector<ExprP> items;
    Value eval(Ctx& c) override;
};

// ---------------------------------------------------------------- calls

// Argument passing of one parameter of a script routine.
enum class ArgMode : uint8_t { Generic, Int32, Int64, Float, Str, Bool, RefDirect, RefCopy };

struct CallScript final : Expr
{
    int copyCount = 0;   // var arguments that go through a temporary
    bool withDefaults = false;  // some parameters are left to their defaults
    Routine* routine = nullptr;
    std::vector<ExprP> args;
    std::vector<ArgMode> modes;
    int hops = 0;  // frames to walk from the caller to the callee's enclosing routine
    Value eval(Ctx& c) override;
    qint64 evalInt(Ctx& c) override;
    double evalFloat(Ctx& c) override;
    bool evalBool(Ctx& c) override;
    bool callsScript() const override { return true; }

private:
    // Runs the routine in a frame of its own and hands the frame's cells to the result reader.
    template <class R> auto call(Ctx& c, R&& result);
    template <class R> auto callWide(Ctx& c, R&& result);
    void enter(Ctx& c, Value* cells, Value* copies);
};

// How an argument of a registered function travels.
enum class RegArg : uint8_t { Raw, Coerce, Int32, Int64, Float, Str, Bool };

// A function or method of a module (or of the engine's library).
struct CallReg final : Expr
{
    std::vector<RegArg> modes;
    bool hasOuts = false;
    TfsMethodItem* method = nullptr;
    TfsClassVariable* constructed = nullptr;  // constructors: the class named in the text
    ExprP self;                               // methods: the object
    std::vector<ExprP> args;
    std::vector<LValue*> outs;                // var parameters: where to write back
    std::vector<const Type*> paramTypes;      // null: pass as it is
    std::vector<QVariant> defaults;
    int paramCount = 0;                       // arguments given and defaults
    TfsScript* script = nullptr;
    // The arguments of the last call, overwritten in place by the next one (QVariants of the same
    // type take a new value without being made again); a call made while this one runs, from
    // its arguments or from the callback, gets arguments of its own.
    TfsMethodParams spare;
    bool spareBusy = false;
    // A global function whose arguments are all given and all of plain types (numbers, text,
    // booleans): they are set and the callback called without the general path.
    bool plain = false;
    Value eval(Ctx& c) override;
    qint64 evalInt(Ctx& c) override;
    double evalFloat(Ctx& c) override;
    QString evalStr(Ctx& c) override;
    bool callsScript() const override { return true; }

private:
    // Calls the callback; var parameters are written back, constructed objects adopted.
    QVariant invoke(Ctx& c);
    QVariant invokeWith(Ctx& c, TfsMethodParams& params);
    QVariant invokeFresh(Ctx& c);
};

// A property of an object.
struct PropRef final : LValue
{
    ExprP self;
    TfsPropertyItem* prop = nullptr;
    TfsScript* script = nullptr;
    Value eval(Ctx& c) override;
    void store(Ctx& c, Value&& v) override;
};

struct IndexPropRef final : LValue
{
    ExprP self;
    TfsIndexPropertyItem* prop = nullptr;
    std::vector<ExprP> indexes;
    TfsScript* script = nullptr;
    Value eval(Ctx& c) override;
    void store(Ctx& c, Value&& v) override;
};

// Members of an object whose class is known only at run time.
struct LateMember final : LValue
{
    ExprP self;
    QString name;
    QString upper;
    std::vector<ExprP> args;
    bool isCall = false;
    TfsScript* script = nullptr;
    Value eval(Ctx& c) override;
    void store(Ctx& c, Value&& v) override;
};

// Item of an array, character of a string or default property, decided at run time.
struct LateIndex final : LValue
{
    ExprP base;
    LValue* baseLV = nullptr;   // same node as base when it is assignable
    ExprP index;
    TfsScript* script = nullptr;
    Value eval(Ctx& c) override;
    Value* addr(Ctx& c) override;
    void store(Ctx& c, Value&& v) override;
};

struct ElemRef final : LValue
{
    ExprP base;
    LValue* baseLV = nullptr;
    ExprP index;
    Value eval(Ctx& c) override;
    qint64 evalInt(Ctx& c) override;
    double evalFloat(Ctx& c) override;
    QString evalStr(Ctx& c) override;
    Value* addr(Ctx& c) override;
    void store(Ctx& c, Value&& v) override;
    bool callsScript() const override { return base->callsScript() || index->callsScript(); }
};

struct StrIndex final : LValue
{
    ExprP base;
    LValue* baseLV = nullptr;
    ExprP index;
    Value eval(Ctx& c) override { return Value::fromChar(charAt(c)); }
    qint64 evalInt(Ctx& c) override { return charAt(c); }
    QString evalStr(Ctx& c) override { return QString(QChar(charAt(c))); }
    void store(Ctx& c, Value&& v) override;
    char16_t charAt(Ctx& c);
    bool callsScript() const override { return base->callsScript() || index->callsScript(); }
};

struct IsNode final : Expr
{
    ExprP e;
    TfsClassVariable* cls = nullptr;
    TfsScript* script = nullptr;
    bool evalBool(Ctx& c) override;
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};
struct AsNode final : Expr
{
    ExprP e;
    TfsClassVariable* cls = nullptr;
    TfsScript* script = nullptr;
    Value eval(Ctx& c) override;
};

// A script routine as a value (for events).
struct ProcRef final : Expr
{
    Routine* routine = nullptr;
    Value eval(Ctx&) override { return Value::fromProc(routine); }
};

// ---------------------------------------------------------------- statements

struct Block final : Stmt
{
    std::vector<StmtP> body;
    Block() { compound = true; }
    Flow exec(Ctx& c) override
    {
        for (const StmtP& s : body) {
            const Flow f = runStmt(s.get(), c);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
};

struct AssignGeneric final : Stmt
{
    LValueP target;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        Value v = value->eval(c);
        coerce(v, target->type);
        target->store(c, std::move(v));
        return Flow::Normal;
    }
};
// Typed assignments to a variable of that kind (its tag never changes).
struct AssignInt32 final : Stmt
{
    LValueP target;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        const qint64 x = value->evalInt(c);
        target->addr(c)->i = qint32(quint32(quint64(x)));
        return Flow::Normal;
    }
};
struct AssignInt64 final : Stmt
{
    LValueP target;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        const qint64 x = value->evalInt(c);
        target->addr(c)->i = x;
        return Flow::Normal;
    }
};
struct AssignFloat final : Stmt
{
    LValueP target;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        const double x = value->evalFloat(c);
        target->addr(c)->d = x;
        return Flow::Normal;
    }
};
struct AssignBool final : Stmt
{
    LValueP target;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        const bool x = value->evalBool(c);
        target->addr(c)->b = x;
        return Flow::Normal;
    }
};
struct AssignStr final : Stmt
{
    LValueP target;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        QString x = value->evalStr(c);
        target->addr(c)->s = std::move(x);
        return Flow::Normal;
    }
};
// The same straight into a variable of the program or of the running routine.
template <class A> struct AssignInt32To final : Stmt
{
    A acc;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        const qint64 x = value->evalInt(c);
        acc.get(c).i = qint32(quint32(quint64(x)));
        return Flow::Normal;
    }
};
template <class A> struct AssignFloatTo final : Stmt
{
    A acc;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        const double x = value->evalFloat(c);
        acc.get(c).d = x;
        return Flow::Normal;
    }
};

// "s := s + a + b" on a String variable: the variable's own string grows in place (with the
// amortised capacity of QString, copied once if it is shared). The parts run no script code.
// When no part after the first can read the variable, they are appended one by one straight
// into it (an error half-way cuts it back); otherwise they are joined first.
struct AppendStr final : Stmt
{
    LValueP target;
    std::vector<ExprP> parts;
    bool direct = false;
    Flow exec(Ctx& c) override
    {
        if (direct) {
            QString& s = target->addr(c)->s;
            const qsizetype size = s.size();
            try {
                for (const ExprP& p : parts)
                    p->appendStr(c, s);
            } catch (...) {
                s.truncate(size);
                throw;
            }
            return Flow::Normal;
        }
        QString tail = parts[0]->evalStr(c);
        for (size_t k = 1; k < parts.size(); ++k)
            parts[k]->appendStr(c, tail);
        target->addr(c)->s.append(tail);
        return Flow::Normal;
    }
};

struct ExprStmt final : Stmt
{
    ExprP e;
    Flow exec(Ctx& c) override
    {
        e->eval(c);
        return Flow::Normal;
    }
};

struct IfNode final : Stmt
{
    ExprP cond;
    StmtP then, otherwise;
    Flow exec(Ctx& c) override
    {
        if (cond->evalBool(c))
            return then ? runStmt(then.get(), c) : Flow::Normal;
        return otherwise ? runStmt(otherwise.get(), c) : Flow::Normal;
    }
};

void loopCheck(Ctx& c);

struct WhileNode final : Stmt
{
    ExprP cond;
    StmtP body;
    Flow exec(Ctx& c) override
    {
        while (cond->evalBool(c)) {
            if (c.slow->load(std::memory_order_relaxed))
                loopCheck(c);
            if (body) {
                const Flow f = runStmt(body.get(), c);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
        }
        return Flow::Normal;
    }
};

struct RepeatNode final : Stmt
{
    std::vector<StmtP> body;
    ExprP cond;
    Flow exec(Ctx& c) override
    {
        for (;;) {
            if (c.slow->load(std::memory_order_relaxed))
                loopCheck(c);
            bool broke = false;
            for (const StmtP& s : body) {
                const Flow f = runStmt(s.get(), c);
                if (f == Flow::Exit) return f;
                if (f == Flow::Break) { broke = true; break; }
                if (f == Flow::Continue) break;
            }
            if (broke || cond->evalBool(c))
                break;
        }
        return Flow::Normal;
    }
};

// "for" over an Integer variable.
struct ForInt final : Stmt
{
    LValueP var;
    ExprP from, to;
    bool down = false;
    bool wide = false;     // Int64 variable
    StmtP body;
    Flow exec(Ctx& c) override;
};
// "for" over any other ordinal variable (Char, enumeration, Variant).
struct ForOrdinal final : Stmt
{
    LValueP var;
    ExprP from, to;
    bool down = false;
    StmtP body;
    Flow exec(Ctx& c) override;
};

struct CaseOrdinal final : Stmt
{
    struct Range { qint64 low, high; size_t branch; };
    ExprP selector;
    std::vector<Range> ranges;
    std::vector<StmtP> branches;
    StmtP otherwise;
    Flow exec(Ctx& c) override;
};
struct CaseString final : Stmt
{
    ExprP selector;
    QHash<QString, size_t> labels;
    std::vector<StmtP> branches;
    StmtP otherwise;
    Flow exec(Ctx& c) override;
};
// Case over values known only at run time (variant selectors or labels).
struct CaseGeneric final : Stmt
{
    struct Label { ExprP low, high; size_t branch; };
    ExprP selector;
    std::vector<Label> labels;
    std::vector<StmtP> branches;
    StmtP otherwise;
    Flow exec(Ctx& c) override;
};

struct TryFinally final : Stmt
{
    std::unique_ptr<Block> body, final;
    TryFinally() { compound = true; }
    Flow exec(Ctx& c) override;
};

struct TryExcept final : Stmt
{
    struct Handler
    {
        TfsClassVariable* cls = nullptr;
        LValueP var;          // the exception variable, when named
        StmtP body;
    };
    std::unique_ptr<Block> body;
    std::vector<Handler> handlers;
    std::unique_ptr<Block> otherwise;   // except part without "on", or its else
    bool hasOtherwise = false;
    TfsScript* script = nullptr;
    TryExcept() { compound = true; }
    Flow exec(Ctx& c) override;
};

struct RaiseNode final : Stmt
{
    ExprP value;   // null: raise the exception being handled again
    TfsScript* script = nullptr;
    Flow exec(Ctx& c) override;
};

struct WithNode final : Stmt
{
    std::vector<std::pair<LValueP, ExprP>> temps;   // hidden variable := object
    StmtP body;
    WithNode() { compound = true; }
    Flow exec(Ctx& c) override
    {
        for (auto& t : temps) {
            Value v = t.second->eval(c);
            coerce(v, t.first->type);
            t.first->store(c, std::move(v));
        }
        return body ? runStmt(body.get(), c) : Flow::Normal;
    }
};

struct ExitNode final : Stmt
{
    LValueP result;
    ExprP value;
    Flow exec(Ctx& c) override
    {
        if (value) {
            Value v = value->eval(c);
            coerce(v, result->type);
            result->store(c, std::move(v));
        }
        return Flow::Exit;
    }
};
struct BreakNode final : Stmt
{
    Flow exec(Ctx&) override { return Flow::Break; }
};
struct ContinueNode final : Stmt
{
    Flow exec(Ctx&) override { return Flow::Continue; }
};

struct EventAssign final : Stmt
{
    ExprP self;
    TfsEventItem* event = nullptr;
    ExprP handler;   // a routine, or nil
    TfsScript* script = nullptr;
    Flow exec(Ctx& c) override;
};

} // namespace fs::pascal

#endif // PLATFORM_SCRIPT_FSPASCALNODES_H
