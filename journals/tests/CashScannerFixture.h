// The cash window offscreen over the card fixture, with the real batch picker and its scanner
// handler; a code is handled as scanned or typed.
#ifndef JOURNALS_TESTS_CASHSCANNERFIXTURE_H
#define JOURNALS_TESTS_CASHSCANNERFIXTURE_H

#include "journals/tests/CardsQueryFixture.h"

#include "cash/CashCommands.h"
#include "cash/CashHooks.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashGisMT.h"
#include "cash/CashScanner.h"
#include "cash/CashUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "journals/CashBatchPickers.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/GetValStringUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/Printers.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each test gets a freshly filled database, its own settings and an opened cash window. Codes go
// straight into the scanner handler, so no device or key event is needed, and the outcome is read
// from the check, the window's actions and the collected notices.
class CashScannerTest : public CardsQueryFixture
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + QStringLiteral("/bin"));
        // The application file name points into the temporary directory before the base set-up
        // runs, and TearDown releases it last.
        exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, dir.path() + QStringLiteral("/bin/ostprice"));
        CardsQueryFixture::SetUp();
        // Emptied so that the tests can insert rows with fixed ids and no other discount or coupon
        // claims their codes.
        for (const char* table : {"DISCOUNT_BARCODE", "DISCOUNT_COUPONS", "DISCOUNT_COUPON_TYPES"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        exec("update cards set barcode = '4690000123' where id = 204");
        exec("update in_invoices set date_shipping = date_doc");
        // The rows take their balances from the register; with a denominator of 1 each is a whole
        // number of units.
        exec("update in_invoices_rows r set balance = (select g.balance from in_invoices_rows_reg g where g.id = r.id), "
             "balance_dnmr = 1");
        AppIniFile().SetCurrentStorage(kStorageA);
        AppIniFile().SetRosnSummaDelay(0);
        for (const char* basis : {"Defaultosnov", "BNosnov", "BN1osnov", "Diskontosnov", "DiskontosnovBN", "DiskontosnovBN1"})
            shared().WriteString(QStringLiteral("common"), QString::fromLatin1(basis), QStringLiteral("1"));
        // Both features are registered before the form is built; the lookup of the scanner on the
        // form below depends on it.
        RegisterCashRowFillFeature();
        RegisterCashScannerFeature();
        form = std::make_unique<TCashForm>();
        form->SetStopRestoreCashSession(true);
        ASSERT_TRUE(form->NewOpen());
        scanner = TCashScanner::Of(*form);
        ASSERT_NE(scanner, nullptr);
    }
    void TearDown() override
    {
        form.reset();
        CardsQueryFixture::TearDown();
        FreeAppIniFile();
        exe.reset();
    }
    // Handles Code as scanned (Sender the receiver) or typed; the code as it is left.
    QString scan(const QString& Code, bool Scanned = false)
    {
        QString code = Code;
        // The handler changes the code in place: empty means it was taken, unchanged means it was
        // ignored.
        scanner->kmBarCodeScanerReceiverScannerEvent(Scanned ? scanner->kmBarCodeScanerReceiver : nullptr, code);
        return code;
    }
    int rowCount() const { return form->MainDS()->RowCount(); }
    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().Text; }
    void coupon(qint64 id, const QString& guid, int createdDaysAgo, int activeDays)
    {
        // One id serves both the coupon and its type, so each coupon has its own term of validity.
        exec("insert into discount_coupon_types(id, active_days, discount_percent) values (?, ?, 10)",
             {id, activeDays});
        exec("insert into discount_coupons(id, guid, id_discount_coupon_types, regdt_created) values "
             "(?, ?, ?, dateadd(? day to current_timestamp))",
             {id, guid, id, -createdDaysAgo});
    }

    QTemporaryDir dir;
    std::unique_ptr<TScopedSetting<QString>> exe;
    TCashBatchPickers pickers;
    // Declared after the pickers, so it is destroyed before the object it points to.
    const TRegistration<ICashBatchPickers> pickersRegistration{&pickers};
    TCashPayTypesFeatureScope payTypes;
    std::unique_ptr<TCashForm> form;
    // Found for the form opened in SetUp; a test that replaces the form must look it up again
    // before calling scan.
    TCashScanner* scanner = nullptr;
};

#endif // JOURNALS_TESTS_CASHSCANNERFIXTURE_H
