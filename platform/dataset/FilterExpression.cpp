#include "platform/dataset/FilterExpression.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmMath.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/DataSet.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

struct Val
{
    enum Kind : quint8 { Null, Bool, Int, Float, Str, Date };
    Kind k = Null;
    bool b = false;
    qint64 i = 0;
    double f = 0;
    QStringView sv;
    QString own;

    static Val ofBool(bool v) { Val r; r.k = Bool; r.b = v; return r; }
    static Val ofInt(qint64 v) { Val r; r.k = Int; r.i = v; return r; }
    static Val ofFloat(double v) { Val r; r.k = Float; r.f = v; return r; }
    static Val ofDate(qint64 ms) { Val r; r.k = Date; r.i = ms; return r; }
    static Val ofStr(QString v)
    {
        Val r;
        r.k = Str;
        r.own = std::move(v);
        r.sv = r.own;
        return r;
    }
    static Val ofView(QStringView v) { Val r; r.k = Str; r.sv = v; return r; }

    Val(const Val& o) : k(o.k), b(o.b), i(o.i), f(o.f), own(o.own) { sv = o.own.isNull() ? o.sv : QStringView(own); }
    Val& operator=(const Val& o)
    {
        k = o.k; b = o.b; i = o.i; f = o.f; own = o.own;
        sv = o.own.isNull() ? o.sv : QStringView(own);
        return *this;
    }
    Val(Val&& o) noexcept : k(o.k), b(o.b), i(o.i), f(o.f), own(std::move(o.own))
    {
        sv = own.isNull() ? o.sv : QStringView(own);
    }
    Val& operator=(Val&& o) noexcept
    {
        k = o.k; b = o.b; i = o.i; f = o.f; own = std::move(o.own);
        sv = own.isNull() ? o.sv : QStringView(own);
        return *this;
    }
    Val() = default;

    bool isNumber() const { return k == Int || k == Float || k == Bool; }
    double num() const { return k == Float ? f : (k == Bool ? (b ? 1 : 0) : double(i)); }
};

enum class Op {
    Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge, Add, Sub, Mul, Div, Neg, IsNull, IsNotNull, Like,
    NotLike, In, NotIn, Const, Field, Func
};

enum class Tok { End, Name, Quoted, Bracket, Number, String, Sym };

struct Token
{
    Tok type = Tok::End;
    QString text;
    int pos = 0;
};

// A count or position from a number: whole, NaN as 0, kept far inside 64 bits.
qint64 WholeArgument(double v)
{
    if (std::isnan(v))
        return 0;
    return qint64(std::clamp(std::trunc(v), -1e15, 1e15));
}

} // namespace

// A comparison of a stored field with a constant, done straight on the storage.
struct FastCompare
{
    enum Kind : quint8 { None, Int, Real, Text } kind = None;
    int col = -1;
    TStorageKind storage = TStorageKind::None;
    bool flipped = false;   // the constant stands on the left
    qint64 i = 0;
    double f = 0;
    QString s;
};

struct TFilterExpression::Node
{
    Op op = Op::Const;
    FastCompare fast;
    Val value;                    // Const
    const TField* field = nullptr;
    int column = -1;
    TFieldType fieldType = ftUnknown;
    QString func;
    bool partial = false;         // Const text ending in '*' on the right of = or <>
    std::vector<std::unique_ptr<Node>> args;   // And, Or: two or more
    int height = 1;               // levels of the subtree, this one included
};

namespace {

using Node = TFilterExpression::Node;

// Levels of nesting, where a chain of arithmetic or comparison operators counts one level per
// operator (a chain of "and" or "or" is one level): the evaluation walks the tree recursively, so
// a deeper text is refused.
constexpr int MaxFilterNesting = 128;

class Parser
{
public:
    Parser(const TDataSet* ds, const QString& text) : m_ds(ds), m_text(text) { next(); }

    std::unique_ptr<Node> parse()
    {
        auto n = parseOr();
        if (m_tok.type != Tok::End)
            fail();
        return n;
    }

private:
    [[noreturn]] void fail() const
    {
        throw Exception(QStringLiteral("Ошибка в выражении фильтра \"%1\" в позиции %2")
                            .arg(m_text).arg(m_tok.pos + 1));
    }

    // The text can be long: the message gives the position alone.
    [[noreturn]] void failNesting() const
    {
        throw Exception(QStringLiteral("Ошибка в выражении фильтра в позиции %1: слишком глубокая вложенность (более %2 уровней)")
                            .arg(m_tok.pos + 1).arg(MaxFilterNesting));
    }

    // One more level of nesting while it lives.
    class Nest
    {
    public:
        explicit Nest(Parser& p) : m_parser(p)
        {
            if (++m_parser.m_depth > MaxFilterNesting) {
                --m_parser.m_depth;
                m_parser.failNesting();
            }
        }
        ~Nest() { --m_parser.m_depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Parser& m_parser;
    };

    // Adds an operand: the node's height covers it.
    void add(Node& n, std::unique_ptr<Node> arg)
    {
        if (arg->height >= n.height) {
            n.height = arg->height + 1;
            if (m_depth + n.height > MaxFilterNesting)
                failNesting();
        }
        n.args.push_back(std::move(arg));
    }

    bool isWord(const char* w) const
    {
        return m_tok.type == Tok::Name && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isSym(const char* s) const { return m_tok.type == Tok::Sym && m_tok.text == QLatin1String(s); }

    void next()
    {
        const QString& t = m_text;
        int p = m_p;
        while (p < t.size() && t[p].isSpace())
            ++p;
        m_tok = Token{};
        m_tok.pos = p;
        if (p >= t.size()) {
            m_p = p;
            return;
        }
        const QChar c = t[p];
        if (c == QLatin1Char('\'')) {
            QString s;
            ++p;
            for (;;) {
                if (p >= t.size())
                    fail();
                if (t[p] == QLatin1Char('\'')) {
                    if (p + 1 < t.size() && t[p + 1] == QLatin1Char('\'')) {
                        s += QLatin1Char('\'');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += t[p++];
            }
            m_tok.type = Tok::String;
            m_tok.text = s;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const int end = int(t.indexOf(close, p + 1));
            if (end < 0)
                fail();
            m_tok.type = c == QLatin1Char('[') ? Tok::Bracket : Tok::Quoted;
            m_tok.text = t.mid(p + 1, end - p - 1);
            p = end + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && p + 1 < t.size() && t[p + 1].isDigit())) {
            const int start = p;
            while (p < t.size() && (t[p].isDigit() || t[p] == QLatin1Char('.')))
                ++p;
            if (p < t.size() && (t[p] == QLatin1Char('e') || t[p] == QLatin1Char('E'))) {
                int q = p + 1;
                if (q < t.size() && (t[q] == QLatin1Char('+') || t[q] == QLatin1Char('-')))
                    ++q;
                if (q < t.size() && t[q].isDigit()) {
                    p = q;
                    while (p < t.size() && t[p].isDigit())
                        ++p;
                }
            }
            m_tok.type = Tok::Number;
            m_tok.text = t.mid(start, p - start);
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = p;
            while (p < t.size() && (t[p].isLetterOrNumber() || t[p] == QLatin1Char('_') || t[p] == QLatin1Char('$')))
                ++p;
            m_tok.type = Tok::Name;
            m_tok.text = t.mid(start, p - start);
        } else {
            static const char* const two[] = {"<>", "<=", ">=", "!="};
            m_tok.type = Tok::Sym;
            for (const char* s : two) {
                if (t.mid(p, 2) == QLatin1String(s)) {
                    m_tok.text = QLatin1String(s) == QLatin1String("!=") ? QStringLiteral("<>") : QString::fromLatin1(s);
                    p += 2;
                    m_p = p;
                    return;
                }
            }
            if (!QStringLiteral("=<>+-*/(),").contains(c))
                fail();
            m_tok.text = c;
            ++p;
        }
        m_p = p;
    }

    std::unique_ptr<Node> make(Op op, std::unique_ptr<Node> a = nullptr, std::unique_ptr<Node> b = nullptr)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        if (a)
            add(*n, std::move(a));
        if (b)
            add(*n, std::move(b));
        return n;
    }

    // A chain of "and" or "or": one node with all the operands, evaluated in a loop.
    std::unique_ptr<Node> chain(Op op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        if (l->op != op)
            return make(op, std::move(l), std::move(r));
        add(*l, std::move(r));
        return l;
    }

    std::unique_ptr<Node> parseOr()
    {
        const Nest nest(*this);
        auto l = parseAnd();
        while (isWord("or")) {
            next();
            l = chain(Op::Or, std::move(l), parseAnd());
        }
        return l;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto l = parseNot();
        while (isWord("and")) {
            next();
            l = chain(Op::And, std::move(l), parseNot());
        }
        return l;
    }

    std::unique_ptr<Node> parseNot()
    {
        if (isWord("not")) {
            const Nest nest(*this);
            next();
            return make(Op::Not, parseNot());
        }
        return parseCmp();
    }

    std::unique_ptr<Node> parseCmp()
    {
        auto l = parseAdd();
        static const std::pair<const char*, Op> ops[] = {
            {"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        for (const auto& [sym, op] : ops) {
            if (isSym(sym)) {
                next();
                auto r = parseAdd();
                if ((op == Op::Eq || op == Op::Ne) && r->op == Op::Const && r->value.k == Val::Str
                    && r->value.own.endsWith(QLatin1Char('*'))) {
                    r->partial = true;
                }
                auto n = make(op, std::move(l), std::move(r));
                prepareFast(*n);
                return n;
            }
        }
        if (isWord("is")) {
            next();
            bool negate = false;
            if (isWord("not")) {
                negate = true;
                next();
            }
            if (!isWord("null"))
                fail();
            next();
            return make(negate ? Op::IsNotNull : Op::IsNull, std::move(l));
        }
        bool negate = false;
        if (isWord("not")) {
            negate = true;
            next();
            if (!isWord("like") && !isWord("in"))
                fail();
        }
        if (isWord("like")) {
            next();
            return make(negate ? Op::NotLike : Op::Like, std::move(l), parseAdd());
        }
        if (isWord("in")) {
            next();
            if (!isSym("("))
                fail();
            next();
            auto n = make(negate ? Op::NotIn : Op::In, std::move(l));
            for (;;) {
                add(*n, parseAdd());
                if (isSym(",")) {
                    next();
                    continue;
                }
                if (!isSym(")"))
                    fail();
                next();
                break;
            }
            return n;
        }
        return l;
    }

    // Marks a comparison of a stored field with a constant that can run on the storage with the
    // same result as the general evaluation.
    static void prepareFast(Node& n)
    {
        const Node* a = n.args[0].get();
        const Node* b = n.args[1].get();
        bool flipped = false;
        if (a->op == Op::Const && b->op == Op::Field) {
            std::swap(a, b);
            flipped = true;
        }
        if (a->op != Op::Field || b->op != Op::Const || b->partial || b->value.k == Val::Null
            || a->column < 0 || !a->field->IsDataField())
            return;
        FastCompare& f = n.fast;
        f.col = a->column;
        f.storage = StorageKindOf(a->fieldType);
        f.flipped = flipped;
        const Val& c = b->value;
        switch (f.storage) {
        case TStorageKind::Int:
            if (c.k == Val::Int) {
                f.kind = FastCompare::Int;
                f.i = c.i;
            } else if (c.k == Val::Float) {
                f.kind = FastCompare::Real;
                f.f = c.f;
            }
            break;
        case TStorageKind::Float:
        case TStorageKind::Currency:
        case TStorageKind::Bool:
            if (c.k == Val::Int || c.k == Val::Float || (c.k == Val::Bool && f.storage == TStorageKind::Bool)) {
                f.kind = FastCompare::Real;
                f.f = c.num();
            }
            break;
        case TStorageKind::DateTime:
            if (c.k == Val::Str) {
                const QDateTime dt = DBStrToDateTime(c.sv);
                if (dt.isValid()) {
                    f.kind = FastCompare::Int;
                    f.i = DateTimeToStoredMs(dt);
                }
            }
            break;
        case TStorageKind::String:
            if (c.k == Val::Str) {
                f.kind = FastCompare::Text;
                f.s = c.own;
            }
            break;
        default:
            break;
        }
    }

    std::unique_ptr<Node> parseAdd()
    {
        auto l = parseMul();
        for (;;) {
            if (isSym("+")) {
                next();
                l = make(Op::Add, std::move(l), parseMul());
            } else if (isSym("-")) {
                next();
                l = make(Op::Sub, std::move(l), parseMul());
            } else {
                return l;
            }
        }
    }

    std::unique_ptr<Node> parseMul()
    {
        auto l = parseUnary();
        for (;;) {
            if (isSym("*")) {
                next();
                l = make(Op::Mul, std::move(l), parseUnary());
            } else if (isSym("/")) {
                next();
                l = make(Op::Div, std::move(l), parseUnary());
            } else {
                return l;
            }
        }
    }

    std::unique_ptr<Node> parseUnary()
    {
        if (isSym("-") || isSym("+")) {
            const Nest nest(*this);
            const bool negate = isSym("-");
            next();
            auto operand = parseUnary();
            return negate ? make(Op::Neg, std::move(operand)) : std::move(operand);
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> fieldNode(const QString& name)
    {
        const TField* f = m_ds->FindField(name);
        if (!f)
            throw Exception(QStringLiteral("Поле '%1' не найдено").arg(name));
        auto n = make(Op::Field);
        n->field = f;
        n->column = f->FieldNo() - 1;
        n->fieldType = f->DataType();
        return n;
    }

    std::unique_ptr<Node> parsePrimary()
    {
        const Token t = m_tok;
        switch (t.type) {
        case Tok::Number: {
            next();
            auto n = make(Op::Const);
            bool ok = false;
            const qint64 i = t.text.toLongLong(&ok);
            if (ok && !t.text.contains(QLatin1Char('.'))) {
                n->value = Val::ofInt(i);
            } else {
                const double d = t.text.toDouble(&ok);
                if (!ok)
                    fail();
                n->value = Val::ofFloat(d);
            }
            return n;
        }
        case Tok::String: {
            next();
            auto n = make(Op::Const);
            n->value = Val::ofStr(t.text);
            return n;
        }
        case Tok::Bracket:
            next();
            return fieldNode(t.text);
        case Tok::Quoted:
            next();
            if (m_ds->FindField(t.text))
                return fieldNode(t.text);
            else {
                auto n = make(Op::Const);
                n->value = Val::ofStr(t.text);
                return n;
            }
        case Tok::Name: {
            next();
            if (isSym("(")) {
                next();
                auto n = make(Op::Func);
                n->func = t.text.toLower();
                if (!isSym(")")) {
                    for (;;) {
                        add(*n, parseOr());
                        if (isSym(",")) {
                            next();
                            continue;
                        }
                        break;
                    }
                }
                if (!isSym(")"))
                    fail();
                next();
                static const QStringList known = {
                    QStringLiteral("upper"), QStringLiteral("lower"), QStringLiteral("trim"),
                    QStringLiteral("trimleft"), QStringLiteral("trimright"), QStringLiteral("substring"),
                    QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day"),
                    QStringLiteral("hour"), QStringLiteral("minute"), QStringLiteral("second"),
                    QStringLiteral("getdate"), QStringLiteral("date"), QStringLiteral("time")};
                if (!known.contains(n->func))
                    throw Exception(QStringLiteral("Неизвестная функция '%1' в выражении фильтра").arg(t.text));
                return n;
            }
            if (t.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                return make(Op::Const);
            if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 && !m_ds->FindField(t.text)) {
                auto n = make(Op::Const);
                n->value = Val::ofBool(true);
                return n;
            }
            if (t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 && !m_ds->FindField(t.text)) {
                auto n = make(Op::Const);
                n->value = Val::ofBool(false);
                return n;
            }
            return fieldNode(t.text);
        }
        case Tok::Sym:
            if (isSym("(")) {
                next();
                auto n = parseOr();
                if (!isSym(")"))
                    fail();
                next();
                return n;
            }
            fail();
        case Tok::End:
            fail();
        }
        fail();
    }

    const TDataSet* m_ds;
    QString m_text;
    int m_p = 0;
    Token m_tok;
    int m_depth = 0;
};

} // namespace

class TFilterEvaluator
{
public:
    TFilterEvaluator(const TDataSet* ds, TFilterOptions options)
        : m_ds(ds), m_options(options), m_mem(dynamic_cast<const TMemoryStorage*>(ds->Storage()))
    {
    }

    // Whether the record passes: the same as truthy(eval()), without building values where the
    // node allows it.
    bool test(const Node& n, int slot) const
    {
        switch (n.op) {
        case Op::And:
            for (const auto& a : n.args)
                if (!test(*a, slot))
                    return false;
            return true;
        case Op::Or:
            for (const auto& a : n.args)
                if (test(*a, slot))
                    return true;
            return false;
        case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
            if (n.fast.kind != FastCompare::None)
                return m_mem ? fastCompare(*m_mem, n, slot) : fastCompare(*m_ds->Storage(), n, slot);
            return comparison(n, slot);
        default:
            return truthy(eval(n, slot));
        }
    }

    template <typename Storage>
    bool fastCompare(const Storage& st, const Node& n, int slot) const
    {
        const FastCompare& f = n.fast;
        if (st.IsNull(slot, f.col))
            return false;
        int c;
        switch (f.kind) {
        case FastCompare::Int: {
            const qint64 v = st.GetInt(slot, f.col);
            c = v < f.i ? -1 : (v > f.i ? 1 : 0);
            break;
        }
        case FastCompare::Real: {
            double v;
            switch (f.storage) {
            case TStorageKind::Int: v = double(st.GetInt(slot, f.col)); break;
            case TStorageKind::Currency: v = double(st.GetInt(slot, f.col)) / 10000.0; break;
            case TStorageKind::Bool: v = st.GetBool(slot, f.col) ? 1 : 0; break;
            default: v = st.GetFloat(slot, f.col); break;
            }
            c = v < f.f ? -1 : (v > f.f ? 1 : 0);
            break;
        }
        case FastCompare::Text:
            c = CompareDBText(st.GetString(slot, f.col), f.s, m_options.testFlag(foCaseInsensitive));
            break;
        default:
            return false;
        }
        if (f.flipped)
            c = -c;
        switch (n.op) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Gt: return c > 0;
        case Op::Le: return c <= 0;
        case Op::Ge: return c >= 0;
        default: return false;
        }
    }

    Val eval(const Node& n, int slot) const
    {
        switch (n.op) {
        case Op::Const: return n.value;
        case Op::Field: return field(n, slot);
        case Op::Or:
            for (const auto& a : n.args)
                if (truthy(eval(*a, slot)))
                    return Val::ofBool(true);
            return Val::ofBool(false);
        case Op::And:
            for (const auto& a : n.args)
                if (!truthy(eval(*a, slot)))
                    return Val::ofBool(false);
            return Val::ofBool(true);
        case Op::Not: {
            const Val a = eval(*n.args[0], slot);
            if (a.k == Val::Null)
                return Val::ofBool(false);
            return Val::ofBool(!truthy(a));
        }
        case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
            return Val::ofBool(comparison(n, slot));
        case Op::IsNull: return Val::ofBool(eval(*n.args[0], slot).k == Val::Null);
        case Op::IsNotNull: return Val::ofBool(eval(*n.args[0], slot).k != Val::Null);
        case Op::Like: case Op::NotLike: {
            const Val a = eval(*n.args[0], slot);
            const Val p = eval(*n.args[1], slot);
            if (a.k == Val::Null || p.k == Val::Null)
                return Val::ofBool(false);
            const bool m = DBTextLike(text(a), text(p), m_options.testFlag(foCaseInsensitive));
            return Val::ofBool(n.op == Op::Like ? m : !m);
        }
        case Op::In: case Op::NotIn: {
            const Val a = eval(*n.args[0], slot);
            if (a.k == Val::Null)
                return Val::ofBool(false);
            bool found = false;
            for (size_t i = 1; i < n.args.size() && !found; ++i) {
                const std::optional<int> c = compare(a, eval(*n.args[i], slot));
                found = c && *c == 0;
            }
            return Val::ofBool(n.op == Op::In ? found : !found);
        }
        case Op::Neg: {
            Val a = eval(*n.args[0], slot);
            if (a.k == Val::Int && a.i != std::numeric_limits<qint64>::min())
                return Val::ofInt(-a.i);
            if (a.isNumber())
                return Val::ofFloat(-a.num());
            return Val();
        }
        case Op::Add: case Op::Sub: case Op::Mul: case Op::Div:
            return arithmetic(n, slot);
        case Op::Func:
            return function(n, slot);
        }
        return Val();
    }

    static bool truthy(const Val& v)
    {
        switch (v.k) {
        case Val::Bool: return v.b;
        case Val::Int: return v.i != 0;
        case Val::Float: return v.f != 0;
        case Val::Str: return !v.sv.isEmpty();
        case Val::Date: return true;
        case Val::Null: return false;
        }
        return false;
    }

    static QVariant toVariant(const Val& v)
    {
        switch (v.k) {
        case Val::Null: return VarNull();
        case Val::Bool: return QVariant(v.b);
        case Val::Int: return QVariant(qlonglong(v.i));
        case Val::Float: return QVariant(v.f);
        case Val::Str: return QVariant(v.sv.toString());
        case Val::Date: return QVariant(StoredMsToDateTime(v.i));
        }
        return VarNull();
    }

private:
    Val field(const Node& n, int slot) const
    {
        const TDataStorage* st = m_ds->Storage();
        if (n.column >= 0 && n.field->IsDataField()) {
            if (st->IsNull(slot, n.column))
                return Val();
            switch (StorageKindOf(n.fieldType)) {
            case TStorageKind::Int: return Val::ofInt(st->GetInt(slot, n.column));
            case TStorageKind::Float: return Val::ofFloat(st->GetFloat(slot, n.column));
            case TStorageKind::Currency: return Val::ofFloat(double(st->GetInt(slot, n.column)) / 10000.0);
            case TStorageKind::Bool: return Val::ofBool(st->GetBool(slot, n.column));
            case TStorageKind::DateTime: return Val::ofDate(st->GetInt(slot, n.column));
            case TStorageKind::String: {
                const TStoredText t = st->GetString(slot, n.column);
                return t.IsNarrow() ? Val::ofStr(t.toString()) : Val::ofView(QStringView(t.WideData(), t.size()));
            }
            case TStorageKind::Bytes: return Val::ofStr(QString::fromLatin1(st->GetBytes(slot, n.column)));
            case TStorageKind::None: return Val();
            }
        }
        // Calculated and lookup fields: read the record through the dataset.
        TDataSet* ds = const_cast<TDataSet*>(m_ds);
        const int saved = ds->m_overrideSlot;
        ds->m_overrideSlot = slot;
        QVariant v;
        try {
            v = n.field->AsVariant();
        } catch (...) {
            ds->m_overrideSlot = saved;
            throw;
        }
        ds->m_overrideSlot = saved;
        return fromVariant(v);
    }

    static Val fromVariant(const QVariant& v)
    {
        if (VarIsClear(v))
            return Val();
        switch (v.metaType().id()) {
        case QMetaType::Bool: return Val::ofBool(v.toBool());
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
            return Val::ofInt(v.toLongLong());
        case QMetaType::Double: case QMetaType::Float: return Val::ofFloat(v.toDouble());
        case QMetaType::QDate: return Val::ofDate(DateToStoredMs(v.toDate()));
        case QMetaType::QTime: return Val::ofDate(TimeToStoredMs(v.toTime()));
        case QMetaType::QDateTime: return Val::ofDate(DateTimeToStoredMs(v.toDateTime()));
        case QMetaType::QString: return Val::ofStr(v.toString());
        default:
            if (v.canConvert<double>() && v.metaType() != QMetaType::fromType<QByteArray>())
                return Val::ofFloat(v.toDouble());
            return Val::ofStr(v.toString());
        }
    }

    static QString text(const Val& v)
    {
        switch (v.k) {
        case Val::Str: return v.sv.toString();
        case Val::Int: return QString::number(v.i);
        case Val::Float: return DBFloatToStr(v.f);
        case Val::Bool: return v.b ? QStringLiteral("True") : QStringLiteral("False");
        case Val::Date: return DBDateTimeToStr(StoredMsToDateTime(v.i));
        case Val::Null: return QString();
        }
        return QString();
    }

    // Brings a text to the kind of the other side; false when it does not convert.
    static bool coerce(const Val& other, const Val& s, Val& out)
    {
        const QStringView t = s.sv;
        switch (other.k) {
        case Val::Int: case Val::Float: {
            double d;
            if (!DBStrToFloat(t, d))
                return false;
            out = Val::ofFloat(d);
            return true;
        }
        case Val::Bool: {
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
                out = Val::ofBool(true);
            else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
                out = Val::ofBool(false);
            else
                return false;
            return true;
        }
        case Val::Date: {
            QDateTime dt = DBStrToDateTime(t);
            if (!dt.isValid()) {
                const QTime tm = DBStrToTime(t);
                if (!tm.isValid())
                    return false;
                out = Val::ofDate(TimeToStoredMs(tm));
                return true;
            }
            out = Val::ofDate(DateTimeToStoredMs(dt));
            return true;
        }
        default:
            return false;
        }
    }

    std::optional<int> compare(const Val& a, const Val& b) const
    {
        if (a.k == Val::Null || b.k == Val::Null)
            return std::nullopt;
        const bool ci = m_options.testFlag(foCaseInsensitive);
        if (a.k == Val::Str && b.k == Val::Str)
            return CompareDBText(a.sv, b.sv, ci);
        if (a.k == Val::Str || b.k == Val::Str) {
            Val conv;
            if (a.k == Val::Str) {
                if (!coerce(b, a, conv))
                    return CompareDBText(a.sv, text(b), ci);
                return compare(conv, b);
            }
            if (!coerce(a, b, conv))
                return CompareDBText(text(a), b.sv, ci);
            return compare(a, conv);
        }
        if (a.k == Val::Date && b.k == Val::Date)
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        if (a.k == Val::Date || b.k == Val::Date) {
            // A number against a date: days from day zero.
            const double x = a.k == Val::Date ? double(a.i) / double(MSecsPerDay) : a.num();
            const double y = b.k == Val::Date ? double(b.i) / double(MSecsPerDay) : b.num();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (a.k == Val::Int && b.k == Val::Int)
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        const double x = a.num(), y = b.num();
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    bool comparison(const Node& n, int slot) const
    {
        const Val a = eval(*n.args[0], slot);
        const Node& rn = *n.args[1];
        if (rn.partial && !m_options.testFlag(foNoPartialCompare)) {
            if (a.k == Val::Null)
                return false;
            const QString prefix = rn.value.own.left(rn.value.own.size() - 1);
            const bool m = DBTextStartsWith(a.k == Val::Str ? a.sv : QStringView(text(a)), prefix,
                                            m_options.testFlag(foCaseInsensitive));
            return n.op == Op::Eq ? m : !m;
        }
        const std::optional<int> c = compare(a, eval(rn, slot));
        if (!c)
            return false;
        switch (n.op) {
        case Op::Eq: return *c == 0;
        case Op::Ne: return *c != 0;
        case Op::Lt: return *c < 0;
        case Op::Gt: return *c > 0;
        case Op::Le: return *c <= 0;
        case Op::Ge: return *c >= 0;
        default: return false;
        }
    }

    Val arithmetic(const Node& n, int slot) const
    {
        Val a = eval(*n.args[0], slot);
        Val b = eval(*n.args[1], slot);
        if (a.k == Val::Null || b.k == Val::Null)
            return Val();
        if (n.op == Op::Add && (a.k == Val::Str || b.k == Val::Str))
            return Val::ofStr(text(a) + text(b));
        if (a.k == Val::Date && b.isNumber() && (n.op == Op::Add || n.op == Op::Sub)) {
            // A date beyond 64 bits of milliseconds is no date.
            const double delta = std::nearbyint(b.num() * double(MSecsPerDay));
            qint64 r = 0;
            if (!FitsInt64(delta)
                || (n.op == Op::Add ? __builtin_add_overflow(a.i, qint64(delta), &r)
                                    : __builtin_sub_overflow(a.i, qint64(delta), &r)))
                return Val();
            return Val::ofDate(r);
        }
        if (a.k == Val::Date && b.k == Val::Date && n.op == Op::Sub)
            return Val::ofFloat((double(a.i) - double(b.i)) / double(MSecsPerDay));
        if (a.k == Val::Str) {
            Val c;
            if (!coerce(Val::ofFloat(0), a, c))
                return Val();
            a = c;
        }
        if (b.k == Val::Str) {
            Val c;
            if (!coerce(Val::ofFloat(0), b, c))
                return Val();
            b = c;
        }
        if (a.k == Val::Int && b.k == Val::Int && n.op != Op::Div) {
            // Whole numbers while the result fits 64 bits, else the double below.
            qint64 r = 0;
            bool overflow = true;
            switch (n.op) {
            case Op::Add: overflow = __builtin_add_overflow(a.i, b.i, &r); break;
            case Op::Sub: overflow = __builtin_sub_overflow(a.i, b.i, &r); break;
            case Op::Mul: overflow = __builtin_mul_overflow(a.i, b.i, &r); break;
            default: break;
            }
            if (!overflow)
                return Val::ofInt(r);
        }
        const double x = a.num(), y = b.num();
        switch (n.op) {
        case Op::Add: return Val::ofFloat(x + y);
        case Op::Sub: return Val::ofFloat(x - y);
        case Op::Mul: return Val::ofFloat(x * y);
        case Op::Div: return y == 0 ? Val() : Val::ofFloat(x / y);
        default: return Val();
        }
    }

    Val function(const Node& n, int slot) const
    {
        const QString& f = n.func;
        if (f == QLatin1String("getdate"))
            return Val::ofDate(DateTimeToStoredMs(QDateTime::currentDateTime()));
        if (n.args.empty())
            throw Exception(QStringLiteral("Функции '%1' не хватает аргументов").arg(f));
        const Val a = eval(*n.args[0], slot);
        if (a.k == Val::Null)
            return Val();
        if (f == QLatin1String("upper"))
            return Val::ofStr(text(a).toUpper());
        if (f == QLatin1String("lower"))
            return Val::ofStr(text(a).toLower());
        if (f == QLatin1String("trim"))
            return Val::ofStr(text(a).trimmed());
        if (f == QLatin1String("trimleft")) {
            QString s = text(a);
            qsizetype i = 0;
            while (i < s.size() && s[i].isSpace())
                ++i;
            return Val::ofStr(s.mid(i));
        }
        if (f == QLatin1String("trimright")) {
            QString s = text(a);
            while (!s.isEmpty() && s.back().isSpace())
                s.chop(1);
            return Val::ofStr(s);
        }
        if (f == QLatin1String("substring")) {
            if (n.args.size() < 2)
                throw Exception(QStringLiteral("Функции '%1' не хватает аргументов").arg(f));
            const Val from = eval(*n.args[1], slot);
            const qint64 start = std::max<qint64>(1, WholeArgument(from.num()));
            const QString s = text(a);
            if (n.args.size() > 2)
                return Val::ofStr(s.mid(start - 1, WholeArgument(eval(*n.args[2], slot).num())));
            return Val::ofStr(s.mid(start - 1));
        }
        Val d = a;
        if (a.k == Val::Str && !coerce(Val::ofDate(0), a, d))
            return Val();
        if (d.k != Val::Date)
            return Val();
        const QDateTime dt = StoredMsToDateTime(d.i);
        if (f == QLatin1String("year")) return Val::ofInt(dt.date().year());
        if (f == QLatin1String("month")) return Val::ofInt(dt.date().month());
        if (f == QLatin1String("day")) return Val::ofInt(dt.date().day());
        if (f == QLatin1String("hour")) return Val::ofInt(dt.time().hour());
        if (f == QLatin1String("minute")) return Val::ofInt(dt.time().minute());
        if (f == QLatin1String("second")) return Val::ofInt(dt.time().second());
        if (f == QLatin1String("date")) {
            qint64 day = 0;
            if (__builtin_sub_overflow(d.i, ((d.i % MSecsPerDay) + MSecsPerDay) % MSecsPerDay, &day))
                return Val();
            return Val::ofDate(day);
        }
        if (f == QLatin1String("time")) return Val::ofDate(((d.i % MSecsPerDay) + MSecsPerDay) % MSecsPerDay);
        return Val();
    }

    const TDataSet* m_ds;
    TFilterOptions m_options;
    const TMemoryStorage* m_mem;
};

TFilterExpression::TFilterExpression(const TDataSet* dataSet, const QString& text, TFilterOptions options)
    : m_dataSet(dataSet), m_options(options)
{
    Parser parser(dataSet, text);
    m_root = parser.parse();
    m_evaluator = std::make_unique<TFilterEvaluator>(dataSet, options);
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Matches(int slot) const
{
    return m_evaluator->test(*m_root, slot);
}

QVariant TFilterExpression::Evaluate(int slot) const
{
    return TFilterEvaluator::toVariant(m_evaluator->eval(*m_root, slot));
}
