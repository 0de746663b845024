#include "dbkit/FbSchema.h"

#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kSchemaFolder = QStringLiteral(":/dbkit/schema");

// Index after a string, quoted name or comment starting at i, or i.
qsizetype skipQuoted(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        return n;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype eol = s.indexOf(u'\n', i);
        return eol < 0 ? n : eol + 1;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// True when the text holds nothing but blanks and comments.
bool isBlank(const QString& s)
{
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype j = (s[i] == u'-' || s[i] == u'/') ? skipQuoted(s, i) : i;
        if (j != i) {
            i = j;
            continue;
        }
        if (!s[i].isSpace())
            return false;
        ++i;
    }
    return true;
}

} // namespace

QStringList SplitSqlScript(const QString& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto finish = [&] {
        QString statement = current.trimmed();
        current.clear();
        if (statement.isEmpty() || isBlank(statement))
            return;
        const QRegularExpressionMatch m = setTerm.match(statement);
        if (m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        out << statement;
    };
    while (i < n) {
        const qsizetype skipped = skipQuoted(script, i);
        if (skipped != i) {
            current += QStringView(script).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            finish();
            i += terminator.size();
            continue;
        }
        current += script[i];
        ++i;
    }
    finish();
    return out;
}

void RunSqlScript(TFbDatabase& db, const QString& script, const QString& finalStatement)
{
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setLine(QStringLiteral("^SET\\s+(NAMES|SQL\\s+DIALECT|AUTODDL|AUTO)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    TFbTransaction tr(&db);
    tr.setParams(true, false, true);
    TFbQuery q(&tr);
    QStringList statements = SplitSqlScript(script);
    if (!finalStatement.isEmpty())
        statements << finalStatement;
    for (const QString& statement : statements) {
        if (commit.match(statement).hasMatch()) {
            if (tr.inTransaction())
                tr.commit();
            continue;
        }
        if (rollback.match(statement).hasMatch()) {
            if (tr.inTransaction())
                tr.rollback();
            continue;
        }
        if (setLine.match(statement).hasMatch())
            continue;
        try {
            tr.ensureStarted();
            q.setSQL(statement);
            q.execute();
            q.close();
            if (q.statementType() == TFbStatementType::DDL)
                tr.commit();
        } catch (Exception& e) {
            e.setMessage(e.message() + QStringLiteral("\nОператор:\n") + statement);
            throw;
        }
    }
    if (tr.inTransaction())
        tr.commit();
}

QList<TFbSchemaScript> SchemaScripts()
{
    static const QRegularExpression name(QStringLiteral("^(\\d+)_.*\\.sql$"));
    QList<TFbSchemaScript> out;
    const QStringList files = QDir(kSchemaFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        QFile f(kSchemaFolder + u'/' + file);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не читается скрипт схемы %1").arg(file));
        out.append({m.captured(1).toInt(), file, QString::fromUtf8(f.readAll())});
    }
    std::sort(out.begin(), out.end(),
              [](const TFbSchemaScript& a, const TFbSchemaScript& b) { return a.version < b.version; });
    return out;
}

int SchemaVersionMax()
{
    const QList<TFbSchemaScript> scripts = SchemaScripts();
    return scripts.isEmpty() ? 0 : scripts.last().version;
}

int DatabaseSchemaVersion(TFbDatabase& db)
{
    TFbTransaction tr(&db);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = 'DB_VARS'"));
    q.execute();
    if (q.value(0).toInt() == 0)
        return 0;
    q.setSQL(QStringLiteral("select db_version from db_vars"));
    q.execute();
    if (q.eof() || VarIsNull(q.value(0)))
        return 0;
    return q.value(0).toInt();
}

int UpgradeSchema(TFbDatabase& db, IProgress* progress)
{
    if (!db.connected())
        db.connect();
    const int current = DatabaseSchemaVersion(db);
    QList<TFbSchemaScript> pending;
    for (const TFbSchemaScript& s : SchemaScripts()) {
        if (s.version > current)
            pending << s;
    }
    if (progress)
        progress->setMax(pending.size());
    int done = 0;
    for (const TFbSchemaScript& s : pending) {
        if (progress) {
            progress->setText(QStringLiteral("Обновление до версии %1").arg(s.version), s.name);
            progress->checkStopAbort();
        }
        try {
            RunSqlScript(db, s.text,
                         QStringLiteral("update db_vars set db_version = %1").arg(s.version));
        } catch (Exception& e) {
            e.setMessage(QStringLiteral("Ошибка в скрипте %1: %2").arg(s.name, e.message()));
            throw;
        }
        ++done;
        if (progress)
            progress->setPosition(done);
    }
    return done;
}

void CreateDatabase(TFbDatabase& db, const TFbCreateOptions& options)
{
    db.createDatabase(options);
    UpgradeSchema(db);
}
