// The rules of closing a check on the desk, driven by the check's header inputs and the closer: a
// short payment refused, divided or topped up; the refusals of the validation with their texts; the
// alcohol sale hours; the coupon a check earns; and the notices of the steps other units run, which
// come back in the result instead of being shown. Only the cashier's answers are the test host's.
// Through the window's "ЧЕК": its dialogs for those answers and its showing of the notices.
#include "cash/tests/CashCloseFixture.h"
#include "cash/tests/CashDeskFixture.h"

#include "cash/CashDialogs.h"
#include "cash/CashPrepayForms.h"
#include "testkit/ModalAnswers.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {

class CashCloseRulesTest : public CashDeskFixture
{
protected:
    TCashCheckInputs& in() { return check->Inputs; }
    // Rows of 100 and of 40.
    void twoRows()
    {
        row(91, 100);
        row(92, 40);
    }
};

// The received sum short of the check: refused, divided by the pay type the cashier chooses or
// topped up by a client payment, by the two settings; each case from a fresh check of 140 paid 100.
TEST_F(CashCloseRulesTest, AShortPaymentIsRefusedDividedOrToppedUpAsTheSettingsSay)
{
    const QString refused = QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!");
    const QString declined = QStringLiteral("Чек отменен: сумма оплаты меньше суммы чека!");
    const QString noBasis = QStringLiteral("Не определено основание для выбранного типа оплаты и модификатора клиента");
    shared->WriteString(QStringLiteral("common"), QStringLiteral("Sertosnov"), QStringLiteral("605"));
    const int cancelled = -1, card = int(TTypeClose::tcKredit), cashless = int(TTypeClose::tcBeznal);
    struct Case
    {
        const char* Name;
        bool Certificate;
        bool DivideOther;
        int SertMethod;
        const char* Asked; // the cashier's question, none: nothing may be asked
        int DividePayType;
        qint64 TopUpPayment;
        TCashCloseResult::TKind Kind;
        QString Message;
        int Seconds;
        qint64 Invoices;
    };
    const Case cases[] = {
        {"cash, division not allowed", false, false, 0, nullptr, cancelled, 0, TCashCloseResult::Refused, refused, 5, 0},
        {"cash, division cancelled", false, true, 0, "divide", cancelled, 0, TCashCloseResult::Refused, refused, 5, 0},
        {"cash, the card takes the rest", false, true, 0, "divide", card, 0, TCashCloseResult::Divided, QString(), 0, 2},
        {"cash, cashless without a basis", false, true, 0, "divide", cashless, 0, TCashCloseResult::Refused, noBasis, 10, 0},
        {"certificate, method 0", true, true, 0, nullptr, cancelled, 0, TCashCloseResult::Refused, refused, 5, 0},
        {"certificate, top-up declined", true, false, 2, "top-up", cancelled, 0, TCashCloseResult::Refused, declined, -1, 0},
        {"certificate, topped up", true, false, 2, "top-up", cancelled, 501, TCashCloseResult::Divided, QString(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        exec("delete from out_invoices_rows");
        exec("delete from out_invoices");
        exec("delete from in_payment_joins");
        shared->SetCashCanDivideOther(c.DivideOther);
        shared->SetCashDivideSertMethod(c.SertMethod);
        autonomousCheck();
        if (c.Certificate)
            certificate();
        twoRows();
        in().Paid = Currency::fromInt(100);
        host.Asked.clear();
        host.DividePayType = c.DividePayType;
        host.TopUpPayment = c.TopUpPayment;
        host.TopUpRest = Currency();
        const TCashCloseResult r = close();
        host.Asked.removeAll(QStringLiteral("wait: Идет оформление чека"));
        EXPECT_EQ(c.Asked ? QStringList{QString::fromLatin1(c.Asked)} : QStringList{}, host.Asked);
        if (c.Asked && QByteArray(c.Asked) == "top-up") {
            EXPECT_EQ(Currency::fromInt(40), host.TopUpRest) << "the rest of the check";
        }
        EXPECT_EQ(c.Kind, r.Kind) << texts(r).toStdString();
        EXPECT_EQ(c.Message, r.Message);
        EXPECT_EQ(c.Invoices, count("select count(*) from out_invoices where doc_status = 1"));
        EXPECT_TRUE(HintTexts().isEmpty()) << "the close shows nothing itself: " << HintTexts().join(u'\n').toStdString();
        if (c.Kind == TCashCloseResult::Refused) {
            ASSERT_FALSE(r.Notices.isEmpty());
            EXPECT_EQ(c.Message, r.Notices.first().Text);
            EXPECT_EQ(c.Seconds, r.Notices.first().Seconds);
            EXPECT_EQ(mtError, r.Notices.first().Type);
            EXPECT_EQ(2, check->RowCount()) << "the rows stay as they were";
        } else {
            EXPECT_EQ(0, check->RowCount());
        }
    }
    // Divided: the cash basis keeps what was paid, the card's basis the rest.
    shared->SetCashCanDivideOther(true);
    autonomousCheck();
    twoRows();
    in().Paid = Currency::fromInt(100);
    host.DividePayType = card;
    exec("delete from out_invoices_rows");
    exec("delete from out_invoices");
    ASSERT_TRUE(close().IsStored());
    EXPECT_EQ(100, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                         "i.id = r.id_out_invoices where i.id_doc_reasons = 601"));
    EXPECT_EQ(40, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                        "i.id = r.id_out_invoices where i.id_doc_reasons = 603"));
}

// Each refusal of the validation, with its text, kind and time; nothing stored, the check kept.
TEST_F(CashCloseRulesTest, EveryRefusalOfTheValidationComesBackWithItsText)
{
    exec("insert into discount_coupon_types (id, min_summary_use) values (1, 0)");
    exec("insert into discount_coupons (id, guid, id_discount_coupon_types) values (601, 'USED', 1)");
    struct Case
    {
        const char* Name;
        std::function<void()> Set;
        QString Text;
        QString Header;
        int Seconds;
        TMsgDlgType Type;
    };
    const auto recept = [this](const char* Seria, const char* Number, QDate Date) {
        return [=, this] {
            TCashCheckInputs& i = in();
            i.ReceptShown = true;
            i.ReceptSeria = QString::fromUtf8(Seria);
            i.ReceptNumber = QString::fromUtf8(Number);
            i.ReceptDate = Date;
        };
    };
    const auto field = [this](const char* Name, const QVariant& Value) {
        return [=, this] {
            TDataSet* rows = check->MainDS();
            rows->Edit();
            rows->FieldByName(QString::fromLatin1(Name))->SetAsVariant(Value);
            rows->Post();
        };
    };
    const QDate day(2026, 12, 1);
    const Case cases[] = {
        {"no series", recept(" ", "7", day), QStringLiteral("Не указана серия в обязательном рецепте"), QStringLiteral(" "), -1,
         mtWarning},
        {"no number", recept("АБ", "", day), QStringLiteral("Не указан номер в обязательном рецепте"), QStringLiteral(" "), -1,
         mtWarning},
        {"no date", recept("АБ", "7", QDate()), QStringLiteral("Не указана дата в обязательном рецепте"), QStringLiteral(" "), -1,
         mtWarning},
        {"a coupon in a client order",
         [this] {
             in().InfoPreq = QStringLiteral("З-1");
             check->FDSC_CP_ID_USED = 601;
         },
         QStringLiteral("Нельзя использовать купон на скидку для заявок"), QStringLiteral(" "), -1, mtWarning},
        {"no storage", [this] { check->CurrStorage = 0; },
         QStringLiteral("Склад по-умолчанию не указан, сохранение чека будет невозможно"), QStringLiteral("Ошибка сохранения"), 10,
         mtError},
        {"a row without goods", field("ID_GOODS", 0),
         QStringLiteral("Удалите из чека строки с неверными кодами товара! Возможно, пустые строки?"), QStringLiteral(" "), -1,
         mtError},
        {"a row without a quantity", field("QUANTITY", 0),
         QStringLiteral("Удалите из чека строки с нулевыми количествами! Пустое количество или пустые строки"),
         QStringLiteral(" "), -1, mtError},
        {"a row without its marks", field("NeedMark", true), QStringLiteral("Не на все позиции введены марки!"),
         QStringLiteral(" "), -1, mtError},
        {"a certificate with nothing received",
         [this] { certificate(); },
         QStringLiteral("Сумма \"получено\" не указана, операция остановлена"), QStringLiteral(" "), 5, mtError},
    };
    shared->WriteString(QStringLiteral("common"), QStringLiteral("Sertosnov"), QStringLiteral("605"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        autonomousCheck();
        row(91, 100);
        c.Set();
        const TCashCloseResult r = close();
        EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
        EXPECT_EQ(c.Text, r.Message);
        ASSERT_EQ(1, r.Notices.size()) << texts(r).toStdString();
        EXPECT_EQ(c.Header, r.Notices[0].Header);
        EXPECT_EQ(c.Seconds, r.Notices[0].Seconds);
        EXPECT_EQ(c.Type, r.Notices[0].Type);
        EXPECT_EQ(1, check->RowCount());
        EXPECT_TRUE(HintTexts().isEmpty()) << HintTexts().join(u'\n').toStdString();
    }
    EXPECT_EQ(0, count("select count(*) from out_invoices"));

    // An empty last row is dropped and the check closes.
    autonomousCheck();
    row(91, 100);
    addRow(*check, 0, 0, "", 0, 0, 0);
    const TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices_rows"));
}

// Alcohol and beer may be sold only within [egais] egaismintime .. egaismaxtime at the close.
TEST_F(CashCloseRulesTest, AlcoholIsSoldOnlyWithinItsHours)
{
    shared->WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNNBeer"), QStringLiteral("120*"));
    shared->SetEgaisMinTime(QTime(10, 0));
    shared->SetEgaisMaxTime(QTime(22, 0));
    autonomousCheck();
    row(91, 100);
    host.Time = QDateTime(QDate(2026, 12, 15), QTime(23, 30));
    TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    EXPECT_EQ(QStringLiteral("Запрещены продажи вино-водочных товаров, а также пива в это время"), r.Message);
    ASSERT_FALSE(r.Notices.isEmpty());
    EXPECT_EQ(10, r.Notices[0].Seconds);
    EXPECT_EQ(0, count("select count(*) from out_invoices"));

    host.Time = QDateTime(QDate(2026, 12, 15), QTime(12, 0));
    r = close();
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_TRUE(HintTexts().isEmpty()) << HintTexts().join(u'\n').toStdString();

    // Goods outside the filter sell at any hour.
    host.Time = QDateTime(QDate(2026, 12, 15), QTime(23, 30));
    row(92, 40);
    EXPECT_EQ(TCashCloseResult::Stored, close().Kind);
}

// A check earns the coupon of its sum when none was used and the coupon print script is set; an
// autonomous register stores it without printing it.
TEST_F(CashCloseRulesTest, ACheckEarnsTheCouponOfItsSum)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("coupon.pas")), printed = dir.filePath(QStringLiteral("coupon.txt"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Add(VarDSC_CP_GUID);\n"
                               "  L.SaveToFile('%1');\nend.")
                    .arg(printed)
                    .toUtf8());
    }
    exec("delete from discount_coupons");
    exec("delete from discount_coupon_types");
    exec("insert into discount_coupon_types (id, min_summary, discount_percent) values (7, 100, 5)");
    exec("insert into discount_coupon_types (id, min_summary, discount_percent) values (8, 1000, 10)");
    exec("insert into discount_coupons (id, guid, id_discount_coupon_types) values (901, 'USED', 7)");
    const auto issued = [] { return count("select count(*) from discount_coupons where id_out_invoices_generated is not null"); };
    struct Case
    {
        const char* Name;
        bool Script;
        qint64 Used;
        double Price;
        qint64 Issued;
    };
    const Case cases[] = {
        {"no print script", false, 0, 150, 0},
        {"a coupon used", true, 901, 150, 0},
        {"below the least sum", true, 0, 50, 0},
        {"the sum reaches type 7", true, 0, 150, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        AppIniFile().SetCashDiscountCouponsPrintScript(c.Script ? script : QString());
        autonomousCheck();
        row(91, c.Price);
        check->FDSC_CP_ID_USED = c.Used;
        const qint64 before = issued();
        const TCashCloseResult r = close();
        ASSERT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
        EXPECT_EQ(c.Issued, issued() - before);
    }
    EXPECT_EQ(1, count("select count(*) from discount_coupons where id_discount_coupon_types = 7 and isdisabled = 0 and "
                       "char_length(guid) = 36 and id_out_invoices_generated is not null"));
    EXPECT_FALSE(QFile::exists(printed)) << "an autonomous register prints no coupon";
    EXPECT_TRUE(check->FDSC_CP_GUID_GENERATED.isEmpty());
    EXPECT_EQ(0, check->FDSC_CP_T_ID_GENERATED);
}

// What the steps of other units tell (the EGAIS cheque, the register's refusal) comes back in the result, in order, and nothing is shown by the close itself.
TEST_F(CashCloseRulesTest, TheStepsOfOtherUnitsTellThroughTheResult)
{
    // A check with alcohol, EGAIS on and no EGAIS module: the cheque fails before the print.
    shared->SetEgaisRTL(true);
    shared->WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("120*"));
    TDeviceScripts scripts("cash_device.pas");
    autonomousCheck();
    in().KassaOff = false;
    row(91, 100);
    TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    const auto egais = std::find_if(r.Notices.cbegin(), r.Notices.cend(), [](const TCashNotice& n) {
        return n.Header == QStringLiteral("Ошибка при работе с модулем ЕГАИС (сохранение чека)");
    });
    ASSERT_NE(r.Notices.cend(), egais) << texts(r).toStdString();
    EXPECT_EQ(mtError, egais->Type);
    EXPECT_EQ(10, egais->Seconds);
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(HintTexts().isEmpty()) << HintTexts().join(u'\n').toStdString();

    // The register refusing the check: the print's own notice comes back, nothing is stored.
    shared->SetEgaisRTL(false);
    scripts.Recorder().Fails << QStringLiteral("CASH_Execute");
    autonomousCheck();
    in().KassaOff = false;
    row(91, 100);
    r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    ASSERT_EQ(1, r.Notices.size()) << texts(r).toStdString();
    EXPECT_EQ(QStringLiteral("Ошибка исполнения скрипта работы с кассой"), r.Notices[0].Header);
    EXPECT_TRUE(r.Notices[0].Text.contains(QStringLiteral("refused CASH_Execute"))) << texts(r).toStdString();
    EXPECT_EQ(mtError, r.Notices[0].Type);
    EXPECT_EQ(10, r.Notices[0].Seconds);
    EXPECT_TRUE(HintTexts().isEmpty()) << HintTexts().join(u'\n').toStdString();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(check->IsOpen());
}

// Through the window's "ЧЕК": the cashier's questions are its dialogs, and what the close tells
// is shown by the window.
class CashCloseRulesWindowTest : public CashCloseFixture
{
protected:
    TCashCheckInputs& in() { return form->Check()->Inputs; }
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    // A new window whose register is autonomous: the close stores without printing.
    void autonomousForm()
    {
        form.reset();
        openForm();
        in().KassaOff = true;
        in().CardsOff = true;
        CloseHints();
    }
    void twoRowsPaid100()
    {
        row(91, 100, 0, 0);
        row(92, 40, 0, 0);
        in().Paid = Currency::fromInt(100);
    }
};

// The rest of a short payment divided through the window's dialog, then topped up for a
// certificate through the client payment dialog with the rest, not editable.
TEST_F(CashCloseRulesWindowTest, TheShortPaymentQuestionsAreTheWindowsDialogs)
{
    shared().SetCashCanDivideOther(true);
    autonomousForm();
    twoRowsPaid100();
    {
        TModalAnswers answers({[](QDialog* d) {
            EXPECT_NE(nullptr, qobject_cast<TConfirmDivideCashOsnovForm*>(d));
            return int(TConfirmDivideCashOsnovForm::mrKredit);
        }});
        pressCheck();
        EXPECT_EQ(1, answers.Asked);
    }
    EXPECT_EQ(2, count("select count(*) from out_invoices where doc_status = 1"));
    EXPECT_EQ(40, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                        "i.id = r.id_out_invoices where i.id_doc_reasons = 603"));

    exec("delete from out_invoices_rows");
    exec("delete from out_invoices");
    shared().WriteString(QStringLiteral("common"), QStringLiteral("Sertosnov"), QStringLiteral("605"));
    shared().SetCashCanDivideOther(false);
    shared().SetCashDivideSertMethod(2);
    autonomousForm();
    form->CheckPayTypeActions();
    {
        TModalAnswers noPayment({});
        form->findChild<QAction*>(QStringLiteral("ActionSert"))->trigger();
    }
    ASSERT_EQ(TTypeClose::tcSert, in().PayType);
    twoRowsPaid100();
    {
        TModalAnswers answers({[](QDialog* d) {
            auto* dialog = qobject_cast<TCashAddMoneyClientForm*>(d);
            EXPECT_NE(nullptr, dialog);
            if (!dialog)
                return int(QDialog::Rejected);
            EXPECT_DOUBLE_EQ(40, dialog->EditSumma->value()) << "the rest of the check";
            EXPECT_FALSE(dialog->EditSumma->isEnabled());
            dialog->ResultID_Payment = 501;
            return int(QDialog::Accepted);
        }});
        pressCheck();
        EXPECT_EQ(1, answers.Asked);
    }
    EXPECT_EQ(1, count("select count(*) from out_invoices where doc_status = 1"));
    EXPECT_EQ(0, form->Check()->RowCount());
}

// The window's own checks and notices: the discount minimum of its pay modes, shown when the window
// shows the result; after a close the trade hours of alcohol; the
// register's refusal through "ЧЕК" is shown and the check stays open.
TEST_F(CashCloseRulesWindowTest, TheWindowShowsWhatTheCloseTells)
{
    shared().SetMinRosnSummaryForDiscount(500);
    autonomousForm();
    row(91, 100, 0, 0);
    const TCashCloseResult r = CashCloserOf(*form)->CloseCheck();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    ASSERT_EQ(1, r.Notices.size());
    EXPECT_TRUE(r.Notices[0].Text.startsWith(QStringLiteral("Текущими настройками запрещена скидка и модификация чека при сумме меньше")))
        << r.Notices[0].Text.toStdString();
    EXPECT_EQ(mtWarning, r.Notices[0].Type);
    EXPECT_TRUE(HintTexts().isEmpty()) << hints().toStdString();
    form->ShowCloseResult(r);
    EXPECT_TRUE(hints().contains(QStringLiteral("Текущими настройками запрещена скидка"))) << hints().toStdString();
    shared().SetMinRosnSummaryForDiscount(0);

    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNNBeer"), QStringLiteral("120*"));
    shared().SetEgaisMinTime(QTime(10, 0));
    shared().SetEgaisMaxTime(QTime(22, 0));
    autonomousForm();
    row(91, 100, 0, 0);
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(23, 30)));
    pressCheck();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    CloseHints();
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    pressCheck();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_TRUE(hints().contains(QStringLiteral("Торговля вино-водочными продуктами разрешена"))) << hints().toStdString();

    TDeviceScripts scripts("cash_device.pas");
    scripts.Recorder().Fails << QStringLiteral("CASH_Execute");
    autonomousForm();
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    in().KassaOff = false;
    row(91, 100, 0, 0);
    pressCheck();
    EXPECT_TRUE(hints().contains(QStringLiteral("refused CASH_Execute"))) << hints().toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_TRUE(form->Check()->IsOpen());
}

} // namespace
