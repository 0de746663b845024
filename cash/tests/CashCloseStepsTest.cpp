// The steps of closing a check around the register and the store, each through "ЧЕК" of the window:
// a short payment refused, divided by the cashier's pay type or topped up by a client payment; the
// cashier messages; the alcohol hours; the coupon issued and printed; the after-save script; the
// internet order's status; the reserve journal written while storing; the sound of a stored check;
// "Уведомл." closing the check; the notice of the hourly discount at the end.
#include "cash/tests/CashCloseFixture.h"
#include "cash/tests/CashDeviceFixture.h"

#include "cash/CashCommands.h"
#include "cash/CashDialogs.h"
#include "cash/CashHooks.h"
#include "cash/CashMessagesForm.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashRegistration.h"
#include "cash/CashReserveJournal.h"
#include "cash/CashSounds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsScript.h"
#include "prices/EPreqEngineUnit.h"
#include "prices/PreqExportLinks.h"
#include "dbkit/kmIniUnitDB.h"
#include "testkit/ModalAnswers.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

// A missing file and an empty one both read as an empty string, so a test can take an empty result
// to mean that a script wrote nothing. Trimming also drops the line break a string list leaves at
// the end of what it saves.
QString readText(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Truncating lets a test replace a script under the same path. The assertion ends only this
// helper: after a failed open the calling test is marked failed but runs on.
void writeText(const QString& Path, const QString& Text)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text.toUtf8());
}

// The program's script engine over plain files, for the supplier's status script.
class TFileScripts final : public IPreqScripts
{
public:
    TfsScript* CreateScript(QObject* Owner) override
    {
        // The script is returned without source. The modules are added here, so they are in place
        // before LoadScript puts in the text that uses their types.
        auto* s = new TfsScript(Owner);
        s->AddRegisteredModules();
        return s;
    }
    void LoadScript(TfsScript* Script, const QString& FileName) override
    {
        QFile f(FileName);
        // A wrong path throws with the file's name in the text instead of leaving the script
        // empty, which would look like a script that does nothing.
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Скрипт ") + FileName + QStringLiteral(" не найден."));
        // Lines are cut at the line feed alone, which is how the tests write their scripts; a
        // carriage return would stay at the end of its line.
        Script->Lines = QString::fromUtf8(f.readAll()).split(u'\n');
    }
};

// Gives each test a window with the cash features registered and a temporary folder of its own for
// scripts and their output. The tests press "ЧЕК" and then look at the hints, the database, the
// register's recorded calls and the files the scripts wrote.
class CashCloseStepsTest : public CashCloseFixture
{
protected:
    void SetUp() override
    {
        // Both registrations come before the base set-up, because the tests use the window as soon
        // as that returns; registered later, the features would be missing while it is being
        // built.
        RegisterCash();
        RegisterCashCommandsFeature();
        CashCloseFixture::SetUp();
    }
    void TearDown() override
    {
        // These two scripts are held outside the fixture, so they are dropped here. Otherwise a
        // later test could run a script whose file lay in this test's folder.
        ResetCashCouponPrintScript();
        ResetRtlAfterSaveScript();
        CashCloseFixture::TearDown();
    }
    // Gives null when the window has no action of that name, so the caller asserts on the result
    // before using it.
    QAction* action(const char* Name) const { return form->findChild<QAction*>(QLatin1String(Name)); }
    // Rows of 100 and of 40 paid with 100.
    void shortCheck()
    {
        // The check comes to 140 against 100 received, which leaves the 40 that the tests look for
        // in the dialogs and in the stored rows.
        row(91, 100, 0, 0);
        row(92, 40, 0, 0);
        form->SetPaidSum(Currency::fromInt(100));
    }
    // Only builds the path; nothing is created, so a name may also stand for a file that is meant
    // to be absent.
    QString file(const char* Name) const { return dir.filePath(QString::fromLatin1(Name)); }

    // Made anew with the fixture object of each test and deleted with it, so output of one test
    // cannot be read by another.
    QTemporaryDir dir;
};

// One check is pressed three times. Both refusals must keep its rows and the sum received, since
// the last close divides that same check without entering it again.
TEST_F(CashCloseStepsTest, ShortPaymentIsRefusedOrDividedByThePayTypeTheCashierChooses)
{
    TDeviceScripts scripts("cash_device.pas");
    shortCheck();
    // Division not allowed: refused, nothing printed.
    pressCheck();
    EXPECT_TRUE(hints().contains(QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!"))) << hints().toStdString();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());

    // Written through the data module's store, whose cache the close reads.
    TMyDBIniFile(nullptr, *dm->Ini()).WriteBool(QStringLiteral("common"), QStringLiteral("CashCanDivideOther"), true);
    // Cancelled: refused again, the rows as they were.
    {
        TModalAnswers answers({[](QDialog* d) {
            EXPECT_NE(qobject_cast<TConfirmDivideCashOsnovForm*>(d), nullptr);
            return 2;
        }});
        // The first refusal left a hint with the same opening words. Without clearing it the
        // expectation below would pass even if this close said nothing.
        CloseHints();
        pressCheck();
        EXPECT_EQ(1, answers.Asked);
        EXPECT_TRUE(hints().contains(QStringLiteral("Чек отменен"))) << hints().toStdString();
        EXPECT_EQ(2, form->Check()->RowCount());
    }
    // The card takes the rest: only the pay types with a basis other than the chosen one are offered.
    bool cashOn = true, cardOn = false, cashlessOn = true;
    // The three flags start at the opposite of what is expected, so a dialog that never appears
    // fails the expectations instead of passing them by default.
    TModalAnswers answers({[&](QDialog* d) {
        auto* divide = qobject_cast<TConfirmDivideCashOsnovForm*>(d);
        cashOn = divide->BtnNal->isEnabled();
        cardOn = divide->BtnKredit->isEnabled();
        cashlessOn = divide->BtnBeznal->isEnabled();
        return int(TConfirmDivideCashOsnovForm::mrKredit);
    }});
    pressCheck();
    EXPECT_FALSE(cashOn);
    EXPECT_TRUE(cardOn);
    EXPECT_FALSE(cashlessOn) << "no basis for cashless";
    EXPECT_EQ(2, count("select count(*) from out_invoices where doc_status = 1")) << hints().toStdString();
    // The 100 received stays under the cash basis 601 and the missing 40 goes under 603, the
    // card's, so each invoice holds one of the two rows.
    EXPECT_EQ(100, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                         "i.id = r.id_out_invoices where i.id_doc_reasons = 601"));
    EXPECT_EQ(40, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                        "i.id = r.id_out_invoices where i.id_doc_reasons = 603"));
    // The recorder has been counting since the start of the test, so two calls mean one print for
    // each invoice and none from the two refused closes.
    EXPECT_EQ(2, scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(0, form->Check()->RowCount());
}

TEST_F(CashCloseStepsTest, ShortCertificatePaymentIsToppedUpByAClientPayment)
{
    TDeviceScripts scripts("cash_device.pas");
    TMyDBIniFile s(nullptr, *dm->Ini());
    s.WriteString(QStringLiteral("common"), QStringLiteral("Sertosnov"), QStringLiteral("605"));
    s.WriteInteger(QStringLiteral("common"), QStringLiteral("CashDivideSertMethod"), 2);
    // Called after the settings are written, so that the window's pay type actions take account of
    // the certificate basis 605 before the action is triggered.
    form->CheckPayTypeActions();
    shortCheck();
    {
        // Choosing the certificate offers the chooser of payments: none taken.
        TModalAnswers none({});
        CashAction(*form, "ActionSert")->trigger();
    }
    ASSERT_TRUE(CashAction(*form, "ActionSert")->isChecked());
    // Entered again after the change of pay type, so the close starts from 100 received whatever
    // that change did to the sum.
    form->SetPaidSum(Currency::fromInt(100));
    double offered = 0;
    bool sumLocked = false;
    // The cashier takes the rest as a client payment (its print and record are the dialog's own).
    TModalAnswers answers({[&](QDialog* d) {
        auto* topUp = qobject_cast<TCashAddMoneyClientForm*>(d);
        offered = topUp->EditSumma->value();
        sumLocked = !topUp->EditSumma->isEnabled();
        // Accepting with a payment id is all the close needs from the dialog; no payment is really
        // taken here, and 501 is the one the rows are joined to below.
        topUp->ResultID_Payment = 501;
        return int(QDialog::Accepted);
    }});
    pressCheck();
    EXPECT_DOUBLE_EQ(40, offered);
    EXPECT_TRUE(sumLocked);
    // Unlike a division between pay types, a top-up keeps the check in one invoice.
    EXPECT_EQ(1, count("select count(*) from out_invoices where doc_status = 1")) << hints().toStdString();
    // The row the payment covers is joined to it.
    EXPECT_EQ(40, count("select cast(sum(price * quantity) as integer) from in_payment_joins where id_in_payments = 501"));
}

TEST_F(CashCloseStepsTest, CashierMessagesStopOnceAndTheirCloseAnswerClosesTheCheck)
{
    TDeviceScripts scripts("cash_device.pas");
    // The links go first because their rows refer to the messages.
    exec("delete from cash_messages_links");
    exec("delete from cash_messages");
    exec("insert into cash_messages (id, msg_text, show_order) values (1, 'Предложите витамины', 1)");
    exec("insert into cash_messages_links (id, id_cash_messages, type_link, code_link) values (1, 1, 6, '71')");
    TMyDBIniFile(nullptr, &db()).WriteBool(QStringLiteral("common"), QStringLiteral("cashmessagesauto"), true);
    row(91, 100, 0, 0);
    {
        TModalAnswers stop({[](QDialog* d) {
            EXPECT_NE(qobject_cast<TGetCashMessagesForm*>(d), nullptr);
            // This answer stops the close, so nothing is stored, but the check remains open with
            // its row and the next press can store it.
            return 2;
        }});
        pressCheck();
        EXPECT_EQ(1, stop.Asked);
    }
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    // The next close does not ask again.
    {
        TModalAnswers none({});
        pressCheck();
        EXPECT_EQ(0, none.Asked);
    }
    EXPECT_EQ(1, count("select count(*) from out_invoices"));

    // "Уведомл." (F1) shows them on demand; its answer for closing closes the check at once.
    row(91, 100, 0, 0);
    QAction* messages = action("ActionCashMessages");
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->shortcut(), QKeySequence(QStringLiteral("F1")));
    EXPECT_TRUE(form->ToolBarButtons->actions().contains(messages));
    TModalAnswers close({[](QDialog*) { return 12; }});
    messages->trigger();
    // The count covers both the action and the close it starts: one question from the action, and
    // none from the close.
    EXPECT_EQ(1, close.Asked) << "the close does not ask again";
    EXPECT_EQ(2, count("select count(*) from out_invoices"));
}

TEST_F(CashCloseStepsTest, AlcoholOutsideItsHoursIsRefusedAtTheClose)
{
    TDeviceScripts scripts("cash_device.pas");
    row(91, 100, 0, 0);
    TMyDBIniFile s(nullptr, &db());
    // The filter and the hours are set after the row was added, so the refusal has to come from
    // the close itself and not from adding the goods.
    dm->Ini()->WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNNBeer"), QStringLiteral("120*"));
    s.SetEgaisMinTime(QTime(10, 0));
    s.SetEgaisMaxTime(QTime(22, 0));
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(23, 30)));
    pressCheck();
    EXPECT_TRUE(hints().contains(QStringLiteral("Запрещены продажи вино-водочных товаров, а также пива в это время")))
        << hints().toStdString();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
    // The same check is still open, so no row is added. 12:00 lies within 10:00 to 22:00, where
    // 23:30 did not.
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    pressCheck();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
}

TEST_F(CashCloseStepsTest, StoredCheckIssuesAndPrintsItsCouponAndRunsTheAfterSaveScript)
{
    TDeviceScripts scripts("cash_device.pas");
    exec("delete from discount_coupons");
    // Coupons are deleted before their types because each names its type. The sale below comes to
    // 150, which reaches the 100 of type 7 but not the 1000 of type 8.
    exec("delete from discount_coupon_types");
    exec("insert into discount_coupon_types (id, min_summary, discount_percent) values (7, 100, 5)");
    exec("insert into discount_coupon_types (id, min_summary, discount_percent) values (8, 1000, 10)");
    const QString coupon = file("coupon.pas"), couponOut = file("coupon.txt");
    writeText(coupon, QStringLiteral("var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                                     "  L.Add(VarDSC_CP_GUID + ';' + IntToStr(VarDSC_CP_T_ID) + ';' + VARCashNumberDoc + "
                                     "';' + IntToStr(Dataset.RecordCount));\n  L.SaveToFile('%1');\nend.")
                                  .arg(couponOut));
    const QString after = file("after.pas"), afterOut = file("after.txt");
    writeText(after, QStringLiteral("var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                                    "  L.Add(FloatToStr(RTLSummary) + ';' + RTLADDINFO + ';' + "
                                    "IntToStr(RTLDataset.RecordCount));\n  L.SaveToFile('%1');\nend.")
                                 .arg(afterOut));
    AppIniFile().SetCashDiscountCouponsPrintScript(coupon);
    AppIniFile().SetRTLAfterSaveScript(after);
    // The rows carry different bases, 601 and 605, so this one check is stored as two invoices
    // while the coupon and the after-save script still see it whole, with both rows.
    row(91, 100, 601, 1);
    row(92, 50, 605, 2);
    form->Check()->Inputs.AddInfo = QStringLiteral("card 77");
    form->Check()->InputsChanged();
    pressCheck();
    ASSERT_EQ(2, count("select count(*) from out_invoices where doc_status = 1")) << hints().toStdString();
    // One coupon of the type the sum reaches, with the first invoice, its code printed.
    const QList<QVariantList> issued =
        SelectRows(db(), QStringLiteral("select guid, id_discount_coupon_types, isdisabled from discount_coupons where "
                                        "id_out_invoices_generated is not null"));
    ASSERT_EQ(1, issued.size());
    EXPECT_EQ(7, issued[0][1].toLongLong());
    EXPECT_EQ(0, issued[0][2].toInt());
    const QStringList printed = readText(couponOut).split(u';');
    // Stops the test before the parts are indexed: if the script wrote no file, splitting the
    // empty text gives a single part.
    ASSERT_EQ(4, printed.size()) << readText(couponOut).toStdString() << hints().toStdString();
    EXPECT_EQ(issued[0][0].toString(), printed[0]);
    // A GUID without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(36, printed[0].size());
    EXPECT_EQ(QStringLiteral("7"), printed[1]);
    EXPECT_EQ(QStringLiteral("2"), printed[3]);
    EXPECT_EQ(QStringLiteral("150;card 77;2"), readText(afterOut));

    // A check that used a coupon earns none.
    QFile::remove(couponOut);
    exec("insert into discount_coupons (id, guid, id_discount_coupon_types) values (901, 'USED', 7)");
    row(91, 100, 0, 0);
    form->Check()->FDSC_CP_ID_USED = 901;
    pressCheck();
    EXPECT_EQ(1, count("select count(*) from discount_coupons where id_out_invoices_generated is not null"));
    EXPECT_EQ(1, count("select count(*) from discount_coupons where id = 901 and id_out_invoices_used is not null"));
    EXPECT_FALSE(QFile::exists(couponOut));

    // A script that fails is a warning; the sale is stored.
    writeText(after, QStringLiteral("begin\n  raise Exception.Create('после');\nend."));
    // The script loaded for the earlier sales is dropped, so that the next close takes the new
    // text from the file.
    ResetRtlAfterSaveScript();
    row(91, 100, 0, 0);
    pressCheck();
    // Two invoices from the first check and one from each of the two that followed; the failing
    // script did not undo the last.
    EXPECT_EQ(4, count("select count(*) from out_invoices where doc_status = 1"));
    EXPECT_TRUE(hints().contains(QStringLiteral("Ошибка при выполнении скрипта после сохранения"))) << hints().toStdString();
}

TEST_F(CashCloseStepsTest, CheckOfAnInternetOrderSendsItsSaleStatus)
{
    TDeviceScripts scripts("cash_device.pas");
    TFileScripts preqScripts;
    // Declared after the object it registers, so it is destroyed first and the registration never
    // outlives the object.
    const TRegistration<IPreqScripts> registration(&preqScripts);
    const QString supplier = file("supplier.pas"), calls = file("calls.txt");
    // The script's main block creates the list that the function adds to, so it has to run before
    // the function is called. The function records its status type and invoice id, then reports
    // success.
    writeText(supplier, QStringLiteral(R"(var L: TStringList;
function EPREQ_EXPORT_STATUS(StatusType: Integer; IdInvoice: Int64; var StatusResult: Integer;
  var StatusText: String; var ErrorMessage: String): Boolean;
begin
  L.Add(IntToStr(StatusType) + ' ' + IntToStr(IdInvoice));
  L.SaveToFile('%1');
  StatusResult := 1;
  StatusText := 'Продано';
  Result := True;
end;
begin
  L := TStringList.Create;
end.)")
                            .arg(calls));
    exec("delete from in_invoices_epreq_journal");
    exec("delete from in_invoices_epreq");
    exec("delete from orgs_adv");
    TEPreqEngine::SetParamScriptName(*dm, 23, supplier);
    row(91, 100, 0, 0);
    form->Check()->FID_IN_INVOICE = 81;
    form->SetInfoPreq(QStringLiteral("Заказ 77"));
    // Not sent unless the supplier asks for it from the cash desk.
    pressCheck();
    ASSERT_EQ(1, count("select count(*) from out_invoices")) << hints().toStdString();
    EXPECT_EQ(QString(), readText(calls));

    TEPreqEngine::SetParamAutoExportInCash(*dm, 23, true);
    // The stored check is gone, so the row, the link to invoice 81 and the order's text are
    // entered again for the new one.
    row(91, 100, 0, 0);
    form->Check()->FID_IN_INVOICE = 81;
    form->SetInfoPreq(QStringLiteral("Заказ 77"));
    pressCheck();
    EXPECT_EQ(2, count("select count(*) from out_invoices")) << hints().toStdString();
    // Status type 2 for invoice 81, as the script received them; the same type is then expected in
    // the order's own record.
    EXPECT_EQ(QStringLiteral("2 81"), readText(calls)) << hints().toStdString();
    EXPECT_EQ(2, count("select out_status_type from in_invoices_epreq where id = 81"));
}

TEST_F(CashCloseStepsTest, ReserveJournalOfLevelThreeAndTheSoundOfAStoredCheck)
{
    TDeviceScripts scripts("cash_device.pas");
    AppIniFile().SetCheckRosnJournal(3);
    AppIniFile().SetCheckSaveSpeak(true);
    AppIniFile().SetMinSummaSpeak(0);
    // The sound list names a file that is gone: asking for the sound shows it.
    TClientDataSet list;
    CashSounds::CreateSoundList(list);
    list.Append();
    list.FieldByName(QStringLiteral("Type"))->SetAsString(QStringLiteral("PageSave"));
    // Playing a sound leaves nothing a test can look at, so the file is missing on purpose and the
    // hint about it proves that the close asked for the sound.
    list.FieldByName(QStringLiteral("FileName"))->SetAsString(file("gone.wav"));
    list.Post();
    list.SaveToFile(AudioFilesFileName(), dfBinary);
    QAction* speak = form->findChild<QAction*>(QStringLiteral("CheckSpeak"));
    ASSERT_NE(speak, nullptr);
    speak->setChecked(true);
    // The journal is named by the day and may hold rows from earlier runs, which would spoil the
    // count of lines.
    QFile::remove(RosnJournalFileName(QDate::currentDate()));
    row(91, 100, 0, 0);
    pressCheck();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    const QString journal = readText(RosnJournalFileName(QDate::currentDate()));
    // The reader has trimmed the last line break, so the split gives no empty part at the end.
    EXPECT_EQ(2, journal.split(QStringLiteral("\r\n")).size()) << "header and one row";
    EXPECT_TRUE(hints().contains(QStringLiteral("Не найден файл: "))) << hints().toStdString();
}

// The end of a close tells the hourly discount that came into force.
TEST_F(CashCloseStepsTest, TheEndOfACloseTellsTheHourlyDiscountInForce)
{
    TDeviceScripts scripts("cash_device.pas");
    // A fixed clock keeps the result independent of the hour at which the test runs.
    dm->Discounts().SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
    // The limits are fractions of a day: 0.375 is 9:00 and 0.5 is 12:00, so the clock's 10:00
    // falls between them and the discount is in force.
    for (const auto& [key, value] : {std::pair{"CheckSkidki", "1"}, {"SkidkiProcent", "5"}, {"SkidkiMinTime", "0.375"},
                                     {"SkidkiMaxTime", "0.5"}})
        dm->Ini()->WriteString(QStringLiteral("common"), QString::fromLatin1(key), QString::fromLatin1(value));
    row(91, 100, 0, 0);
    pressCheck();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_TRUE(hints().contains(QStringLiteral("активизирована почасовая скидка 1"))) << hints().toStdString();
}

} // namespace
