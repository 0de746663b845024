/*
 * Turns the engine's English error lines inside a message into one Russian sentence for the user
 * and keeps the caller's own words around them. FbUserText() goes through the text line by line:
 * matchLine() recognises a line by the pattern table, opensBlock() decides whether it may start a
 * block, and the engine lines after it are gathered into that block. translateBlock() then picks
 * one sentence for the whole block by a fixed priority of kinds, using captions for the tables and
 * fields that have them. Text in which nothing is recognised comes back unchanged. The only state
 * kept between calls is the constant compiled patterns.
 */
#include "dbkit/FbErrorText.h"

#include "dbkit/FieldCaptions.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

// What one line of the engine says.
enum class TFbLine {
    // A new kind needs a pattern in fbPatterns() and a branch in translateBlock(). It also needs
    // an entry in opensBlock() if it cannot start a block, and one in namedLines() if the engine
    // puts its name on the next line.
    Unique, DuplicateIndex, KeyValue, ForeignKey, FkTargetMissing, FkReferencesPresent, Integrity,
    NotValid, Check, Arith, Truncation, Limits, NumericRange, DivideByZero, Conflict, Killed, Lost,
    NoNetwork, Login, NoPrivilege, Conversion, ReadOnlyColumn, IoError, IoDetail, UserException,
    Location, Dsql, SqlCode, TokenUnknown, ColumnUnknown, TableUnknown, ProcedureUnknown,
    FunctionUnknown
};

struct TFbPattern
{
    TFbLine Kind;
    QRegularExpression Re;
};

// The engine's messages as the client library words them (its message file); each matches from
// where it begins to the end of the line.
const QList<TFbPattern>& fbPatterns()
{
    // Built once, on the first call, because compiling this many expressions for each message
    // would be wasteful.
    static const QList<TFbPattern> patterns = [] {
        const auto p = [](TFbLine kind, const char* re) {
            // The end is anchored but the start is not, so the caller's words may come before the
            // engine's. Trailing blanks are tolerated.
            return TFbPattern{kind, QRegularExpression(QString::fromLatin1(re) + QStringLiteral("\\s*$"),
                                                       QRegularExpression::CaseInsensitiveOption)};
        };
        // matchLine() takes the first pattern that fits, so a wider pattern must stand below a
        // narrower one it would also match. The capture groups are read by position in
        // translateBlock(); adding or reordering groups here changes what lands in the sentences.
        return QList<TFbPattern>{
            p(TFbLine::Unique, R"re(violation of PRIMARY or UNIQUE KEY constraint "([^"]*)" on table "([^"]*)")re"),
            p(TFbLine::DuplicateIndex, R"re(attempt to store duplicate value \(visible to active transactions\) in unique index "([^"]*)")re"),
            p(TFbLine::KeyValue, R"re(Problematic key value is \((.*)\))re"),
            p(TFbLine::ForeignKey, R"re(violation of FOREIGN KEY constraint "([^"]*)" on table "([^"]*)")re"),
            p(TFbLine::FkTargetMissing, R"re(Foreign key reference target does not exist)re"),
            p(TFbLine::FkReferencesPresent, R"re(Foreign key references are present for the record)re"),
            p(TFbLine::Integrity, R"re(action cancelled by trigger \(\d+\) to preserve data integrity)re"),
            p(TFbLine::NotValid, R"re(validation error for (?:column|variable) (.*), value "(.*)")re"),
            p(TFbLine::Check, R"re(Operation violates CHECK constraint (\S+) on view or table (\S+))re"),
            p(TFbLine::Arith, R"re(arithmetic exception, numeric overflow, or string truncation)re"),
            p(TFbLine::Truncation, R"re(string right truncation)re"),
            p(TFbLine::Limits, R"re(expected length (\d+), actual (\d+))re"),
            p(TFbLine::NumericRange, R"re(numeric value is out of range)re"),
            p(TFbLine::DivideByZero, R"re((?:Integer|Floating-point) divide by zero\..*)re"),
            // One message or several, a line each or run together on one line.
            p(TFbLine::Conflict, R"re((?:(?:update conflicts with concurrent update|deadlock|lock conflict on no wait )re"
                                 R"re(transaction|lock time-out on wait transaction|concurrent transaction number is )re"
                                 R"re(\d+)[\s,;.:-]*)+)re"),
            p(TFbLine::Killed, R"re(Killed by database administrator\.?)re"),
            p(TFbLine::Lost, R"re(connection shutdown)re"),
            p(TFbLine::Lost, R"re(Error (?:reading|writing) data (?:from|to) the connection\.?)re"),
            p(TFbLine::Lost, R"re(Connection lost to database)re"),
            p(TFbLine::NoNetwork, R"re(Unable to complete network request to host "([^"]*)"\.?)re"),
            p(TFbLine::IoDetail, R"re(Failed to establish a connection\.?)re"),
            p(TFbLine::IoDetail, R"re(Connection refused)re"),
            p(TFbLine::Login, R"re(Your user name and password are not defined\..*)re"),
            p(TFbLine::NoPrivilege, R"re(no permission for (\S+) access to (\S+) (\S+))re"),
            p(TFbLine::Conversion, R"re(conversion error from string "(.*)")re"),
            p(TFbLine::ReadOnlyColumn, R"re(attempted update of read-only column (.*))re"),
            p(TFbLine::IoError, R"re(I/O error during "[^"]*" operation for file "([^"]*)")re"),
            p(TFbLine::IoDetail, R"re(Error while trying to (?:open|create) file)re"),
            p(TFbLine::IoDetail, R"re(No such file or directory)re"),
            p(TFbLine::IoDetail, R"re(Permission denied)re"),
            p(TFbLine::UserException, R"re(exception (\d+))re"),
            p(TFbLine::Location, R"re(At (?:procedure|trigger|block|function)\b.*)re"),
            p(TFbLine::Location, R"re(At line \d+, column \d+)re"),
            p(TFbLine::Dsql, R"re(Dynamic SQL Error)re"),
            p(TFbLine::SqlCode, R"re(SQL error code = -?\d+)re"),
            p(TFbLine::TokenUnknown, R"re(Token unknown - line (\d+), column (\d+))re"),
            p(TFbLine::ColumnUnknown, R"re(Column unknown)re"),
            p(TFbLine::TableUnknown, R"re(Table unknown)re"),
            p(TFbLine::ProcedureUnknown, R"re(Procedure unknown)re"),
            p(TFbLine::FunctionUnknown, R"re(Function unknown)re"),
        };
    }();
    return patterns;
}

// Kinds that open a block of the engine's lines (a line of another kind only continues one).
bool opensBlock(TFbLine kind)
{
    switch (kind) {
    case TFbLine::KeyValue:
    case TFbLine::FkTargetMissing:
    case TFbLine::FkReferencesPresent:
    case TFbLine::Truncation:
    case TFbLine::Limits:
    case TFbLine::NumericRange:
    case TFbLine::IoDetail:
    case TFbLine::Location:
    case TFbLine::SqlCode:
    case TFbLine::TokenUnknown:
    case TFbLine::ColumnUnknown:
    case TFbLine::TableUnknown:
    case TFbLine::ProcedureUnknown:
    case TFbLine::FunctionUnknown:
        return false;
    // A kind not listed above opens a block, so a new detail kind has to be added to the list.
    default:
        return true;
    }
}

// Kinds whose next line is a name or text of their own (the token, the column, the exception's
// name and message).
int namedLines(TFbLine kind)
{
    switch (kind) {
    case TFbLine::TokenUnknown:
    case TFbLine::ColumnUnknown:
    case TFbLine::TableUnknown:
    case TFbLine::ProcedureUnknown:
    case TFbLine::FunctionUnknown:
        return 1;
    case TFbLine::UserException:
        // The line "exception 5" is followed by the exception's name and then by its message text,
        // which become Named[0] and Named[1].
        return 2;
    default:
        return 0;
    }
}

struct TFbLineMatch
{
    TFbLine Kind;
    qsizetype Start = 0; // where the engine's words begin in the line
    QStringList Captures;
    // Filled by FbUserText() while it gathers the block, not by matchLine().
    QStringList Named; // the lines that follow it as its own (namedLines)
};

// Tries the patterns in table order and fills m from the first that fits; on false m is left as it
// was.
bool matchLine(const QString& line, TFbLineMatch& m)
{
    for (const TFbPattern& p : fbPatterns()) {
        const QRegularExpressionMatch rm = p.Re.match(line);
        if (!rm.hasMatch())
            continue;
        // An engine message stands alone or after the caller's words and a separator.
        const qsizetype start = rm.capturedStart(0);
        // In "Save: deadlock" the match starts at 6 after a space and is accepted. In "xdeadlock"
        // a letter stands before it, so this pattern is passed over and the next one is tried.
        if (start > 0) {
            const QChar before = line.at(start - 1);
            if (!before.isSpace() && before != u':' && before != u'-' && before != u'(')
                continue;
        }
        m.Kind = p.Kind;
        m.Start = start;
        // Drops the whole match, so Captures[0] is the first group. Readers use value(), which
        // gives an empty string for a group that is not there.
        m.Captures = rm.capturedTexts().mid(1);
        return true;
    }
    return false;
}

QString quoted(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

// A name as the engine writes it in a message, without its double quotes.
QString bareName(QString s)
{
    s = s.trimmed();
    // The size check keeps a lone quote as it is, since that one character would count as both the
    // opening and the closing quote.
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2);
    return s;
}

// "поля «Код» (5)" for the key ("ID" = 5), the columns the book knows by their captions.
QString keyPhrase(const QString& keyText)
{
    // A value is either a quoted string, in which '' stands for one quote and commas are allowed,
    // or everything up to the next comma. So "A" = 'x, ''y''', "B" = 5 yields two pairs, with the
    // values x, 'y' and 5.
    static const QRegularExpression pair(QStringLiteral(R"re("([^"]+)"\s*=\s*('(?:[^']|'')*'|[^,]*))re"));
    QStringList names;
    QStringList values;
    for (auto it = pair.globalMatch(keyText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString caption = FieldCaption(m.captured(1));
        // A column without a caption is not named but its value is still shown, so names can be
        // shorter than values. With no captions at all, only the values in parentheses are
        // returned.
        if (!caption.isEmpty())
            names << quoted(caption);
        QString v = m.captured(2).trimmed();
        if (v.size() >= 2 && v.startsWith(u'\'') && v.endsWith(u'\''))
            v = v.mid(1, v.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        values << v;
    }
    // An empty result makes the callers choose the wording without a key.
    if (values.isEmpty())
        return QString();
    const QString valueText = QStringLiteral("(") + values.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (names.isEmpty())
        return valueText;
    return (names.size() == 1 ? QStringLiteral("поля ") : QStringLiteral("полей ")) + names.join(QStringLiteral(", "))
        + u' ' + valueText;
}

// " («Организации»)" for a table the dictionary knows, else nothing.
QString tablePhrase(const QString& table)
{
    const QString caption = TableCaption(bareName(table));
    return caption.isEmpty() ? QString() : QStringLiteral(" (") + quoted(caption) + u')';
}

// The column of "TABLE"."COLUMN" or COLUMN.
QString columnOf(const QString& text)
{
    QString s = text.trimmed();
    // Looks for the quote that closes the table name together with the dot. In "T"."C" that is at
    // 2, so the text from 4 on, "C", remains and loses its quotes. A plain C has no such pair and
    // passes through.
    const qsizetype dot = s.lastIndexOf(QStringLiteral("\"."));
    if (dot >= 0)
        s = s.mid(dot + 2);
    return bareName(s);
}

QString fieldPhrase(const QString& column)
{
    // The bare word is returned when there is no caption, so the result always fits after
    // "обязательное" or "Это" in the callers' sentences.
    const QString caption = FieldCaption(columnOf(column));
    return caption.isEmpty() ? QStringLiteral("поле") : QStringLiteral("поле ") + quoted(caption);
}

// One block of the engine's lines in Russian.
QString translateBlock(const QList<TFbLineMatch>& lines)
{
    // Returns the first line of that kind in the block, whatever its place, or null. The pointer
    // refers into lines and is valid as long as that list is.
    const auto find = [&](TFbLine kind) -> const TFbLineMatch* {
        for (const TFbLineMatch& m : lines)
            if (m.Kind == kind)
                return &m;
        return nullptr;
    };
    const auto has = [&](TFbLine kind) { return find(kind) != nullptr; };
    const TFbLineMatch* key = find(TFbLine::KeyValue);
    const QString keyText = key ? keyPhrase(key->Captures.value(0)) : QString();

    // The branches from here on are a priority list: a block may hold several kinds, and the first
    // branch that applies gives the whole answer. The exception's own message comes first and is
    // passed on as written; if the text ended before that message, the general sentence is used.
    if (const TFbLineMatch* e = find(TFbLine::UserException)) {
        const QString message = e->Named.value(1).trimmed();
        if (!message.isEmpty())
            return message;
        return QStringLiteral("Операция отменена базой данных.");
    }
    if (const TFbLineMatch* u = find(TFbLine::Unique)) {
        // With a readable key the sentence names its fields and values; the table's caption is
        // used only without one.
        if (!keyText.isEmpty())
            return QStringLiteral("Запись с таким значением %1 уже есть. Укажите другое значение.").arg(keyText);
        return QStringLiteral("Запись с таким значением уже есть%1. Укажите другое значение.")
            .arg(tablePhrase(u->Captures.value(1)));
    }
    if (has(TFbLine::DuplicateIndex)) {
        if (!keyText.isEmpty())
            return QStringLiteral("Запись с таким значением %1 уже есть. Укажите другое значение.").arg(keyText);
        return QStringLiteral("Запись с таким значением уже есть. Укажите другое значение.");
    }
    if (const TFbLineMatch* fk = find(TFbLine::ForeignKey)) {
        // The same constraint line covers both directions, and the detail line tells them apart: a
        // missing target means the entered value has no parent row. Otherwise the row is taken to
        // be one that others refer to.
        if (has(TFbLine::FkTargetMissing)) {
            if (keyText.isEmpty())
                return QStringLiteral("Указанное значение не найдено в справочнике. Выберите существующее значение.");
            return QStringLiteral("Указанное значение %1 не найдено в справочнике. Выберите существующее значение.")
                .arg(keyText);
        }
        return QStringLiteral("Запись нельзя удалить или изменить: на неё ссылаются другие данные%1. "
                              "Сначала удалите или измените их.")
            .arg(tablePhrase(fk->Captures.value(1)));
    }
    if (has(TFbLine::Integrity))
        return QStringLiteral("Запись нельзя удалить или изменить: на неё ссылаются другие данные. "
                              "Сначала удалите или измените их.");
    if (const TFbLineMatch* v = find(TFbLine::NotValid)) {
        const QString value = v->Captures.value(1);
        // The engine writes this text in place of a null value, so the field was left empty rather
        // than filled wrongly.
        if (value == u"*** null ***")
            return QStringLiteral("Не заполнено обязательное %1. Заполните его и сохраните снова.")
                .arg(fieldPhrase(v->Captures.value(0)));
        return QStringLiteral("Недопустимое значение %1 в поле%2. Проверьте введённые данные.")
            .arg(quoted(value),
                 FieldCaption(columnOf(v->Captures.value(0))).isEmpty()
                     ? QString()
                     : u' ' + quoted(FieldCaption(columnOf(v->Captures.value(0)))));
    }
    if (const TFbLineMatch* c = find(TFbLine::Check))
        return QStringLiteral("Введённое значение не прошло проверку базы данных%1. Проверьте введённые данные.")
            .arg(tablePhrase(c->Captures.value(1)));
    // Truncation arrives as a general arithmetic line followed by details, so the most detailed
    // line is asked first. "arithmetic exception, numeric overflow, or string truncation", "string
    // right truncation", "expected length 10, actual 12" gives the sentence with 10. Without the
    // lengths the next branch answers.
    if (const TFbLineMatch* l = find(TFbLine::Limits))
        return QStringLiteral("Текст слишком длинный: поле вмещает не более %1 символов. Сократите текст.")
            .arg(l->Captures.value(0));
    if (has(TFbLine::Truncation))
        return QStringLiteral("Текст слишком длинный для этого поля. Сократите текст.");
    if (has(TFbLine::DivideByZero))
        return QStringLiteral("При вычислении получилось деление на ноль. Проверьте введённые значения.");
    // The general arithmetic line counts as a number too large only because truncation and
    // division by zero were handled above; moving this branch up would hide them.
    if (has(TFbLine::NumericRange) || has(TFbLine::Arith))
        return QStringLiteral("Число слишком велико для этого поля. Проверьте введённое значение.");
    if (has(TFbLine::Conflict))
        return QStringLiteral("Запись изменена или занята другим пользователем. Обновите данные и повторите.");
    if (has(TFbLine::Killed))
        return QStringLiteral("Соединение с базой данных разорвано администратором. Программа подключится снова "
                              "при следующем обращении к базе; повторите операцию.");
    if (has(TFbLine::Lost))
        return QStringLiteral("Связь с базой данных потеряна. Программа подключится снова, как только сервер базы "
                              "данных станет доступен; затем повторите операцию.");
    if (const TFbLineMatch* n = find(TFbLine::NoNetwork))
        return QStringLiteral("Нет связи с сервером базы данных %1. Проверьте сеть и что сервер запущен.")
            .arg(quoted(n->Captures.value(0)));
    if (has(TFbLine::Login))
        return QStringLiteral("Неверное имя пользователя или пароль для подключения к базе данных.");
    if (const TFbLineMatch* p = find(TFbLine::NoPrivilege))
        return QStringLiteral("Нет прав на эту операцию в базе данных%1. Обратитесь к администратору.")
            .arg(tablePhrase(p->Captures.value(2)));
    if (const TFbLineMatch* c = find(TFbLine::Conversion))
        return QStringLiteral("Значение %1 не читается как число или дата. Проверьте введённое значение.")
            .arg(quoted(c->Captures.value(0)));
    if (const TFbLineMatch* r = find(TFbLine::ReadOnlyColumn))
        return QStringLiteral("Это %1 изменять нельзя.").arg(fieldPhrase(r->Captures.value(0)));
    if (const TFbLineMatch* io = find(TFbLine::IoError))
        return QStringLiteral("Не удалось открыть файл базы данных %1. Проверьте путь к файлу и права доступа к нему.")
            .arg(quoted(io->Captures.value(0)));
    if (has(TFbLine::IoDetail))
        return QStringLiteral("Не удалось подключиться к базе данных. Проверьте путь к ней, сеть и что сервер запущен.");
    // Stands last because "Dynamic SQL Error" can head a block whose later lines give a more
    // precise reason, such as a conversion error. "Dynamic SQL Error", "SQL error code = -206",
    // "Column unknown", "FOO" ends as: Ошибка в тексте SQL-запроса: неизвестное поле «FOO».
    if (has(TFbLine::Dsql)) {
        QStringList parts;
        for (int i = 0; i < lines.size(); ++i) {
            const QString name = bareName(lines[i].Named.value(0));
            switch (lines[i].Kind) {
            case TFbLine::TokenUnknown:
                parts << QStringLiteral("неизвестное слово %1 (строка %2, позиция %3)")
                             .arg(quoted(name), lines[i].Captures.value(0), lines[i].Captures.value(1));
                break;
            case TFbLine::ColumnUnknown:
                parts << QStringLiteral("неизвестное поле %1").arg(quoted(name));
                break;
            case TFbLine::TableUnknown:
                parts << QStringLiteral("неизвестная таблица %1").arg(quoted(name));
                break;
            case TFbLine::ProcedureUnknown:
                parts << QStringLiteral("неизвестная процедура %1").arg(quoted(name));
                break;
            case TFbLine::FunctionUnknown:
                parts << QStringLiteral("неизвестная функция %1").arg(quoted(name));
                break;
            default:
                break;
            }
        }
        // Several unknown names are joined by semicolons; with none the sentence just ends with a
        // full stop.
        return QStringLiteral("Ошибка в тексте SQL-запроса") + (parts.isEmpty() ? QStringLiteral(".")
                                                                                : QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
    }
    // Empty tells FbUserText() to leave the lines as they are.
    return QString();
}

} // namespace

// Example: "Save: violation of PRIMARY or UNIQUE KEY constraint "PK" on table "T"" followed by
// "Problematic key value is ("ID" = 5)". The first line opens a block with the prefix "Save: " and
// the second joins it. If ID has the caption Код, the two lines become one: Save: Запись с таким
// значением поля «Код» (5) уже есть. Укажите другое значение.
QString FbUserText(const QString& Text)
{
    if (Text.isEmpty())
        return Text;
    const QStringList lines = Text.split(u'\n');
    QStringList out;
    bool changed = false;
    for (int i = 0; i < lines.size();) {
        QString line = lines[i];
        // The carriage return is taken off for matching and put back on the translated line, so
        // CRLF text keeps its line ends.
        const bool cr = line.endsWith(u'\r');
        if (cr)
            line.chop(1);
        TFbLineMatch head;
        // A detail line with no opening line before it is copied as it stands, like the caller's
        // own text.
        if (!matchLine(line, head) || !opensBlock(head.Kind)) {
            out << lines[i];
            ++i;
            continue;
        }
        // The caller's words before the engine's stay; then the block runs while its lines are
        // the engine's (and the names that some of them announce).
        const QString prefix = line.left(head.Start);
        QList<TFbLineMatch> block{head};
        int j = i + 1;
        while (j < lines.size()) {
            QString next = lines[j];
            if (next.endsWith(u'\r'))
                next.chop(1);
            // Names are taken before matching: a token or an exception message is free text and
            // must join its line even if it looks like an engine message or like nothing known.
            if (block.last().Named.size() < namedLines(block.last().Kind)) {
                block.last().Named << next;
                ++j;
                continue;
            }
            TFbLineMatch m;
            // Words before the match mean the caller has started another message, so the block
            // ends there. A line at position 0 joins even if its kind could open a block;
            // translateBlock() then decides between them.
            if (!matchLine(next, m) || m.Start != 0)
                break;
            block << m;
            ++j;
        }
        const QString russian = translateBlock(block);
        if (russian.isEmpty()) {
            // Only the first line is copied, so the lines after it get their own chance to open a
            // block.
            out << lines[i];
            ++i;
            continue;
        }
        changed = true;
        QString replaced = prefix + russian;
        if (cr)
            replaced += u'\r';
        out << replaced;
        // Continues after the whole block, so its codes, locations and details do not appear in
        // the result.
        i = j;
    }
    // Without a translation the original string is returned rather than a rejoined copy.
    return changed ? out.join(u'\n') : Text;
}
