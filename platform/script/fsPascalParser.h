// Builds the syntax tree of a PascalScript text from its tokens.
#ifndef PLATFORM_SCRIPT_FSPASCALPARSER_H
#define PLATFORM_SCRIPT_FSPASCALPARSER_H

#include "platform/script/fsPascalAST.h"

#include <vector>

namespace fs::pascal {

// Thrown for text that does not parse.
struct ParseError
{
    QString message;
    ast::Pos pos;
};

class Parser
{
public:
    // Levels of nesting of statements, expressions, types and routines, where a chain of
    // operators counts one level per operator: the compiler and the run walk the tree
    // recursively, so a deeper text is refused here.
    static constexpr int MaxNesting = 256;

    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::unique_ptr<ast::Program> parseProgram();
    // A single expression filling the whole text.
    ast::ExprPtr parseExpressionOnly();

private:
    const Token& cur() const { return m_tokens[m_pos]; }
    const Token& peekTok(int ahead = 1) const
    {
        const size_t p = m_pos + size_t(ahead);
        return p < m_tokens.size() ? m_tokens[p] : m_tokens.back();
    }
    bool is(Tok k) const { return cur().kind == k; }
    bool isWord(const char* upper) const { return cur().kind == Tok::Ident && cur().upper == QLatin1String(upper); }
    void next() { if (m_pos + 1 < m_tokens.size()) ++m_pos; }
    bool accept(Tok k)
    {
        if (is(k)) { next(); return true; }
        return false;
    }
    void expect(Tok k);
    [[noreturn]] void fail(const QString& message) const;
    [[noreturn]] void failExpected(const QString& what) const;
    ast::Pos pos() const { return {cur().line, cur().col, cur().unit}; }
    QString identifier();

    // One more level of nesting while it lives.
    class Nest
    {
    public:
        explicit Nest(Parser& p);
        ~Nest() { --m_parser.m_depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Parser& m_parser;
    };
    [[noreturn]] void failNesting() const;
    // The expression holds the child: its height covers the child's.
    void holds(ast::Expr& e, const ast::Expr* child);

    void parseDecls(ast::Decls& decls, bool topLevel, std::vector<ast::UsesItem>* uses);
    void parseUses(std::vector<ast::UsesItem>& uses);
    void parseVarSection(ast::Decls& decls);
    void parseConstSection(ast::Decls& decls);
    void parseTypeSection(ast::Decls& decls);
    std::unique_ptr<ast::Routine> parseRoutine();
    std::unique_ptr<ast::TypeSpec> parseType();

    std::unique_ptr<ast::Compound> parseCompound();
    void parseStatementList(std::vector<ast::StmtPtr>& out, std::initializer_list<Tok> terminators);
    ast::StmtPtr parseStatement();
    ast::StmtPtr parseIf();
    ast::StmtPtr parseCase();
    ast::StmtPtr parseFor();
    ast::StmtPtr parseWhile();
    ast::StmtPtr parseRepeat();
    ast::StmtPtr parseTry();
    ast::StmtPtr parseWith();

    ast::ExprPtr parseExpr();
    ast::ExprPtr parseSimple();
    ast::ExprPtr parseTerm();
    ast::ExprPtr parseFactor();
    ast::ExprPtr parseDesignator();
    ast::ExprPtr parseSetCtor();
    std::vector<ast::ExprPtr> parseArgs(Tok closing);

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace fs::pascal

#endif // PLATFORM_SCRIPT_FSPASCALPARSER_H
