/*
 * Drives the purchase request windows against a test database and checks both what the forms show
 * and what they store. Every test starts from the same two requests of two organisations, and
 * their ids are the expected values in the list checks. List tests set the filters or the sort
 * order on the form, load it through a helper that waits for the load to end, and then read the
 * header dataset. Editor tests move values between a form and its data element in both directions,
 * while the parameters test saves with one dialog and reads back with another.
 */
#include "prices/r7RefPReqsUnit.h"

#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/GuiTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/EPreqEngineUnit.h"
#include "prices/EditPReqUnit.h"
#include "prices/ParamsEPreqUnit.h"
#include "prices/PricesRegistration.h"
#include "prices/r7RefElementPReqUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>

namespace {

class PReqsWindowTest : public RefDMTest
{
protected:
    // The windows keep their settings in the workstation's settings: the next suite starts afresh.
    void TearDown() override
    {
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    void SetUp() override
    {
        RegisterPrices();
        ConnectDM({"out_preq_rows", "out_preq"});
        first = org(QStringLiteral("Альфа-Фарм"));
        second = org(QStringLiteral("Бета-Мед"));
        // The two requests differ in every property the list sorts or filters by. This one is
        // ready and totals 2 * 15.0 = 30.00; the next is not ready and totals 10 * 20.0 + 5.5 =
        // 205.50. By name its organisation comes first, by sum it comes last, so the two sort
        // orders give opposite results.
        small = request(first, 1, {{QStringLiteral("Бинт"), 2, 15.0}});
        big = request(second, 0, {{QStringLiteral("Анальгин"), 10, 20.0}, {QStringLiteral("Йод"), 1, 5.5}});
        // Only the small request gets a sending date, which lets the sent filter tell the two
        // apart.
        exec(QStringLiteral("update out_preq set date_sent = current_timestamp where id = :id"), {small});
    }
    static qint64 org(const QString& Name)
    {
        return FibExecSQL(QStringLiteral("insert into orgs (name) values (:n) returning id"), {Name}, &db()).toLongLong();
    }
    struct TRow
    {
        QString Name;
        int Quantity;
        double Price;
    };
    // The header goes in first because each row needs its id. All requests share the number 17 and
    // today's date, so tests have to tell them apart by the returned id.
    static qint64 request(qint64 Org, int CanUse, const QList<TRow>& Rows)
    {
        const qint64 id = FibExecSQL(QStringLiteral("insert into out_preq (number_doc, date_doc, id_orgs, can_use) values "
                                                    "('17', current_date, :o, :c) returning id"),
                                     {Org, CanUse}, &db())
                              .toLongLong();
        for (const TRow& r : Rows)
            exec(QStringLiteral("insert into out_preq_rows (id_out_preq, name, quantity, price) values (:z, :n, :q, :p)"),
                 {id, r.Name, r.Quantity, r.Price});
        return id;
    }
    // Loading goes on after OpenDoc returns, so the helper pumps events until Opening() turns
    // false, for up to 20 seconds. The assertion leaves only this helper, not the calling test.
    void open(Tr7RefPReqsForm& Form)
    {
        Form.OpenDoc();
        ASSERT_TRUE(PumpUntil([&] { return !Form.Opening(); }, 20000));
    }
    // Walks the dataset in its current order and leaves the cursor past the last record. Call
    // First() or FindRec() before reading fields of a header afterwards.
    static QList<qint64> headerIDs(Tr7RefPReqsForm& Form)
    {
        QList<qint64> out;
        TClientDataSet* h = Form.Headers();
        for (h->First(); !h->Eof(); h->Next())
            out << h->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        return out;
    }

    qint64 first = 0, second = 0, small = 0, big = 0;
};

} // namespace

TEST_F(PReqsWindowTest, ListsSortsAndFiltersTheRequests)
{
    Tr7RefPReqsForm form;
    EXPECT_EQ(form.Tabs->currentIndex(), 0) << "opens on its settings";
    form.EditSortHeaders->setCurrentIndex(2);
    open(form);
    EXPECT_EQ(form.Tabs->currentIndex(), 1);
    EXPECT_EQ(headerIDs(form), (QList<qint64>{big, small})) << "the largest request first";
    // The total covers both listed requests: 30.00 + 205.50.
    EXPECT_EQ(form.LabSumma->text(), QStringLiteral("235.50"));
    // Moves back to the largest request, since the rows dataset shows the rows of the current
    // header.
    form.Headers()->First();
    EXPECT_EQ(form.Rows()->RecordCount(), 2);
    EXPECT_EQ(form.Rows()->FieldByName(QStringLiteral("NAME1"))->AsString(), QStringLiteral("Анальгин"));
    EXPECT_EQ(form.Headers()->FieldByName(QStringLiteral("CAN_USE_TEXT"))->AsString(), QStringLiteral("Не готова"));
    // A new sort order applies to the loaded list at once, with no second open; the filters below
    // are followed by a reload.
    form.EditSortHeaders->setCurrentIndex(0);
    EXPECT_EQ(headerIDs(form), (QList<qint64>{small, big})) << "by organisation";

    // Index 0 sets no limit in either filter. For readiness 1 picks requests not ready and 2 the
    // ready ones; for sending 1 picks unsent and 2 sent. The last pair asks for ready but unsent,
    // which neither request is, so the list must be empty.
    const struct
    {
        int CanUse, Sent;
        QList<qint64> Expected;
    } filters[] = {{1, 0, {big}}, {2, 0, {small}}, {0, 1, {big}}, {0, 2, {small}}, {2, 1, {}}};
    for (const auto& f : filters) {
        form.EditFilterCan_use->setCurrentIndex(f.CanUse);
        form.EditFilterSent->setCurrentIndex(f.Sent);
        open(form);
        EXPECT_EQ(headerIDs(form), f.Expected) << f.CanUse << " " << f.Sent;
    }
    // Both filters are cleared so that the date alone empties the list: the requests are dated
    // today and the period starts tomorrow.
    form.EditFilterCan_use->setCurrentIndex(0);
    form.EditFilterSent->setCurrentIndex(0);
    form.EditDateFrom->setDate(QDate::currentDate().addDays(1));
    open(form);
    EXPECT_TRUE(headerIDs(form).isEmpty());
    EXPECT_FALSE(form.ActionEditPreq->isEnabled());
    EXPECT_TRUE(form.ActionAddPreq->isEnabled());
}

TEST_F(PReqsWindowTest, ReadinessToggleAndDeletion)
{
    Tr7RefPReqsForm form;
    open(form);
    ASSERT_TRUE(form.FindRec(QString::number(big)));
    EXPECT_TRUE(form.ActionReOrder->isEnabled()) << "a request being edited";
    form.ActionStatusUseExecute();
    EXPECT_EQ(value(QStringLiteral("select can_use from out_preq where id = :id"), {big}).toInt(), 1);
    EXPECT_EQ(form.Headers()->FieldByName(QStringLiteral("CAN_USE_TEXT"))->AsString().trimmed(), QStringLiteral("Готова"))
        << "the header is read again without reopening the list";
    // The second toggle brings the flag back to 0, so the deletion starts from a request that is
    // not ready.
    form.ActionStatusUseExecute();
    EXPECT_EQ(value(QStringLiteral("select can_use from out_preq where id = :id"), {big}).toInt(), 0);

    // Answers modal dialogs with 1, the accepted result, until the end of the test; it has to
    // exist before the deletion asks for confirmation.
    const ScopedModalAnswerer yes([](QDialog*) { return 1; });
    ASSERT_TRUE(form.FindRec(QString::number(big)));
    form.ActionDeletePReqExecute();
    ASSERT_TRUE(PumpUntil([&] { return !form.Opening(); }, 20000));
    EXPECT_EQ(headerIDs(form), QList<qint64>{small});
    // Deleting the header must take its rows along.
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_preq_rows where id_out_preq = :id"), {big}).toInt(), 0);

    // Pictures are taken only when the variable names a folder. The large request was just
    // deleted, so another is added to fill the list.
    if (const QByteArray shots = qgetenv("OST_SHOT_DIR"); !shots.isEmpty()) {
        request(second, 0, {{QStringLiteral("Анальгин таб. 500мг №10"), 10, 20.0}, {QStringLiteral("Йод 5% 10мл"), 1, 5.5}});
        open(form);
        form.resize(1100, 560);
        form.show();
        form.Headers()->First();
        PumpEvents(50);
        form.Splitter1->setSizes({200, 240});
        form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/i37b-requests.png"));
    }
}

// Regression: in a window of the least size the rows' list under the requests kept room for its
// captions only. Each list keeps room for rows, also after the bar is dragged to an end.
TEST_F(PReqsWindowTest, BothListsKeepRoomForRowsInASmallWindow)
{
    Tr7RefPReqsForm form;
    open(form);
    form.resize(640, 480);
    form.Tabs->setCurrentIndex(1);
    form.show();
    // Splitter sizes mean nothing until the window is laid out, so wait for a real height in the
    // lower pane before measuring.
    ASSERT_TRUE(PumpUntil([&] { return form.Splitter1->height() > 0 && form.Splitter1->sizes().value(1) > 0; }));
    PumpEvents(50);
    const QList<int> sizes = form.Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    EXPECT_GE(sizes.value(1), total / 3) << sizes.value(0) << " " << sizes.value(1);
    EXPECT_GE(sizes.value(0), 40);
    // Gives the lower pane nothing, as dragging the bar to the bottom would; a pane that could
    // collapse would end up at 0.
    form.Splitter1->setSizes({total, 0});
    EXPECT_GT(form.Splitter1->sizes().value(1), 0);
}

TEST_F(PReqsWindowTest, EditorsKeepAPriceRowsGoodsAndAskForTheSupplier)
{
    QObject holder;
    auto* element = CreateRefElement<tr7RefElementPReq>(&holder);
    TEditPReqForm header;
    // With no supplier chosen, storing the header must stop with this message.
    EXPECT_EQ(message([&] { element->OnSetValues(&header, true); }), QStringLiteral("Необходимо указать поставщика"));
    header.Orgs->SetIDInt(first);
    header.edit_NUMBER_DOC->setText(QStringLiteral("42"));
    element->OnSetValues(&header, true);
    EXPECT_EQ(element->GetValue(QStringLiteral("id_orgs")).toLongLong(), first);
    EXPECT_TRUE(element->IsNull(QStringLiteral("id_storage")));
    // The test never sets a date, so today's comes from the form itself.
    EXPECT_EQ(element->GetValue(QStringLiteral("date_doc")).toDate(), QDate::currentDate());
    EXPECT_EQ(header.windowTitle(), QStringLiteral("Заявка 42 от ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    // 0 stands for a row with no price row behind it, stored as null; 5 stands for one tied to a
    // price row, whose name and shelf life are locked.
    for (const qint64 priceRow : {qint64(0), qint64(5)}) {
        TEditPReqDetailForm row;
        element->ClearValuesDetail();
        element->SetValueDetail(QStringLiteral("id_prices_rows"), priceRow ? QVariant(priceRow) : QVariant());
        element->SetValueDetail(QStringLiteral("name"), QStringLiteral("Бинт"));
        element->SetValueDetail(QStringLiteral("QUANTITY"), 3);
        element->OnGetValuesDetail(&row, false);
        EXPECT_EQ(row.EditGoods->text(), QStringLiteral("Бинт"));
        EXPECT_EQ(row.EditGoods->isEnabled(), priceRow == 0);
        EXPECT_EQ(row.EditShelfLife->isEnabled(), priceRow == 0);
        row.EditQuantity->setValue(7);
        row.EditGoods->setText(QStringLiteral("Бинт стерильный"));
        // Emptied first, so whatever is found afterwards was written by the form. The quantity is
        // written in both cases, the changed name only without a price row.
        element->ClearValuesDetail();
        element->OnSetValuesDetail(&row, false);
        EXPECT_EQ(element->GetValueDetail(QStringLiteral("QUANTITY")).toInt(), 7);
        EXPECT_EQ(element->ValueDetailExists(QStringLiteral("name")), priceRow == 0) << priceRow;
    }
}

TEST_F(PReqsWindowTest, InternetOrderParametersDialogWritesAllFour)
{
    TParamsEPreqForm dialog;
    dialog.EditScriptName->setText(QStringLiteral("scripts\\alfa.pas"));
    dialog.EditDocReasons->setText(QStringLiteral("ИЗАК*"));
    dialog.EditFirstDate->setDate(QDate(2026, 1, 15));
    dialog.CheckAutoExportInCash->setChecked(true);
    dialog.SaveParams(first);
    // A second dialog does the loading, so the values must come from storage and not from the
    // widgets that were filled in.
    TParamsEPreqForm again;
    again.LoadParams(first);
    EXPECT_EQ(again.EditScriptName->text(), QStringLiteral("scripts\\alfa.pas"));
    EXPECT_EQ(again.EditDocReasons->text(), QStringLiteral("ИЗАК*"));
    EXPECT_EQ(again.EditFirstDate->date(), QDate(2026, 1, 15));
    EXPECT_TRUE(again.CheckAutoExportInCash->isChecked());
    // The organisations book's menu item opens the dialog by the window class it names.
    const TFormClass* byName = FindFormClass(QStringLiteral("TEPreqOrgParamsForm"));
    ASSERT_TRUE(byName);
    // Must be in place before SetActiveID, which runs the dialog: it types the script name and
    // accepts.
    const ScopedModalAnswerer accept([](QDialog* d) {
        if (auto* p = qobject_cast<TParamsEPreqForm*>(d))
            p->EditScriptName->setText(QStringLiteral("beta.pas"));
        return 1;
    });
    TForm* opened = byName->Create(nullptr);
    qobject_cast<IInterfaceID*>(opened)->SetActiveID(second);
    // Read through the engine and for the second organisation, which shows that the id passed to
    // SetActiveID reached the dialog.
    EXPECT_EQ(TEPreqEngine::GetParamScriptName(*dm, second), QStringLiteral("beta.pas"));
    PumpEvents(20);
    EXPECT_TRUE(FindFormClass(QStringLiteral("Tr7RefPReqsForm")));
    EXPECT_TRUE(FindFormClass(QStringLiteral("TMultiPriceOrderTotalForm")));
}
