#include "platform/script/fsDeclaration.h"

#include "core/Exception.h"
#include "core/Variants.h"

#include <QHash>
#include <QMutex>

namespace {

// A minimal tokenizer for declaration texts.
class DeclLexer
{
public:
    enum Kind { End, Ident, Number, String, Symbol };

    explicit DeclLexer(const QString& text) : m_text(text) { next(); }

    Kind kind = End;
    QString token;
    QVariant literal;

    void next()
    {
        skipBlanks();
        token.clear();
        literal = QVariant();
        if (m_pos >= m_text.size()) {
            kind = End;
            return;
        }
        const QChar c = m_text[m_pos];
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
                ++m_pos;
            token = m_text.mid(start, m_pos - start);
            kind = Ident;
            return;
        }
        if (c.isDigit() || c == u'$') {
            const qsizetype start = m_pos;
            bool isFloat = false;
            if (c == u'$') {
                ++m_pos;
                while (m_pos < m_text.size() && isHex(m_text[m_pos]))
                    ++m_pos;
                token = m_text.mid(start, m_pos - start);
                literal = QVariant(token.mid(1).toLongLong(nullptr, 16));
            } else {
                while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'
                                                 || m_text[m_pos] == u'e' || m_text[m_pos] == u'E')) {
                    if (m_text[m_pos] != u'.' || (m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()))
                        isFloat = isFloat || !m_text[m_pos].isDigit();
                    else
                        break;
                    ++m_pos;
                }
                token = m_text.mid(start, m_pos - start);
                if (isFloat)
                    literal = QVariant(token.toDouble());
                else {
                    const qlonglong v = token.toLongLong();
                    literal = (v >= INT32_MIN && v <= INT32_MAX) ? QVariant(int(v)) : QVariant(v);
                }
            }
            kind = Number;
            return;
        }
        if (c == u'\'' || c == u'#') {
            QString value;
            while (m_pos < m_text.size() && (m_text[m_pos] == u'\'' || m_text[m_pos] == u'#')) {
                if (m_text[m_pos] == u'#') {
                    ++m_pos;
                    const qsizetype start = m_pos;
                    while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                        ++m_pos;
                    value += QChar(m_text.mid(start, m_pos - start).toInt());
                    continue;
                }
                ++m_pos;
                while (m_pos < m_text.size()) {
                    if (m_text[m_pos] == u'\'') {
                        if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
                            value += u'\'';
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        break;
                    }
                    value += m_text[m_pos++];
                }
            }
            token = value;
            literal = QVariant(value);
            kind = String;
            return;
        }
        token = QString(c);
        ++m_pos;
        kind = Symbol;
    }

    bool isSymbol(QChar c) const { return kind == Symbol && token.size() == 1 && token[0] == c; }
    bool isWord(const char* w) const
    {
        return kind == Ident && token.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    // The raw text from a position to the current one, for defaults as written.
    qsizetype position() const { return m_pos; }

private:
    static bool isHex(QChar c)
    {
        return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    void skipBlanks()
    {
        for (;;) {
            while (m_pos < m_text.size() && m_text[m_pos].isSpace())
                ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == u'{') {
                const qsizetype e = m_text.indexOf(u'}', m_pos);
                m_pos = e < 0 ? m_text.size() : e + 1;
                continue;
            }
            if (m_pos + 1 < m_text.size() && m_text[m_pos] == u'/' && m_text[m_pos + 1] == u'/') {
                const qsizetype e = m_text.indexOf(u'\n', m_pos);
                m_pos = e < 0 ? m_text.size() : e + 1;
                continue;
            }
            break;
        }
    }

    QString m_text;
    qsizetype m_pos = 0;
};

[[noreturn]] void badDeclaration(const QString& text)
{
    throw Exception(QStringLiteral("Ошибка в объявлении: %1").arg(text));
}

QString parseTypeName(DeclLexer& lx, bool& isArray, const QString& text)
{
    isArray = false;
    if (lx.isWord("array")) {
        lx.next();
        if (!lx.isWord("of"))
            return QStringLiteral("Array");
        lx.next();
        isArray = true;
        if (lx.isWord("const")) {
            lx.next();
            return QStringLiteral("Variant");
        }
    }
    if (lx.kind != DeclLexer::Ident)
        badDeclaration(text);
    QString name = lx.token;
    lx.next();
    return name;
}

QList<TfsParamInfo> parseParamList(DeclLexer& lx, const QString& text, QChar closing)
{
    QList<TfsParamInfo> params;
    while (lx.kind != DeclLexer::End && !(closing != QChar() && lx.isSymbol(closing))) {
        TfsParamMode mode = TfsParamMode::Value;
        if (lx.isWord("var")) { mode = TfsParamMode::Var; lx.next(); }
        else if (lx.isWord("const")) { mode = TfsParamMode::Const; lx.next(); }
        else if (lx.isWord("out")) { mode = TfsParamMode::Out; lx.next(); }
        QStringList names;
        for (;;) {
            if (lx.kind != DeclLexer::Ident)
                badDeclaration(text);
            names << lx.token;
            lx.next();
            if (lx.isSymbol(u',')) {
                lx.next();
                continue;
            }
            break;
        }
        QString typ = QStringLiteral("Variant");
        bool isArray = false;
        if (lx.isSymbol(u':')) {
            lx.next();
            typ = parseTypeName(lx, isArray, text);
        }
        bool hasDefault = false;
        QVariant def;
        QString defText;
        if (lx.isSymbol(u'=')) {
            lx.next();
            hasDefault = true;
            bool negative = false;
            if (lx.isSymbol(u'-')) {
                negative = true;
                lx.next();
            }
            if (lx.kind == DeclLexer::Number) {
                def = lx.literal;
                if (negative) {
                    if (def.typeId() == QMetaType::Double) {
                        def = -def.toDouble();
                    } else {
                        const qlonglong v = -def.toLongLong();
                        def = (v >= INT32_MIN && v <= INT32_MAX) ? QVariant(int(v)) : QVariant(v);
                    }
                }
                defText = (negative ? QStringLiteral("-") : QString()) + lx.token;
            } else if (lx.kind == DeclLexer::String) {
                def = lx.literal;
                defText = QLatin1Char('\'') + lx.token + QLatin1Char('\'');
            } else if (lx.kind == DeclLexer::Ident) {
                defText = lx.token;
                if (lx.isWord("true"))
                    def = true;
                else if (lx.isWord("false"))
                    def = false;
                else if (lx.isWord("null"))
                    def = VarNull();
                else if (lx.isWord("nil"))
                    def = QVariant::fromValue<QObject*>(nullptr);
            } else if (lx.isSymbol(u'[')) {
                lx.next();
                if (!lx.isSymbol(u']'))
                    badDeclaration(text);
                def = QVariantList();
                defText = QStringLiteral("[]");
            } else {
                badDeclaration(text);
            }
            lx.next();
        }
        for (const QString& n : names) {
            TfsParamInfo p;
            p.Name = n;
            p.Typ = typ;
            p.Mode = mode;
            p.IsArray = isArray;
            p.HasDefault = hasDefault;
            p.Default = def;
            p.DefaultText = defText;
            params << p;
        }
        if (lx.isSymbol(u';'))
            lx.next();
        else if (!(closing != QChar() && lx.isSymbol(closing)) && lx.kind != DeclLexer::End)
            badDeclaration(text);
    }
    return params;
}

std::shared_ptr<const TfsDeclaration> parseDeclaration(const QString& text)
{
    auto decl = std::make_shared<TfsDeclaration>();
    decl->Text = text;
    DeclLexer lx(text);
    if (lx.isWord("function"))
        decl->kind = TfsDeclaration::Function;
    else if (lx.isWord("procedure"))
        decl->kind = TfsDeclaration::Procedure;
    else if (lx.isWord("constructor"))
        decl->kind = TfsDeclaration::Constructor;
    else
        badDeclaration(text);
    lx.next();
    if (lx.kind != DeclLexer::Ident)
        badDeclaration(text);
    decl->Name = lx.token;
    decl->UpperName = lx.token.toUpper();
    lx.next();
    if (lx.isSymbol(u'(')) {
        lx.next();
        decl->Params = parseParamList(lx, text, u')');
        if (!lx.isSymbol(u')'))
            badDeclaration(text);
        lx.next();
    }
    if (lx.isSymbol(u':')) {
        lx.next();
        bool isArray;
        decl->ResultType = parseTypeName(lx, isArray, text);
        if (isArray)
            decl->ResultType = QStringLiteral("Variant");
    } else if (decl->kind == TfsDeclaration::Function) {
        decl->ResultType = QStringLiteral("Variant");
    }
    if (lx.isSymbol(u';'))
        lx.next();
    // Directives such as "overload" or "stdcall" after the declaration are ignored.
    return decl;
}

} // namespace

int TfsDeclaration::RequiredCount() const
{
    int n = 0;
    for (const TfsParamInfo& p : Params)
        if (!p.HasDefault)
            ++n;
    return n;
}

std::shared_ptr<const TfsDeclaration> TfsDeclaration::Parse(const QString& text)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const TfsDeclaration>> cache;
    {
        QMutexLocker lock(&mutex);
        auto it = cache.constFind(text);
        if (it != cache.constEnd())
            return it.value();
    }
    auto decl = parseDeclaration(text);
    QMutexLocker lock(&mutex);
    cache.insert(text, decl);
    return decl;
}

QList<TfsParamInfo> TfsDeclaration::ParseParams(const QString& text)
{
    DeclLexer lx(text);
    return parseParamList(lx, text, QChar());
}
