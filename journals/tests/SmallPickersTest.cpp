/*
 * Drives the small modal dialogs of the journals without a user: the rational quantity, the
 * discount client, the sales contract and the manual defect request. A scoped modal answerer
 * receives each dialog as it is about to run, fills its boxes, presses a button and returns the
 * dialog's result, and the previous answerer comes back at the end of the scope. The tests then
 * compare the value given to the caller, the notices shown and, for the defect request, the stored
 * row. The discount client form is not run modally; its search is called directly.
 */
#include "journals/EditGetNNKOlUnit.h"
#include "journals/GetContractsOutUnit.h"
#include "journals/GetQuantityRationalUnit.h"
#include "journals/JournalsLinks.h"
#include "journals/SelectDiscountOrgUnit.h"
#include "journals/tests/CardsQueryFixture.h"

#include "dbkit/FbDataSet.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "services/NoticeHook.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

TEST(GetQuantityRationalTest, LimitsAndCancel)
{
    struct TCase
    {
        const char* Typed;
        TRational Max;
        bool CanZero;
        TRational Result;
        const char* Notice;
    };
    // A maximum of 0 means no limit: 1/3 passes with it, while 5 1/2 is refused against 5. The
    // typed text may be a whole number, a fraction or a mixed number. A permitted zero and a
    // refused entry both give 0, so the notice is what tells them apart.
    const TCase cases[] = {
        {"5", TRational(5, 1), false, TRational(5, 1), nullptr},
        {"5 1/2", TRational(5, 1), false, TRational(0, 1), "Максимально возможное количество для выбора здесь: 5"},
        {"0", TRational(0, 1), false, TRational(0, 1), "Необходимо выбрать положительное значение"},
        {"-1", TRational(0, 1), false, TRational(0, 1), "Необходимо выбрать положительное значение"},
        {"0", TRational(0, 1), true, TRational(0, 1), nullptr},
        {"1/3", TRational(0, 1), false, TRational(1, 3), nullptr},
        {"треть", TRational(0, 1), false, TRational(0, 1), "Неверно введено количество"},
    };
    for (const TCase& c : cases) {
        QStringList notices;
        // Collects the notices instead of showing them, so that each case can count its own.
        const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& text, const QString&, int, int) {
                                                  notices << text;
                                              }};
        const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
                                                        auto* f = static_cast<TGetQuantityRationalForm*>(d);
                                                        // The starting quantity 2/1 must appear as a plain
                                                        // "2", without a denominator.
                                                        EXPECT_EQ(QStringLiteral("2"), f->EditQNT->text());
                                                        f->EditQNT->setText(QString::fromUtf8(c.Typed));
                                                        f->BtnOk->click();
                                                        // After a refused entry the OK button leaves the
                                                        // dialog without an accepted result. The answerer
                                                        // then reports a rejection, as if the user had given
                                                        // up, so the call can return.
                                                        return f->result() == QDialog::Accepted ? int(QDialog::Accepted)
                                                                                                : int(QDialog::Rejected);
                                                    }};
        // 7 is neither the starting value nor an expected result, so it would show if the call
        // left the variable untouched. A refused entry has to set it to 0.
        TRational result(7, 1);
        GetQuantityRational(TRational(2, 1), c.Max, c.CanZero, result);
        EXPECT_EQ(c.Result, result) << c.Typed;
        if (c.Notice) {
            ASSERT_EQ(1, notices.size()) << c.Typed;
            EXPECT_EQ(QString::fromUtf8(c.Notice), notices[0]) << c.Typed;
        } else {
            EXPECT_TRUE(notices.isEmpty()) << c.Typed;
        }
    }
}

// The card file's picker takes the typed rational through the program's links: false when
// cancelled, the value kept; the caller's maximum holds.
TEST(GetQuantityRationalTest, CardsPickerThroughTheLinks)
{
    TJournalsLinks links;
    // The call goes through the interface, the way the card file sees the picker, and not through
    // the dialog's own function.
    ICardsQuantityPicker& picker = links;
    // The returned lambda outlives this call, so it copies the text pointer and the flag;
    // references to them would dangle by the time the dialog opens.
    auto answer = [](const char* Typed, bool Accept) {
        return [=](QDialog* d) {
            auto* f = static_cast<TGetQuantityRationalForm*>(d);
            f->EditQNT->setText(QString::fromUtf8(Typed));
            if (!Accept)
                return int(QDialog::Rejected);
            f->BtnOk->click();
            return f->result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    };
    // Carried through all three blocks: 1 becomes 1/3 on acceptance and must still be 1/3 after
    // the cancel. This differs from the plain function above, which leaves 0 when nothing is
    // accepted.
    TRational value(1, 1);
    {
        const TScopedSetting<TModalAnswerer> a{SetModalAnswerer, answer("1/3", true)};
        EXPECT_TRUE(picker.GetQuantityRational(nullptr, QString(), value, TRational(4, 1)));
        EXPECT_EQ(TRational(1, 3), value);
    }
    {
        const TScopedSetting<TModalAnswerer> a{SetModalAnswerer, answer("2", false)};
        EXPECT_FALSE(picker.GetQuantityRational(nullptr, QString(), value, TRational(4, 1)));
        EXPECT_EQ(TRational(1, 3), value);
    }
    {
        // 5 exceeds the maximum of 4 and raises a notice. It is swallowed here, as its text is
        // covered by the test above.
        const TScopedSetting<NoticeFunc> quiet{SetNoticeFunc, [](const QString&, const QString&, int, int) {}};
        const TScopedSetting<TModalAnswerer> a{SetModalAnswerer, answer("5", true)};
        EXPECT_FALSE(picker.GetQuantityRational(nullptr, QString(), value, TRational(4, 1)));
    }
}

// TEST_F takes the suite's name from the fixture class, so this empty class gives these tests
// their own name on the shared card data.
class SelectDiscountOrgTest : public CardsQueryFixture
{
};

TEST_F(SelectDiscountOrgTest, SearchByBarcodeNumberAndNameWords)
{
    exec("insert into orgs(id, name, is_cash_client, barcode) values (2001, 'Иванов Петр', 1, '2000000000017')");
    exec("insert into orgs(id, name, is_cash_client) values (2002, 'ПЕТРОВ иван', 1)");
    exec("insert into orgs(id, name, is_cash_client) values (2003, 'O''Брайен 100%', 1)");
    // The one row that is not a discount client. Its name fits the two-word search, so it shows
    // whether the restriction works.
    exec("insert into orgs(id, name, is_cash_client) values (2004, 'Иван Петров', 0)");
    exec("insert into orgs(id, name, is_cash_client) values (2005, 'Сто процентов 100 шт', 1)");
    struct TCase
    {
        const char* Barcode;
        const char* Code;
        const char* Name;
        std::vector<qint64> Expected;
    };
    // A barcode is found by its last digits. The words of a name match regardless of case but in
    // the typed order: two words find 2001 and not 2002, where they stand the other way round,
    // while the second word alone finds both. The quote, percent and underscore are taken
    // literally: "100%" finds 2003 but not 2005, and "_" finds nothing instead of every name.
    const TCase cases[] = {
        {"0000017", "", "", {2001}},
        {"", "2002", "", {2002}},
        {"", "", "иван петр", {2001}},
        {"", "", "петр", {2001, 2002}},
        {"", "", "O'Брайен", {2003}},
        {"", "", "100%", {2003}},
        {"", "", "_", {}},
    };
    TSelectDiscountOrgForm form(*dm);
    form.SetOnlyDiscount(true);
    EXPECT_EQ(QStringLiteral("Выбор клиента дисконтной программы"), form.windowTitle());
    for (const TCase& c : cases) {
        // All three boxes are set in each case, since text left from the case before would narrow
        // the search.
        form.EditBarcode->setText(QString::fromUtf8(c.Barcode));
        form.EditCode->setText(QString::fromUtf8(c.Code));
        form.EditName->setText(QString::fromUtf8(c.Name));
        form.Search();
        std::vector<qint64> ids;
        ASSERT_TRUE(form.Query->Active()) << c.Name;
        for (form.Query->First(); !form.Query->Eof(); form.Query->Next())
            ids.push_back(form.Query->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        // The order of the list is not under test, so the ids are sorted to match the expected
        // ones.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(c.Expected, ids) << c.Barcode << c.Code << c.Name;
    }
    // Every contractor when not only the discount clients.
    form.SetOnlyDiscount(false);
    form.EditName->setText(QStringLiteral("иван петр"));
    form.Search();
    // 2001 as before, and now 2004 too, which is no discount client.
    EXPECT_EQ(2, form.Query->RecordCount());
    // A scanned card searches at once.
    form.EditName->clear();
    // Takes the code as the scanner delivers it: it lands in the barcode box and the search runs
    // without a call to Search(). The name was emptied first so that it can't affect the result.
    form.ScannedCode(QStringLiteral("2000000000017"));
    ASSERT_EQ(1, form.Query->RecordCount());
    EXPECT_EQ(2001, form.Query->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    EXPECT_EQ(QStringLiteral("2000000000017"), form.EditBarcode->text());
}

class GetContractsOutTest : public CardsQueryFixture
{
};

TEST_F(GetContractsOutTest, ChoiceNoChoiceAndCancel)
{
    // The expected lists name each contract, so rows already in the table would upset them.
    exec("delete from out_orgs_contracts");
    exec("insert into orgs(id, name, is_out_orgs) values (3001, 'Покупатель 1', 1)");
    exec("insert into orgs(id, name, is_out_orgs) values (3002, 'Покупатель 2', 1)");
    exec("insert into out_orgs_contracts(id, id_orgs, number_doc, date_doc) values (1, 3001, 'Д-1', '2026-01-01')");
    exec("insert into out_orgs_contracts(id, id_orgs, number_doc, date_doc) values (2, 3002, 'Д-2', '2026-02-01')");
    exec("insert into out_orgs_contracts(id, id_orgs, number_doc, date_doc) values (3, 3001, 'Д-3', '2026-03-01')");
    struct TCase
    {
        const char* Name;
        qint64 Org;
        qint64 Contract;
        std::function<int(TGetContractsOutForm&)> Press;
        std::vector<qint64> Listed;
        qint64 Result;
    };
    // Organisation 0 lists the contracts of all buyers, and contract 0 means none is given, so the
    // newest one, 3, is current. "No choice" returns 0, while cancelling returns the contract
    // passed in, here 1; the caller can tell the two apart.
    const TCase cases[] = {
        {"every contract, newest first; the given one current", 0, 2,
         [](TGetContractsOutForm& f) { f.BtnSelect->click(); return f.result(); }, {3, 2, 1}, 2},
        {"one organisation's", 3001, 0,
         [](TGetContractsOutForm& f) { f.BtnSelect->click(); return f.result(); }, {3, 1}, 3},
        {"without a choice", 3001, 1,
         [](TGetContractsOutForm& f) { f.BtnNone->click(); return f.result(); }, {3, 1}, 0},
        {"cancelled", 3001, 1, [](TGetContractsOutForm&) { return int(QDialog::Rejected); }, {3, 1}, 1},
    };
    for (const TCase& c : cases) {
        std::vector<qint64> listed;
        const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
                                                        auto* f = static_cast<TGetContractsOutForm*>(d);
                                                        // Walking through the list moves the current row,
                                                        // and the select button takes the current one.
                                                        // Without the bookmark the first case would not
                                                        // return contract 2, which the dialog had made
                                                        // current.
                                                        const TBookmark mark = f->Query->GetBookmark();
                                                        for (f->Query->First(); !f->Query->Eof(); f->Query->Next())
                                                            listed.push_back(f->Query->FieldByName(QStringLiteral("ID"))->AsLargeInt());
                                                        f->Query->GotoBookmark(mark);
                                                        return c.Press(*f);
                                                    }};
        EXPECT_EQ(c.Result, GetContractOutID(*dm, true, c.Contract, c.Org)) << c.Name;
        EXPECT_EQ(c.Listed, listed) << c.Name;
    }
    // An empty list: a notice, and the dialog stays.
    exec("delete from out_orgs_contracts");
    TGetContractsOutForm form(*dm);
    // With no contracts left there is no row to return, so pressing select must not close the
    // dialog with an accepted result.
    form.SetOrgID(3001);
    form.BtnSelect->click();
    ASSERT_EQ(1, notices.size());
    EXPECT_EQ(QStringLiteral("Таблица договоров пуста"), notices[0].Text);
    EXPECT_EQ(0, form.result());
}

TEST_F(GetContractsOutTest, ManualDefectRequest)
{
    exec("delete from defecture_manual");
    TEditGetNNKolDialog dialog;
    // Makes the dialog available to the goods service for the length of this test. It is declared
    // after the dialog, so it is withdrawn before the dialog is destroyed.
    const TRegistration<IEditGetNNKolDialog> registration(&dialog);
    QString shownName;
    const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
                                                    auto* f = static_cast<TEditGetNNKolForm*>(d);
                                                    // The name is copied out here because the form may
                                                    // be gone once the call returns.
                                                    shownName = f->LabTovarName->text();
                                                    EXPECT_EQ(1, f->EditKol->minimum());
                                                    EXPECT_EQ(10000000, f->EditKol->maximum());
                                                    f->EditKol->setValue(5);
                                                    // The outer spaces are there to be trimmed: the
                                                    // stored comment is expected without them.
                                                    f->EditComment->setText(QStringLiteral("  срочно  "));
                                                    f->BtnOk->click();
                                                    return f->result();
                                                }};
    // Runs the whole path: the service opens the registered dialog, the answerer fills it in, and
    // the accepted quantity and comment are written for this goods item and storage.
    dm->Goods().AddToManualDefect(11, kStorageA);
    EXPECT_EQ(QStringLiteral("Анальгин"), shownName);
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select id_goods, id_storage, quantity, comments from defecture_manual"), {}, &db());
    // An ASSERT, because the lines below index the four columns and must not run on a shorter
    // list.
    ASSERT_EQ(4, row.size());
    EXPECT_EQ(11, row[0].toLongLong());
    EXPECT_EQ(kStorageA, row[1].toLongLong());
    EXPECT_EQ(5, row[2].toInt());
    EXPECT_EQ(QStringLiteral("срочно"), row[3].toString());
}
