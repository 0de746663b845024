/*
 * Tests the window that lists the batches of one product, first by itself and then as a picker for
 * outgoing invoices. Loading is driven by setting the goods id, with the storage and the balance
 * filter narrowing the list, and the window's choices are kept in the settings between instances.
 * As a picker it returns a batch and a flag that says whether the full quantity is wanted. The
 * last test follows that answer into the outgoing invoice, where a row is split. Modal windows are
 * operated by a zero timer queued before the call that opens them.
 */
#include "journals/GetJoinKartUnit.h"

#include "journals/tests/CardsQueryFixture.h"

#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "journals/JournalsRegistration.h"
#include "testkit/TestUser.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

class GetJoinKartTest : public CardsQueryFixture
{
protected:
    void SetUp() override
    {
        RegisterInvoicesOut();
        RegisterJournals();
        CardsQueryFixture::SetUp();
        // The window stores its choices in this section; it is erased before and after each test,
        // so that every test starts from the defaults.
        AppIniFile().EraseSection(QStringLiteral("TGetJoinKartForm"));
        syncBalances();
    }
    void TearDown() override
    {
        AppIniFile().EraseSection(QStringLiteral("TGetJoinKartForm"));
        CardsQueryFixture::TearDown();
    }
    // The batches' balances as the rows carry them.
    static void syncBalances()
    {
        // Has to be run again after a test adds a batch, or the new row does not carry its balance
        // from the register.
        exec("update in_invoices_rows r set balance = (select balance from in_invoices_rows_reg g where g.id = r.id), "
             "balance_dnmr = 1");
    }
    std::unique_ptr<TGetJoinKartForm> newForm(qint64 Storage = 0)
    {
        auto f = std::make_unique<TGetJoinKartForm>();
        f->SetDM(dm.get());
        // Set before any goods id, because setting the goods loads the list; 0 means every
        // storage.
        f->ThIDStorage = Storage;
        return f;
    }
    static QList<qint64> ids(TGetJoinKartForm& f)
    {
        QList<qint64> r;
        for (f.TaThis->First(); !f.TaThis->Eof(); f.TaThis->Next())
            r << f.TaThis->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // Sorted so that the comparison does not depend on the order of the list.
        std::sort(r.begin(), r.end());
        return r;
    }
};

TEST_F(GetJoinKartTest, BalanceFilterAndStorage)
{
    // A negative balance stays under "Ненулевые"; a zero one goes.
    row(306, 102, 11, 202, "20.00", 5, -2);
    syncBalances();
    struct TCase
    {
        const char* Name;
        qint64 Storage;
        int Filter;
        QList<qint64> Rows;
        const char* Total;
    };
    // Batches 301, 304 and 306 hold 4, 3 and -2, which makes 5; showing the empty batch 302 as
    // well leaves the total the same. In storage B only 3 and -2 remain, which makes 1.
    const TCase cases[] = {
        {"every storage, non-zero", 0, 0, {301, 304, 306}, "5"},
        {"every storage, all", 0, 1, {301, 302, 304, 306}, "5"},
        {"storage B, non-zero", kStorageB, 0, {304, 306}, "1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto f = newForm(c.Storage);
        // Chosen before the goods, so the first load already uses the filter.
        f->EditFilterOstat->setCurrentIndex(c.Filter);
        f->SetThID_GOODS(11);
        EXPECT_EQ(ids(*f), c.Rows);
        EXPECT_EQ(f->LabOstat->text(), QString::fromLatin1(c.Total));
        EXPECT_EQ(f->Caption(), QStringLiteral("Карточки товара: 11 : Анальгин"));
    }
}

TEST_F(GetJoinKartTest, ZeroCardPriceDoesNotFailTheList)
{
    exec("update cards set price = 0 where id = 201");
    exec("update cards set price = 10 where id = 203");
    exec("update in_invoices_rows set price_out = 12.5 where id = 303");
    auto f = newForm();
    f->SetThID_GOODS(11);
    ASSERT_EQ(ids(*f), (QList<qint64>{301, 304}));
    // A card price of 0 gives no base for a percentage, so the field is null and the rows still
    // load.
    EXPECT_TRUE(f->TaThis->FieldByName(QStringLiteral("PERCENT"))->IsNull());
    f->SetThID_GOODS(12);
    ASSERT_EQ(ids(*f), (QList<qint64>{303}));
    // The markup over the card price: 12.5 against 10 is 2.5 / 10, or 25 percent.
    EXPECT_DOUBLE_EQ(f->TaThis->FieldByName(QStringLiteral("PERCENT"))->AsFloat(), 25.0);
}

TEST_F(GetJoinKartTest, SameGoodsDoesNotReloadFilterChangeDoes)
{
    auto f = newForm();
    f->SetThID_GOODS(11);
    ASSERT_EQ(ids(*f).size(), 2);
    // A new card after the load is not seen by setting the same goods again.
    row(307, 102, 11, 202, "20.00", 5, 6);
    syncBalances();
    f->SetThID_GOODS(11);
    EXPECT_EQ(ids(*f).size(), 2);
    // Changing the filter runs the query again, which brings in both the empty batch 302 and the
    // new 307. The total becomes 4 + 0 + 3 + 6 = 13.
    f->EditFilterOstat->setCurrentIndex(1);
    EXPECT_EQ(ids(*f), (QList<qint64>{301, 302, 304, 307}));
    EXPECT_EQ(f->LabOstat->text(), QStringLiteral("13"));
}

TEST_F(GetJoinKartTest, SettingsKeptAndRegisteredByName)
{
    {
        auto f = newForm();
        EXPECT_EQ(f->EditFilterOstat->currentIndex(), 0);
        EXPECT_EQ(f->EditChoiceOstat->currentIndex(), 1);
        // Differs from the initial 1, so reading 0 later can only come from the stored value.
        f->EditChoiceOstat->setCurrentIndex(0);
    }
    // Read after the block has destroyed the form; the fallback of 1 would expose a value that was
    // not written.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TGetJoinKartForm"), QStringLiteral("filterchoiceostat"), 1), 0);
    std::unique_ptr<TForm> byName(CreateRegisteredForm(QStringLiteral("TGetJoinKartForm"), nullptr, false));
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(qobject_cast<TGetJoinKartForm*>(byName.get()), nullptr);
    EXPECT_EQ(qobject_cast<TGetJoinKartForm*>(byName.get())->EditChoiceOstat->currentIndex(), 0);
}

TEST_F(GetJoinKartTest, PickerHandsTheChosenCardToTheInvoice)
{
    struct TCase
    {
        const char* Name;
        bool Join;
        int Choice;
    };
    for (const TCase& c : {TCase{"joined, all required", true, 0}, TCase{"joined, up to the balance", true, 1},
                           TCase{"cancelled", false, 1}}) {
        SCOPED_TRACE(c.Name);
        // Queued before the picker is called, as that call does not return until its window is
        // closed. The case may be captured by reference because the timer fires within the same
        // pass of the loop.
        QTimer::singleShot(0, [&c] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TGetJoinKartForm*>(w); f && f->isVisible()) {
                    f->EditChoiceOstat->setCurrentIndex(c.Choice);
                    // The row of storage A; a list without it is closed.
                    if (c.Join && f->TaThis->Locate(QStringLiteral("ID"), 301))
                        f->BtnJoin->click();
                    else
                        f->close();
                }
        });
        TGetJoinKartPicker picker;
        TJoinBatch batch;
        bool all = false;
        const bool picked = picker.PickJoinBatch(kStorageA, 11, batch, all);
        // A closed window gives false, and then neither the batch nor the flag is looked at.
        EXPECT_EQ(picked, c.Join);
        if (c.Join) {
            EXPECT_EQ(batch.ID, 301);
            EXPECT_EQ(batch.ID_CARDS, 201);
            EXPECT_EQ(batch.Balance, TRational(4, 1));
            // Choice 0 asks for the whole required quantity, choice 1 for no more than the batch
            // holds.
            EXPECT_EQ(all, c.Choice == 0);
        }
    }
}

// "Перераспределение карточек" of the outgoing window: a row shipping more than the chosen batch
// holds is split by the window's own "Продублировать строку", the copy taking the batch.
TEST_F(GetJoinKartTest, TheOutgoingWindowSplitsARowOverTheChosenBatch)
{
    TestUser user{QCoreApplication::instance()};
    user.Admin = true;
    TGetJoinKartPicker picker;
    // The outgoing window finds its picker through this registration, which must not outlive the
    // picker declared above it.
    const TRegistration<IOutInvoiceJoinPicker> registration(&picker);
    exec("insert into out_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (901, '5', current_date, 1001, 1003)");
    // The row ships 6 units from batch 304, more than the 4 held by batch 301, which will be
    // chosen.
    exec("insert into out_invoices_rows(id, id_out_invoices, id_in_invoices_rows, id_goods, id_cards, quantity, "
         "quantity_dnmr, price) values (911, 901, 304, 11, 201, 6, 1, 12.5)");
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog*) { return int(QDialog::Rejected); }};
    std::unique_ptr<TOutInvoiceForm> form(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
    ASSERT_TRUE(form);
    form->SetActiveID(901);
    ASSERT_TRUE(form->IsOpened());
    // Triggering a disabled action does nothing, so this is checked first to make a failure clear.
    ASSERT_TRUE(form->NJoinOther->isEnabled());
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TGetJoinKartForm*>(w); f && f->isVisible()) {
                // "Не более, чем есть в остатке", the batch 301 of balance 4.
                f->EditChoiceOstat->setCurrentIndex(1);
                if (f->TaThis->Locate(QStringLiteral("ID"), 301))
                    f->BtnJoin->click();
                else
                    f->close();
            }
    });
    // Returns only after the timer above has answered the picker, so the rows can be read straight
    // away.
    form->NJoinOther->trigger();
    TClientDataSet* rows = form->Data()->TaThis();
    QStringList state;
    for (rows->First(); !rows->Eof(); rows->Next())
        state << QStringLiteral("%1 %2 %3 %4")
                     .arg(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt())
                     .arg(rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt())
                     .arg(rows->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt())
                     .arg(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt());
    // The 6 units are divided into 4 and 2: the copy, with id 0, takes all 4 of batch 301, and the
    // original row keeps the other 2 on batch 304.
    EXPECT_EQ(state, QStringList({QStringLiteral("911 304 201 2"), QStringLiteral("0 301 201 4")}));
    EXPECT_TRUE(form->DocIsChanged());
    // The document has unsaved changes, so dialogs are switched off before the form is destroyed.
    form->SetNoDialog(true);
}
