#include "platform/script/fsPascalLexer.h"

#include "core/Exception.h"

#include <QHash>

namespace fs::pascal {

namespace {

const QHash<QString, Tok>& keywords()
{
    static const QHash<QString, Tok> map = {
        {QStringLiteral("AND"), Tok::KwAnd}, {QStringLiteral("ARRAY"), Tok::KwArray},
        {QStringLiteral("AS"), Tok::KwAs}, {QStringLiteral("BEGIN"), Tok::KwBegin},
        {QStringLiteral("CASE"), Tok::KwCase}, {QStringLiteral("CONST"), Tok::KwConst},
        {QStringLiteral("DIV"), Tok::KwDiv}, {QStringLiteral("DO"), Tok::KwDo},
        {QStringLiteral("DOWNTO"), Tok::KwDownto}, {QStringLiteral("ELSE"), Tok::KwElse},
        {QStringLiteral("END"), Tok::KwEnd}, {QStringLiteral("EXCEPT"), Tok::KwExcept},
        {QStringLiteral("FINALLY"), Tok::KwFinally}, {QStringLiteral("FOR"), Tok::KwFor},
        {QStringLiteral("FUNCTION"), Tok::KwFunction}, {QStringLiteral("IF"), Tok::KwIf},
        {QStringLiteral("IN"), Tok::KwIn}, {QStringLiteral("IS"), Tok::KwIs},
        {QStringLiteral("MOD"), Tok::KwMod}, {QStringLiteral("NIL"), Tok::KwNil},
        {QStringLiteral("NOT"), Tok::KwNot}, {QStringLiteral("OF"), Tok::KwOf},
        {QStringLiteral("OR"), Tok::KwOr}, {QStringLiteral("PROCEDURE"), Tok::KwProcedure},
        {QStringLiteral("PROGRAM"), Tok::KwProgram}, {QStringLiteral("RAISE"), Tok::KwRaise},
        {QStringLiteral("REPEAT"), Tok::KwRepeat}, {QStringLiteral("SET"), Tok::KwSet},
        {QStringLiteral("SHL"), Tok::KwShl}, {QStringLiteral("SHR"), Tok::KwShr},
        {QStringLiteral("THEN"), Tok::KwThen}, {QStringLiteral("TO"), Tok::KwTo},
        {QStringLiteral("TRY"), Tok::KwTry}, {QStringLiteral("TYPE"), Tok::KwType},
        {QStringLiteral("UNTIL"), Tok::KwUntil}, {QStringLiteral("USES"), Tok::KwUses},
        {QStringLiteral("VAR"), Tok::KwVar}, {QStringLiteral("WHILE"), Tok::KwWhile},
        {QStringLiteral("WITH"), Tok::KwWith}, {QStringLiteral("XOR"), Tok::KwXor},
        {QStringLiteral("UNIT"), Tok::KwUnit}, {QStringLiteral("INTERFACE"), Tok::KwInterface},
        {QStringLiteral("IMPLEMENTATION"), Tok::KwImplementation}, {QStringLiteral("OUT"), Tok::KwOut},
        {QStringLiteral("INITIALIZATION"), Tok::KwInitialization},
    };
    return map;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString tokenText(Tok kind)
{
    switch (kind) {
    case Tok::End: return QStringLiteral("конец текста");
    case Tok::Ident: return QStringLiteral("идентификатор");
    case Tok::Int: case Tok::Float: return QStringLiteral("число");
    case Tok::String: return QStringLiteral("строка");
    case Tok::Plus: return QStringLiteral("'+'");
    case Tok::Minus: return QStringLiteral("'-'");
    case Tok::Star: return QStringLiteral("'*'");
    case Tok::Slash: return QStringLiteral("'/'");
    case Tok::Eq: return QStringLiteral("'='");
    case Tok::Ne: return QStringLiteral("'<>'");
    case Tok::Lt: return QStringLiteral("'<'");
    case Tok::Gt: return QStringLiteral("'>'");
    case Tok::Le: return QStringLiteral("'<='");
    case Tok::Ge: return QStringLiteral("'>='");
    case Tok::Assign: return QStringLiteral("':='");
    case Tok::Dot: return QStringLiteral("'.'");
    case Tok::DotDot: return QStringLiteral("'..'");
    case Tok::Comma: return QStringLiteral("','");
    case Tok::Semicolon: return QStringLiteral("';'");
    case Tok::Colon: return QStringLiteral("':'");
    case Tok::LParen: return QStringLiteral("'('");
    case Tok::RParen: return QStringLiteral("')'");
    case Tok::LBracket: return QStringLiteral("'['");
    case Tok::RBracket: return QStringLiteral("']'");
    case Tok::Caret: return QStringLiteral("'^'");
    case Tok::At: return QStringLiteral("'@'");
    default:
        for (auto it = keywords().cbegin(); it != keywords().cend(); ++it)
            if (it.value() == kind)
                return QLatin1Char('\'') + it.key().toLower() + QLatin1Char('\'');
        return QString();
    }
}

Lexer::Lexer(const QString& text, int unitIndex, QSet<QString> defines, bool extendedCharset,
             IncludeHandler includes, std::vector<QString>* unitNames)
    : m_defines(std::move(defines)), m_extendedCharset(extendedCharset), m_includes(std::move(includes)),
      m_unitNames(unitNames)
{
    Source s;
    s.text = text;
    s.unit = unitIndex;
    m_stack.push_back(std::move(s));
}

bool Lexer::atEnd() const { return m_stack.back().pos >= m_stack.back().text.size(); }

QChar Lexer::peek(int ahead) const
{
    const Source& s = m_stack.back();
    const qsizetype p = s.pos + ahead;
    return p < s.text.size() ? s.text[p] : QChar();
}

void Lexer::advance()
{
    Source& s = m_stack.back();
    if (s.text[s.pos] == u'\n') {
        ++s.line;
        s.lineStart = s.pos + 1;
    }
    ++s.pos;
}

void Lexer::fail(const QString& message) const
{
    const Source& s = m_stack.back();
    throw LexError{message, m_tokLine ? m_tokLine : s.line, m_tokLine ? m_tokCol : int(s.pos - s.lineStart) + 1,
                   s.unit};
}

bool Lexer::skipping() const
{
    for (bool taking : m_conditions)
        if (!taking)
            return true;
    return false;
}

void Lexer::directive(const QString& body)
{
    const QString trimmed = body.trimmed();
    qsizetype sp = 0;
    while (sp < trimmed.size() && !trimmed[sp].isSpace())
        ++sp;
    const QString name = trimmed.left(sp).toUpper();
    QString arg = trimmed.mid(sp).trimmed();
    if (name == u"IFDEF" || name == u"IFNDEF") {
        const bool defined = m_defines.contains(arg.toUpper());
        m_conditions.push_back(name == u"IFDEF" ? defined : !defined);
        return;
    }
    if (name == u"ELSE") {
        if (m_conditions.empty())
            fail(QStringLiteral("Лишняя директива {$ELSE}"));
        m_conditions.back() = !m_conditions.back();
        return;
    }
    if (name == u"ENDIF") {
        if (m_conditions.empty())
            fail(QStringLiteral("Лишняя директива {$ENDIF}"));
        m_conditions.pop_back();
        return;
    }
    if (skipping())
        return;
    if (name == u"DEFINE") {
        m_defines.insert(arg.toUpper());
    } else if (name == u"UNDEF") {
        m_defines.remove(arg.toUpper());
    } else if (name == u"I" || name == u"INCLUDE") {
        if (arg.size() >= 2 && (arg.startsWith(u'\'') || arg.startsWith(u'"')) && arg.endsWith(arg[0]))
            arg = arg.mid(1, arg.size() - 2);
        if (m_stack.size() > 32)
            fail(QStringLiteral("Слишком глубокое вложение включаемых файлов"));
        QString text;
        try {
            text = m_includes(arg);
        } catch (const std::exception& e) {
            fail(ExceptionMessage(e));
        }
        Source s;
        s.text = text;
        s.unit = int(m_unitNames->size());
        m_unitNames->push_back(arg);
        m_stack.push_back(std::move(s));
    }
}

void Lexer::skipBlanksAndComments()
{
    for (;;) {
        if (atEnd())
            return;
        const QChar c = peek();
        if (c.isSpace()) {
            advance();
            continue;
        }
        if (c == u'{') {
            const Source& s = m_stack.back();
            m_tokLine = s.line;
            m_tokCol = int(s.pos - s.lineStart) + 1;
            const bool isDirective = peek(1) == u'$';
            advance();
            QString body;
            while (!atEnd() && peek() != u'}') {
                body += peek();
                advance();
            }
            if (atEnd())
                fail(QStringLiteral("Незакрытый комментарий"));
            advance();
            if (isDirective)
                directive(body.mid(1));
            m_tokLine = 0;
            continue;
        }
        if (c == u'(' && peek(1) == u'*') {
            const Source& s = m_stack.back();
            m_tokLine = s.line;
            m_tokCol = int(s.pos - s.lineStart) + 1;
            advance();
            advance();
            while (!atEnd() && !(peek() == u'*' && peek(1) == u')'))
                advance();
            if (atEnd())
                fail(QStringLiteral("Незакрытый комментарий"));
            advance();
            advance();
            m_tokLine = 0;
            continue;
        }
        if (c == u'/' && peek(1) == u'/') {
            while (!atEnd() && peek() != u'\n')
                advance();
            continue;
        }
        if (skipping()) {
            if (c == u'\'') {
                advance();
                while (!atEnd() && peek() != u'\'' && peek() != u'\n')
                    advance();
                if (!atEnd())
                    advance();
                continue;
            }
            advance();
            continue;
        }
        return;
    }
}

Token Lexer::makeToken(Tok kind) const
{
    Token t;
    t.kind = kind;
    t.line = m_tokLine;
    t.col = m_tokCol;
    t.unit = m_tokUnit;
    return t;
}

Token Lexer::readToken()
{
    const QChar c = peek();
    if (c.isLetter() || c == u'_') {
        if (c.unicode() > 127 && !m_extendedCharset)
            fail(QStringLiteral("Недопустимый символ '%1'").arg(c));
        QString word;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == u'_')) {
            if (peek().unicode() > 127 && !m_extendedCharset)
                break;
            word += peek();
            advance();
        }
        Token t = makeToken(Tok::Ident);
        t.text = word;
        t.upper = word.toUpper();
        auto kw = keywords().constFind(t.upper);
        if (kw != keywords().constEnd())
            t.kind = kw.value();
        return t;
    }
    if (c.isDigit() || (c == u'$' && isHexDigit(peek(1)))) {
        QString digits;
        if (c == u'$') {
            advance();
            while (!atEnd() && isHexDigit(peek())) {
                digits += peek();
                advance();
            }
            bool ok;
            const qulonglong v = digits.toULongLong(&ok, 16);
            if (!ok)
                fail(QStringLiteral("Неверное число"));
            Token t = makeToken(Tok::Int);
            t.intValue = qint64(v);
            return t;
        }
        bool isFloat = false;
        while (!atEnd() && peek().isDigit()) {
            digits += peek();
            advance();
        }
        if (peek() == u'.' && peek(1).isDigit()) {
            isFloat = true;
            digits += u'.';
            advance();
            while (!atEnd() && peek().isDigit()) {
                digits += peek();
                advance();
            }
        }
        if ((peek() == u'e' || peek() == u'E')
            && (peek(1).isDigit() || ((peek(1) == u'+' || peek(1) == u'-') && peek(2).isDigit()))) {
            isFloat = true;
            digits += u'e';
            advance();
            if (peek() == u'+' || peek() == u'-') {
                digits += peek();
                advance();
            }
            while (!atEnd() && peek().isDigit()) {
                digits += peek();
                advance();
            }
        }
        if (!isFloat) {
            bool ok;
            const qlonglong v = digits.toLongLong(&ok);
            if (ok) {
                Token t = makeToken(Tok::Int);
                t.intValue = v;
                return t;
            }
        }
        Token t = makeToken(Tok::Float);
        t.floatValue = digits.toDouble();
        return t;
    }
    if (c == u'\'' || c == u'#') {
        QString value;
        while (!atEnd() && (peek() == u'\'' || peek() == u'#')) {
            if (peek() == u'#') {
                advance();
                QString digits;
                int base = 10;
                if (peek() == u'$') {
                    base = 16;
                    advance();
                }
                while (!atEnd() && (base == 16 ? isHexDigit(peek()) : peek().isDigit())) {
                    digits += peek();
                    advance();
                }
                bool ok;
                const uint code = digits.toUInt(&ok, base);
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Неверный код символа"));
                value += QChar(char16_t(code));
                continue;
            }
            advance();
            for (;;) {
                if (atEnd() || peek() == u'\n')
                    fail(QStringLiteral("Незавершённая строка"));
                if (peek() == u'\'') {
                    if (peek(1) == u'\'') {
                        value += u'\'';
                        advance();
                        advance();
                        continue;
                    }
                    advance();
                    break;
                }
                value += peek();
                advance();
            }
        }
        Token t = makeToken(Tok::String);
        t.text = value;
        return t;
    }
    advance();
    const QChar n = peek();
    switch (c.unicode()) {
    case u'+': return makeToken(Tok::Plus);
    case u'-': return makeToken(Tok::Minus);
    case u'*': return makeToken(Tok::Star);
    case u'/': return makeToken(Tok::Slash);
    case u'=': return makeToken(Tok::Eq);
    case u'<':
        if (n == u'>') { advance(); return makeToken(Tok::Ne); }
        if (n == u'=') { advance(); return makeToken(Tok::Le); }
        return makeToken(Tok::Lt);
    case u'>':
        if (n == u'=') { advance(); return makeToken(Tok::Ge); }
        return makeToken(Tok::Gt);
    case u':':
        if (n == u'=') { advance(); return makeToken(Tok::Assign); }
        return makeToken(Tok::Colon);
    case u'.':
        if (n == u'.') { advance(); return makeToken(Tok::DotDot); }
        return makeToken(Tok::Dot);
    case u',': return makeToken(Tok::Comma);
    case u';': return makeToken(Tok::Semicolon);
    case u'(': return makeToken(Tok::LParen);
    case u')': return makeToken(Tok::RParen);
    case u'[': return makeToken(Tok::LBracket);
    case u']': return makeToken(Tok::RBracket);
    case u'^': return makeToken(Tok::Caret);
    case u'@': return makeToken(Tok::At);
    default:
        fail(QStringLiteral("Недопустимый символ '%1'").arg(c));
    }
}

std::vector<Token> Lexer::tokenize()
{
    std::vector<Token> out;
    out.reserve(size_t(m_stack.back().text.size() / 4) + 8);
    for (;;) {
        skipBlanksAndComments();
        if (atEnd()) {
            if (m_stack.size() > 1) {
                m_stack.pop_back();
                continue;
            }
            const Source& s = m_stack.back();
            m_tokLine = s.line;
            m_tokCol = int(s.pos - s.lineStart) + 1;
            m_tokUnit = s.unit;
            out.push_back(makeToken(Tok::End));
            return out;
        }
        const Source& s = m_stack.back();
        m_tokLine = s.line;
        m_tokCol = int(s.pos - s.lineStart) + 1;
        m_tokUnit = s.unit;
        out.push_back(readToken());
        m_tokLine = 0;
    }
}

} // namespace fs::pascal
