// Tokens of the PascalScript dialect. Identifiers and keywords compare without regard to case;
// comments are { }, (* *) and //; {$I name} includes a unit's text in place and {$DEFINE},
// {$IFDEF}, {$IFNDEF}, {$ELSE}, {$ENDIF} select text by the script's macros.
#ifndef PLATFORM_SCRIPT_FSPASCALLEXER_H
#define PLATFORM_SCRIPT_FSPASCALLEXER_H

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace fs::pascal {

enum class Tok {
    End, Ident, Int, Float, String,
    // symbols
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Gt, Le, Ge, Assign, Dot, DotDot, Comma, Semicolon, Colon,
    LParen, RParen, LBracket, RBracket, Caret, At,
    // keywords
    KwAnd, KwArray, KwAs, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept,
    KwFinally, KwFor, KwFunction, KwIf, KwIn, KwIs, KwMod, KwNil, KwNot, KwOf, KwOr, KwProcedure,
    KwProgram, KwRaise, KwRepeat, KwSet, KwShl, KwShr, KwThen, KwTo, KwTry, KwType, KwUntil, KwUses,
    KwVar, KwWhile, KwWith, KwXor, KwUnit, KwInterface, KwImplementation, KwOut, KwInitialization
};

struct Token
{
    Tok kind = Tok::End;
    QString text;      // identifier as written, or string literal value
    QString upper;     // identifier upper-cased
    qint64 intValue = 0;
    double floatValue = 0;
    int line = 0;
    int col = 0;
    int unit = 0;      // index into the lexer's unit names
};

// Thrown for malformed text; the parser turns it into a compile error.
struct LexError
{
    QString message;
    int line = 0;
    int col = 0;
    int unit = 0;
};

class Lexer
{
public:
    // Supplies the text of an included file (throws to report a missing one).
    using IncludeHandler = std::function<QString(const QString& name)>;

    Lexer(const QString& text, int unitIndex, QSet<QString> defines, bool extendedCharset,
          IncludeHandler includes, std::vector<QString>* unitNames);

    // All tokens of the text (includes expanded), ending with Tok::End.
    std::vector<Token> tokenize();

private:
    struct Source
    {
        QString text;
        qsizetype pos = 0;
        int line = 1;
        qsizetype lineStart = 0;
        int unit = 0;
    };

    bool atEnd() const;
    QChar peek(int ahead = 0) const;
    void advance();
    [[noreturn]] void fail(const QString& message) const;
    void skipBlanksAndComments();
    void directive(const QString& body);
    bool skipping() const;
    Token makeToken(Tok kind) const;
    Token readToken();

    std::vector<Source> m_stack;
    QSet<QString> m_defines;
    bool m_extendedCharset;
    IncludeHandler m_includes;
    std::vector<QString>* m_unitNames;
    // Conditional sections: whether each open one is taking text.
    std::vector<bool> m_conditions;
    int m_tokLine = 0, m_tokCol = 0, m_tokUnit = 0;
};

QString tokenText(Tok kind);

} // namespace fs::pascal

#endif // PLATFORM_SCRIPT_FSPASCALLEXER_H
