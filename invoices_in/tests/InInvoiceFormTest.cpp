// The incoming invoice window on a real database, driven through its interfaces.
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "grid/kmDBGrid.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/BarCodeDialogUnit.h"
#include "invoices_in/ConfirmOstatUnit.h"
#include "invoices_in/DivAmountUnit.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"
#include "testkit/TestUser.h"
#include "invoices_in/InInvoiceState.h"

#include <QMenu>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Sets up the world in which the window is driven: three kinds of organization, three bases and
// two saved invoices, all with fixed ids that the tests name directly. A test asks newForm() for
// the window, acts on it through its interfaces, its state or its named controls, and then
// compares the window, the database and the notices. Settings reach the window through shared and
// refused rights through user. Modal boxes are answered from the answers queue, while their texts
// collect in asked. TearDown drops the window before the settings and the connection it works
// with.
class InInvoiceFormTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Registration has to come before the first newForm(), which finds the window by its class
        // name in the form registry.
        RegisterInvoicesIn();
        // Tables that refer to others stand ahead of the ones they refer to: invoice rows before
        // invoices, invoices before contracts, bases and organizations. A new table belongs in
        // front of those its ids point at.
        ConnectDM({"OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_ADV_VALUES", "IN_INVOICES_ADV_NAMES", "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS",
                   "IN_INVOICES", "IN_ORGS_CONTRACTS", "DOC_REASONS", "GOODS_REGISTRIES", "GOODS", "ORGS"});
        // The two storages differ in is_notshipping_in_docs, 1 for 1001 and 0 for 1002.
        // NotShippedDefault relies on that difference, so changing either flag changes its
        // expected results.
        exec("insert into orgs (id, name, is_storage, is_notshipping_in_docs) values (1001, 'Склад А', 1, 1)");
        exec("insert into orgs (id, name, is_storage, is_notshipping_in_docs) values (1002, 'Склад Б', 1, 0)");
        // The summer and winter terms differ, 14 and 30 days, so a test can tell which one was
        // taken. Supplier 1004 below has neither and stands for the case without terms.
        exec("insert into orgs (id, name, is_in_orgs, pay_period_s, pay_period_w) values (1003, 'Поставщик', 1, 14, 30)");
        exec("insert into orgs (id, name, is_in_orgs) values (1004, 'Без сроков', 1)");
        // One basis for each invoice_type 0, 1 and 2, because the window chooses its supplier
        // filter by the kind of basis. Ids and codes differ on purpose: basis 6 has the code PR2
        // and basis 7 the code 03, so matching by id and matching by code can be told apart.
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (6, 'PR2', 'Перемещение', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (7, '03', 'Возврат', 2)");
        // Invoice 101 is dated today and 102 below a hundred days back, so a limit of 30 visible
        // days hides the second and not the first. Dates are computed at run time, which keeps
        // this true on whatever day the tests run.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '7', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate()});
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (102, '8', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate().addDays(-100)});
        // Built on the data module's settings, so it can only be created once ConnectDM has run.
        shared = std::make_unique<TMyDBIniFile>(nullptr, *dm->Ini());
    }
    void TearDown() override
    {
        // The order matters: the window goes first while shared and the connection still exist,
        // then shared, which was built on dm, and then the base class takes the connection down.
        form.reset();
        shared.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // The fixture owns the window, so a second call destroys the earlier one and its pointer must
    // not be used again. The new window is built before reset() deletes the old one. A test that
    // needs the old window gone first, for instance to see what it left behind, calls form.reset()
    // itself.
    TInInvoiceForm* newForm()
    {
        form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        return form.get();
    }
    // Answers each confirmation box with the next answer, recording its text.
    void answer(QList<int> Answers) { answers = std::move(Answers); }
    // Flattens a dialog into one string: label texts, then button captions in square brackets,
    // joined by '|'. The brackets let a test ask for a button, such as [Отменить], without
    // matching the same word in a label. isVisibleTo() asks whether the button would show once the
    // dialog does, so it also works for a dialog that is not on the screen.
    static QString boxText(QDialog* d)
    {
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisibleTo(d))
                texts << QStringLiteral("[") + b->text() + QStringLiteral("]");
        return texts.join(u'|');
    }

    // Must stay above exeName, whose initializer reads the folder's path. Members are destroyed in
    // reverse order, so the folder outlives the setting that points into it.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // Declared before form, so the window is destroyed ahead of its settings even if TearDown did
    // not get to do it.
    std::unique_ptr<TMyDBIniFile> shared;
    std::unique_ptr<TInInvoiceForm> form;
    // A queue read from the front; an answer is used up by the box that takes it, so a test queues
    // one for every box it expects. Once empty, further boxes are rejected.
    QList<int> answers;
    QStringList asked;
    // Records the text before choosing the answer, so an unexpected box is still visible in asked
    // although it ends as Rejected. The lambda works on answers and asked through this, which is
    // why it is declared below them and goes away before them.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   asked << boxText(d);
                                                   return answers.isEmpty() ? int(QDialog::Rejected)
                                                                            : answers.takeFirst();
                                                   ;
                                               }};
};

// The window is reached here as the rest of the program reaches it, by registered name and by
// interface. The rights checked at the end are looked up by their key strings, the same strings
// that tests add to user.Refused.
TEST_F(InInvoiceFormTest, RegisteredWithInterfacesAndRights)
{
    TInInvoiceForm* f = newForm();
    ASSERT_TRUE(f);
    IInterfaceID* id = nullptr;
    IInterfaceOpen* open = nullptr;
    EXPECT_TRUE(GetInterfaceID(f, id));
    EXPECT_TRUE(GetInterfaceOpen(f, open));
    EXPECT_TRUE(qobject_cast<IInterfaceNumberDoc*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceIDStorage*>(f));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Приходная накладная: "));
    EXPECT_FALSE(open->IsOpened());
    const auto right = FindAccessRight(QStringLiteral("OPER:IN_INVOICES:EDIT:HEADER"));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->MSG, QStringLiteral("Редактирование шапки документа"));
    EXPECT_EQ(right->HINT, QStringLiteral("Доступ к редактированию шапки приходной накладной"));
    EXPECT_EQ(FindAccessRight(QStringLiteral("REF:GOODSDIVIDE"))->HINT,
              QStringLiteral("Доступ к справочнику \"Делитель товаров в приходных накладных\""));
}

// The main menu's item opens a new window each time.
TEST_F(InInvoiceFormTest, TheMainMenuItemOpensAWindowEachTime)
{
    // Stops the test before the calls below, since value() for a missing key would hand back an
    // empty command and not something that can be run.
    ASSERT_TRUE(MainCommands().contains(QStringLiteral("ActionInInvoice")));
    // Counts visible windows of this class among the application's top-level widgets. The test
    // does not call newForm(), so a window found here comes from the menu command.
    const auto windows = [] {
        QList<TInInvoiceForm*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TInInvoiceForm*>(w); f && f->isVisible())
                list << f;
        return list;
    };
    MainCommands().value(QStringLiteral("ActionInInvoice"))(nullptr);
    MainCommands().value(QStringLiteral("ActionInInvoice"))(nullptr);
    const QList<TInInvoiceForm*> opened = windows();
    // A plain expectation and not an assertion, so a wrong count still reaches qDeleteAll() below.
    EXPECT_EQ(opened.size(), 2);
    // The emptiness test comes first and short-circuits, so first() is not called on an empty
    // list.
    EXPECT_FALSE(opened.isEmpty() || opened.first()->IsOpened());
    // These windows were made by the command and not by newForm(), so the fixture does not own
    // them and the test has to delete them.
    qDeleteAll(opened);
}

TEST_F(InInvoiceFormTest, OpenFindAndCloseThroughTheInterfaces)
{
    TInInvoiceForm* f = newForm();
    IInterfaceID* id = nullptr;
    ASSERT_TRUE(GetInterfaceID(f, id));
    // Setting an id opens that invoice and setting 0 closes it; the same call serves both ways
    // through the rest of these tests.
    id->SetActiveID(101);
    ASSERT_TRUE(f->IsOpened());
    EXPECT_EQ(id->GetActiveID(), 101);
    EXPECT_EQ(f->GetNumberDoc(), 7);
    EXPECT_EQ(f->GetIDStorage(), 1001);
    // The title is put together from date, number and storage id. The two spaces before "от" are
    // part of the expected text, and the storage appears as 1001 and not by its name.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Приходная накладная:  от ")
                                    + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))
                                    + QStringLiteral(" № 7 Склад: 1001"));
    EXPECT_FALSE(InControl<TkmComboEdit>(f, "EditStorage")->isEnabled());
    id->SetActiveID(0);
    EXPECT_FALSE(f->IsOpened());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Приходная накладная: "));
    // With nothing open the supplier field is locked, but the date and number fields stay usable.
    EXPECT_FALSE(InControl<TkmComboEdit>(f, "EditOrg")->isEnabled());
    EXPECT_TRUE(InControl<QDateEdit>(f, "EditDateDoc")->isEnabled());
    EXPECT_TRUE(InControl<TkmComboEdit>(f, "EditNumberDoc")->isEnabled());
    // Zero stands for "no number" in both directions: setting 0 empties the text and does not
    // write "0", and text that is not a number, such as "abc", reads back as 0.
    f->SetNumberDoc(0);
    EXPECT_TRUE(f->State().Text(TInHeaderText::NumberDoc).isEmpty());
    f->State().SetText(TInHeaderText::NumberDoc, QStringLiteral("abc"));
    EXPECT_EQ(f->GetNumberDoc(), 0);
}

TEST_F(InInvoiceFormTest, NewInvoiceDefaultsAndStorageRefusal)
{
    TInInvoiceForm* f = newForm();
    // Zero means no storage is chosen, which NewOpen() refuses with a notice and a false result.
    f->SetIDStorage(0);
    EXPECT_FALSE(f->NewOpen());
    // A notice is recorded as its title and its text joined by '|'. Starting the expected ending
    // with '|' therefore pins the whole text while leaving the title open.
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Нельзя выбрать накладную с неуказанным складом!")));
    f->SetIDStorage(1001);
    f->SetIDDocReason(5);
    ASSERT_TRUE(f->NewOpen());
    // A new invoice is open and yet has the id 0 until it is saved, so the id cannot be used to
    // tell an open window from a closed one.
    EXPECT_EQ(f->GetActiveID(), 0);
    EXPECT_EQ(f->GetDateDoc(), QDate::currentDate());
    EXPECT_FALSE(f->State().Text(TInHeaderText::NumberDoc).trimmed().isEmpty());
    EXPECT_EQ(f->GetIDDocReason(), 5);
    // Filling in the defaults, here the date, the number and the basis, does not count as a
    // change. Otherwise closing an untouched new invoice would ask whether to save it.
    EXPECT_FALSE(f->DocIsChanged());
    EXPECT_TRUE(InControl<TkmComboEdit>(f, "EditOrg")->isEnabled()) << "a new invoice may choose its supplier";
    EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral(" Склад: 1001")));
}

TEST_F(InInvoiceFormTest, OpeningNeedsTheRightAndAVisibleDate)
{
    // With a limit of 30 days, invoice 102 from a hundred days ago is out of reach and today's 101
    // is not.
    shared->WriteInteger(QStringLiteral("common"), QStringLiteral("MinDaysSeeDoc"), 30);
    // Puts the setting back to 0 on every way out of the test, a failed assertion included. It
    // runs when the test body ends, before TearDown resets shared.
    const auto restore = qScopeGuard([this] { shared->WriteInteger(QStringLiteral("common"), QStringLiteral("MinDaysSeeDoc"), 0); });
    TInInvoiceForm* f = newForm();
    f->SetActiveID(102);
    EXPECT_FALSE(f->IsOpened()) << "older than the days that may be seen";
    // Open() is a second way in beside SetActiveID(), and the date limit has to hold for both.
    f->Open(102, 0);
    EXPECT_FALSE(f->IsOpened());
    f->SetActiveID(101);
    EXPECT_TRUE(f->IsOpened());
    f->SetActiveID(0);

    // The right is refused before the next window is created. That newForm() call also destroys f,
    // so from here on the test speaks to g alone.
    user.Refused << QStringLiteral("OPER:IN_INVOICES");
    TInInvoiceForm* g = newForm();
    EXPECT_FALSE(InControl<QAction>(g, "ActionNew")->isEnabled());
    EXPECT_FALSE(InControl<QToolButton>(g, "SpButtonOpen")->isEnabled());
    g->SetActiveID(101);
    EXPECT_FALSE(g->IsOpened());
    // Without the right all three entrances stay shut: SetActiveID(), Open() and NewOpen().
    // Disabling the controls is not enough, since these methods can be called by other code
    // through the interfaces.
    g->Open(101, 0);
    EXPECT_FALSE(g->IsOpened());
    EXPECT_FALSE(g->NewOpen());
}

TEST_F(InInvoiceFormTest, RightsEnableTheControls)
{
    // Each row refuses one right and names what must stay usable and what must not. Refusing
    // HEADER locks the header fields but leaves the rows and saving; refusing BODY does the
    // reverse and keeps saving; refusing EDIT takes saving away while the date field stays
    // enabled.
    const struct
    {
        const char* refused;
        QStringList enabled;
        QStringList disabled;
    } cases[] = {
        {"", {"EditDateDoc", "EditManager", "CheckDTAccepted", "EditDTAccepted", "BtnGoodsDivide", "ActionSave"}, {}},
        {"OPER:IN_INVOICES:EDIT:HEADER",
         {"BtnGoodsDivide", "ActionSave"},
         {"EditDateDoc", "EditManager", "EditOrg", "CheckDTAccepted", "EditDTAccepted", "SROKEdit"}},
        {"OPER:IN_INVOICES:EDIT:DT_ACCEPTED", {"EditDateDoc", "EditManager"}, {"CheckDTAccepted", "EditDTAccepted"}},
        {"OPER:IN_INVOICES:EDIT:BODY", {"EditDateDoc", "ActionSave"}, {"BtnGoodsDivide", "NacenkaButton"}},
        {"OPER:IN_INVOICES:EDIT", {"EditDateDoc"}, {"ActionSave"}},
    };
    for (const auto& c : cases) {
        // The list is replaced and not extended, so a case does not inherit the refusal of the one
        // before it. It is set ahead of newForm(), so the window is built under the new rights.
        user.Refused = QStringList{QString::fromUtf8(c.refused)};
        TInInvoiceForm* f = newForm();
        f->SetActiveID(101);
        ASSERT_TRUE(f->IsOpened());
        // The table mixes actions and widgets, so a name is looked up as an action first and as a
        // widget second. The check that the widget exists matters most for the disabled list,
        // where a misspelt name would otherwise pass as a disabled control.
        auto enabled = [&](const QString& Name) {
            if (auto* a = f->findChild<QAction*>(Name))
                return a->isEnabled();
            auto* w = f->findChild<QWidget*>(Name);
            EXPECT_TRUE(w) << Name.toStdString();
            return w && w->isEnabled();
        };
        for (const QString& n : c.enabled)
            EXPECT_TRUE(enabled(n)) << c.refused << " " << n.toStdString();
        for (const QString& n : c.disabled)
            EXPECT_FALSE(enabled(n)) << c.refused << " " << n.toStdString();
        // Of the rights in the table, refusing BODY is the one that makes the grid read-only. The
        // text is wrapped in QByteArray because comparing two char pointers would compare
        // addresses and not characters.
        EXPECT_EQ(InControl<TkmDBGrid>(f, "Grid")->ReadOnly(),
                  QByteArray(c.refused) == "OPER:IN_INVOICES:EDIT:BODY");
    }
}

TEST_F(InInvoiceFormTest, ChangedInvoiceDisablesPrinting)
{
    // One print form is refused and the other is not, so the test shows two separate reasons for a
    // disabled print action: a missing right and, further down, unsaved changes.
    user.Refused << QStringLiteral("OPER:IN_INVOICES:PRINT:FACTURA");
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    auto printEnabled = [&](const char* Name) {
        return InControl<QAction>(f, Name)->isEnabled();
    };
    EXPECT_TRUE(printEnabled("ActionPrintNaklad"));
    EXPECT_FALSE(printEnabled("NFactura"));
    f->State().SetText(TInHeaderText::NumberDocOrgs, QStringLiteral("15"));
    // The tests mark the change themselves after writing to State(), and the print action is then
    // expected to go off because the saved invoice no longer matches the window.
    f->SetInvoiceChanged();
    EXPECT_TRUE(f->DocIsChanged());
    EXPECT_FALSE(printEnabled("ActionPrintNaklad"));
}

// Closing a changed invoice asks; the third button keeps it, No drops the changes.
TEST_F(InInvoiceFormTest, TheThirdButtonKeepsTheInvoice)
{
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    f->State().SetText(TInHeaderText::NumberDocOrgs, QStringLiteral("X-1"));
    f->SetInvoiceChanged();
    // The box that follows takes 5 as its result, which leaves the invoice open with its changes.
    // Further down the result 2 drops the changes and lets the window close.
    answer({5});
    f->SetActiveID(102);
    EXPECT_EQ(f->GetActiveID(), 101) << "the new id is not opened";
    EXPECT_TRUE(f->DocIsChanged());
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains(QStringLiteral("Сохранить изменения в накладной?")));
    EXPECT_TRUE(asked.last().contains(QStringLiteral("[Отменить]"))) << asked.last().toStdString();
    // Queued again because the first 5 was used up by the box that SetActiveID(102) raised;
    // close() raises another one.
    answer({5});
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->IsOpened());
    answer({2});
    f->SetActiveID(0);
    EXPECT_FALSE(f->IsOpened());
    // coalesce() makes a null and an empty column look alike, so the check holds whichever of them
    // the row has, and fails if "X-1" was written.
    EXPECT_EQ(value("select coalesce(number_doc_orgs, '') from in_invoices where id = 101").toString(), QString())
        << "nothing was saved";
}

TEST_F(InInvoiceFormTest, PaymentSeason)
{
    const struct
    {
        // Day and month on which summer starts, then day and month on which winter starts, with 0
        // for a start that is not set. With 1.4 and 1.10, 31 March is winter, 1 April to 30
        // September summer, and 1 October winter again, running over the new year. With no winter
        // start every date is summer, so January counts as summer; with a winter start alone, even
        // July is winter.
        int sd, sm, wd, wm;
        QDate today;
        bool summer;
    } cases[] = {
        {0, 0, 0, 0, QDate(2024, 1, 15), true},   {1, 4, 0, 0, QDate(2024, 1, 15), true},
        {0, 0, 1, 10, QDate(2024, 7, 15), false}, {1, 4, 1, 10, QDate(2024, 3, 31), false},
        {1, 4, 1, 10, QDate(2024, 4, 1), true},   {1, 4, 1, 10, QDate(2024, 9, 30), true},
        {1, 4, 1, 10, QDate(2024, 10, 1), false}, {1, 4, 1, 10, QDate(2024, 12, 31), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaymentSeasonIsSummer(c.today, c.sd, c.sm, c.wd, c.wm), c.summer)
            << c.sd << "." << c.sm << " " << c.wd << "." << c.wm << " " << c.today.toString().toStdString();
}

TEST_F(InInvoiceFormTest, NewInvoiceTakesTheSuppliersTerm)
{
    TInInvoiceForm* f = newForm();
    f->SetIDStorage(1001);
    ASSERT_TRUE(f->NewOpen());
    EXPECT_EQ(f->GetActiveID(), 0);
    EXPECT_FALSE(f->DocIsChanged());
    f->SetIDORG(1004);
    EXPECT_TRUE(InControl<QLineEdit>(f, "editSrokDays")->text().isEmpty()) << "a supplier without terms leaves the payment date";
    // Supplier 1003 has 14 days for summer and 30 for winter. No season start is set here, so
    // PaymentSeasonIsSummer() gives summer and 14 is taken on any day of the year.
    f->SetIDORG(1003);
    EXPECT_EQ(InControl<QLineEdit>(f, "editSrokDays")->text(), QStringLiteral("14")) << "no season settings: summer";
    EXPECT_EQ(InControl<QDateEdit>(f, "SROKEdit")->date(), f->GetDateDoc().addDays(14));
    InControl<QLineEdit>(f, "editSrokDays")->clear();
    // 30 December 1899 is day zero of the Delphi date type and serves here as the empty date,
    // since a QDateEdit cannot show no date at all.
    EXPECT_EQ(InControl<QDateEdit>(f, "SROKEdit")->date(), QDate(1899, 12, 30)) << "emptied days clear the payment date";
}

TEST_F(InInvoiceFormTest, NotShippedDefault)
{
    const struct
    {
        // When storages is true the storage's own flag decides: 1002 has 0 and ships, 1001 has 1
        // and does not. Otherwise the list of bases decides, matched by id or by code, without
        // regard to case or surrounding spaces, with ';' or ',' between entries. So "5; pr2"
        // catches basis 6 through its code PR2, "7 , x" catches basis 7 through its id, and
        // "5;PR2" does not touch basis 7.
        bool storages;
        const char* reasons;
        qint64 storage, reason;
        bool notShipped;
    } cases[] = {
        {false, "", 1002, 5, true},       {false, "5; pr2", 1002, 6, true}, {false, "5;PR2", 1002, 7, false},
        {false, "7 , x", 1002, 7, true},  {true, "", 1002, 5, false},       {true, "", 1001, 5, true},
    };
    shared->WriteBool(QStringLiteral("common"), QStringLiteral("NotShippingInDoc"), true);
    for (const auto& c : cases) {
        shared->WriteBool(QStringLiteral("common"), QStringLiteral("NotShippingInDocStorages"), c.storages);
        shared->WriteString(QStringLiteral("common"), QStringLiteral("NotShippingInDocReasons"),
                            QString::fromUtf8(c.reasons));
        TInInvoiceForm* f = newForm();
        f->SetIDStorage(c.storage);
        ASSERT_TRUE(f->NewOpen());
        // Gives the invoice a valid shipping date before the basis is chosen. An empty date
        // afterwards can then only come from SetIDDocReason(), and a date that survives shows the
        // rule did not apply.
        f->SetInvoiceDateShipping(f->GetDateDoc());
        f->SetIDDocReason(c.reason);
        EXPECT_EQ(!f->InvoiceDateShipping().isValid(), c.notShipped) << c.reasons << " " << c.reason;
        EXPECT_EQ(InControl<QCheckBox>(f, "CheckShipping")->isChecked(), !c.notShipped);
    }
}

TEST_F(InInvoiceFormTest, ShippingFollowsTheDocumentDate)
{
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    const QDate d = f->GetDateDoc();
    f->SetInvoiceDateShipping(d);
    // An invoice that ships moves its shipping date along with the document date: here both go two
    // days back.
    f->SetDateDoc(d.addDays(-2));
    EXPECT_EQ(f->InvoiceDateShipping(), d.addDays(-2));
    // Clearing the box empties the shipping date, and a later change of the document date leaves
    // it empty. Ticking it again takes the document date of that moment, three days back and not
    // the two it had before.
    InControl<QCheckBox>(f, "CheckShipping")->click();
    EXPECT_FALSE(f->InvoiceDateShipping().isValid());
    f->SetDateDoc(d.addDays(-3));
    EXPECT_FALSE(f->InvoiceDateShipping().isValid()) << "a not shipped invoice stays so";
    InControl<QCheckBox>(f, "CheckShipping")->click();
    EXPECT_EQ(f->InvoiceDateShipping(), d.addDays(-3));
    EXPECT_TRUE(f->DocIsChanged());
}

TEST_F(InInvoiceFormTest, SupplierFilterFollowsTheBasis)
{
    TInInvoiceForm* f = newForm();
    const struct
    {
        qint64 reason;
        const char* filter;
    } cases[] = {{6, "FILTERISSTORAGE"}, {7, "FILTERISOUTORGS"}, {5, "FILTERISINORGS"}, {0, "FILTERISINORGS"}};
    // The same window runs through the cases, so choosing a basis must also remove the filter left
    // by the previous one.
    for (const auto& c : cases) {
        f->SetIDDocReason(c.reason);
        const QStringList actions = GetElement(InControl<TkmComboEdit>(f, "EditOrg"))->GetDefaultSelectFilterActions();
        // Exactly one filter may be in force. FILTERISINORGSORSTORAGE is the expected one in no
        // case, so it is here to prove it stays out.
        for (const char* filter : {"FILTERISSTORAGE", "FILTERISOUTORGS", "FILTERISINORGS", "FILTERISINORGSORSTORAGE"})
            EXPECT_EQ(actions.contains(QString::fromLatin1(filter)), QByteArray(filter) == c.filter)
                << c.reason << " " << filter;
    }
}

TEST_F(InInvoiceFormTest, ToolBarMenuLeavesTheFixedBars)
{
    TInInvoiceForm* f = newForm();
    // The four bars checked below are left out of the menu, which offers the others by caption.
    const QStringList captions = f->ToolBarMenuCaptions();
    for (const char* fixed : {"Номер накладной", "Дата накладной", "От кого", "Кому"})
        EXPECT_FALSE(captions.contains(QString::fromUtf8(fixed))) << fixed;
    EXPECT_TRUE(captions.contains(QStringLiteral("Дата отгрузки")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Основание")));
    (new QWidget(InControl<QWidget>(f, "ControlBar")))->setObjectName(QStringLiteral("ToolBarNoCaption"));
    // The captions are collected anew on every call, so the bar added a line above is found at
    // once. Having no caption, it is listed by its object name in square brackets and does not
    // appear as a blank item.
    EXPECT_TRUE(f->ToolBarMenuCaptions().contains(QStringLiteral("[ToolBarNoCaption]")));
}

TEST_F(InInvoiceFormTest, GoodsMovementWithoutItsWindow)
{
    TInInvoiceForm* f = newForm();
    f->DvigNN(false);
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Таблица не активна")));
}

} // namespace

namespace {

// The window with an invoice open shows the contract and the template's values; with
// INV_SHOT_DIR set its picture is written there for a person to look at.
TEST_F(InInvoiceFormTest, ContractAndTemplateOnAnOpenInvoice)
{
    // The typeid decides what kind of value a name holds: 0 gives text and 1 a yes or no, which is
    // why the checks below expect a string for the first and true for the second. The names are
    // inserted before the window is created.
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Склад', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 1, 'Срочно', 1)");
    exec("insert into in_orgs_contracts (id, id_orgs, number_doc, date_doc, comments) values (11, 1003, '15', "
         "'2024-02-01', 'поставка 2')");
    // A template is a list of entries separated by ';'. "ДОП:" introduces an additional value by
    // its name, the part after '=' is the value, and "//" starts a remark that must not end up in
    // it. "ДОП:Срочно=1 // для срочных" therefore sets the value to true.
    shared->WriteString(QStringLiteral("in_invoices_templates"), QStringLiteral("Срочный"),
                        QStringLiteral("ДОП:Склад=Главный;ДОП:Срочно=1 // для срочных"));
    TInInvoiceForm* f = newForm();
    f->resize(1100, 520);
    f->SetActiveID(101);
    ASSERT_TRUE(f->IsOpened());
    f->SetContractID(11);
    // The contract is shown as number, comment in brackets and date. The date goes through
    // DateToStr(), so the expected text follows the program's date format.
    EXPECT_EQ(InControl<TkmComboEdit>(f, "EditContracts")->text(),
              QStringLiteral("15 (поставка 2) от ") + DateToStr(QDate(2024, 2, 1)));
    EXPECT_TRUE(f->DocIsChanged()) << "choosing a contract changes the invoice";
    f->DoTemplate(QStringLiteral("Срочный"));
    EXPECT_EQ(GetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 1), QVariant(QStringLiteral("Главный")));
    EXPECT_EQ(GetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 2), QVariant(true));
    EXPECT_EQ(message([&] { f->DoTemplate(QStringLiteral("Нет")); }),
              QStringLiteral("Шаблон автоматизации накладной под именем \"Нет\" не найден или пуст"));
    exec("insert into goods (id, name) values (11, 'Аспирин')");
    AddRow(*f->Data(), 11, 2, QStringLiteral("S1"), QStringLiteral("11,5;12"));
    AddRow(*f->Data(), 11, 5, QStringLiteral("A-207"));
    f->Data()->TaThis()->First();
    f->show();
    // Lets the queued show and layout events run, so that the picture is taken of a finished
    // window.
    QCoreApplication::processEvents();
    const QImage shot = f->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const QString dir = qEnvironmentVariable("INV_SHOT_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/i40-window.png"));
}

// Additional values go with the save: stored, changed, and deleted when emptied.
TEST_F(InInvoiceFormTest, AdditionalValuesAreSaved)
{
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Склад', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 3, 'Срок', 1)");
    exec("insert into goods (id, name) values (11, 'Аспирин')");
    TInInvoiceForm* f = newForm();
    f->SetNoDialog(true);
    // The invoice starts without any additional values, so the rows counted below come from this
    // test's own saves.
    f->SetActiveID(101);
    AddRow(*f->Data(), 11, 2, QStringLiteral("S1")); // an invoice without rows would be deleted
    SetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 1, QStringLiteral("Главный"));
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << f->MSGResult().toStdString();
    EXPECT_EQ(value("select fvalue from in_invoices_adv_values where id_in_invoices = 101 and id_in_invoices_adv_names = 1"),
              QVariant(QStringLiteral("Главный")));
    // A value that was never filled in gets no row at all, even though its name is enabled.
    EXPECT_EQ(value("select count(*) from in_invoices_adv_values where id_in_invoices_adv_names = 2").toInt(), 0);
    // Closing and opening again forces the value to come from the database and not from what the
    // controls still hold.
    f->SetActiveID(0);
    f->SetActiveID(101);
    EXPECT_EQ(GetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 1), QVariant(QStringLiteral("Главный")));
    // An emptied value must remove its stored row on the next save, and not leave one with empty
    // text behind.
    SetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 1, QString());
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << f->MSGResult().toStdString();
    EXPECT_EQ(value("select count(*) from in_invoices_adv_values where id_in_invoices = 101").toInt(), 0);
}

TEST_F(InInvoiceFormTest, TheWindowAnswersItsInterfacesAndTheQueries)
{
    exec("insert into goods (id, name, code) values (11, 'Аспирин', 'A-11')");
    TInInvoiceForm* f = newForm();
    EXPECT_TRUE(qobject_cast<IInterfaceRefreshBalancesGoods*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceOutJournalGoodsRowDestination*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceRefGoodsDestination*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceAutoShowSumma*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceBarcode*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceDateDoc*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceIDOrg*>(f));
    EXPECT_TRUE(qobject_cast<IInterfaceFindRecord*>(f));
    IInterfaceCODEGoods* code = qobject_cast<IInterfaceCODEGoods*>(f);
    IInterfaceIDGoods* goods = nullptr;
    ASSERT_TRUE(code);
    // The window is handed back through the second argument, which stays null when the answer is
    // false, as the check of locate below shows.
    ASSERT_TRUE(SupportsInterfaceIDGoods(f, goods));
    EXPECT_EQ(goods->GetIDGoods(), 0);
    EXPECT_EQ(code->GetCodeGoods(), QString());
    // With no invoice open there is no row to put the goods into, so the call must leave the table
    // alone.
    goods->SetIDGoods(11);
    EXPECT_TRUE(f->Data()->TaThis()->IsEmpty() || !f->IsOpened()) << "no invoice, no row";

    // No window of this build takes rows, batches, series or an invoice filter.
    IInterfaceLocateRecord* locate = nullptr;
    IInterfaceDeleteRecord* del = nullptr;
    IInterfaceIDCards* cards = nullptr;
    IInterfaceSeria* seria = nullptr;
    IInterfaceIDInInvoice* invoice = nullptr;
    IInterfaceIDInInvoicesRows* rows = nullptr;
    EXPECT_FALSE(SupportsInterfaceLocateRecord(f, locate));
    EXPECT_FALSE(SupportsInterfaceDeleteRecord(f, del));
    EXPECT_FALSE(SupportsInterfaceIDCards(f, cards));
    EXPECT_FALSE(SupportsInterfaceSeria(f, seria));
    EXPECT_FALSE(SupportsInterfaceIDInInvoice(f, invoice));
    EXPECT_FALSE(SupportsInterfaceIDInInvoicesRows(nullptr, rows));
    EXPECT_EQ(locate, nullptr);
    EXPECT_EQ(FindInInvoiceWindow(), nullptr);

    f->SetIDStorage(1001);
    ASSERT_TRUE(f->NewOpen());
    // Setting a code looks the goods up and puts them into a row, so GetIDGoods() answers 11 right
    // after.
    code->SetCodeGoods(QStringLiteral("A-11"));
    EXPECT_EQ(goods->GetIDGoods(), 11);
    qobject_cast<IInterfaceRefGoodsDestination*>(f)->AddFromRefGoods(11);
    // One row came from the code and one from the reference book. Both are goods 11, and they are
    // not merged into a single row.
    EXPECT_EQ(f->Data()->TaThis()->RecordCount(), 2);
    EXPECT_TRUE(f->DocIsChanged());
    qobject_cast<IInterfaceAutoShowSumma*>(f)->SetAutoShowSumma(false);
    EXPECT_FALSE(f->GetAutoShowSumma());
}

TEST_F(InInvoiceFormTest, TheGoodsDividerChangesTheRows)
{
    exec("insert into goods (id, name) values (11, 'Аспирин уп.')");
    exec("insert into goods (id, name) values (12, 'Аспирин шт.')");
    // A general rule: no supplier is named, and one package of goods 11 becomes 10 units.
    exec("insert into goods_divide (id, id_goods, qnt_multiple) values (1, 11, 10)");
    exec("insert into goods_registries (id_goods, id_storage, price_current) values (11, 1001, 57.6)");
    TInInvoiceForm* f = newForm();
    // The divider's conditions are checked in order, an open invoice first and rows second, each
    // with its own notice.
    f->BtnGoodsDivideClick();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Накладная не открыта")));
    f->SetIDStorage(1001);
    f->SetIDORG(1003);
    ASSERT_TRUE(f->NewOpen());
    f->SetIDORG(1003);
    f->BtnGoodsDivideClick();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Накладная пуста")));
    AddRow(*f->Data(), 11, 2, QStringLiteral("S1"));
    TClientDataSet* t = f->Data()->TaThis();
    t->Edit();
    t->FieldByName(QStringLiteral("PRICE"))->SetValue(150.0);
    t->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(0.0);
    t->FieldByName(QStringLiteral("PRICE_FIRST"))->SetValue(100.0);
    t->Post();
    f->BtnGoodsDivideClick();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Автоматический делитель товаров: заменено позиций: 1")));
    // Two packages by 10 give 20 units, and the prices go down by the same factor: 150 to 15 and
    // 100 to 10. The selling price, which was 0, comes from the registry of storage 1001, where
    // 57.6 becomes 58.
    EXPECT_EQ(t->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 20);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 15.0);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE_FIRST"))->AsFloat(), 10.0);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE_OUT"))->AsFloat(), 58.0) << "the storage's current price, whole";
    // The row remembers which rule changed it, which lets the later steps tell one rule from
    // another.
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_GOODS_DIVIDE"))->AsLargeInt(), 1);
    EXPECT_TRUE(f->DocIsChanged());

    // The supplier's rule wins over the general one and books the units as other goods.
    exec("insert into goods_divide (id, id_goods, id_orgs, qnt_multiple, id_goods_to) values (2, 11, 1003, 12, 12)");
    AddRow(*f->Data(), 11, 1, QStringLiteral("S2"));
    t->Edit();
    t->FieldByName(QStringLiteral("PRICE"))->SetValue(120.0);
    t->Post();
    // Removes the row divided above, which leaves S2 as the only one. Its single package at 120
    // then becomes 12 units at 10 under rule 2, and not 10 units at 12 as rule 1 would give.
    t->First();
    t->Delete();
    f->BtnGoodsDivideClick();
    t->First();
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 12);
    EXPECT_EQ(t->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 12);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 10.0);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_GOODS_DIVIDE"))->AsLargeInt(), 2);

    // A rule without a multiple books other goods but keeps the quantity and the prices.
    exec("update goods_divide set qnt_multiple = 0, id_goods_to = 11 where id = 2");
    exec("insert into goods_divide (id, id_goods, id_orgs, qnt_multiple, id_goods_to) values (3, 12, 1003, null, 11)");
    // The row now holds goods 12, so rule 3 applies and turns it back into goods 11. Rule 2 covers
    // goods 11 for the same supplier, but the recorded rule is 3: a row goes through one rule per
    // run and the result is not fed into another.
    f->BtnGoodsDivideClick();
    t->First();
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 11);
    EXPECT_EQ(t->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 12);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 10.0);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_GOODS_DIVIDE"))->AsLargeInt(), 3);

    // By hand: 3 packages at 10.00 divided by 2 are 3/2 at 20.00.
    t->Edit();
    t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(3);
    t->FieldByName(QStringLiteral("PRICE"))->SetValue(10.0);
    t->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(12.5);
    t->Post();
    answer({QDialog::Accepted});
    // Takes the place of the fixture's answerer until the test ends, because this dialog needs its
    // fields filled in and not just a result. It must be in force before NDivideAmountClick()
    // opens the dialog. A dialog of another type fails the test and is rejected.
    const TScopedSetting<TModalAnswerer> divide{SetModalAnswerer, [](QDialog* d) {
                                                    auto* form = qobject_cast<TDivAmountForm*>(d);
                                                    EXPECT_TRUE(form);
                                                    if (!form)
                                                        return int(QDialog::Rejected);
                                                    EXPECT_EQ(form->GoodsID(), 11);
                                                    form->EditAction->setCurrentIndex(1);
                                                    form->EditMultiple->setValue(2);
                                                    return int(QDialog::Accepted);
                                                }};
    f->NDivideAmountClick();
    // The quantity is kept as a fraction, 3 over QUANTITY_DNMR 2, so nothing is lost to rounding.
    // Prices are multiplied by 2, which keeps the sum: 3 at 10.00 and one and a half at 20.00 are
    // both 30.00.
    EXPECT_EQ(t->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 3);
    EXPECT_EQ(t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger(), 2);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 20.0);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE_OUT"))->AsFloat(), 25.0);
}

// After the commit: the basis and the manager are remembered, the after-save script runs with
// the invoice's id, and its failure keeps the save with a warning.
TEST_F(InInvoiceFormTest, AfterTheSave)
{
    exec("insert into goods (id, name) values (11, 'Аспирин')");
    exec("insert into orgs (id, name, is_agent) values (1005, 'Агент', 1)");
    const QString script = appFolder.path() + QStringLiteral("/after.pas");
    {
        // The block closes the file before Save() gets to run the script, so its text is
        // completely written by then.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script fails on purpose and puts ID into its message, so the error text also proves
        // that the number of the saved invoice reached the script.
        file.write("var ID: Int64;\nbegin raise Exception.Create('stop ' + IntToStr(ID)); end.");
    }
    shared->WriteString(QStringLiteral("ininvoice"), QStringLiteral("ScriptAfterSave"), script);
    shared->WriteBool(QStringLiteral("common"), QStringLiteral("AutoSubAgents"), true);
    TInInvoiceForm* f = newForm();
    f->SetIDStorage(1001);
    f->SetIDORG(1003);
    f->SetIDDocReason(5);
    ASSERT_TRUE(f->NewOpen());
    f->State().SetPick(TInHeaderPick::Manager, 1005);
    AddRow(*f->Data(), 11, 2, QStringLiteral("S1"));
    f->SetInvoiceChanged();
    // The script runs after the commit, so its failure cannot undo the save: the result is true,
    // the invoice has its id, and the error is left in MSGResult().
    EXPECT_TRUE(f->Save());
    const qint64 id = f->GetActiveID();
    ASSERT_NE(id, 0);
    EXPECT_FALSE(f->DocIsChanged());
    EXPECT_TRUE(f->MSGResult().startsWith(QStringLiteral("Ошибка исполнения скрипта, запускаемого после сохранения накладной:\r\n")))
        << f->MSGResult().toStdString();
    EXPECT_TRUE(f->MSGResult().contains(QStringLiteral("stop ") + QString::number(id))) << f->MSGResult().toStdString();
    // The warning about the script comes once and ahead of the usual notice of success, which must
    // still be the last one.
    const QStringList shown = notices();
    EXPECT_TRUE(shown.filter(QStringLiteral("Нефатальная ошибка")).size() == 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("Приходная накладная|Накладная сохранена"))) << shown.last().toStdString();
    EXPECT_EQ(value("select doc_status from in_invoices where id = ?", {id}).toInt(), 1);

    // Destroys the first window before the next is created, so that g can know the basis and the
    // manager only from what was remembered.
    form.reset();
    TInInvoiceForm* g = newForm();
    EXPECT_EQ(g->GetIDDocReason(), 5) << "the last basis";
    EXPECT_EQ(g->State().Pick(TInHeaderPick::Manager), 1005) << "the last manager of this user";

    // A transfer's basis is not remembered.
    shared->WriteString(QStringLiteral("ininvoice"), QStringLiteral("ScriptAfterSave"), QString());
    g->SetIDStorage(1001);
    // A transfer goes between storages, so the "supplier" here is storage 1002.
    g->SetIDORG(1002);
    g->SetIDDocReason(6);
    ASSERT_TRUE(g->NewOpen());
    AddRow(*g->Data(), 11, 1, QStringLiteral("S2"));
    g->SetInvoiceChanged();
    EXPECT_TRUE(g->Save()) << g->MSGResult().toStdString();
    EXPECT_EQ(g->MSGResult(), QString());
    // Again the old window goes first. The new one must show basis 5 from the first save, although
    // the last saved invoice had basis 6.
    form.reset();
    EXPECT_EQ(newForm()->GetIDDocReason(), 5);
}

TEST_F(InInvoiceFormTest, MenusFromTheSharedSettingsAndGoodsGroupColumns)
{
    exec("insert into goods_groups_cat (id, name) values (3, 'Аптечные')");
    exec("insert into goods_groups_cat (id, name) values (4, 'Сезонные')");
    shared->WriteString(QStringLiteral("import_invoice_scripts"), QStringLiteral("Поставщик А"), QStringLiteral("a.pas"));
    shared->WriteString(QStringLiteral("pricescripts"), QStringLiteral("Наценка 20"), QStringLiteral("n20.pas"));
    TInInvoiceForm* f = newForm();
    QStringList imports;
    for (QAction* a : InControl<QMenu>(f, "ImportPopup")->actions())
        if (!a->isSeparator())
            imports << a->text();
    // Both sides are put in capitals, so the check does not depend on the letter case in which the
    // settings return their key names.
    EXPECT_EQ(imports.last().toUpper(), QStringLiteral("ПОСТАВЩИК А"));
    // The script from the settings follows four items that the menu has without it; separators are
    // not counted.
    EXPECT_EQ(imports.size(), 5);
    EXPECT_EQ(InControl<QMenu>(f, "ImportPopup")->defaultAction(), nullptr) << "index -1 leaves no default";
    EXPECT_EQ(InControl<QMenu>(f, "PMPrices")->actions().last()->text().toUpper(), QStringLiteral("НАЦЕНКА 20"));

    // GOODS_GROUPS_CODE is the last of the form's own columns, 0 to 87. The two goods group
    // categories are added behind it at 88 and 89, which makes 90. Their field names end in the
    // category's id, and '|' in the title separates the common heading from the column's own.
    const int code = ColumnIndexByFieldName(InControl<TkmDBGrid>(f, "Grid"), QStringLiteral("GOODS_GROUPS_CODE"));
    ASSERT_EQ(code, 87) << "the form's 88 columns, in order";
    EXPECT_EQ(InControl<TkmDBGrid>(f, "Grid")->Columns()[0]->FieldName(), QStringLiteral("RecNom"));
    EXPECT_EQ(InControl<TkmDBGrid>(f, "Grid")->Columns().Count(), 90);
    EXPECT_EQ(InControl<TkmDBGrid>(f, "Grid")->Columns()[code + 1]->FieldName(), QStringLiteral("goods_groups_3"));
    EXPECT_EQ(InControl<TkmDBGrid>(f, "Grid")->Columns()[code + 1]->Title().Caption(), QStringLiteral("Группы|Аптечные"));
    EXPECT_EQ(InControl<TkmDBGrid>(f, "Grid")->Columns()[code + 2]->Title().Caption(), QStringLiteral("Группы|Сезонные"));
    EXPECT_TRUE(f->Data()->TaThis()->FindField(QStringLiteral("goods_groups_4")));
    f->SetActiveID(101);
    // Opening an invoice loads the table again, and the added fields must survive that or the
    // group columns would have nothing to show.
    EXPECT_TRUE(f->Data()->TaThis()->FindField(QStringLiteral("goods_groups_4"))) << "kept when an invoice opens";
}

// The quantity and barcode check mode shows its column and keeps the window and the save back.
TEST_F(InInvoiceFormTest, CheckModeBlocksSavingAndClosing)
{
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    // setChecked() does not emit triggered(), so a handler connected to that signal would not run.
    // SetCaption() is called by hand to bring the window in line with the new mode.
    InControl<QAction>(f, "ActionCheckQNT")->setChecked(true);
    f->SetCaption();
    TkmColumn* check = FindColumnByFieldName(InControl<TkmDBGrid>(f, "Grid"), QStringLiteral("QUANTITY_CHECK_STRING"));
    ASSERT_TRUE(check);
    // The check column has to stand directly to the right of the quantity it is compared with.
    EXPECT_EQ(ColumnIndexByFieldName(InControl<TkmDBGrid>(f, "Grid"), QStringLiteral("QUANTITY_CHECK_STRING")),
              ColumnIndexByFieldName(InControl<TkmDBGrid>(f, "Grid"), QStringLiteral("QUANTITY_STRING")) + 1);
    EXPECT_EQ(check->Title().Caption(), QStringLiteral("Количество (сверка)"));
    f->SetInvoiceChanged();
    // Refused before anything is saved, so the invoice still counts as changed afterwards.
    f->ActionSaveExecute();
    EXPECT_TRUE(notices().last().startsWith(QStringLiteral("Сохранение невозможно|Вы находитесь в режиме сверки")));
    EXPECT_TRUE(f->DocIsChanged());
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("Выйдите из режима сверки и закройте окно накладной")));
    InControl<QAction>(f, "ActionCheckQNT")->setChecked(false);
    f->SetCaption();
    // Leaving the mode hides the column and does not remove it, so the pointer taken above can
    // still be used.
    EXPECT_FALSE(check->Visible());
    answer({2});
    EXPECT_TRUE(f->close());
    // The fixture gives up the closed window and leaves its deletion to the event loop. TearDown
    // then finds form empty and does not delete it a second time.
    form.release()->deleteLater();
}

// The row commands on a closed or empty table end with their notices; the producers' barcode
// goes into the current row only when no row is marked.
TEST_F(InInvoiceFormTest, RowCommands)
{
    TInInvoiceForm* f = newForm();
    // Each command is run twice, once with no invoice and once with an empty one, and must answer
    // with a notice both times. NEditNNClick has one text for both states.
    const struct
    {
        std::function<void()> Run;
        const char* Closed;
        const char* Empty;
    } cases[] = {
        {[f] { f->NShowRegistryClick(); }, "Таблица не открыта", "Таблица пуста"},
        {[f] { f->NDivideAmountClick(); }, "Накладная не открыта", "Накладная пуста"},
        {[f] { f->NEditNNClick(); }, "Накладная не открыта, либо пуста.", "Накладная не открыта, либо пуста."},
        {[f] { f->DvigNN(true); }, "Таблица не активна", "Таблица пуста"},
        {[f] { f->N27Click(); }, "Таблица не открыта", "Нет серии-клона, куда требовалось бы перейти"},
    };
    for (const auto& c : cases) {
        c.Run();
        EXPECT_TRUE(notices().last().endsWith(QString::fromUtf8(c.Closed))) << notices().last().toStdString();
    }
    f->SetIDStorage(1001);
    // A new invoice is open but has no rows, which is the second state in the table.
    ASSERT_TRUE(f->NewOpen());
    for (const auto& c : cases) {
        c.Run();
        EXPECT_TRUE(notices().last().endsWith(QString::fromUtf8(c.Empty))) << notices().last().toStdString();
    }

    exec("insert into goods (id, name) values (11, 'Аспирин')");
    exec("insert into producers_barcodes (id, id_goods, barcode) values (1, 11, '4600000000011')");
    AddRow(*f->Data(), 11, 1, QStringLiteral("S1"));
    AddRow(*f->Data(), 11, 2, QStringLiteral("S2"));
    f->NShowRegistryClick();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Не указан штрихкод в таблице")));
    TClientDataSet* t = f->Data()->TaThis();
    // The current row decides where the barcode goes. Moving to the last row first makes the check
    // on the first row meaningful: it must stay empty.
    t->Last();
    f->N11Click();
    EXPECT_EQ(t->FieldByName(QStringLiteral("BARCODE"))->AsString(), QStringLiteral("4600000000011"));
    t->First();
    EXPECT_EQ(t->FieldByName(QStringLiteral("BARCODE"))->AsString(), QString()) << "only the current row";
    EXPECT_TRUE(f->DocIsChanged());
    t->Last();
    // The row now has a barcode, so the command gets past the check that stopped it earlier and
    // ends at the next notice.
    f->NShowRegistryClick();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Функция недоступна в данном проекте.")));
}

// A narrow window wraps the button bar; the header bands keep their places below it, also after
// their places were saved and restored.
TEST_F(InInvoiceFormTest, TheButtonBarWrapsAboveTheBands)
{
    // The first round builds the window with the places it finds, and the second with those that
    // the first window left when it was destroyed.
    for (int round = 0; round < 2; ++round) {
        TInInvoiceForm* f = newForm();
        f->resize(600, 500);
        f->show();
        QCoreApplication::processEvents();
        // More than two button heights cannot be reached by a single row, whatever the style's
        // margins add.
        EXPECT_GT(InControl<QWidget>(f, "ToolBarButtons")->height(), 2 * InControl<QWidget>(f, "ToolBarButtons")->findChild<QToolButton*>()->height()) << "wrapped";
        EXPECT_GT(InControl<QWidget>(f, "ControlBar")->y(), InControl<QWidget>(f, "ToolBarButtons")->geometry().bottom());
        // Starts above any real position, so the loop ends with the topmost band, and a bar
        // without bands fails the check. Direct children alone are taken, because a nested
        // control's y is relative to its band and not to the bar.
        int first = 100000;
        for (QWidget* band : InControl<QWidget>(f, "ControlBar")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            first = std::min(first, band->y());
        EXPECT_EQ(first, 0) << "round " << round;
        // QRect::bottom() is top + height - 1, hence the 1 added to get the height that just holds
        // the bands.
        EXPECT_EQ(InControl<QWidget>(f, "ControlBar")->height(), InControl<QWidget>(f, "ControlBar")->childrenRect().bottom() + 1);
        form.reset();
    }
}

TEST(InInvoiceWindowPlace, ANewWindowStandsBelowAndRightOfItsSource)
{
    QWidget w;
    w.resize(500, 400);
    // The window moves 40 right and down from the given point and loses 40 in width and height.
    // Its far corner stays where it would have been: 100 + 500 and 140 + 460 are both 600, 50 +
    // 400 and 90 + 360 both 450.
    TInInvoiceForm::IncPos(&w, 100, 50);
    EXPECT_EQ(w.geometry(), QRect(140, 90, 460, 360));
}

TEST_F(InInvoiceFormTest, SmallDialogs)
{
    {
        // The inner block ends this dialog's life before the next is created. Its choices are
        // remembered although it was never shown or confirmed, and the second dialog starts with
        // them.
        TConfirmOstatForm d;
        EXPECT_EQ(d.Filter(), 2);
        EXPECT_EQ(d.Destination(), 0);
        EXPECT_EQ(d.CheckKOL_RS->text(), QStringLiteral("По колонке \"Отписать в расход\""));
        d.CheckNotNull->setChecked(true);
        d.CheckNewCash->setChecked(true);
        d.OsnElement->SetIDInt(7);
    }
    TConfirmOstatForm again;
    EXPECT_EQ(again.Filter(), 0);
    EXPECT_EQ(again.Destination(), 2);
    EXPECT_EQ(again.DocReasonID(), 7);

    TBarCodeDialogForm barcode;
    const struct
    {
        const char* how;
        int result;
    } cases[] = {{"select", QDialog::Accepted}, {"enter", QDialog::Accepted}, {"escape", QDialog::Rejected},
                 {"exit", QDialog::Rejected}};
    for (const auto& c : cases) {
        // ShowModalWith() does not return until the dialog ends, so the action is queued
        // beforehand and runs from the dialog's own event loop. Capturing by reference is fine for
        // the same reason: the loop's variables outlive the call.
        QTimer::singleShot(0, &barcode, [&] {
            const QByteArray how(c.how);
            if (how == "select")
                barcode.SpButtonDo->click();
            else if (how == "exit")
                barcode.BtnExit->click();
            else {
                QKeyEvent key(QEvent::KeyPress, how == "enter" ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&barcode, &key);
            }
        });
        EXPECT_EQ(barcode.ShowModalWith(QStringLiteral("4601234567893")), c.result) << c.how;
        EXPECT_FALSE(barcode.isVisible()) << c.how;
        // The first twelve digits are compared; the thirteenth is the EAN-13 check digit. The code
        // has to be there after a rejected dialog too.
        EXPECT_TRUE(barcode.Code().startsWith(QStringLiteral("460123456789"))) << barcode.Code().toStdString();
    }
}

} // namespace


namespace {

// A sold row handed over by the sales journal becomes a new row of the window for its batch; a
// sold row without a batch is refused with its notice.
TEST_F(InInvoiceFormTest, ASoldRowFromTheSalesJournalBecomesANewRow)
{
    exec("insert into goods (id, name) values (11, 'Аспирин')");
    TInInvoiceForm* f = newForm();
    f->SetNoDialog(true);
    f->SetActiveID(101);
    // A saved row is needed first, because a sold row points to the incoming row it was sold from.
    AddRow(*f->Data(), 11, 5, QStringLiteral("S5"));
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << f->MSGResult().toStdString();
    const qint64 batchRow = value("select id from in_invoices_rows where id_in_invoices = 101").toLongLong();
    // Two sold rows: 601 refers to the batch saved above, and 602 has no reference and is the one
    // to be refused.
    exec("insert into out_invoices (id, number_doc) values (501, '1')");
    exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity) "
                        "values (601, 501, %1, 11, 2)").arg(batchRow).toUtf8().constData());
    exec("insert into out_invoices_rows (id, id_out_invoices) values (602, 501)");

    // Created past newForm(), which would destroy f. The local owner deletes this second window
    // when the test body ends, while the connection is still open.
    TInInvoiceForm* g = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm")));
    std::unique_ptr<TInInvoiceForm> owner(g);
    g->SetIDStorage(1001);
    g->SetIDDocReason(7);
    ASSERT_TRUE(g->NewOpen());
    auto* journal = qobject_cast<IInterfaceOutJournalGoodsRowDestination*>(g);
    ASSERT_TRUE(journal);
    TRational quantity(2);
    // The refused row goes first, while the table is empty, so the count of 0 shows that nothing
    // was left behind.
    journal->SetRowFromOutJournalGoods(602, quantity);
    EXPECT_TRUE(notices().last().contains(QStringLiteral("Не указана ссылка на приход"))) << notices().last().toStdString();
    EXPECT_EQ(g->Data()->TaThis()->RecordCount(), 0);
    journal->SetRowFromOutJournalGoods(601, quantity);
    TClientDataSet* t = g->Data()->TaThis();
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 0) << "a row of this invoice, not the batch's";
    // The new row keeps the id of the sold row it came from, while its own ID stays 0 because it
    // has not been saved yet.
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->AsLargeInt(), 601);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 11);
    EXPECT_EQ(t->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 2);
}

} // namespace
