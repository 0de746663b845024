// The journals' texts moved to columns that keep any character: a database of the older schema
// keeps its rows, their texts and their history as they were.
#include "dbkit/FbDatabase.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString text(TFbDatabase& db, const QString& Sql)
{
    return FIBQueryValue(Sql, {}, &db).toString();
}

} // namespace

TEST(MDLPJournalTexts, OldRowsReadAsBeforeAndNewOnesKeepAnyCharacter)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("old.fdb")));
    db.createDatabase({8192, QStringLiteral("WIN1251"), false});
    // The schema as it stood before the texts changed.
    TFbSchemaScript texts;
    for (const TFbSchemaScript& s : SchemaScripts()) {
        if (s.name.startsWith(QLatin1String("2340_"))) {
            texts = s;
            break;
        }
        RunSqlScript(db, s.text);
    }
    ASSERT_FALSE(texts.text.isEmpty());
    const QString document = QStringLiteral("<documents><!-- Аптека №1 --></documents>");
    FibExecSQL(QStringLiteral("insert into mdlp_income_docs (id, document_id, document_data, result_processed_txt) "
                              "values (1, 'D1', :d, 'Обработан')"),
               {document}, &db);
    FibExecSQL(QStringLiteral("insert into mdlp_outcome_docs (id, document_id, document_data, ticket_data, result_processed_txt) "
                              "values (2, 'D2', :d, 'Квитанция', 'Ошибка')"),
               {document}, &db);
    // A change leaves the old text in the history.
    FibExecSQL(QStringLiteral("update mdlp_outcome_docs set ticket_data = 'Квитанция 2' where id = 2"), {}, &db);

    RunSqlScript(db, texts.text);

    EXPECT_EQ(document, text(db, QStringLiteral("select document_data from mdlp_income_docs where id = 1")));
    EXPECT_EQ(QStringLiteral("Обработан"), text(db, QStringLiteral("select result_processed_txt from mdlp_income_docs where id = 1")));
    EXPECT_EQ(document, text(db, QStringLiteral("select document_data from mdlp_outcome_docs where id = 2")));
    EXPECT_EQ(QStringLiteral("Квитанция 2"), text(db, QStringLiteral("select ticket_data from mdlp_outcome_docs where id = 2")));
    EXPECT_EQ(QStringLiteral("Ошибка"), text(db, QStringLiteral("select result_processed_txt from mdlp_outcome_docs where id = 2")));
    EXPECT_EQ(QStringLiteral("Квитанция"),
              text(db, QStringLiteral("select first 1 old_ticket_data from mdlp_outcome_docs_logs where old_id = 2 order by id")));

    // Characters beyond the code page are kept, and the history still follows the rows.
    const QString greek = QStringLiteral("<documents><note>β-лактам, t ≤ 25 °C</note></documents>");
    FibExecSQL(QStringLiteral("update mdlp_income_docs set document_data = :d where id = 1"), {greek}, &db);
    EXPECT_EQ(greek, text(db, QStringLiteral("select document_data from mdlp_income_docs where id = 1")));
    EXPECT_EQ(document,
              text(db, QStringLiteral("select first 1 old_document_data from mdlp_income_docs_logs where old_id = 1 order by id desc")));
    FibExecSQL(QStringLiteral("update mdlp_income_docs set document_data = 'x' where id = 1"), {}, &db);
    EXPECT_EQ(greek,
              text(db, QStringLiteral("select first 1 old_document_data from mdlp_income_docs_logs where old_id = 1 order by id desc")));
}
