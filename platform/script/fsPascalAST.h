// The syntax tree of a PascalScript text, as the parser builds it and the compiler reads it.
#ifndef PLATFORM_SCRIPT_FSPASCALAST_H
#define PLATFORM_SCRIPT_FSPASCALAST_H

#include "platform/script/fsPascalLexer.h"

#include <QString>
#include <memory>
#include <vector>

namespace fs::pascal::ast {

// A place in the source text. The unit number tells apart the texts of a program made of several
// units, as line and column repeat from one to the next.
struct Pos
{
    int line = 0;
    int col = 0;
    int unit = 0;
};

// The virtual destructor is needed because the tree is owned through pointers to Expr and Stmt,
// which must destroy the derived node.
struct Node
{
    Pos pos;
    virtual ~Node() = default;
};

// ---- types ----

struct TypeSpec : Node
{
    enum Kind { Named, Array, Set, Enum } kind = Named;
    QString name;                       // Named
    // Expr is named here before its definition; it is the struct of this namespace defined further
    // down. The compiler needs both bounds to be constant.
    struct Range { std::unique_ptr<struct Expr> low, high; };
    std::vector<Range> dims;            // Array: empty for a dynamic array
    std::unique_ptr<TypeSpec> elem;     // Array, Set
    QStringList enumNames;              // Enum
};

// ---- expressions ----

struct Expr : Node
{
    // The compiler picks a static_cast by this tag, so each derived struct must pass the tag that
    // belongs to it.
    enum Kind {
        IntLit, FloatLit, StrLit, Nil, Name, Member, Index, Call, Unary, Binary, SetCtor, AddrOf
    } kind;
    int height = 1;  // levels of the subtree, this one included
    explicit Expr(Kind k) : kind(k) {}
};
using ExprPtr = std::unique_ptr<Expr>;

// The tag is written with "Expr::" because inside the struct the bare name means the struct
// itself.
struct IntLit : Expr { qint64 value = 0; IntLit() : Expr(Expr::IntLit) {} };
struct FloatLit : Expr { double value = 0; FloatLit() : Expr(Expr::FloatLit) {} };
struct StrLit : Expr { QString value; StrLit() : Expr(Expr::StrLit) {} };
struct NilLit : Expr { NilLit() : Expr(Expr::Nil) {} };
// The compiler looks script symbols and class members up by upper and uses name in its messages.
struct Name : Expr { QString name, upper; Name() : Expr(Expr::Name) {} };
struct Member : Expr { ExprPtr object; QString name, upper; Member() : Expr(Expr::Member) {} };
struct Index : Expr { ExprPtr object; std::vector<ExprPtr> indexes; Index() : Expr(Expr::Index) {} };
struct Call : Expr
{
    ExprPtr callee;
    std::vector<ExprPtr> args;
    bool parens = true;
    Call() : Expr(Expr::Call) {}
};
struct Unary : Expr { Tok op; ExprPtr operand; Unary() : Expr(Expr::Unary) {} };
struct Binary : Expr { Tok op; ExprPtr left, right; Binary() : Expr(Expr::Binary) {} };
// One node serves two meanings of "[...]": the compiler makes a set of it, or a list of values
// where an array parameter is expected.
struct SetCtor : Expr
{
    struct Element { ExprPtr low, high; };  // high null for a single value
    std::vector<Element> elements;
    SetCtor() : Expr(Expr::SetCtor) {}
};
struct AddrOf : Expr { ExprPtr operand; AddrOf() : Expr(Expr::AddrOf) {} };

// ---- statements ----

struct Stmt : Node
{
    enum Kind {
        Empty, Assign, CallStmt, Compound, If, Case, For, While, Repeat, Break, Continue, Exit, Try,
        Raise, With
    } kind;
    explicit Stmt(Kind k) : kind(k) {}
};
using StmtPtr = std::unique_ptr<Stmt>;

struct EmptyStmt : Stmt { EmptyStmt() : Stmt(Stmt::Empty) {} };
struct AssignStmt : Stmt { ExprPtr target, value; AssignStmt() : Stmt(Stmt::Assign) {} };
struct CallStmt : Stmt { ExprPtr call; CallStmt() : Stmt(Stmt::CallStmt) {} };
struct Compound : Stmt { std::vector<StmtPtr> body; Pos endPos; Compound() : Stmt(Stmt::Compound) {} };
struct IfStmt : Stmt { ExprPtr cond; StmtPtr then, otherwise; IfStmt() : Stmt(Stmt::If) {} };
struct CaseStmt : Stmt
{
    struct Label { ExprPtr low, high; };
    struct Branch { std::vector<Label> labels; StmtPtr body; };
    ExprPtr selector;
    std::vector<Branch> branches;
    std::vector<StmtPtr> otherwise;
    // An empty otherwise list alone cannot tell an else without statements from no else at all.
    bool hasElse = false;
    CaseStmt() : Stmt(Stmt::Case) {}
};
struct ForStmt : Stmt
{
    ExprPtr var, from, to;
    bool down = false;
    StmtPtr body;
    ForStmt() : Stmt(Stmt::For) {}
};
struct WhileStmt : Stmt { ExprPtr cond; StmtPtr body; WhileStmt() : Stmt(Stmt::While) {} };
struct RepeatStmt : Stmt { std::vector<StmtPtr> body; ExprPtr cond; RepeatStmt() : Stmt(Stmt::Repeat) {} };
struct BreakStmt : Stmt { BreakStmt() : Stmt(Stmt::Break) {} };
struct ContinueStmt : Stmt { ContinueStmt() : Stmt(Stmt::Continue) {} };
struct ExitStmt : Stmt { ExprPtr value; ExitStmt() : Stmt(Stmt::Exit) {} };
struct TryStmt : Stmt
{
    struct Handler { QString var; QString className; Pos classPos; StmtPtr body; };
    std::vector<StmtPtr> body;
    bool isFinally = false;
    std::vector<StmtPtr> finallyBody;     // finally part
    std::vector<Handler> handlers;        // "on E: Class do"
    std::vector<StmtPtr> exceptBody;      // statements of an except part without "on", or its else
    bool hasHandlers = false;
    TryStmt() : Stmt(Stmt::Try) {}
};
struct RaiseStmt : Stmt { ExprPtr value; RaiseStmt() : Stmt(Stmt::Raise) {} };
struct WithStmt : Stmt { std::vector<ExprPtr> objects; StmtPtr body; WithStmt() : Stmt(Stmt::With) {} };

// ---- declarations ----

struct VarDecl : Node
{
    QStringList names;
    // Runs parallel to names: the compiler reads namePos[k] to report a duplicate of names[k].
    std::vector<Pos> namePos;
    std::unique_ptr<TypeSpec> type;  // null: Variant
    // Shared by all the names and compiled once for each of them, so "a, b: Integer = F" evaluates
    // F twice.
    ExprPtr init;
};

struct ConstDecl : Node
{
    QString name;
    // May be null; the constant then takes the type of its value.
    std::unique_ptr<TypeSpec> type;
    ExprPtr value;
};

struct TypeDecl : Node
{
    QString name;
    std::unique_ptr<TypeSpec> type;
};

struct Param
{
    QString name;
    Pos pos;
    // The compiler passes Var and Out by reference in the same way, and Const like Value.
    enum Mode { Value, Const, Var, Out } mode = Value;
    std::unique_ptr<TypeSpec> type;  // null: Variant
    ExprPtr def;
};

// Declared ahead because Decls owns routines while a Routine holds its own Decls.
struct Routine;

// The declarations of a program or a routine. The four lists lose the order between kinds, so the
// compiler walks order instead: a constant can then be used by the array type written after it.
struct Decls
{
    std::vector<std::unique_ptr<VarDecl>> vars;
    std::vector<std::unique_ptr<ConstDecl>> consts;
    std::vector<std::unique_ptr<TypeDecl>> types;
    std::vector<std::unique_ptr<Routine>> routines;
    // Order of declarations as written: 'v', 'c', 't', 'r' with the index in its list.
    std::vector<std::pair<char, size_t>> order;
};

struct Routine : Node
{
    QString name, upper;
    bool isFunction = false;
    std::vector<Param> params;
    // Null for a procedure; a function with a null result is taken as returning Variant.
    std::unique_ptr<TypeSpec> result;
    // Marks a heading without a body. The compiler queues no body for it and waits for a second
    // Routine with the same upper name.
    bool forward = false;
    Decls decls;
    std::unique_ptr<Compound> body;
};

struct UsesItem
{
    QString name;
    Pos pos;
};

struct Program : Node
{
    std::vector<UsesItem> uses;
    Decls decls;
    std::unique_ptr<Compound> body;   // null when the text has no main block
};

} // namespace fs::pascal::ast

#endif // PLATFORM_SCRIPT_FSPASCALAST_H
