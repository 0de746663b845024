/*
 * Runs a small SQL dialect over a single table. SetSQL parses the text once into a statement kind,
 * a table name, a column list and a list of equality conditions; ExecSQL or opening the dataset
 * later carries them out on a temporary TTable. Conditions pairs fields with values at that
 * moment, so parameters can be changed between runs without parsing again, and SameValue tests the
 * rows on both paths. Opening copies the matching rows into memory and closes the table, so the
 * result does not follow later changes of the file. The text must be set before the parameter
 * values, because a new text drops them.
 */
#include "platform/tables/LocalQuery.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/tables/Table.h"
#include "platform/tables/TableStorage.h"

namespace {

struct Token
{
    // Quoted and String carry the text without its outer quotes, Param the name without its colon.
    // End is the default kind, so an untouched token means the end of the text.
    enum Kind { End, Name, Quoted, String, Number, Param, Punct } kind = End;
    QString text;
};

class Lexer
{
public:
    explicit Lexer(const QString& sql) : m_s(sql) {}

    // The first character after the blanks decides the kind of token. At the end of the text each
    // further call returns End again, so the parser can read ahead without checking.
    Token Next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Texts in single quotes; names in double quotes (a table may be named either way).
            t.kind = c == QLatin1Char('"') ? Token::Quoted : Token::String;
            ++m_i;
            while (m_i < m_s.size()) {
                if (m_s[m_i] == c) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's,
                    // with both characters skipped and one added.
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == c) {
                        t.text += c;
                        m_i += 2;
                        continue;
                    }
                    break;
                }
                t.text += m_s[m_i++];
            }
            // The loop stops either on the closing quote or at the end of the text; the latter
            // means the quote was never closed.
            if (m_i >= m_s.size())
                throw Exception(QStringLiteral("Локальный SQL: не закрыта кавычка"));
            ++m_i;
            return t;
        }
        if (c == QLatin1Char(':')) {
            t.kind = Token::Param;
            ++m_i;
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_')))
                t.text += m_s[m_i++];
            if (t.text.isEmpty())
                throw Exception(QStringLiteral("Локальный SQL: пустое имя параметра"));
            return t;
        }
        // A sign or a point starts a number only when a digit follows directly: -5 and .5 are
        // single tokens, while "- 5" begins with a Punct that SetSQL refuses as a value.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            t.kind = Token::Number;
            t.text += m_s[m_i++];
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == QLatin1Char('.')))
                t.text += m_s[m_i++];
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            t.kind = Token::Name;
            // Dots stay inside the name, so t.NAME and orders.dbf each arrive as one token; SetSQL
            // cuts the prefix off columns but keeps the table name whole.
            while (m_i < m_s.size()
                   && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_') || m_s[m_i] == QLatin1Char('$')
                       || m_s[m_i] == QLatin1Char('.')))
                t.text += m_s[m_i++];
            return t;
        }
        // Punctuation comes one character at a time, so >= is two tokens and fails the parser's
        // test for "=".
        t.kind = Token::Punct;
        t.text = c;
        ++m_i;
        return t;
    }

private:
    QString m_s;
    int m_i = 0;
};

// Keywords are matched in bare names only, so a column called "from" can still be selected when it
// is in double quotes.
bool IsWord(const Token& t, const char* word)
{
    return t.kind == Token::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void Unsupported(const QString& sql)
{
    throw Exception(QStringLiteral("Локальный SQL не выполняет этот оператор: %1").arg(sql.simplified()));
}

// A column named "t.NAME" is NAME.
QString ColumnName(const QString& text)
{
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? text.mid(dot + 1) : text;
}

// The field's type, not the value's, chooses the comparison: a numeric field holding 12 matches
// the text '12', and a text that does not convert matches nothing. Null equals nothing, not even
// null, so a condition whose parameter was left unassigned passes no row. Texts must agree in
// full, case included.
bool SameValue(TField* field, const QVariant& value)
{
    if (field->IsNull() || VarIsClear(value))
        return false;
    const TFieldType type = field->DataType();
    if (IsNumericType(type)) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok && field->AsFloat() == v;
    }
    if (IsDateTimeType(type)) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() && field->AsDateTime() == dt;
    }
    if (type == ftBoolean)
        return field->AsBoolean() == value.toBool();
    return field->AsString() == value.toString();
}

} // namespace

TLocalQuery::TLocalQuery(QObject* owner) : TDataSet(owner)
{
    SetLogChanges(false);
}

TLocalQuery::~TLocalQuery()
{
    ClearEvents();
}

// Parses with one token of lookahead in t: each branch leaves t on the first token it did not use.
void TLocalQuery::SetSQL(const QString& sql)
{
    if (Active())
        Close();
    m_sql = sql;
    m_table.clear();
    m_columns.clear();
    m_where.clear();
    m_paramNames.clear();
    m_paramValues.clear();

    // Stays stNone until the whole text is accepted, so after a refused text neither opening nor
    // ExecSQL will run the half-filled fields.
    m_statement = stNone;
    Lexer lx(sql);
    Token t = lx.Next();
    TStatement statement = stSelect;
    if (IsWord(t, "delete")) {
        statement = stDelete;
        t = lx.Next();
        if (!IsWord(t, "from"))
            Unsupported(sql);
    } else if (IsWord(t, "select")) {
        t = lx.Next();
        if (t.kind == Token::Punct && t.text == QLatin1String("*")) {
            t = lx.Next();
        } else {
            while (true) {
                if (t.kind != Token::Name && t.kind != Token::Quoted)
                    Unsupported(sql);
                m_columns << ColumnName(t.text);
                t = lx.Next();
                if (t.kind == Token::Punct && t.text == QLatin1String(",")) {
                    t = lx.Next();
                    continue;
                }
                break;
            }
        }
        if (!IsWord(t, "from"))
            Unsupported(sql);
    } else {
        Unsupported(sql);
    }
    t = lx.Next();
    if (t.kind != Token::Name && t.kind != Token::Quoted && t.kind != Token::String)
        Unsupported(sql);
    m_table = t.text;
    // A bare word after the table is an alias unless it is "where"; it is read and dropped.
    t = lx.Next();
    // An alias of the table.
    if (t.kind == Token::Name && !IsWord(t, "where"))
        t = lx.Next();
    if (IsWord(t, "where")) {
        while (true) {
            t = lx.Next();
            if (t.kind != Token::Name && t.kind != Token::Quoted)
                Unsupported(sql);
            Condition c;
            c.column = ColumnName(t.text);
            t = lx.Next();
            if (t.kind != Token::Punct || t.text != QLatin1String("="))
                Unsupported(sql);
            t = lx.Next();
            switch (t.kind) {
            case Token::Param:
                // The size before appending is the new parameter's index: the first gets 0, the
                // second 1. A name used twice takes two indexes, and each needs its own value.
                c.param = int(m_paramNames.size());
                m_paramNames << t.text;
                m_paramValues << VarNull();
                break;
            case Token::String:
                c.literal = t.text;
                break;
            case Token::Number:
                c.literal = t.text.contains(QLatin1Char('.')) ? QVariant(t.text.toDouble()) : QVariant(t.text.toLongLong());
                break;
            default:
                Unsupported(sql);
            }
            m_where.push_back(c);
            t = lx.Next();
            // Anything but "and" ends the conditions and must then be a semicolon or the end,
            // which is how "or" gets refused.
            if (IsWord(t, "and"))
                continue;
            break;
        }
    }
    if (t.kind == Token::Punct && t.text == QLatin1String(";"))
        t = lx.Next();
    if (t.kind != Token::End)
        Unsupported(sql);
    m_statement = statement;
}

void TLocalQuery::SetParamValue(int index, const QVariant& value)
{
    if (index < 0 || index >= m_paramValues.size())
        throw Exception(QStringLiteral("Параметр %1 не найден").arg(index));
    m_paramValues[index] = value;
}

QVariant TLocalQuery::ParamValue(int index) const
{
    return index >= 0 && index < m_paramValues.size() ? m_paramValues[index] : QVariant();
}

// The field pointers belong to the given table, so the list is usable only while that table is
// open.
std::vector<std::pair<TField*, QVariant>> TLocalQuery::Conditions(TDataSet& table) const
{
    std::vector<std::pair<TField*, QVariant>> conds;
    for (const Condition& c : m_where)
        conds.emplace_back(table.FieldByName(c.column), c.param >= 0 ? m_paramValues[c.param] : c.literal);
    return conds;
}

void TLocalQuery::ExecSQL()
{
    m_rowsAffected = 0;
    if (m_statement != stDelete)
        Unsupported(m_sql);
    TTable table;
    table.SetDatabaseName(m_databaseName);
    table.SetSessionName(m_sessionName);
    table.SetTableName(m_table);
    table.Open();
    try {
        const auto conds = Conditions(table);
        if (conds.empty()) {
            // Counted before emptying, while the records are still there.
            m_rowsAffected = table.RecordCount();
            table.EmptyTable();
        } else {
            table.First();
            while (!table.Eof()) {
                bool pass = true;
                for (const auto& [field, value] : conds)
                    pass = pass && SameValue(field, value);
                if (pass) {
                    // No Next here: the loop relies on Delete leaving the cursor on the following
                    // record, and a further step would skip that record untested.
                    table.Delete();
                    ++m_rowsAffected;
                } else {
                    table.Next();
                }
            }
            // Flushed inside the try block, so a refused write reaches the handler below and the
            // deletions are dropped.
            table.FlushBuffers();
        }
    } catch (...) {
        // What was not written stays out of the file.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        // A plain Close would write the pending deletions to the file.
        table.CloseDiscardingChanges();
        throw;
    }
    table.Close();
}

// Works on its own read-only table and fills a separate storage, which becomes this dataset's
// records only after every row was copied.
void TLocalQuery::InternalOpen()
{
    if (m_statement != stSelect)
        throw Exception(m_statement == stNone ? QStringLiteral("Не задан текст запроса")
                                              : QStringLiteral("Локальный SQL: оператор не возвращает записей: %1").arg(m_sql.simplified()));
    TTable table;
    table.SetDatabaseName(m_databaseName);
    table.SetSessionName(m_sessionName);
    table.SetTableName(m_table);
    table.SetReadOnly(true);
    table.Open();

    std::vector<TField*> out;
    TFieldDefs defs;
    if (m_columns.isEmpty()) {
        for (int i = 0; i < table.FieldCount(); ++i)
            out.push_back(table.Fields(i));
    } else {
        for (const QString& c : m_columns)
            out.push_back(table.FieldByName(c));
    }
    for (TField* f : out) {
        // An auto-increment column becomes a plain integer, so the result simply carries the
        // numbers read from the table.
        TFieldDef& d = defs.Add(f->FieldName(), f->DataType() == ftAutoInc ? ftInteger : f->DataType(), f->Size());
        d.Precision = f->Precision();
    }
    // Columns are looked up once, before the scan, not for each row.
    const auto conds = Conditions(table);

    auto storage = std::make_shared<TMemoryStorage>(defs);
    for (table.First(); !table.Eof(); table.Next()) {
        bool pass = true;
        for (const auto& [field, value] : conds)
            pass = pass && SameValue(field, value);
        if (!pass)
            continue;
        const int slot = storage->AppendSlot();
        // Column c of the storage matches out[c], because defs was built from out in the same
        // order.
        for (int c = 0; c < int(out.size()); ++c)
            storage->SetVariant(slot, c, out[size_t(c)]->AsVariant());
    }
    // The values are in the storage by now; the pointers in out and conds must not be used after
    // this.
    table.Close();
    FieldDefs() = defs;
    SetStorage(storage);
}
