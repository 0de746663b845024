#include "dbkit/kmFibScripter.h"

#include "core/Exception.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"

#include <QRegularExpression>

namespace {

// The statement without its leading comments and blanks, for matching the script's own commands.
QString scripterBareStatement(const QString& Statement)
{
    static const QRegularExpression lead(QStringLiteral("^(\\s+|--[^\\n]*(\\n|$)|/\\*.*?\\*/)+"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return QString(Statement).remove(lead).trimmed();
}

// 0-based line of Statement in Script, searched from From (moved past it).
int scripterLineOf(const QString& Script, const QString& Statement, qsizetype& From)
{
    const qsizetype at = Script.indexOf(Statement, From);
    if (at < 0)
        return -1;
    From = at + Statement.size();
    return int(Script.left(at).count(u'\n'));
}

} // namespace

TkmFibScripter::TkmFibScripter(QObject* AOwner) : QObject(AOwner) {}

TFbTransaction* TkmFibScripter::transaction()
{
    if (Transaction)
        return Transaction;
    if (!m_own) {
        m_own = new TFbTransaction(Database, this);
        m_own->setParams(true, false, true);
    }
    return m_own;
}

void TkmFibScripter::ExecuteScript(int FromStatement)
{
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression autoDdl(QStringLiteral("^SET\\s+AUTO(DDL)?\\s+(ON|OFF)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skipped(QStringLiteral("^SET\\s+(NAMES|SQL\\s+DIALECT)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    ErrorStr.clear();
    ErrorSQLTExt.clear();
    ErrorLineIndex = -1;
    ExecutedCount = 0;
    if (!Database && !Transaction)
        throw Exception(QStringLiteral("У скрипта не указана база данных"));
    TFbTransaction* tr = transaction();
    TFbQuery q(tr);
    bool ddlCommits = false;
    const QStringList statements = SplitSqlScript(Script);
    qsizetype searchFrom = 0;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString& statement = statements[i];
        const int line = scripterLineOf(Script, statement, searchFrom);
        if (i + 1 < FromStatement)
            continue;
        const QString bare = scripterBareStatement(statement);
        if (bare.isEmpty() || skipped.match(bare).hasMatch())
            continue;
        if (const QRegularExpressionMatch m = autoDdl.match(bare); m.hasMatch()) {
            ddlCommits = m.captured(2).compare(QStringLiteral("ON"), Qt::CaseInsensitive) == 0;
            continue;
        }
        try {
            if (commit.match(bare).hasMatch()) {
                if (tr->inTransaction())
                    tr->commit();
            } else if (rollback.match(bare).hasMatch()) {
                if (tr->inTransaction())
                    tr->rollback();
            } else {
                tr->ensureStarted();
                q.setSQL(statement);
                q.execute();
                const bool ddl = q.statementType() == TFbStatementType::DDL;
                q.close();
                q.unprepare();
                if (ddl && ddlCommits)
                    tr->commit();
            }
            ++ExecutedCount;
        } catch (const Exception& e) {
            ErrorStr = e.message();
            ErrorSQLTExt = statement;
            ErrorLineIndex = line;
            return;
        }
    }
}
