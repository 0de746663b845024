// The contacts window's loader: the contacts' statement on a connection of its own, its rows
// handed over to the window's table as they come. In the reverse order the statement gives the
// contacts of one date and time by falling id; the loader hands each such run over turned around,
// so that the rows stand as in the window's order.
#ifndef CLIENTS_CONTACTSTHREAD_H
#define CLIENTS_CONTACTSTHREAD_H

#include "dbkit/DBThreadUnit.h"

class TDBContactsThread : public TDBThread
{
    Q_OBJECT
public:
    // On a connection of DataModule's own.
    explicit TDBContactsThread(QObject& DataModule, QObject* parent = nullptr);
    // Before the start: the statement's order is the reverse one.
    void SetReverse(bool Value) { FReverse = Value; }
    // Rows of the first screen.
    static constexpr int FirstScreenRows = 100;

protected:
    void HandOverRow(QVariantList&& Row, QList<QVariantList>& Batch) override;
    void HandOverLastRows(QList<QVariantList>& Batch) override;

private:
    bool SameRun(const QVariantList& Row) const;

    bool FReverse = false;
    bool FColumnsFound = false;
    int FDate = -1, FTime = -1;
    QList<QVariantList> FRun;
};

#endif // CLIENTS_CONTACTSTHREAD_H
