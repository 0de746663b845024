// Turns the syntax tree of a PascalScript text into the compiled tree: resolves every name once
// (local slots, globals, the script's declarations), checks and converts types, and picks the
// typed nodes.
#ifndef PLATFORM_SCRIPT_FSPASCALCOMPILER_H
#define PLATFORM_SCRIPT_FSPASCALCOMPILER_H

#include "platform/script/fsPascalAST.h"
#include "platform/script/fsPascalNodes.h"

#include <QHash>
#include <functional>

class TfsScript;
class TfsCustomItem;
class TfsEnumItem;

namespace fs::pascal {

struct CompileFailure
{
    QString message;
    ast::Pos pos;
};

struct ParsedUnit
{
    std::unique_ptr<ast::Program> program;
    int unit = 0;
};

// An ordinal operand as an integer: a boolean gives 0 or 1, anything else stays as it is.
ExprP ordinalOf(ExprP e);

class Compiler
{
public:
    Compiler(Program& prog, TfsScript* script);

    // Compiles the units (used ones first, the main text last) into the program.
    void compileProgram(std::vector<ParsedUnit>& units);
    // An expression for Evaluate, in the given scope.
    ExprP compileStandalone(ast::Expr* e, Scope* scope);

    // ---- used by the intrinsics
    ExprP expr(ast::Expr* e);
    LValueP lvalue(ast::Expr* e);
    const Type* resolveType(const QString& name, const ast::Pos& pos, bool lenient);
    const Type* arrayType(const Type* elem, bool dynamic, qint64 low, qint64 high);
    [[noreturn]] void fail(const QString& message, const ast::Pos& pos) const;
    ExprP convertTo(ExprP e, const Type* t);
    TfsScript* script() const { return m_script; }
    Program& program() { return m_prog; }

private:
    struct Pending
    {
        ast::Routine* decl;
        Routine* routine;
        Scope* scope;
    };
    struct WithEntry
    {
        TfsClassVariable* cls;
        const Type* type;
        Value* global;
        int slot;
        int level;
    };

    // declarations
    void declare(ast::Decls& decls, Scope* scope, std::vector<Pending>& pending, std::vector<StmtP>& inits);
    void declareVar(ast::VarDecl* v, Scope* scope, std::vector<StmtP>& inits);
    void declareConst(ast::ConstDecl* c, Scope* scope);
    void declareType(ast::TypeDecl* t, Scope* scope);
    Routine* declareRoutine(ast::Routine* r, Scope* scope, std::vector<Pending>& pending);
    void compileBody(const Pending& p);
    const Type* typeSpec(ast::TypeSpec* t);
    const Type* classType(TfsClassVariable* cls);
    const Type* enumType(TfsEnumItem* e);
    const Type* typeOfItemName(const QString& name);
    Value constValue(ast::Expr* e, const Type* t);

    // expressions
    ExprP nameExpr(ast::Name* n, std::vector<ast::ExprPtr>* args, bool isCall);
    ExprP memberExpr(ast::Member* m, std::vector<ast::ExprPtr>* args, bool isCall);
    ExprP callExpr(ast::Call* c);
    ExprP indexExpr(ast::Index* i);
    ExprP unaryExpr(ast::Unary* u);
    ExprP binaryExpr(ast::Binary* b);
    ExprP inExpr(ast::Binary* b);
    ExprP setCtor(ast::SetCtor* s);
    ExprP arrayCtor(ast::SetCtor* s);
    ExprP callRoutine(Routine* r, std::vector<ast::ExprPtr>* args, const ast::Pos& pos);
    ExprP callRegistered(TfsMethodItem* m, ExprP self, TfsClassVariable* constructed,
                         std::vector<ast::ExprPtr>* args, const ast::Pos& pos);
    ExprP castExpr(const Type* t, std::vector<ast::ExprPtr>* args, const ast::Pos& pos);
    ExprP memberOf(ExprP self, TfsClassVariable* cls, const QString& name, const QString& upper,
                   std::vector<ast::ExprPtr>* args, bool isCall, const ast::Pos& pos);
    // A member looked up when it runs (Variant objects, late-bound classes).
    ExprP lateMember(ExprP self, const QString& name, const QString& upper, std::vector<ast::ExprPtr>* args,
                     bool isCall);
    ExprP varNode(const Symbol& s);
    ExprP withTemp(const WithEntry& w);
    ExprP intrinsic(int id, TfsMethodItem* item, std::vector<ast::ExprPtr>* args, const ast::Pos& pos);
    TfsClassVariable* classNamed(ast::Expr* e);
    TfsCustomItem* registryItem(const QString& name) const;
    const Symbol* findSymbol(const QString& upper) const { return m_scope->find(upper); }
    bool isResultName(const QString& upper, Routine** routine) const;

    // statements
    StmtP stmt(ast::Stmt* s);
    StmtP stmtInner(ast::Stmt* s);
    std::unique_ptr<Block> block(std::vector<ast::StmtPtr>& list);
    StmtP assign(ast::AssignStmt* a);
    // Whether evaluating e may read the String variable named target: e names it, or a String
    // var parameter that may stand for it, or any String variable when target is itself a var
    // parameter or a variable of the script.
    bool mayReadString(ast::Expr* e, const QString& target) const;
    StmtP callStmt(ast::CallStmt* c);
    StmtP forStmt(ast::ForStmt* f);
    StmtP caseStmt(ast::CaseStmt* c);
    StmtP tryStmt(ast::TryStmt* t);
    StmtP withStmt(ast::WithStmt* w);
    StmtP exitStmt(ast::ExitStmt* e);
    LValueP hiddenVar(const Type* t, WithEntry* entry);
    void markLine(Stmt* s, const ast::Pos& pos);

    Program& m_prog;
    TfsScript* m_script;
    Scope* m_scope = nullptr;
    std::vector<WithEntry> m_withs;
    int m_loops = 0;
    QHash<const void*, const Type*> m_typeCache;
    QHash<QString, const Type*> m_arrayTypes;
};

} // namespace fs::pascal

#endif // PLATFORM_SCRIPT_FSPASCALCOMPILER_H
