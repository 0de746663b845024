/*
 * Copies the records of a dataset into a database table and logs the progress. Run settles the
 * mapping, the table and the columns before it changes any data, then clears the table if asked,
 * builds one insert with parameters and executes it record by record. The lists pairs, targets and
 * sources share one order, and a value's place in it is its parameter index. Log is not emptied
 * between runs.
 */
#include "dbkit/ImportTableRun.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFibMeta.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QDateTime>

TImportTableRun::TImportTableRun(TFbDatabase* Db, TFbTransaction* TrWrite) : m_db(Db), m_tr(TrWrite) {}

void TImportTableRun::AddLog(const QString& Text)
{
    QString line = Text;
    // Keeps an entry on one line when the text, such as an error message, has CR LF breaks in it.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Log << DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral(" : ") + line;
}

// Marks the newest line, whatever it is, so it must be called before anything else is logged.
void TImportTableRun::MarkLastDone()
{
    if (!Log.isEmpty())
        Log.last() += QStringLiteral("  -Ок");
}

TImportTableResult TImportTableRun::Run(TDataSet& Source, TImportTableParams& Params, IProgress* Progress)
{
    AddLog(QStringLiteral("Старт"));
    // Source field -> destination field; a later row of the same source replaces the earlier.
    QList<std::pair<QString, QString>> pairs;
    for (const auto& [from, to] : std::as_const(Params.Fields)) {
        if (to.trimmed().isEmpty())
            continue;
        // The earlier entry keeps its place: A to X, B to Y, A to Z gives A to Z, B to Y. Source
        // names are compared with their letter case, and a row with an empty destination was
        // skipped above, so it does not cancel an earlier one.
        auto same = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == from; });
        if (same != pairs.end())
            same->second = to.trimmed();
        else
            pairs.append({from, to.trimmed()});
    }
    if (pairs.isEmpty())
        return TImportTableResult::NoFields;
    const QString wanted = Params.Table.trimmed();
    const auto table = std::find_if(Params.Tables.cbegin(), Params.Tables.cend(), [&](const QString& t) {
        return t.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    // From here on the spelling of the list is used, not the typed one, because a quoted name in
    // SQL keeps its letter case.
    if (wanted.isEmpty() || table == Params.Tables.cend())
        return TImportTableResult::UnderConstruction;

    // Only columns of the destination table, by their stored names.
    const TableFieldARR columns = FibGetFields(m_db, *table);
    QStringList targets;
    for (const auto& pair : std::as_const(pairs)) {
        const auto column = std::find_if(columns.cbegin(), columns.cend(), [&](const TableFieldREC& c) {
            return c.FieldName.compare(pair.second, Qt::CaseInsensitive) == 0;
        });
        // Raised before the clearing below, so a wrong mapping costs no rows.
        if (column == columns.cend())
            throw Exception(QStringLiteral("В таблице %1 нет поля %2").arg(*table, pair.second));
        targets << column->FieldName;
    }
    const QString quotedTable = FibQuotedName(*table);

    // The clearing is committed by itself before the first insert, so a later rollback of m_tr
    // does not bring the old rows back.
    if (Params.ClearBefore) {
        TFbTransaction clearing(m_db);
        clearing.setParams(true, false, false);
        TFbQuery q(&clearing);
        const QString sql = QStringLiteral(" delete from ") + quotedTable;
        AddLog(sql);
        try {
            q.setSQL(sql);
            q.execute();
            q.close();
            clearing.commit();
        } catch (...) {
            if (clearing.inTransaction())
                clearing.rollback();
            throw;
        }
        MarkLastDone();
    }

    QStringList lines{QStringLiteral("insert into ") + quotedTable + QStringLiteral(" (")};
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (i > 0)
            lines << QStringLiteral(",");
        lines << FibQuotedName(targets[i]);
    }
    lines << QStringLiteral(") values (");
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (i > 0)
            lines << QStringLiteral(",");
        // Names count from 1 and indexes from 0: :P1 takes the value of sources[0].
        lines << QStringLiteral(":P%1").arg(i + 1);
    }
    lines << QStringLiteral(")");
    InsertSQL = lines.join(u'\n');
    AddLog(lines.join(u' '));

    TFbQuery insert(m_tr);
    try {
        m_tr->ensureStarted();
        insert.setSQL(InsertSQL);
        insert.prepare();
        QList<TField*> sources;
        for (const auto& pair : std::as_const(pairs))
            sources << Source.FieldByName(pair.first);
        if (!Source.Active())
            Source.Open();
        Source.First();
        if (Progress)
            Progress->setMax(Source.RecordCount());
        // Keeps the modulo in the loop from dividing by zero; the new value is also seen by the
        // caller, since Params is a reference. Without AutoCommit the modulo is not evaluated.
        if (Params.AutoCommit && Params.FlushCount < 1)
            Params.FlushCount = 1;
        for (int i = 1; !Source.Eof(); ++i, Source.Next()) {
            if (Progress)
                Progress->setPosition(i - 1);
            QStringList texts;
            for (TField* f : std::as_const(sources))
                texts << f->AsString();
            AddLog(QString::number(i) + QStringLiteral(" - (") + texts.join(u',') + u')');
            // The commit comes before the current row is written: with FlushCount 1000 the first
            // one takes rows 1 to 999, and row 1000 begins the next transaction. The remainder is
            // committed after the loop.
            if (Params.AutoCommit && i % Params.FlushCount == 0) {
                if (m_tr->inTransaction())
                    m_tr->commit();
                m_tr->start();
            }
            for (qsizetype k = 0; k < sources.size(); ++k) {
                const TField* f = sources[k];
                // The typed value is passed on, not the text that was logged. A string of spaces
                // becomes an empty string, not null.
                QVariant v = f->IsNull() ? VarNull() : f->Value();
                if (v.typeId() == QMetaType::QString)
                    v = v.toString().trimmed();
                insert.setParam(int(k), v);
            }
            try {
                insert.execute();
                insert.close();
                MarkLastDone();
            } catch (const Exception& e) {
                // The loop goes on after a refused row; its log line stays without the mark and
                // the error follows on a line of its own.
                AddLog(QStringLiteral("ERROR: ") + e.message());
            }
        }
        if (m_tr->inTransaction() && Params.AutoCommit)
            m_tr->commit();
    } catch (...) {
        // Undoes the rows since the last commit; batches committed earlier stay in the table.
        if (m_tr->inTransaction())
            m_tr->rollback();
        throw;
    }
    return TImportTableResult::Done;
}
