// Functions of the engine's library that the compiler turns into nodes of their own: those that
// take places (Inc, SetLength, Delete ...), types (High, Low) or any kind of value (Length, Ord),
// and the common text and number functions, which then run without a call through the library.
#include "platform/script/fsIntrinsics.h"
#include "platform/script/fsPascalCompiler.h"
#include "platform/script/fsScript.h"

#include <cmath>

namespace fs {

QString pasCopy(const QString& s, qint64 index, qint64 count)
{
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0)
        return QString();
    const qint64 avail = s.size() - index + 1;
    return s.mid(qsizetype(index - 1), qsizetype(count < avail ? count : avail));
}

qint64 pasPos(const QString& sub, const QString& s, qint64 offset)
{
    if (sub.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    return s.indexOf(sub, qsizetype(offset - 1)) + 1;
}

void pasDelete(QString& s, qint64 index, qint64 count)
{
    if (index < 1 || index > s.size() || count <= 0)
        return;
    const qint64 avail = s.size() - index + 1;
    s.remove(qsizetype(index - 1), qsizetype(count < avail ? count : avail));
}

void pasInsert(const QString& sub, QString& s, qint64 index)
{
    if (index < 1)
        index = 1;
    if (index > s.size())
        index = s.size() + 1;
    s.insert(qsizetype(index - 1), sub);
}

QString pasTrim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString pasTrimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() <= 32)
        ++b;
    return s.mid(b);
}

QString pasTrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].unicode() <= 32)
        --e;
    return s.left(e);
}

qint64 pasStrToInt(const QString& s, bool wide)
{
    qint64 v;
    if (!tryStrToInt64(s, v) || (!wide && (v < INT32_MIN || v > INT32_MAX)))
        throw Exception(QStringLiteral("'%1' не является целым числом").arg(s));
    return v;
}

double pasStrToFloat(const QString& s)
{
    double v;
    if (!tryStrToFloat(s, v))
        throw Exception(QStringLiteral("'%1' не является числом с плавающей точкой").arg(s));
    return v;
}

namespace pascal {

namespace {

using ast::ExprPtr;
using ast::Name;
using ast::Pos;

// ---- nodes

struct LengthNode final : Expr
{
    ExprP e;
    LValue* lv = nullptr;
    qint64 evalInt(Ctx& c) override
    {
        if (e->type->kind == Kind::String)
            return e->evalStr(c).size();
        if (lv) {
            if (Value* p = lv->addr(c))
                return lengthOf(*p);
        }
        return lengthOf(e->eval(c));
    }
    static qint64 lengthOf(const Value& v0)
    {
        const Value& v = v0.tag == Tag::Ref ? *v0.ref : v0;
        switch (v.tag) {
        case Tag::String: return v.s.size();
        case Tag::Char: return 1;
        case Tag::Array: return qint64(v.a->items.size());
        case Tag::Empty: case Tag::Null: return 0;
        default: return toStr(v).size();
        }
    }
    Value eval(Ctx& c) override { return Value::fromInt(evalInt(c)); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    bool callsScript() const override { return e->callsScript(); }
};

struct CopyNode final : Expr
{
    ExprP s, index, count;
    QString evalStr(Ctx& c) override
    {
        const QString str = s->evalStr(c);
        const qint64 i = index->evalInt(c);
        const qint64 n = count ? count->evalInt(c) : INT32_MAX;
        return pasCopy(str, i, n);
    }
    Value eval(Ctx& c) override
    {
        if (s->type->kind == Kind::Array || s->type->kind == Kind::Variant) {
            Value v = s->eval(c);
            if (v.tag == Tag::Array) {
                const qint64 i = index->evalInt(c);
                const qint64 n = count ? count->evalInt(c) : INT32_MAX;
                auto* box = new ArrayBox;
                box->dynamic = true;
                box->elemType = v.a->elemType;
                const qint64 size = qint64(v.a->items.size());
                const qint64 from = std::max<qint64>(i - v.a->low, 0);
                for (qint64 k = from; k < size && k - from < n; ++k)
                    box->items.push_back(v.a->items[size_t(k)]);
                return Value::fromArray(box);
            }
        }
        return Value::fromString(evalStr(c));
    }
    bool callsScript() const override
    {
        return s->callsScript() || index->callsScript() || (count && count->callsScript());
    }
};

struct PosNode final : Expr
{
    ExprP sub, s;
    qint64 evalInt(Ctx& c) override
    {
        const QString a = sub->evalStr(c);
        return pasPos(a, s->evalStr(c));
    }
    Value eval(Ctx& c) override { return Value::fromInt(evalInt(c)); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    bool callsScript() const override { return sub->callsScript() || s->callsScript(); }
};

template <class F> struct StrFn final : Expr
{
    ExprP e;
    F f;
    QString evalStr(Ctx& c) override { return f(c, e.get()); }
    Value eval(Ctx& c) override { return Value::fromString(evalStr(c)); }
    bool callsScript() const override { return e->callsScript(); }
};
template <class F> ExprP strFn(ExprP e, F f)
{
    auto n = std::make_unique<StrFn<F>>();
    n->type = &types::String;
    n->e = std::move(e);
    n->f = f;
    return n;
}

// IntToStr: the digits are written in place, so concatenation needs no string of their own.
struct IntToStrNode final : Expr
{
    ExprP e;
    template <class Use> static auto digits(qint64 x, Use use)
    {
        char16_t buf[24];
        char16_t* end = buf + std::size(buf);
        char16_t* p = end;
        quint64 u = x < 0 ? 0 - quint64(x) : quint64(x);
        do {
            *--p = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (x < 0)
            *--p = u'-';
        return use(reinterpret_cast<const QChar*>(p), qsizetype(end - p));
    }
    QString evalStr(Ctx& c) override
    {
        return digits(e->evalInt(c), [](const QChar* p, qsizetype n) { return QString(p, n); });
    }
    void appendStr(Ctx& c, QString& out) override
    {
        digits(e->evalInt(c), [&out](const QChar* p, qsizetype n) { out.append(p, n); });
    }
    Value eval(Ctx& c) override { return Value::fromString(evalStr(c)); }
    bool callsScript() const override { return e->callsScript(); }
};

template <class F> struct IntFn final : Expr
{
    ExprP e;
    F f;
    qint64 evalInt(Ctx& c) override { return f(c, e.get()); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        return type->kind == Kind::Int64 ? Value::fromInt64(x) : Value::fromInt(x);
    }
    bool callsScript() const override { return e->callsScript(); }
    bool isConst() const override { return e->isConst(); }
};
template <class F> ExprP intFn(const Type* t, ExprP e, F f)
{
    auto n = std::make_unique<IntFn<F>>();
    n->type = t;
    n->e = std::move(e);
    n->f = f;
    return n;
}

template <class F> struct FloatFn final : Expr
{
    ExprP e;
    F f;
    double evalFloat(Ctx& c) override { return f(c, e.get()); }
    qint64 evalInt(Ctx& c) override { return roundHalfEven(evalFloat(c)); }
    Value eval(Ctx& c) override { return Value::fromDouble(evalFloat(c)); }
    bool callsScript() const override { return e->callsScript(); }
};
template <class F> ExprP floatFn(ExprP e, F f)
{
    auto n = std::make_unique<FloatFn<F>>();
    n->type = &types::Double;
    n->e = std::move(e);
    n->f = f;
    return n;
}

struct ChrNode final : Expr
{
    ExprP e;
    qint64 evalInt(Ctx& c) override { return qint64(char16_t(e->evalInt(c))); }
    Value eval(Ctx& c) override { return Value::fromChar(char16_t(e->evalInt(c))); }
    QString evalStr(Ctx& c) override { return QString(QChar(char16_t(e->evalInt(c)))); }
    bool isConst() const override { return e->isConst(); }
};

struct OrdNode final : Expr
{
    ExprP e;
    qint64 evalInt(Ctx& c) override
    {
        switch (e->type->kind) {
        case Kind::Bool: return e->evalBool(c) ? 1 : 0;
        case Kind::Integer: case Kind::Int64: case Kind::Char: case Kind::Enum: return e->evalInt(c);
        default: break;
        }
        const Value v = e->eval(c);
        if (v.tag == Tag::Bool)
            return v.b ? 1 : 0;
        if (v.tag == Tag::String && v.s.size() == 1)
            return v.s[0].unicode();
        return intOf(v);
    }
    Value eval(Ctx& c) override { return Value::fromInt(evalInt(c)); }
    double evalFloat(Ctx& c) override { return double(evalInt(c)); }
    bool isConst() const override { return e->isConst(); }
};

struct IncNode final : Expr
{
    LValueP target;
    ExprP amount;
    int sign = 1;
    Value eval(Ctx& c) override
    {
        const qint64 n = (amount ? amount->evalInt(c) : 1) * sign;
        const Kind k = target->type->kind;
        if (target->isVariable() && (k == Kind::Integer || k == Kind::Int64)) {
            Value* p = target->addr(c);
            if (p->tag == Tag::Ref)
                p = p->ref;
            const qint64 x = qint64(quint64(p->i) + quint64(n));
            p->i = k == Kind::Integer ? qint32(quint32(quint64(x))) : x;
            return Value();
        }
        Value v = target->eval(c);
        switch (k) {
        case Kind::Char: v = Value::fromChar(char16_t(v.ch + n)); break;
        case Kind::Enum: v = Value::fromInt(intOf(v) + n); break;
        default: v = varAdd(v, Value::fromInt(n)); break;
        }
        coerce(v, target->type);
        target->store(c, std::move(v));
        return Value();
    }
};

struct SetLengthNode final : Expr
{
    LValueP target;
    std::vector<ExprP> sizes;
    static void resize(Value& v, const qint64* n, size_t dims)
    {
        Value& x = v.tag == Tag::Ref ? *v.ref : v;
        if (x.tag == Tag::String) {
            const qint64 size = std::max<qint64>(0, n[0]);
            x.s.resize(qsizetype(size), QChar(u'\0'));
            return;
        }
        if (x.tag != Tag::Array) {
            if (x.tag == Tag::Empty || x.tag == Tag::Null) {
                auto* box = new ArrayBox;
                box->dynamic = true;
                x = Value::fromArray(box);
            } else {
                runtimeError(QStringLiteral("SetLength: значение не является массивом или строкой"));
            }
        }
        ArrayBox* box = x.a;
        if (box->refs > 1) {
            auto* copy = new ArrayBox(*box);
            copy->refs = 1;
            box->releaseRef();
            x.a = copy;
            box = copy;
        }
        const qint64 size = std::max<qint64>(0, n[0]);
        if (size > 100000000)
            runtimeError(QStringLiteral("Слишком большой размер массива: %1").arg(size));
        const size_t old = box->items.size();
        box->items.resize(size_t(size));
        if (box->elemType)
            for (size_t k = old; k < size_t(size); ++k)
                box->items[k] = defaultValue(box->elemType);
        if (dims > 1)
            for (Value& item : box->items)
                resize(item, n + 1, dims - 1);
    }
    Value eval(Ctx& c) override
    {
        qint64 n[8];
        for (size_t k = 0; k < sizes.size(); ++k)
            n[k] = sizes[k]->evalInt(c);
        if (Value* p = target->addr(c)) {
            resize(*p, n, sizes.size());
            return Value();
        }
        Value v = target->eval(c);
        resize(v, n, sizes.size());
        target->store(c, std::move(v));
        return Value();
    }
};

struct BoundNode final : Expr
{
    ExprP e;
    bool high = true;
    qint64 evalInt(Ctx& c) override
    {
        const Value v0 = e->eval(c);
        const Value& v = v0.tag == Tag::Ref ? *v0.ref : v0;
        if (v.tag == Tag::Array)
            return high ? v.a->high() : v.a->low;
        if (v.isText())
            return high ? strOf(v).size() : 1;
        if (v.isClear())
            return high ? -1 : 0;
        runtimeError(QStringLiteral("High/Low: значение не является массивом или строкой"));
    }
    Value eval(Ctx& c) override { return Value::fromInt(evalInt(c)); }
};

struct AssignedNode final : Expr
{
    ExprP e;
    bool evalBool(Ctx& c) override
    {
        const Value v = e->eval(c);
        switch (v.tag) {
        case Tag::Object: return !v.o.ptr.isNull();
        case Tag::Empty: case Tag::Null: return false;
        case Tag::Proc: return v.proc != nullptr;
        default: return true;
        }
    }
    Value eval(Ctx& c) override { return Value::fromBool(evalBool(c)); }
};

struct StrEdit final : Expr
{
    // Insert(sub, var s, index) when sub is set; Delete(var s, index, count) otherwise.
    LValueP target;
    ExprP sub, index, count;
    Value eval(Ctx& c) override
    {
        const QString text = sub ? sub->evalStr(c) : QString();
        const qint64 i = index->evalInt(c);
        const qint64 n = count ? count->evalInt(c) : 0;
        Value* p = target->isVariable() ? target->addr(c) : nullptr;
        if (p && p->tag == Tag::Ref)
            p = p->ref;
        if (p && p->tag == Tag::String) {
            if (sub)
                pasInsert(text, p->s, i);
            else
                pasDelete(p->s, i, n);
            return Value();
        }
        QString s = target->evalStr(c);
        if (sub)
            pasInsert(text, s, i);
        else
            pasDelete(s, i, n);
        Value v = Value::fromString(s);
        coerce(v, target->type);
        target->store(c, std::move(v));
        return Value();
    }
};

struct SetEdit final : Expr
{
    LValueP target;
    ExprP elem;
    bool include = true;
    Value eval(Ctx& c) override
    {
        static const Type setType{Kind::Set, QStringLiteral("set")};
        const qint64 x = elem->evalInt(c);
        Value v = target->eval(c);
        coerce(v, &setType);
        auto* box = new SetBox;
        box->bits = v.set->bits;
        if (x >= 0 && x < 256)
            box->bits.set(size_t(x), include);
        Value r = Value::fromSet(box);
        coerce(r, target->type);
        target->store(c, std::move(r));
        return Value();
    }
};

struct SuccNode final : Expr
{
    ExprP e;
    int delta = 1;
    qint64 evalInt(Ctx& c) override
    {
        if (e->type->kind == Kind::Bool)
            return (e->evalBool(c) ? 1 : 0) + delta;
        return e->evalInt(c) + delta;
    }
    Value eval(Ctx& c) override
    {
        const qint64 x = evalInt(c);
        switch (type->kind) {
        case Kind::Char: return Value::fromChar(char16_t(x));
        case Kind::Bool: return Value::fromBool(x != 0);
        case Kind::Int64: return Value::fromInt64(x);
        default: return Value::fromInt(x);
        }
    }
};

ExprP ordinal(ExprP e)
{
    if (e->type->kind != Kind::Bool)
        return e;
    auto o = std::make_unique<OrdBool>();
    o->type = &types::Integer;
    o->e = std::move(e);
    return o;
}

} // namespace

ExprP Compiler::intrinsic(int id, TfsMethodItem* item, std::vector<ExprPtr>* args, const Pos& pos)
{
    const size_t n = args ? args->size() : 0;
    const TfsDeclaration& d = *item->Decl;
    if (n > size_t(d.Params.size()))
        fail(QStringLiteral("Слишком много фактических параметров"), pos);
    if (int(n) < d.RequiredCount())
        fail(QStringLiteral("Недостаточно фактических параметров"), pos);
    auto arg = [&](size_t k) -> ExprP {
        ExprP e = expr((*args)[k].get());
        if (e->type->kind == Kind::Void)
            fail(QStringLiteral("Процедура не возвращает значение"), (*args)[k]->pos);
        return e;
    };
    auto place = [&](size_t k) { return lvalue((*args)[k].get()); };
    switch (id) {
    case fiLength: {
        auto x = std::make_unique<LengthNode>();
        x->type = &types::Integer;
        x->e = arg(0);
        x->lv = dynamic_cast<LValue*>(x->e.get());
        return x;
    }
    case fiCopy: {
        auto x = std::make_unique<CopyNode>();
        x->s = arg(0);
        x->type = x->s->type->kind == Kind::Array ? x->s->type : &types::String;
        x->index = arg(1);
        if (n > 2)
            x->count = arg(2);
        return x;
    }
    case fiPos: {
        auto x = std::make_unique<PosNode>();
        x->type = &types::Integer;
        x->sub = arg(0);
        x->s = arg(1);
        return x;
    }
    case fiIntToStr: {
        auto x = std::make_unique<IntToStrNode>();
        x->type = &types::String;
        x->e = arg(0);
        return x;
    }
    case fiUpperCase:
        return strFn(arg(0), [](Ctx& c, Expr* e) { return e->evalStr(c).toUpper(); });
    case fiLowerCase:
        return strFn(arg(0), [](Ctx& c, Expr* e) { return e->evalStr(c).toLower(); });
    case fiTrim:
        return strFn(arg(0), [](Ctx& c, Expr* e) { return pasTrim(e->evalStr(c)); });
    case fiFloatToStr:
        return strFn(arg(0), [](Ctx& c, Expr* e) { return floatToStr(e->evalFloat(c)); });
    case fiStrToInt:
        return intFn(&types::Integer, arg(0), [](Ctx& c, Expr* e) { return pasStrToInt(e->evalStr(c), false); });
    case fiChr: {
        auto x = std::make_unique<ChrNode>();
        x->type = &types::Char;
        x->e = arg(0);
        return x;
    }
    case fiOrd: {
        auto x = std::make_unique<OrdNode>();
        x->type = &types::Integer;
        x->e = arg(0);
        return x;
    }
    case fiOdd: {
        ExprP e = arg(0);
        auto x = std::make_unique<IntCmp<ops::Ne>>();
        x->type = &types::Bool;
        x->l = intFn(&types::Int64, std::move(e), [](Ctx& c, Expr* a) { return a->evalInt(c) & 1; });
        x->r = std::make_unique<ConstNode>(Value::fromInt(0), &types::Integer);
        return x;
    }
    case fiTrunc:
        return intFn(&types::Int64, arg(0), [](Ctx& c, Expr* e) {
            const double v = e->evalFloat(c);
            if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
                runtimeError(QStringLiteral("Недопустимая операция с плавающей точкой"));
            return qint64(std::trunc(v));
        });
    case fiRound:
        return intFn(&types::Int64, arg(0), [](Ctx& c, Expr* e) { return roundHalfEven(e->evalFloat(c)); });
    case fiAbs: {
        ExprP e = arg(0);
        if (isIntegral(e->type->kind)) {
            const Type* t = e->type;
            return intFn(t, std::move(e), [](Ctx& c, Expr* a) {
                const qint64 v = a->evalInt(c);
                return v < 0 ? qint64(0 - quint64(v)) : v;
            });
        }
        return floatFn(std::move(e), [](Ctx& c, Expr* a) { return std::fabs(a->evalFloat(c)); });
    }
    case fiSqr: {
        ExprP e = arg(0);
        if (isIntegral(e->type->kind)) {
            const Type* t = e->type;
            return intFn(t, std::move(e), [](Ctx& c, Expr* a) {
                const qint64 v = a->evalInt(c);
                return qint64(quint64(v) * quint64(v));
            });
        }
        return floatFn(std::move(e), [](Ctx& c, Expr* a) {
            const double v = a->evalFloat(c);
            return v * v;
        });
    }
    case fiSqrt:
        return floatFn(arg(0), [](Ctx& c, Expr* a) {
            const double v = a->evalFloat(c);
            if (v < 0)
                runtimeError(QStringLiteral("Недопустимая операция с плавающей точкой"));
            return std::sqrt(v);
        });
    case fiInc:
    case fiDec: {
        auto x = std::make_unique<IncNode>();
        x->type = &types::Void;
        x->target = place(0);
        if (!isOrdinal(x->target->type->kind) && x->target->type->kind != Kind::Variant)
            fail(QStringLiteral("Inc и Dec применимы только к порядковым переменным"), pos);
        if (n > 1)
            x->amount = arg(1);
        x->sign = id == fiInc ? 1 : -1;
        return x;
    }
    case fiSetLength: {
        auto x = std::make_unique<SetLengthNode>();
        x->type = &types::Void;
        x->target = place(0);
        const Kind k = x->target->type->kind;
        if (k != Kind::String && k != Kind::Variant && !(k == Kind::Array && x->target->type->dynamic))
            fail(QStringLiteral("SetLength применим только к строкам и динамическим массивам"), pos);
        if (n < 2 || n > 9)
            fail(QStringLiteral("Недостаточно фактических параметров"), pos);
        for (size_t k2 = 1; k2 < n; ++k2)
            x->sizes.push_back(arg(k2));
        return x;
    }
    case fiHigh:
    case fiLow: {
        ast::Expr* a = (*args)[0].get();
        // A type name: its bounds.
        if (a->kind == ast::Expr::Name) {
            auto* nm = static_cast<Name*>(a);
            const Symbol* s = m_scope->find(nm->upper);
            if (!s || s->kind == Symbol::TypeName) {
                const Type* t = resolveType(nm->name, a->pos, true);
                if (t != &types::Variant || (s && s->kind == Symbol::TypeName)) {
                    qint64 lo = 0, hi = 0;
                    switch (t->kind) {
                    case Kind::Integer: lo = INT32_MIN; hi = INT32_MAX; break;
                    case Kind::Int64: lo = INT64_MIN; hi = INT64_MAX; break;
                    case Kind::Char: lo = 0; hi = 0xFFFF; break;
                    case Kind::Bool: lo = 0; hi = 1; break;
                    case Kind::Enum: lo = 0; hi = t->enumNames.size() - 1; break;
                    case Kind::Array:
                        if (!t->dynamic) { lo = t->low; hi = t->high; break; }
                        [[fallthrough]];
                    default:
                        fail(QStringLiteral("High и Low неприменимы к типу %1").arg(typeName(t)), pos);
                    }
                    const qint64 v = id == fiHigh ? hi : lo;
                    return std::make_unique<ConstNode>(Value::fromInt(v), t->kind == Kind::Int64 ? &types::Int64 : &types::Integer);
                }
            }
        }
        ExprP e = arg(0);
        if (e->type->kind == Kind::Array && !e->type->dynamic)
            return std::make_unique<ConstNode>(Value::fromInt(id == fiHigh ? e->type->high : e->type->low), &types::Integer);
        auto x = std::make_unique<BoundNode>();
        x->type = &types::Integer;
        x->e = std::move(e);
        x->high = id == fiHigh;
        return x;
    }
    case fiAssigned: {
        auto x = std::make_unique<AssignedNode>();
        x->type = &types::Bool;
        x->e = arg(0);
        return x;
    }
    case fiSucc:
    case fiPred: {
        ExprP e = arg(0);
        if (auto* k = dynamic_cast<ConstNode*>(e.get()); k && k->charText)
            e = std::make_unique<ConstNode>(Value::fromChar(char16_t(k->iv)), &types::Char);
        if (!isOrdinal(e->type->kind))
            fail(QStringLiteral("Succ и Pred применимы только к порядковым значениям"), pos);
        auto x = std::make_unique<SuccNode>();
        x->type = e->type;
        x->e = std::move(e);
        x->delta = id == fiSucc ? 1 : -1;
        return x;
    }
    case fiInsert: {
        auto x = std::make_unique<StrEdit>();
        x->type = &types::Void;
        x->sub = arg(0);
        x->target = place(1);
        x->index = arg(2);
        return x;
    }
    case fiDelete: {
        auto x = std::make_unique<StrEdit>();
        x->type = &types::Void;
        x->target = place(0);
        x->index = arg(1);
        x->count = arg(2);
        return x;
    }
    case fiInclude:
    case fiExclude: {
        auto x = std::make_unique<SetEdit>();
        x->type = &types::Void;
        x->target = place(0);
        x->elem = ordinal(arg(1));
        x->include = id == fiInclude;
        return x;
    }
    default:
        return callRegistered(item, nullptr, nullptr, args, pos);
    }
}

} // namespace pascal

} // namespace fs
