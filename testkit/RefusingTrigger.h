// A trigger that makes the database refuse some writes, for tests of a user action that fails
// half-way: it raises the exception E_TEST_REFUSED ("Отказано тестом") before an insert, update
// or delete of Table when Condition holds (NEW and OLD as in any trigger), and is dropped again
// when the scope ends.
#ifndef TESTKIT_REFUSINGTRIGGER_H
#define TESTKIT_REFUSINGTRIGGER_H

#include <QString>
#include <QStringList>

class TFbDatabase;

class TRefusingTrigger
{
public:
    // Event: "insert", "update", "delete" or a combination such as "insert or update".
    TRefusingTrigger(TFbDatabase& db, const QString& Table, const QString& Event, const QString& Condition = QStringLiteral("1=1"));
    ~TRefusingTrigger();
    TRefusingTrigger(const TRefusingTrigger&) = delete;
    TRefusingTrigger& operator=(const TRefusingTrigger&) = delete;

    // The message of the refusal.
    static QString Message();

private:
    TFbDatabase& m_db;
    QString m_name;
};

// Every row of the tables, one text a row ("TABLE: v1|v2|..." in the order of the first column),
// to compare what the database holds before and after an action.
QStringList TablesSnapshot(TFbDatabase& db, const QStringList& Tables);

#endif // TESTKIT_REFUSINGTRIGGER_H
