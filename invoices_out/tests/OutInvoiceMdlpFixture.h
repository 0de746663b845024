// A data module on a fresh database for the commands of the outgoing invoice window, and a talk
// that records the notices and answers the questions from a list.
#ifndef INVOICES_OUT_TESTS_OUTINVOICEMDLPFIXTURE_H
#define INVOICES_OUT_TESTS_OUTINVOICEMDLPFIXTURE_H

#include "invoices_out/OutInvoiceMdlp.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

class OutCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
    }
    qint64 Insert(const QString& SQL, const QVariantList& Params = {})
    {
        return FibExecSQL(SQL + QStringLiteral(" returning id"), Params, &base.db()).toLongLong();
    }
    QVariant Value(const QString& SQL, const QVariantList& Params = {})
    {
        return FIBQueryValue(SQL, Params, &base.db());
    }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
};

// Records "kind|text|header" of each notice; answers each question with the next answer (2 once
// the list is used up) and records it.
template <class Command>
class TTalking : public Command
{
public:
    using Command::Command;
    void Notice(int Kind, const QString& Text, const QString& Header) override
    {
        Notices << QStringLiteral("%1|%2|%3").arg(Kind).arg(Text, Header.trimmed());
    }
    int Ask(const QString& Text, const QString& Extra) override
    {
        Asked << Text;
        return Answers.isEmpty() ? 2 : Answers.takeFirst();
    }
    QStringList Notices, Asked;
    QList<int> Answers;
};

#endif // INVOICES_OUT_TESTS_OUTINVOICEMDLPFIXTURE_H
