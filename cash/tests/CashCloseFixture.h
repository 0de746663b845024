// A cash window on the test database set up for closing checks: bases for cash (601), payment card
// (603) and a row basis (605), a client payment (501), the check split by basis when stored.
#ifndef CASH_TESTS_CASHCLOSEFIXTURE_H
#define CASH_TESTS_CASHCLOSEFIXTURE_H

#include "cash/tests/CashFixture.h"

#include "cash/CashClose.h"
#include "cash/CashCloseFeature.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrint.h"
#include "cash/CashUnit.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>

class CashCloseFixture : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        // No unsaved check, print state or sale header of an earlier run.
        QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
        RegisterCashPrintFeature();
        RegisterCashCloseFeature();
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetCashPrintDelay(0);
        seedCloseBases();
        TMyDBIniFile shared(nullptr, &db());
        shared.WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("BN1osnov"), QStringLiteral("603"));
        shared.WriteString(QStringLiteral("cash"), QStringLiteral("rosndividebyosn"), QStringLiteral("1"));
        openForm();
    }
    void TearDown() override
    {
        form.reset();
        CashTest::TearDown();
    }
    void openForm()
    {
        form = std::make_unique<TCashForm>();
        form->SetStopRestoreCashSession(true);
        form->NewOpen();
        form->SetCashAutonomous(false);
    }
    void row(qint64 batch, double price, qint64 basis, int tax)
    {
        addCloseRow(*form->Check(), batch, price, basis, tax);
    }
    // Presses "ЧЕК".
    void pressCheck() { form->ActionNew->trigger(); }
    static qint64 count(const char* sql) { return FIBQueryValue(QString::fromUtf8(sql), QVariantList{}, &db()).toLongLong(); }
    static QString hints() { return HintTexts().join(u'\n'); }
    QString stateFile() const { return CashPrintStateFileName(*form->Session()); }

    TCashPayTypesFeatureScope payTypes;
    std::unique_ptr<TCashForm> form;
};

#endif // CASH_TESTS_CASHCLOSEFIXTURE_H
