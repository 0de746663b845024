// Run-time structures of compiled PascalScript: the context of a run, frames of routine calls,
// the bases of the compiled tree (expressions with typed fast evaluation, assignable places and
// statements), routines and the compiled program.
#ifndef PLATFORM_SCRIPT_FSPASCALRUNTIME_H
#define PLATFORM_SCRIPT_FSPASCALRUNTIME_H

#include "platform/script/fsConvert.h"
#include "platform/script/fsEngine.h"
#include "platform/script/fsPascalTypes.h"
#include "platform/script/fsValue.h"

#include "core/Exception.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class TfsScript;

namespace fs::pascal {

struct Stmt;
struct Routine;
struct Scope;
class Program;

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

struct Frame
{
    Value* cells;
    Frame* outer;   // frame of the lexically enclosing routine
};

struct Ctx
{
    Program* prog = nullptr;
    Frame* frame = nullptr;
    Stmt* stmt = nullptr;
    Routine* routine = nullptr;
    int depth = 0;
    const std::atomic<bool>* slow = nullptr;
};

// Integral value of a value (a character gives its code).
inline qint64 intOf(const Value& v)
{
    if (v.tag == Tag::Int || v.tag == Tag::Int64)
        return v.i;
    if (v.tag == Tag::Char)
        return v.ch;
    return toInt64(v);
}
inline double floatOf(const Value& v)
{
    if (v.tag == Tag::Double || v.tag == Tag::Date)
        return v.d;
    if (v.tag == Tag::Int || v.tag == Tag::Int64)
        return double(v.i);
    return toDouble(v);
}
inline bool boolOf(const Value& v) { return v.tag == Tag::Bool ? v.b : toBool(v); }
inline QString strOf(const Value& v)
{
    if (v.tag == Tag::String)
        return v.s;
    return toStr(v);
}

[[noreturn]] void runtimeError(const QString& message);
[[noreturn]] void nilObjectError();

struct Expr
{
    const Type* type = &types::Variant;
    virtual ~Expr() = default;
    virtual Value eval(Ctx& c) = 0;
    virtual qint64 evalInt(Ctx& c) { return intOf(eval(c)); }
    virtual double evalFloat(Ctx& c) { return floatOf(eval(c)); }
    virtual bool evalBool(Ctx& c) { return boolOf(eval(c)); }
    virtual QString evalStr(Ctx& c) { return strOf(eval(c)); }
    // Appends the value as text: concatenation without a string of its own where the node can.
    virtual void appendStr(Ctx& c, QString& out) { out += evalStr(c); }
    // Whether evaluating may run script code (a call of a script routine).
    virtual bool callsScript() const { return false; }
    // Whether the value is known without running anything.
    virtual bool isConst() const { return false; }
};
using ExprP = std::unique_ptr<Expr>;

// A place a value can be stored to. The stored value has the place's type already.
struct LValue : Expr
{
    // The storage itself when the place is a variable or an item reachable without side effects.
    virtual Value* addr(Ctx&) { return nullptr; }
    virtual void store(Ctx& c, Value&& v) = 0;
    // A plain variable: its storage stays put while a called routine runs.
    virtual bool isVariable() const { return false; }
};
using LValueP = std::unique_ptr<LValue>;

struct Stmt
{
    int line = 0;
    int col = 0;
    int unit = 0;
    bool compound = false;  // begin..end and other blocks take no line hook of their own
    virtual ~Stmt() = default;
    virtual Flow exec(Ctx& c) = 0;
};
using StmtP = std::unique_ptr<Stmt>;

struct ParamSpec
{
    const Type* type;
    bool byRef;       // var / out
    bool hasDefault;
    Value def;
    QString name;
};

struct Routine
{
    QString name;
    QString upper;
    int level = 1;                      // 1 for a routine of the program, 2 for one nested in it ...
    const Type* result = nullptr;       // null for a procedure
    std::vector<ParamSpec> params;
    int slotCount = 0;                  // Result (functions), parameters, locals, temporaries
    // The cells as a call starts, copied bit for bit: each slot's tag with nothing allocated
    // (empty strings, no object); arrays and sets are Empty here and made at entry.
    std::vector<Value> blank;
    std::vector<std::pair<int, const Type*>> complexSlots;
    std::vector<int> cleanupSlots;      // cells that may hold strings, objects, arrays
    std::vector<const Type*> slotTypes;
    StmtP body;
    std::vector<Stmt*> bodyStatements;  // the statements of body, run without the block
    Scope* scope = nullptr;
    bool forward = false;
    bool defined = false;
    int line = 0, col = 0, unit = 0;

    int paramSlot(int index) const { return (result ? 1 : 0) + index; }
    int addSlot(const Type* t);
    // A var parameter: the slot holds a reference to the caller's variable.
    int addRefSlot(const Type* t);
};

// Runs a statement: remembers it for error positions and takes the slow path (terminate, line
// hook) when the program asks for it.
void slowPath(Ctx& c, Stmt* s);
inline Flow runStmt(Stmt* s, Ctx& c)
{
    c.stmt = s;
    if (c.slow->load(std::memory_order_relaxed))
        slowPath(c, s);
    return s->exec(c);
}

struct Symbol
{
    enum Kind { Var, Const, Proc, TypeName } kind = Var;
    const Type* type = &types::Variant;
    Value* global = nullptr;   // Var at program level
    int slot = -1;             // Var in a routine
    int level = 0;
    bool byRef = false;
    Value value;               // Const
    Routine* routine = nullptr;
};

struct Scope
{
    Scope* parent = nullptr;
    int level = 0;
    Routine* routine = nullptr;   // null at program level
    QHash<QString, Symbol> symbols;
    const Symbol* find(const QString& upper) const
    {
        for (const Scope* s = this; s; s = s->parent) {
            auto it = s->symbols.constFind(upper);
            if (it != s->symbols.constEnd())
                return &it.value();
        }
        return nullptr;
    }
};

struct GlobalSymbol
{
    Value* value;
    const Type* type;
};

class Program
{
public:
    explicit Program(TfsScript* script) : script(script) {}
    ~Program();

    TfsScript* script;
    std::vector<QString> unitNames;               // 0: the main text
    std::deque<Value> globals;                    // stable addresses
    QHash<QString, GlobalSymbol> globalVars;      // script variables by upper name
    QHash<QString, GlobalSymbol> boundVars;       // declared (outside) variables the text uses
    QHash<QString, Routine*> routines;            // routines of the program level
    std::vector<std::unique_ptr<Routine>> allRoutines;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<std::unique_ptr<Type>> ownedTypes;
    std::vector<StmtP> initStatements;            // initial values of variables
    std::vector<StmtP> unitBodies;                // main blocks of used units, in order
    StmtP mainBody;
    Scope* globalScope = nullptr;
    QHash<int, QSet<int>> executableLines;        // unit -> lines

    std::atomic<bool> slow{false};
    std::atomic<bool> terminated{false};
    bool lineHook = false;
    // Innermost context running now (for Evaluate during a pause).
    Ctx* current = nullptr;
    // Where the last error left the script; recorded once per escaping error.
    Stmt* errorStmt = nullptr;
    bool errorRecorded = false;
    int maxDepth = 1500;

    Value* newGlobal(const Type* t);
    void updateSlowFlag();
    void recordError(Ctx& c);
};

// Calls a routine of the program with values (var parameters are written back into args).
Value invokeRoutine(Ctx& c, Routine* r, std::vector<Value>& args);
// The same from outside any run (events, CallFunction): sets up the context of a run.
Value callFromOutside(Program* prog, Routine* r, std::vector<Value>& args);

// Variant semantics of operators on values of any kind.
Value varAdd(const Value& a, const Value& b);
Value varSub(const Value& a, const Value& b);
Value varMul(const Value& a, const Value& b);
Value varDivide(const Value& a, const Value& b);
Value varIntDiv(const Value& a, const Value& b);
Value varMod(const Value& a, const Value& b);
Value varAnd(const Value& a, const Value& b);
Value varOr(const Value& a, const Value& b);
Value varXor(const Value& a, const Value& b);
Value varShl(const Value& a, const Value& b);
Value varShr(const Value& a, const Value& b);
Value varNeg(const Value& a);
Value varNot(const Value& a);
// -1, 0 or 1; Null is below every other value and equal to Null.
int varCompare(const Value& a, const Value& b);
bool varEquals(const Value& a, const Value& b);

} // namespace fs::pascal

#endif // PLATFORM_SCRIPT_FSPASCALRUNTIME_H
