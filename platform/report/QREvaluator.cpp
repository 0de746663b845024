/*
 * Parses report expressions into a tree and evaluates that tree against the open datasets and the
 * report's own variables. Prepare runs the parser once and keeps either the tree or the first
 * syntax error; Value then walks the tree recursively through a short-lived context, and failures
 * travel upwards as error results. Running totals live in the aggregate nodes themselves, so
 * UpdateAggregates must run for each record before Value is read, and Reset starts the next group.
 * A name is looked up among variables, run values, dataset fields and other values, in that order,
 * and a variable is evaluated by a nested evaluator. Nesting is bounded across all these levels
 * because both parsing and evaluation recurse.
 */
#include "platform/report/QREvaluator.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/kmQRFunctions.h"

#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>

QString TQREvResult::AsText() const
{
    // The words for a boolean are the ones AsBool reads back, so a boolean turned into text keeps
    // its truth value.
    switch (Kind) {
    case resInt: return QString::number(IntResult);
    case resDouble: return FloatToStr(DblResult);
    case resBool: return BooResult ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default: return StrResult;
    }
}

TQREvResult QRWrongArguments(const QString& Name)
{
    return TQREvResult::Error(QStringLiteral("Wrong arguments for %1").arg(Name));
}

TQRFunctionLibrary::TQRFunctionLibrary()
{
    // The library passes itself, because a call of Instance() from here would re-enter the
    // initialisation of the static object that is still being built.
    RegisterKmQRFunctions(*this);
}

TQRFunctionLibrary& TQRFunctionLibrary::Instance()
{
    static TQRFunctionLibrary library;
    return library;
}

// A name already present, in whatever case, is overwritten in place: the last registration wins
// and the entry keeps its position in Names().
void TQRFunctionLibrary::Add(const QString& Name, Factory Create, const QString& Description, const QString& Vendor,
                             const QString& ArgList)
{
    for (Entry& e : m_entries)
        if (e.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            e = Entry{Name, std::move(Create), Description, Vendor, ArgList};
            return;
        }
    m_entries.push_back(Entry{Name, std::move(Create), Description, Vendor, ArgList});
}

// Null when no entry has the name. The pointer leads into the library's own list, so a later Add
// of the same name changes what it shows.
const TQRFunctionLibrary::Entry* TQRFunctionLibrary::Find(const QString& Name) const
{
    for (const Entry& e : m_entries)
        if (e.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QStringList TQRFunctionLibrary::Names() const
{
    QStringList names;
    for (const Entry& e : m_entries)
        names << e.Name;
    return names;
}

// The expression is stored as text and parsed only when a name is evaluated, so a syntax error in
// it shows up in the value of the expression that uses it. The key is in upper case: names that
// differ only in case are one variable.
void TQREvEnvironment::AddFunction(const QString& Name, const QString& Expression)
{
    m_items.insert(Name.toUpper(), Expression);
}

// ---- syntax tree ----

enum class TQRNodeKind { Const, Ident, Neg, Not, Binary, Call, Aggregate };
enum class TQRAggKind { Sum, Count, Max, Min, Average };

// A node owns its operands, so dropping the root frees the whole tree and the totals kept in it.
struct TQREvaluator::Node
{
    TQRNodeKind Kind = TQRNodeKind::Const;
    TQREvResult Value;                       // Const
    QString Name;                            // Ident, Call; Binary: the operator
    std::vector<std::unique_ptr<Node>> Args; // operands, arguments
    TQRAggKind Agg = TQRAggKind::Sum;
    // The running state of an aggregate: Update changes it, ResetNode clears it, Eval only reads
    // it. All kinds share the three fields, and Count also tells whether Extreme holds a value
    // yet.
    double Sum = 0;
    qint64 Count = 0;
    double Extreme = 0;
    int Height = 1;                          // levels of the subtree, this one included
};

// One walk over the tree of an evaluator. It holds nothing but the reference, so whatever must
// outlast a walk belongs in the evaluator or its nodes.
struct TQREvContext
{
    TQREvaluator& Ev;
    TQREvResult Eval(const TQREvaluator::Node& n);
    TQREvResult Ident(const QString& name);
    TQREvResult Call(const TQREvaluator::Node& n);
    void Update(TQREvaluator::Node& n);
};

namespace {

using QRNode = TQREvaluator::Node;

// End is the default type, so an empty token means the end of the text; both next() and fail()
// rely on that.
struct QRToken
{
    enum Type { End, Number, String, Ident, Op } type = End;
    QString text;
};

// Levels of nesting of an expression together with the report variables it uses, where a chain
// of operators counts one level per operator: the evaluation walks the tree recursively, so a
// deeper expression is refused.
constexpr int MaxQRNesting = 128;

// Recursive descent with one token of lookahead: each parse method starts on its first token and
// leaves m_tok on the first one it does not use. From loosest to tightest the levels are OR, AND,
// NOT, comparison, plus and minus, multiply and divide, sign.
class QRParser
{
public:
    // Base: the levels that the evaluation of the expression stands on (a report variable's
    // expression is evaluated inside the one that names it).
    QRParser(const QString& text, int base) : m_text(text), m_depth(base) { next(); }

    // Text left after a complete expression is an error: "1 2" stops at the 2. The tree may be
    // used only when error is empty, since a failed parse still returns a partial one.
    std::unique_ptr<QRNode> parse()
    {
        auto n = parseOr();
        if (m_tok.type != QRToken::End)
            fail(QStringLiteral("Unexpected \"%1\"").arg(m_tok.text));
        return n;
    }
    QString error;

private:
    // The first message is kept, as later ones only follow from it. Emptying the token and jumping
    // to the end of the text makes every loop and recursion above see End, so the parser unwinds
    // without exceptions.
    void fail(const QString& message)
    {
        if (error.isEmpty())
            error = message;
        m_tok = {};
        m_pos = m_text.size();
    }

    void failNesting() { fail(QStringLiteral("Expression nested too deeply")); }

    // One more level of nesting while it lives; beyond the limit the text ends here.
    class Nest
    {
    public:
        // Guards the recursion of the parser itself, which brackets deepen without adding nodes;
        // the height check in add() guards the recursion of the evaluation.
        explicit Nest(QRParser& p) : m_parser(p)
        {
            // The count goes up even beyond the limit, because the destructor takes one off in
            // either case.
            if (++m_parser.m_depth > MaxQRNesting)
                m_parser.failNesting();
        }
        ~Nest() { --m_parser.m_depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        QRParser& m_parser;
    };

    // Adds an operand: the node's height covers it.
    void add(QRNode& n, std::unique_ptr<QRNode> arg)
    {
        // Only an operand at least as high as the node raises it. In a chain the left operand
        // grows by one per operator: 1+1+1 has height 3. At the top level with base 0, where
        // parseOr has made m_depth 1, 126 operators give 1 + 127 = 128 and pass, while one more is
        // refused.
        if (arg->Height >= n.Height) {
            n.Height = arg->Height + 1;
            if (m_depth + n.Height > MaxQRNesting)
                failNesting();
        }
        n.Args.push_back(std::move(arg));
    }

    // Reads the next token into m_tok and moves m_pos past it. A sign is never part of a number;
    // parseUnary handles it.
    void next()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        m_tok = {};
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text.at(m_pos);
        // A point starts a number only before a digit, so ".5" is one. The loop takes any run of
        // digits and points; "1.2.3" becomes a single token that parsePrimary rejects as a bad
        // number.
        if (c.isDigit() || (c == u'.' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1).isDigit())) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.'))
                ++m_pos;
            m_tok = {QRToken::Number, m_text.mid(start, m_pos - start)};
        } else if (c == u'\'' || c == u'"') {
            QString s;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    fail(QStringLiteral("Unterminated string"));
                    return;
                }
                const QChar d = m_text.at(m_pos++);
                if (d == c) {
                    // A doubled quote stands for one quote inside the string: 'it''s' gives it's.
                    // The other kind of quote needs no doubling.
                    if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
                        s += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                s += d;
            }
            m_tok = {QRToken::String, s};
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                   && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_' || m_text.at(m_pos) == u'.'))
                ++m_pos;
            QString name = m_text.mid(start, m_pos - start);
            if (name.endsWith(u'.') && m_pos < m_text.size() && m_text.at(m_pos) == u'"') {
                // A field name in quotes: DATASET."Цена за шт".
                const qsizetype close = m_text.indexOf(u'"', m_pos + 1);
                // The quotes are dropped and the inner text joins the name, so spaces in a field
                // name survive; Ident later splits the whole at its first point.
                if (close < 0) {
                    fail(QStringLiteral("Unterminated string"));
                    return;
                }
                name += m_text.mid(m_pos + 1, close - m_pos - 1);
                m_pos = close + 1;
            } else if (m_pos < m_text.size() && m_text.at(m_pos) == u'#') {
                // The report's own values: Page#, Line#, TotalPages#.
                name += u'#';
                ++m_pos;
            }
            m_tok = {QRToken::Ident, name};
        } else {
            static const QStringList twoChars = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
            const QString two = m_text.mid(m_pos, 2);
            // Pairs are tried before single characters, otherwise "<=" would be read as "<"
            // followed by a stray "=".
            if (twoChars.contains(two)) {
                m_tok = {QRToken::Op, two};
                m_pos += 2;
            } else if (QStringLiteral("+-*/=<>(),").contains(c)) {
                m_tok = {QRToken::Op, QString(c)};
                ++m_pos;
            } else {
                fail(QStringLiteral("Unexpected \"%1\"").arg(c));
            }
        }
    }

    bool isOp(const char* op) const { return m_tok.type == QRToken::Op && m_tok.text == QLatin1String(op); }
    bool isWord(const char* w) const
    {
        return m_tok.type == QRToken::Ident && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // The operands are already parsed here; their heights are final, which add() needs.
    std::unique_ptr<QRNode> binary(const QString& op, std::unique_ptr<QRNode> l, std::unique_ptr<QRNode> r)
    {
        auto n = std::make_unique<QRNode>();
        n->Kind = TQRNodeKind::Binary;
        n->Name = op;
        add(*n, std::move(l));
        add(*n, std::move(r));
        return n;
    }

    std::unique_ptr<QRNode> parseOr()
    {
        // Brackets and function arguments come back through this method, so counting a level here
        // covers every such recursion.
        const Nest nest(*this);
        auto l = parseAnd();
        while (isWord("OR")) {
            next();
            l = binary(QStringLiteral("OR"), std::move(l), parseAnd());
        }
        return l;
    }
    std::unique_ptr<QRNode> parseAnd()
    {
        auto l = parseNot();
        while (isWord("AND")) {
            next();
            l = binary(QStringLiteral("AND"), std::move(l), parseNot());
        }
        return l;
    }
    std::unique_ptr<QRNode> parseNot()
    {
        // NOT binds looser than a comparison: NOT A = B means NOT (A = B). Repeated NOTs recurse
        // without passing parseOr, hence the level of their own.
        if (isWord("NOT")) {
            const Nest nest(*this);
            next();
            auto n = std::make_unique<QRNode>();
            n->Kind = TQRNodeKind::Not;
            add(*n, parseNot());
            return n;
        }
        return parseCompare();
    }
    std::unique_ptr<QRNode> parseCompare()
    {
        auto l = parseAdd();
        // Comparisons chain from the left, and a boolean compares as 0 or 1: 3 > 2 > 1 becomes
        // TRUE > 1, that is 1 > 1, which is FALSE.
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = m_tok.text;
            next();
            l = binary(op, std::move(l), parseAdd());
        }
        return l;
    }
    // The loop makes the result so far the left operand, which gives left associativity: 10 - 3 -
    // 2 is (10 - 3) - 2 = 5. The operator is copied before next() replaces the token.
    std::unique_ptr<QRNode> parseAdd()
    {
        auto l = parseMul();
        while (isOp("+") || isOp("-")) {
            const QString op = m_tok.text;
            next();
            l = binary(op, std::move(l), parseMul());
        }
        return l;
    }
    std::unique_ptr<QRNode> parseMul()
    {
        auto l = parseUnary();
        while (isOp("*") || isOp("/")) {
            const QString op = m_tok.text;
            next();
            l = binary(op, std::move(l), parseUnary());
        }
        return l;
    }
    std::unique_ptr<QRNode> parseUnary()
    {
        // The sign binds tighter than multiplication, so -A * B is (-A) * B. Like NOT it recurses
        // directly and counts its own level.
        if (isOp("-")) {
            const Nest nest(*this);
            next();
            auto n = std::make_unique<QRNode>();
            n->Kind = TQRNodeKind::Neg;
            add(*n, parseUnary());
            return n;
        }
        if (isOp("+"))
            next();
        return parsePrimary();
    }
    std::unique_ptr<QRNode> parsePrimary()
    {
        auto n = std::make_unique<QRNode>();
        switch (m_tok.type) {
        case QRToken::Number: {
            bool ok = false;
            if (m_tok.text.contains(u'.')) {
                n->Value = TQREvResult::Dbl(m_tok.text.toDouble(&ok));
            } else {
                n->Value = TQREvResult::Int(m_tok.text.toLongLong(&ok));
                // A whole number too large for 64 bits is kept as a double instead of being
                // refused.
                if (!ok)
                    n->Value = TQREvResult::Dbl(m_tok.text.toDouble(&ok));
            }
            if (!ok)
                fail(QStringLiteral("Bad number \"%1\"").arg(m_tok.text));
            next();
            return n;
        }
        case QRToken::String:
            n->Value = TQREvResult::Str(m_tok.text);
            next();
            return n;
        case QRToken::Ident: {
            // The name is copied first, since next() overwrites the token and the token after the
            // name decides what the name is: only with "(" is it a call.
            const QString name = m_tok.text;
            next();
            if (name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 && !isOp("(")) {
                n->Value = TQREvResult::Bool(true);
                return n;
            }
            if (name.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 && !isOp("(")) {
                n->Value = TQREvResult::Bool(false);
                return n;
            }
            // COUNT needs no brackets; the other aggregate names without them are ordinary
            // identifiers.
            if (!isOp("(") && name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0) {
                n->Kind = TQRNodeKind::Aggregate;
                n->Agg = TQRAggKind::Count;
                n->Name = name;
                return n;
            }
            if (!isOp("(")) {
                n->Kind = TQRNodeKind::Ident;
                n->Name = name;
                return n;
            }
            next();
            std::vector<std::unique_ptr<QRNode>> args;
            if (!isOp(")")) {
                args.push_back(parseOr());
                while (isOp(",")) {
                    next();
                    args.push_back(parseOr());
                }
            }
            if (!isOp(")"))
                fail(QStringLiteral("\")\" expected"));
            next();
            static const QHash<QString, TQRAggKind> aggregates = {
                {QStringLiteral("SUM"), TQRAggKind::Sum},     {QStringLiteral("COUNT"), TQRAggKind::Count},
                {QStringLiteral("MAX"), TQRAggKind::Max},     {QStringLiteral("MIN"), TQRAggKind::Min},
                {QStringLiteral("AVERAGE"), TQRAggKind::Average}, {QStringLiteral("AVG"), TQRAggKind::Average}};
            // Aggregates are recognised while parsing, so a library function registered under one
            // of these names is not reached from an expression.
            const auto agg = aggregates.find(name.toUpper());
            if (agg != aggregates.end()) {
                // Further arguments (the band whose records count, flags) change nothing here.
                if (args.size() > 3 || (args.empty() && *agg != TQRAggKind::Count))
                    fail(QStringLiteral("Wrong arguments for %1").arg(name.toUpper()));
                n->Kind = TQRNodeKind::Aggregate;
                n->Agg = *agg;
            } else {
                n->Kind = TQRNodeKind::Call;
            }
            n->Name = name;
            for (auto& a : args)
                add(*n, std::move(a));
            return n;
        }
        case QRToken::Op:
            if (isOp("(")) {
                next();
                // Brackets leave no node of their own; the shape of the tree already expresses the
                // grouping.
                auto inner = parseOr();
                if (!isOp(")"))
                    fail(QStringLiteral("\")\" expected"));
                next();
                return inner;
            }
            fail(QStringLiteral("Unexpected \"%1\"").arg(m_tok.text));
            return n;
        case QRToken::End:
            fail(QStringLiteral("Unexpected end of expression"));
            return n;
        }
        return n;
    }

    QString m_text;
    qsizetype m_pos = 0;
    QRToken m_tok;
    int m_depth = 0;
};

bool IsNumeric(const TQREvResult& r)
{
    return r.Kind == resInt || r.Kind == resDouble;
}

// Text is true only when it reads TRUE in any case; other text, "1" included, is false.
bool AsBool(const TQREvResult& r)
{
    if (r.Kind == resBool)
        return r.BooResult;
    if (IsNumeric(r))
        return r.AsNumber() != 0;
    return r.StrResult.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// A null field becomes the neutral value of its type: 0, FALSE or empty text. A null amount
// therefore adds 0 to a SUM but still counts in an AVERAGE: 10, null and 20 average to 10.
TQREvResult FieldResult(const TField* f)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
        return TQREvResult::Int(f->IsNull() ? 0 : f->AsLargeInt());
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        return TQREvResult::Dbl(f->IsNull() ? 0 : f->AsFloat());
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return TQREvResult::Date(f->IsNull() ? 0 : DateTimeToDouble(f->AsDateTime()), f->DataType() == ftDate ? dkDate
                                                                    : f->DataType() == ftTime ? dkTime
                                                                                              : dkDateTime);
    case ftBoolean:
        return TQREvResult::Bool(!f->IsNull() && f->AsBoolean());
    default:
        return TQREvResult::Str(f->IsNull() ? QString() : f->AsString());
    }
}

// A count or position from a number: whole, NaN as 0, kept far inside 64 bits.
qint64 WholeArgument(double v)
{
    if (std::isnan(v))
        return 0;
    // The clamp comes before the conversion because casting a double outside the range of qint64
    // is undefined; it also leaves room for callers to subtract 1.
    return qint64(std::clamp(std::trunc(v), -1e15, 1e15));
}

// Whole-number arithmetic; a result beyond 64 bits comes as a double.
TQREvResult IntArithmetic(const QString& op, qint64 a, qint64 b)
{
    // Any operator other than plus and minus is taken as multiplication, so callers pass only
    // these three. For example 9223372036854775807 + 1 does not wrap but comes back as a double of
    // about 9.22e18.
    qint64 r = 0;
    bool overflow = false;
    if (op == QLatin1String("+"))
        overflow = __builtin_add_overflow(a, b, &r);
    else if (op == QLatin1String("-"))
        overflow = __builtin_sub_overflow(a, b, &r);
    else
        overflow = __builtin_mul_overflow(a, b, &r);
    if (!overflow)
        return TQREvResult::Int(r);
    const double x = double(a), y = double(b);
    return TQREvResult::Dbl(op == QLatin1String("+") ? x + y : (op == QLatin1String("-") ? x - y : x * y));
}

// Returns -1, 0 or 1 for numbers and booleans, otherwise the sign of a case-sensitive text
// comparison. If one side is text both are compared as text: 10 against '9' is less, because "1"
// sorts before "9".
int Compare(const TQREvResult& a, const TQREvResult& b)
{
    if ((IsNumeric(a) || a.Kind == resBool) && (IsNumeric(b) || b.Kind == resBool)) {
        const double x = a.Kind == resBool ? double(a.BooResult) : a.AsNumber();
        const double y = b.Kind == resBool ? double(b.BooResult) : b.AsNumber();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.AsText().compare(b.AsText());
}

} // namespace

// The order of the lookups decides which of several equal names wins: a variable hides a run
// value, that hides a field, and a field hides what OtherValue supplies.
TQREvResult TQREvContext::Ident(const QString& name)
{
    if (Ev.m_environment && Ev.m_environment->Contains(name)) {
        // Variables that name each other would recurse without end; each nested evaluator is one
        // deeper, and the chain is cut once the depth exceeds 16.
        if (Ev.m_depth > 16)
            return TQREvResult::Error(QStringLiteral("Circular reference to %1").arg(name));
        TQREvaluator sub;
        sub.SetDataSets(Ev.m_dataSets);
        sub.SetEnvironment(Ev.m_environment);
        sub.m_depth = Ev.m_depth + 1;
        // The walk of this tree is still on the stack while the variable is evaluated, so its full
        // height is added to the base. With base 0 and a tree of height 3 the nested parser starts
        // at level 3. It must be set before Prepare, which reads it.
        sub.m_base = Ev.m_base + (Ev.m_root ? Ev.m_root->Height : 0);
        sub.Prepare(Ev.m_environment->Expression(name));
        return sub.Value();
    }
    TQREvResult value;
    if (Ev.m_environment && Ev.m_environment->RunValue && Ev.m_environment->RunValue(name.toUpper(), value))
        return value;
    const qsizetype dot = name.indexOf(u'.');
    for (TDataSet* ds : Ev.m_dataSets) {
        // Fields of a closed dataset are not visible; such a name falls through to OtherValue and
        // then to the error.
        if (!ds || !ds->Active())
            continue;
        // The part before the first point must be the dataset's object name and all the rest is
        // the field name. Without a point the first open dataset in the list that has the field
        // supplies it.
        if (dot > 0) {
            if (ds->objectName().compare(name.left(dot), Qt::CaseInsensitive) != 0)
                continue;
            if (const TField* f = ds->FindField(name.mid(dot + 1)))
                return FieldResult(f);
        } else if (const TField* f = ds->FindField(name)) {
            return FieldResult(f);
        }
    }
    if (Ev.m_environment && Ev.m_environment->OtherValue && Ev.m_environment->OtherValue(name.toUpper(), value))
        return value;
    return TQREvResult::Error(QStringLiteral("Unknown identifier %1").arg(name));
}

// Built-in names are tried first, then the function library, then the environment, so a built-in
// cannot be replaced by registering its name.
TQREvResult TQREvContext::Call(const TQREvaluator::Node& n)
{
    const QString name = n.Name.toUpper();
    // IF comes before the arguments are evaluated because only the chosen branch may run: IF(Q =
    // 0, 0, S / Q) gives 0 for a zero Q and never divides.
    if (name == QLatin1String("IF")) {
        if (n.Args.size() != 3)
            return QRWrongArguments(name);
        const TQREvResult c = Eval(*n.Args[0]);
        if (c.Kind == resError)
            return c;
        return Eval(*n.Args[AsBool(c) ? 1 : 2]);
    }
    QList<TQREvResult> args;
    // Arguments are evaluated from left to right, and the first error becomes the result of the
    // call, so the functions below never receive an error value.
    for (const auto& a : n.Args) {
        args << Eval(*a);
        if (args.back().Kind == resError)
            return args.back();
    }
    const qsizetype count = args.size();
    if (name == QLatin1String("STR"))
        return count == 1 ? TQREvResult::Str(args[0].AsText()) : QRWrongArguments(name);
    if (name == QLatin1String("UPPER") || name == QLatin1String("LOWER") || name == QLatin1String("PRETTY")) {
        if (count != 1)
            return QRWrongArguments(name);
        const QString s = args[0].AsText();
        if (name == QLatin1String("UPPER"))
            return TQREvResult::Str(s.toUpper());
        if (name == QLatin1String("LOWER"))
            return TQREvResult::Str(s.toLower());
        return TQREvResult::Str(s.left(1).toUpper() + s.mid(1).toLower());
    }
    if (name == QLatin1String("COPY")) {
        if (count != 3)
            return QRWrongArguments(name);
        // Positions count from 1: COPY('Report', 2, 3) takes 3 characters from index 1, "epo". A
        // position below 1 acts as 1. A negative length is raised to 0, because QString::mid reads
        // -1 as "all the rest".
        return TQREvResult::Str(args[0].AsText().mid(qMax<qint64>(0, WholeArgument(args[1].AsNumber()) - 1),
                                                     qMax<qint64>(0, WholeArgument(args[2].AsNumber()))));
    }
    if (name == QLatin1String("INT") || name == QLatin1String("FRAC") || name == QLatin1String("SQRT")) {
        if (count != 1 || !IsNumeric(args[0]))
            return QRWrongArguments(name);
        const double v = args[0].AsNumber();
        // Both cut towards zero: INT(-2.7) is -2 and FRAC(-2.7) is -0.7. A whole part beyond 64
        // bits stays a double.
        if (name == QLatin1String("INT"))
            return FitsInt64(std::trunc(v)) ? TQREvResult::Int(qint64(std::trunc(v))) : TQREvResult::Dbl(std::trunc(v));
        if (name == QLatin1String("FRAC"))
            return TQREvResult::Dbl(v - std::trunc(v));
        return TQREvResult::Dbl(std::sqrt(v));
    }
    if (name == QLatin1String("DATE") || name == QLatin1String("TIME")) {
        if (count != 0)
            return QRWrongArguments(name);
        const QDateTime now = QDateTime::currentDateTime();
        // The result is text, so a plus after it joins text and a comparison goes by characters.
        return TQREvResult::Str(name == QLatin1String("DATE") ? DateToStr(now.date()) : TimeToStr(now.time()));
    }
    if (name == QLatin1String("FORMATNUMERIC")) {
        if (count != 2)
            return QRWrongArguments(name);
        return TQREvResult::Str(FormatFloat(args[0].AsText(), args[1].AsNumber()));
    }
    if (const TQRFunctionLibrary::Entry* e = TQRFunctionLibrary::Instance().Find(n.Name)) {
        // A function may throw; turning that into an error result keeps the failure inside this
        // one expression.
        try {
            return e->Create()->Calculate(args);
        } catch (const std::exception& ex) {
            return TQREvResult::Error(QStringLiteral("ERROR:") + ExceptionMessage(ex));
        }
    }
    if (TQREvResult value; Ev.m_environment && Ev.m_environment->OtherFunction
                           && Ev.m_environment->OtherFunction(name, args, value))
        return value;
    return TQREvResult::Error(QStringLiteral("Unknown function %1").arg(n.Name));
}

TQREvResult TQREvContext::Eval(const TQREvaluator::Node& n)
{
    switch (n.Kind) {
    case TQRNodeKind::Const: return n.Value;
    case TQRNodeKind::Ident: return Ident(n.Name);
    case TQRNodeKind::Neg: {
        const TQREvResult v = Eval(*n.Args[0]);
        // The smallest 64-bit number has no positive counterpart, so its negation is given as a
        // double.
        if (v.Kind == resInt)
            return v.IntResult == std::numeric_limits<qint64>::min() ? TQREvResult::Dbl(-double(v.IntResult))
                                                                     : TQREvResult::Int(-v.IntResult);
        if (v.Kind == resDouble)
            return TQREvResult::Dbl(-v.DblResult);
        return v.Kind == resError ? v : TQREvResult::Error(QStringLiteral("Type mismatch"));
    }
    case TQRNodeKind::Not: {
        const TQREvResult v = Eval(*n.Args[0]);
        return v.Kind == resError ? v : TQREvResult::Bool(!AsBool(v));
    }
    case TQRNodeKind::Call: return Call(n);
    case TQRNodeKind::Aggregate:
        // Evaluation only reads the totals, so Value can be asked repeatedly within a record.
        // Before any record is counted, each kind yields 0; AVERAGE tests Count to avoid dividing
        // by it.
        switch (n.Agg) {
        case TQRAggKind::Count: return TQREvResult::Int(n.Count);
        case TQRAggKind::Sum: return TQREvResult::Dbl(n.Sum);
        case TQRAggKind::Average: return TQREvResult::Dbl(n.Count ? n.Sum / double(n.Count) : 0);
        case TQRAggKind::Max:
        case TQRAggKind::Min: return TQREvResult::Dbl(n.Extreme);
        }
        break;
    case TQRNodeKind::Binary: {
        const TQREvResult a = Eval(*n.Args[0]);
        if (a.Kind == resError)
            return a;
        const QString& op = n.Name;
        // The right side is not evaluated when the left already decides, so an error there stays
        // unnoticed: FALSE AND 1 / 0 is FALSE.
        if (op == QLatin1String("AND") && !AsBool(a))
            return TQREvResult::Bool(false);
        if (op == QLatin1String("OR") && AsBool(a))
            return TQREvResult::Bool(true);
        const TQREvResult b = Eval(*n.Args[1]);
        if (b.Kind == resError)
            return b;
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return TQREvResult::Bool(AsBool(b));
        if (op == QLatin1String("="))
            return TQREvResult::Bool(Compare(a, b) == 0);
        if (op == QLatin1String("<>"))
            return TQREvResult::Bool(Compare(a, b) != 0);
        if (op == QLatin1String("<"))
            return TQREvResult::Bool(Compare(a, b) < 0);
        if (op == QLatin1String(">"))
            return TQREvResult::Bool(Compare(a, b) > 0);
        if (op == QLatin1String("<="))
            return TQREvResult::Bool(Compare(a, b) <= 0);
        if (op == QLatin1String(">="))
            return TQREvResult::Bool(Compare(a, b) >= 0);
        // One text operand is enough to join, and the chain runs from the left: 1 + 2 + ' pcs'
        // gives "3 pcs", but 'n' + 1 + 2 gives "n12". This must precede the numeric check, which
        // rejects text.
        if (op == QLatin1String("+") && (a.Kind == resString || b.Kind == resString))
            return TQREvResult::Str(a.AsText() + b.AsText());
        if (!IsNumeric(a) || !IsNumeric(b))
            return TQREvResult::Error(QStringLiteral("Type mismatch"));
        // Two whole operands stay whole for plus, minus and multiply. Division always yields a
        // double: 7 / 2 is 3.5.
        const bool ints = a.Kind == resInt && b.Kind == resInt;
        if (op == QLatin1String("+"))
            return ints ? IntArithmetic(op, a.IntResult, b.IntResult) : TQREvResult::Dbl(a.AsNumber() + b.AsNumber());
        if (op == QLatin1String("-"))
            return ints ? IntArithmetic(op, a.IntResult, b.IntResult) : TQREvResult::Dbl(a.AsNumber() - b.AsNumber());
        if (op == QLatin1String("*"))
            return ints ? IntArithmetic(op, a.IntResult, b.IntResult) : TQREvResult::Dbl(a.AsNumber() * b.AsNumber());
        if (b.AsNumber() == 0)
            return TQREvResult::Error(QStringLiteral("Division by zero"));
        return TQREvResult::Dbl(a.AsNumber() / b.AsNumber());
    }
    }
    return TQREvResult::Error(QStringLiteral("Bad expression"));
}

// Takes the current record into every aggregate of the tree. The descent stops at an aggregate,
// whose argument is evaluated rather than updated.
void TQREvContext::Update(TQREvaluator::Node& n)
{
    if (n.Kind != TQRNodeKind::Aggregate) {
        for (auto& a : n.Args)
            Update(*a);
        return;
    }
    // COUNT counts records whatever its argument (the band of the records) stands for.
    if (n.Args.empty() || n.Agg == TQRAggKind::Count) {
        ++n.Count;
        return;
    }
    const TQREvResult v = Eval(*n.Args[0]);
    // A record whose argument fails is left out completely, so it does not lower an average
    // either.
    if (v.Kind == resError)
        return;
    const double x = IsNumeric(v) ? v.AsNumber() : (v.Kind == resBool ? double(v.BooResult) : 0);
    // The first value is taken whatever it is; compared with the initial 0, the maximum of -5 and
    // -3 would come out as 0 instead of -3.
    if (n.Count == 0 || (n.Agg == TQRAggKind::Max && x > n.Extreme) || (n.Agg == TQRAggKind::Min && x < n.Extreme))
        n.Extreme = x;
    n.Sum += x;
    ++n.Count;
}

namespace {

// Looks only at this tree; an aggregate inside the expression of a variable it names is not seen.
bool HasAggregate(const QRNode& n)
{
    if (n.Kind == TQRNodeKind::Aggregate)
        return true;
    for (const auto& a : n.Args)
        if (HasAggregate(*a))
            return true;
    return false;
}

void ResetNode(QRNode& n)
{
    n.Sum = 0;
    n.Count = 0;
    n.Extreme = 0;
    for (auto& a : n.Args)
        ResetNode(*a);
}

} // namespace

TQREvaluator::TQREvaluator() = default;
TQREvaluator::~TQREvaluator() = default;

// A new tree replaces the old one, so totals start again at zero. After a syntax error the partial
// tree is dropped and Value returns the message; the evaluator counts as prepared all the same.
void TQREvaluator::Prepare(const QString& Expression)
{
    QRParser parser(Expression, m_base);
    m_root = parser.parse();
    m_error = parser.error;
    if (!m_error.isEmpty())
        m_root.reset();
    m_prepared = true;
}

void TQREvaluator::Unprepare()
{
    m_root.reset();
    m_error.clear();
    m_prepared = false;
}

bool TQREvaluator::IsAggreg() const
{
    return m_root && HasAggregate(*m_root);
}

void TQREvaluator::UpdateAggregates()
{
    if (m_root) {
        TQREvContext ctx{*this};
        ctx.Update(*m_root);
    }
}

// Clears the totals but keeps the tree, so a new group can start without parsing again.
void TQREvaluator::Reset()
{
    if (m_root)
        ResetNode(*m_root);
}

TQREvResult TQREvaluator::Value()
{
    if (!m_root)
        return TQREvResult::Error(m_error.isEmpty() ? QStringLiteral("Expression not prepared") : m_error);
    TQREvContext ctx{*this};
    return ctx.Eval(*m_root);
}

// Evaluates once with a temporary evaluator. No record is ever fed to it, so aggregates in the
// expression give 0.
TQREvResult TQREvaluator::Calculate(const QString& Expression, const QList<TDataSet*>& DataSets,
                                    const TQREvEnvironment* Environment)
{
    TQREvaluator ev;
    ev.SetDataSets(DataSets);
    ev.SetEnvironment(Environment);
    ev.Prepare(Expression);
    return ev.Value();
}
