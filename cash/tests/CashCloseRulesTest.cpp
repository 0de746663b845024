// The rules of closing a check, driven by the check's header inputs and the closer: a short payment
// refused, divided or topped up; the refusals of the validation with their texts; the alcohol sale
// hours; the coupon a check earns; and the notices of the steps other units run, which come back in
// the result instead of being shown. Only the cashier's modal answers are faked.
#include "cash/tests/CashCloseFixture.h"
#include "cash/tests/CashDeviceFixture.h"

#include "cash/CashDialogs.h"
#include "cash/CashPrepayForms.h"
#include "testkit/ModalAnswers.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {

class CashCloseRulesTest : public CashCloseFixture
{
protected:
    TCashCloseResult close() { return CashCloserOf(*form)->CloseCheck(); }
    TCashCheckInputs& in() { return form->Check()->Inputs; }
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    // A new window whose register is autonomous: the close stores without printing.
    void autonomousForm()
    {
        form.reset();
        openForm();
        in().KassaOff = true;
        in().CardsOff = true;
    }
    // Rows of 100 and of 40.
    void twoRows()
    {
        row(91, 100, 0, 0);
        row(92, 40, 0, 0);
    }
    static QString texts(const TCashCloseResult& R)
    {
        QStringList t;
        for (const TCashNotice& n : R.Notices)
            t << n.Header + QStringLiteral(": ") + n.Text;
        return t.join(u'\n');
    }
    // The certificate chosen as the cashier chooses it, with no client payment taken.
    void chooseCertificate()
    {
        form->CheckPayTypeActions();
        TModalAnswers noPayment({});
        form->findChild<QAction*>(QStringLiteral("ActionSert"))->trigger();
        ASSERT_EQ(TTypeClose::tcSert, in().PayType);
    }
};

// The received sum short of the check: refused, divided by the pay type the cashier chooses or
// topped up by a client payment, by the two settings; each case from a fresh check of 140 paid 100.
TEST_F(CashCloseRulesTest, AShortPaymentIsRefusedDividedOrToppedUpAsTheSettingsSay)
{
    const QString refused = QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!");
    const QString declined = QStringLiteral("Чек отменен: сумма оплаты меньше суммы чека!");
    const QString noBasis = QStringLiteral("Не определено основание для выбранного типа оплаты и модификатора клиента");
    shared().WriteString(QStringLiteral("common"), QStringLiteral("Sertosnov"), QStringLiteral("605"));
    struct Case
    {
        const char* Name;
        bool Certificate;
        bool DivideOther;
        int SertMethod;
        std::function<int(QDialog*)> Answer; // none: no dialog may open
        TCashCloseResult::TKind Kind;
        QString Message;
        int Seconds;
        qint64 Invoices;
    };
    const auto divideBy = [](int Result) {
        return [Result](QDialog* d) {
            EXPECT_NE(nullptr, qobject_cast<TConfirmDivideCashOsnovForm*>(d));
            return Result;
        };
    };
    const auto topUp = [](qint64 Payment) {
        return [Payment](QDialog* d) {
            auto* dialog = qobject_cast<TCashAddMoneyClientForm*>(d);
            EXPECT_NE(nullptr, dialog);
            if (!dialog)
                return int(QDialog::Rejected);
            EXPECT_DOUBLE_EQ(40, dialog->EditSumma->value()) << "the rest of the check";
            EXPECT_FALSE(dialog->EditSumma->isEnabled());
            dialog->ResultID_Payment = Payment;
            return int(Payment ? QDialog::Accepted : QDialog::Rejected);
        };
    };
    const Case cases[] = {
        {"cash, division not allowed", false, false, 0, nullptr, TCashCloseResult::Refused, refused, 5, 0},
        {"cash, division cancelled", false, true, 0, divideBy(2), TCashCloseResult::Refused, refused, 5, 0},
        {"cash, the card takes the rest", false, true, 0, divideBy(TConfirmDivideCashOsnovForm::mrKredit),
         TCashCloseResult::Divided, QString(), 0, 2},
        {"cash, cashless without a basis", false, true, 0, divideBy(TConfirmDivideCashOsnovForm::mrBeznal),
         TCashCloseResult::Refused, noBasis, 10, 0},
        {"certificate, method 0", true, true, 0, nullptr, TCashCloseResult::Refused, refused, 5, 0},
        {"certificate, top-up declined", true, false, 2, topUp(0), TCashCloseResult::Refused, declined, -1, 0},
        {"certificate, topped up", true, false, 2, topUp(501), TCashCloseResult::Divided, QString(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        exec("delete from out_invoices_rows");
        exec("delete from out_invoices");
        exec("delete from in_payment_joins");
        shared().SetCashCanDivideOther(c.DivideOther);
        shared().SetCashDivideSertMethod(c.SertMethod);
        autonomousForm();
        if (c.Certificate)
            chooseCertificate();
        twoRows();
        in().Paid = Currency::fromInt(100);
        TModalAnswers answers(c.Answer ? QList<std::function<int(QDialog*)>>{c.Answer}
                                       : QList<std::function<int(QDialog*)>>{});
        const TCashCloseResult r = close();
        EXPECT_EQ(c.Answer ? 1 : 0, answers.Asked);
        EXPECT_EQ(c.Kind, r.Kind) << texts(r).toStdString();
        EXPECT_EQ(c.Message, r.Message);
        EXPECT_EQ(c.Invoices, count("select count(*) from out_invoices where doc_status = 1"));
        EXPECT_TRUE(HintTexts().isEmpty()) << "the close shows nothing itself: " << hints().toStdString();
        if (c.Kind == TCashCloseResult::Refused) {
            ASSERT_FALSE(r.Notices.isEmpty());
            EXPECT_EQ(c.Message, r.Notices.first().Text);
            EXPECT_EQ(c.Seconds, r.Notices.first().Seconds);
            EXPECT_EQ(mtError, r.Notices.first().Type);
            EXPECT_EQ(2, form->Check()->RowCount()) << "the rows stay as they were";
        } else {
            EXPECT_EQ(0, form->Check()->RowCount());
        }
    }
    // Divided: the cash basis keeps what was paid, the card's basis the rest.
    shared().SetCashCanDivideOther(true);
    autonomousForm();
    twoRows();
    in().Paid = Currency::fromInt(100);
    TModalAnswers card({divideBy(TConfirmDivideCashOsnovForm::mrKredit)});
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
        std::function<void(TCashForm&)> Set;
        QString Text;
        QString Header;
        int Seconds;
        TMsgDlgType Type;
    };
    const auto recept = [](const char* Seria, const char* Number, QDate Date) {
        return [=](TCashForm& f) {
            TCashCheckInputs& i = f.Check()->Inputs;
            i.ReceptShown = true;
            i.ReceptSeria = QString::fromUtf8(Seria);
            i.ReceptNumber = QString::fromUtf8(Number);
            i.ReceptDate = Date;
        };
    };
    const auto field = [](const char* Name, const QVariant& Value) {
        return [=](TCashForm& f) {
            TDataSet* rows = f.MainDS();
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
         [](TCashForm& f) {
             f.Check()->Inputs.InfoPreq = QStringLiteral("З-1");
             f.Check()->FDSC_CP_ID_USED = 601;
         },
         QStringLiteral("Нельзя использовать купон на скидку для заявок"), QStringLiteral(" "), -1, mtWarning},
        {"no storage", [](TCashForm& f) { f.Check()->CurrStorage = 0; },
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
         [this](TCashForm&) { chooseCertificate(); },
         QStringLiteral("Сумма \"получено\" не указана, операция остановлена"), QStringLiteral(" "), 5, mtError},
    };
    shared().WriteString(QStringLiteral("common"), QStringLiteral("Sertosnov"), QStringLiteral("605"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        autonomousForm();
        row(91, 100, 0, 0);
        c.Set(*form);
        const TCashCloseResult r = close();
        EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
        EXPECT_EQ(c.Text, r.Message);
        ASSERT_EQ(1, r.Notices.size()) << texts(r).toStdString();
        EXPECT_EQ(c.Header, r.Notices[0].Header);
        EXPECT_EQ(c.Seconds, r.Notices[0].Seconds);
        EXPECT_EQ(c.Type, r.Notices[0].Type);
        EXPECT_EQ(1, form->Check()->RowCount());
        EXPECT_TRUE(HintTexts().isEmpty()) << hints().toStdString();
    }
    EXPECT_EQ(0, count("select count(*) from out_invoices"));

    // An empty last row is dropped and the check closes.
    autonomousForm();
    row(91, 100, 0, 0);
    addRow(*form->Check(), 0, 0, "", 0, 0, 0);
    const TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices_rows"));
}

// Alcohol and beer may be sold only within [egais] egaismintime .. egaismaxtime at the close; the
// notice of the trade hours that follows the close is the result's too.
TEST_F(CashCloseRulesTest, AlcoholIsSoldOnlyWithinItsHours)
{
    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNNBeer"), QStringLiteral("120*"));
    shared().SetEgaisMinTime(QTime(10, 0));
    shared().SetEgaisMaxTime(QTime(22, 0));
    autonomousForm();
    CloseHints(); // the window's own notice of the hours at its creation
    row(91, 100, 0, 0);
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(23, 30)));
    TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    EXPECT_EQ(QStringLiteral("Запрещены продажи вино-водочных товаров, а также пива в это время"), r.Message);
    ASSERT_FALSE(r.Notices.isEmpty());
    EXPECT_EQ(10, r.Notices[0].Seconds);
    EXPECT_EQ(0, count("select count(*) from out_invoices"));

    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    r = close();
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    EXPECT_TRUE(texts(r).contains(QStringLiteral("Торговля вино-водочными продуктами разрешена"))) << texts(r).toStdString();
    EXPECT_TRUE(HintTexts().isEmpty()) << hints().toStdString();

    // Goods outside the filter sell at any hour.
    form->SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(23, 30)));
    row(92, 40, 0, 0);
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
        autonomousForm();
        row(91, c.Price, 0, 0);
        form->Check()->FDSC_CP_ID_USED = c.Used;
        const qint64 before = issued();
        const TCashCloseResult r = close();
        ASSERT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
        EXPECT_EQ(c.Issued, issued() - before);
    }
    EXPECT_EQ(1, count("select count(*) from discount_coupons where id_discount_coupon_types = 7 and isdisabled = 0 and "
                       "char_length(guid) = 36 and id_out_invoices_generated is not null"));
    EXPECT_FALSE(QFile::exists(printed)) << "an autonomous register prints no coupon";
    EXPECT_TRUE(form->Check()->FDSC_CP_GUID_GENERATED.isEmpty());
    EXPECT_EQ(0, form->Check()->FDSC_CP_T_ID_GENERATED);
}

// What the steps of other units tell (the discount minimum, the EGAIS cheque) comes back in the
// result, in order, and nothing is shown until the window shows the result.
TEST_F(CashCloseRulesTest, TheStepsOfOtherUnitsTellThroughTheResult)
{
    shared().SetMinRosnSummaryForDiscount(500);
    autonomousForm();
    row(91, 100, 0, 0);
    TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    ASSERT_EQ(1, r.Notices.size()) << texts(r).toStdString();
    EXPECT_TRUE(r.Notices[0].Text.startsWith(QStringLiteral("Текущими настройками запрещена скидка и модификация чека при сумме меньше")))
        << r.Notices[0].Text.toStdString();
    EXPECT_EQ(mtWarning, r.Notices[0].Type);
    EXPECT_TRUE(HintTexts().isEmpty()) << hints().toStdString();
    form->ShowCloseResult(r);
    EXPECT_TRUE(hints().contains(QStringLiteral("Текущими настройками запрещена скидка"))) << hints().toStdString();
    CloseHints();

    // A check with alcohol, EGAIS on and no EGAIS module: the cheque fails before the print.
    shared().SetMinRosnSummaryForDiscount(0);
    shared().SetEgaisRTL(true);
    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("120*"));
    TDeviceScripts scripts("cash_device.pas");
    autonomousForm();
    in().KassaOff = false;
    row(91, 100, 0, 0);
    r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    const auto egais = std::find_if(r.Notices.cbegin(), r.Notices.cend(), [](const TCashNotice& n) {
        return n.Header == QStringLiteral("Ошибка при работе с модулем ЕГАИС (сохранение чека)");
    });
    ASSERT_NE(r.Notices.cend(), egais) << texts(r).toStdString();
    EXPECT_EQ(mtError, egais->Type);
    EXPECT_EQ(10, egais->Seconds);
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(HintTexts().isEmpty()) << hints().toStdString();

    // The register refusing the check: the print's own notice comes back, nothing is stored, and
    // through "ЧЕК" the window shows it.
    shared().SetEgaisRTL(false);
    scripts.Recorder().Fails << QStringLiteral("CASH_Execute");
    autonomousForm();
    in().KassaOff = false;
    row(91, 100, 0, 0);
    r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    ASSERT_EQ(1, r.Notices.size()) << texts(r).toStdString();
    EXPECT_EQ(QStringLiteral("Ошибка исполнения скрипта работы с кассой"), r.Notices[0].Header);
    EXPECT_TRUE(r.Notices[0].Text.contains(QStringLiteral("refused CASH_Execute"))) << texts(r).toStdString();
    EXPECT_EQ(mtError, r.Notices[0].Type);
    EXPECT_EQ(10, r.Notices[0].Seconds);
    EXPECT_TRUE(HintTexts().isEmpty()) << hints().toStdString();
    pressCheck();
    EXPECT_TRUE(hints().contains(QStringLiteral("refused CASH_Execute"))) << hints().toStdString();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(form->Check()->IsOpen());
}

} // namespace
