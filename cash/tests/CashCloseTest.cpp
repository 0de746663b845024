// Closing a check against the stand-in register and terminal. Through the cash window's "ЧЕК",
// offscreen: the groups printed in order and stored, a device failing at each entry point, and a
// printed check left by a dead program stored when the next window opens. On the desk: a store
// failing after the print and a partly printed check.
#include "cash/tests/CashCloseFixture.h"
#include "cash/tests/CashDeskFixture.h"

#include "cash/CashClose.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrint.h"
#include "cash/CashPrintCardDialog.h"
#include "cash/CashSession.h"
#include "cash/CashTotals.h"
#include "cash/CashUnit.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QToolButton>

namespace {

class CashCloseTest : public CashCloseFixture
{
};

// On the desk: a store failing after the print, a check printed only in part.
using CashCloseDeskFailTest = CashDeskFixture;

TEST_F(CashCloseTest, CheckOfTwoBasesAndTwoTaxTypesPrintsFourTimesAndIsStoredOnce)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Watched = {"ID_DOC_REASONS_FILTERED", "TAXTYPE"};
    row(92, 50, 605, 2);
    row(91, 100, 601, 1);
    row(92, 40, 605, 1);
    row(91, 30, 601, 2);
    pressCheck();
    QStringList printed;
    for (const TDeviceCall& c : r.CallsOf(QStringLiteral("CASH_Execute")))
        printed << c.Vars.value("ID_DOC_REASONS_FILTERED").toString() + u'/' + c.Vars.value("TAXTYPE").toString();
    EXPECT_EQ(printed, QStringList({"601/1", "601/2", "605/1", "605/2"})) << hints().toStdString();

    // One invoice per basis, one GUID for the sale, the last register answer with each.
    EXPECT_EQ(2, count("select count(*) from out_invoices where doc_status = 1"));
    EXPECT_EQ(1, count("select count(*) from out_invoices where check_guid is not null"));
    EXPECT_EQ(4, count("select count(*) from out_invoices_rows"));
    EXPECT_EQ(2, count("select count(*) from out_invoices where cash_number_doc = '104' and cash_sign_doc_fn = 'SIGN-4'"));
    EXPECT_EQ(2, count("select count(*) from out_invoices_rows r join out_invoices i on i.id = r.id_out_invoices "
                       "where i.id_doc_reasons = 605"));
    // A new empty check, nothing left behind.
    EXPECT_TRUE(form->Check()->IsOpen());
    EXPECT_EQ(0, form->Check()->RowCount());
    EXPECT_FALSE(QFile::exists(stateFile()));
    EXPECT_FALSE(QFile::exists(CashCloserOf(*form)->HeaderFileName()));
}

TEST_F(CashCloseTest, DeviceFailingAtEachEntryPointStoresNothing)
{
    row(91, 100, 0, 0);
    form->Check()->FID_Payment = 501;
    form->SetCardsAutonomous(false);
    CashAction(*form, "ActionKredit")->trigger();
    for (const char* failing : {"CASH_CheckDevice", "CASH_GetNumbers", "RTLCC_Execute", "CASH_Execute", "RTLCC_Commit"}) {
        SCOPED_TRACE(failing);
        CloseHints();
        TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
        scripts.Recorder().Fails << QString::fromLatin1(failing);
        pressCheck();
        // A payment taken before the failure is printed and reused, never asked again.
        TModalAnswers answers({[](QDialog*) { return int(TConfirmCreditCardChequeStringForm::mrPrintAndGo); }});
        EXPECT_EQ(0, count("select count(*) from out_invoices"));
        EXPECT_EQ(0, count("select count(*) from in_payment_joins"));
        EXPECT_EQ(1, form->Check()->RowCount());
        // The next press with the device working prints what is left and stores the sale once.
        scripts.Recorder().Fails.clear();
        scripts.Recorder().Calls.clear();
        pressCheck();
        EXPECT_EQ(1, count("select count(*) from out_invoices"));
        EXPECT_EQ(1, count("select count(*) from in_payment_joins where id_in_payments = 501"));
        EXPECT_LE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size(), 1);
        EXPECT_LE(scripts.Recorder().CallsOf(QStringLiteral("RTLCC_Execute")).size(), 1);
        EXPECT_EQ(0, form->Check()->RowCount());
        exec("delete from out_invoices");
        addRow(*form->Check(), 91, 71, "1201", 100, 100, 1);
        form->Check()->FID_Payment = 501;
        CashAction(*form, "ActionKredit")->trigger();
    }
}

TEST_F(CashCloseTest, PrintedCheckOfADeadProgramIsStoredWhenAWindowOpens)
{
    TDeviceScripts scripts("cash_device.pas");
    row(91, 100, 0, 0);
    row(92, 40, 0, 0);
    form->Check()->FID_Payment = 999; // the store fails after the print
    pressCheck();
    ASSERT_EQ(0, count("select count(*) from out_invoices"));
    // As if the program had died here: the header made right, the window gone without a word.
    const QString headerFile = CashCloserOf(*form)->HeaderFileName();
    TCashSaleHeader header;
    ASSERT_TRUE(TCashSaleHeader::Load(headerFile, header));
    header.Params.ID_PAYMENT = 0;
    header.Save(headerFile);
    const QDateTime printTime = CashPrintStateOf(*form->Session()).PrintedGroups().value(0).Time;
    // The files as the dead program left them; the window goes.
    QMap<QString, QByteArray> files;
    for (const QString& name : {form->Session()->FileName(), stateFile(), headerFile}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        files.insert(name, f.readAll());
    }
    form.reset();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    scripts.Recorder().Calls.clear();

    openForm();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_EQ(2, count("select count(*) from out_invoices_rows"));
    EXPECT_EQ(printTime.time().toString(QStringLiteral("hh:mm:ss")),
              FIBQueryValue(QStringLiteral("select time_doc from out_invoices"), QVariantList{}, &db())
                  .toTime().toString(QStringLiteral("hh:mm:ss")));
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
    // Opening it again stores nothing twice.
    form.reset();
    openForm();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
}

TEST_F(CashCloseTest, WindowClosingACheckShot)
{
    TDeviceScripts scripts("cash_device.pas");
    row(91, 100, 601, 1);
    row(92, 40, 605, 2);
    form->resize(1100, 600);
    form->show();
    scripts.Recorder().Probe = [this] {
        saveShot(form.get(), "c49b-closing.png");
        return QString();
    };
    pressCheck();
    EXPECT_EQ(2, count("select count(*) from out_invoices"));
}

TEST_F(CashCloseDeskFailTest, StoreFailingAfterThePrintNeverPrintsOrChargesAgain)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100);
    check->Inputs.CardsOff = false;
    modes->PayType = TTypeClose::tcKredit;
    check->Inputs.PayType = TTypeClose::tcKredit;
    check->FID_Payment = 999; // no such payment: the store fails after the print
    const TCashCloseResult failed = close();
    EXPECT_EQ(TCashCloseResult::PrintedNotStored, failed.Kind);
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(texts(failed).contains(QStringLiteral("Сохранение чека розницы: "))) << texts(failed).toStdString();
    EXPECT_EQ(1, check->RowCount());
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("RTLCC_Execute")).size());

    check->FID_Payment = 0;
    EXPECT_TRUE(close().IsStored());
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("RTLCC_Execute")).size());
    EXPECT_EQ(0, check->RowCount());
}

TEST_F(CashCloseDeskFailTest, OnlyPrintedGroupsAreStoredAndTheRestPrintsNextTime)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 601, 1);
    row(92, 40, 605);
    // The second register check fails: the first is stored, the second stays in the check.
    r.Probe = [&] {
        if (r.CallsOf(QStringLiteral("CASH_Execute")).size() == 1)
            r.Fails << QStringLiteral("CASH_Execute");
        return QString();
    };
    close();
    EXPECT_EQ(1, count("select count(*) from out_invoices where id_doc_reasons = 601"));
    EXPECT_EQ(0, count("select count(*) from out_invoices where id_doc_reasons = 605"));
    ASSERT_EQ(1, check->RowCount());
    r.Probe = nullptr;
    r.Fails.clear();
    r.Calls.clear();
    close();
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(1, count("select count(*) from out_invoices where id_doc_reasons = 605"));
    EXPECT_EQ(2, count("select count(*) from out_invoices where check_guid is not null"));
    EXPECT_EQ(0, check->RowCount());
}

// A sale stored in part and killed before its stored rows left the unsaved-check file (the
// journal names them): the window that opens takes them out; the rest prints once and is stored
// under a GUID of its own, the stored part never again.
TEST_F(CashCloseDeskFailTest, PartStoredSaleKilledBeforeItsRowsLeftIsNeverStoredTwice)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 601, 1);
    const qint64 storedRow = check->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
    row(92, 40, 605);
    QByteArray bothRows;
    r.Probe = [&] {
        if (r.CallsOf(QStringLiteral("CASH_Execute")).size() == 1) {
            r.Fails << QStringLiteral("CASH_Execute");
            QFile f(session.FileName());
            if (f.open(QIODevice::ReadOnly))
                bothRows = f.readAll();
        }
        return QString();
    };
    close();
    ASSERT_EQ(1, count("select count(*) from out_invoices"));
    ASSERT_EQ(1, check->RowCount());
    ASSERT_FALSE(bothRows.isEmpty());
    // The state of the kill: the journal's line naming the stored row, the file with both rows.
    TCashPrintState left = CashPrintStateOf(session);
    left.StoredRows = {storedRow};
    left.Save(CashPrintStateFileName(session));
    {
        QFile f(session.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bothRows);
    }
    check->Close();
    ResolveInterruptedPrint(desk);
    EXPECT_TRUE(CashPrintStateOf(session).StoredRows.isEmpty());
    session.Restore(*check);
    ASSERT_EQ(1, check->RowCount());
    EXPECT_EQ(92, check->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    r.Probe = nullptr;
    r.Fails.clear();
    r.Calls.clear();
    EXPECT_FALSE(closer->StoreInterrupted());
    close();
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(2, count("select count(*) from out_invoices where doc_status = 1"));
    EXPECT_EQ(2, count("select count(distinct check_guid) from out_invoices"));
    EXPECT_EQ(2, count("select count(*) from out_invoices_rows"));
}

} // namespace

// A pay type put on that the client mode has no basis for (a price script's re-pricing) is refused
// by "ЧЕК" with its button's caption, before the print; back to cash the check closes.
TEST_F(CashCloseTest, APayTypeTheModeCannotUseIsRefusedByTheCheckKey)
{
    TMyDBIniFile(nullptr, *dm->Ini()).WriteString(QStringLiteral("common"), QStringLiteral("Pensionosnov"), QStringLiteral("601"));
    openForm();
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    row(91, 100, 0, 0);
    CashAction(*form, "ActionPension")->trigger();
    TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(*form);
    ASSERT_NE(nullptr, pay);
    pay->Modes().PayType = TTypeClose::tcKredit;
    pay->ActionDiskontExecute(nullptr);
    ASSERT_TRUE(CashAction(*form, "ActionKredit")->isChecked());
    CloseHints();
    pressCheck();
    EXPECT_TRUE(hints().contains(QStringLiteral("Использование \"Бк\" сейчас невозможно.\nЧек не будет сохранен")))
        << hints().toStdString();
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
    EXPECT_EQ(0, count("select count(*) from out_invoices"));

    CashAction(*form, "ActionNal")->trigger();
    pressCheck();
    EXPECT_EQ(1, scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(1, count("select count(*) from out_invoices where id_doc_reasons = 601"));
}

TEST_F(CashCloseTest, ChecksClosedInARowAreToldInOneNoticeUnlessThePreviousOneWasPinned)
{
    TDeviceScripts scripts("cash_device.pas");
    const auto closedNotices = [] { return HintTexts().filter(QStringLiteral("Чек закрыт: ")); };
    for (const double price : {100.0, 40.0, 30.0}) {
        row(91, price, 601, 1);
        pressCheck();
    }
    ASSERT_EQ(3, count("select count(*) from out_invoices where doc_status = 1"));
    QStringList told = closedNotices();
    ASSERT_EQ(1, told.size()) << hints().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Чек закрыт на сумму ") + CashTotalText(Currency::fromInt(30))))
        << told.first().toStdString();

    // A pinned notice keeps its check; the next one is told apart.
    TDesktopAlert* pinned = nullptr;
    for (TDesktopAlert* a : HintStack()->Alerts())
        if (a->HeaderText() == QStringLiteral("Чек закрыт"))
            pinned = a;
    ASSERT_NE(nullptr, pinned);
    ASSERT_FALSE(pinned->Buttons().isEmpty());
    pinned->Buttons().first()->click();
    row(91, 50, 601, 1);
    pressCheck();
    told = closedNotices();
    ASSERT_EQ(2, told.size()) << hints().toStdString();
    EXPECT_TRUE(told.first().contains(CashTotalText(Currency::fromInt(30)))) << told.first().toStdString();
    EXPECT_TRUE(told.last().contains(CashTotalText(Currency::fromInt(50)))) << told.last().toStdString();
}
