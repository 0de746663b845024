// The incoming invoice window on a real database, driven through its interfaces.
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "grid/kmDBGrid.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class InInvoiceFormTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"IN_INVOICES_ADV_VALUES", "IN_INVOICES_ADV_NAMES", "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS",
                   "IN_INVOICES", "IN_ORGS_CONTRACTS", "DOC_REASONS", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage, is_notshipping_in_docs) values (1001, 'Склад А', 1, 1)");
        exec("insert into orgs (id, name, is_storage, is_notshipping_in_docs) values (1002, 'Склад Б', 1, 0)");
        exec("insert into orgs (id, name, is_in_orgs, pay_period_s, pay_period_w) values (1003, 'Поставщик', 1, 14, 30)");
        exec("insert into orgs (id, name, is_in_orgs) values (1004, 'Без сроков', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (6, 'PR2', 'Перемещение', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (7, '03', 'Возврат', 2)");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '7', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate()});
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (102, '8', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate().addDays(-100)});
        shared = std::make_unique<TMyDBIniFile>(nullptr, dm->FibDB());
    }
    void TearDown() override
    {
        form.reset();
        shared.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    TInInvoiceForm* newForm()
    {
        form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        return form.get();
    }
    // Answers each confirmation box with the next answer, recording its text.
    void answer(QList<int> Answers) { answers = std::move(Answers); }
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

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TMyDBIniFile> shared;
    std::unique_ptr<TInInvoiceForm> form;
    QList<int> answers;
    QStringList asked;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   asked << boxText(d);
                                                   return answers.isEmpty() ? int(QDialog::Rejected)
                                                                            : answers.takeFirst();
                                                   ;
                                               }};
};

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

TEST_F(InInvoiceFormTest, OpenFindAndCloseThroughTheInterfaces)
{
    TInInvoiceForm* f = newForm();
    IInterfaceID* id = nullptr;
    ASSERT_TRUE(GetInterfaceID(f, id));
    id->SetActiveID(101);
    ASSERT_TRUE(f->IsOpened());
    EXPECT_EQ(id->GetActiveID(), 101);
    EXPECT_EQ(f->GetNumberDoc(), 7);
    EXPECT_EQ(f->GetIDStorage(), 1001);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Приходная накладная:  от ")
                                    + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))
                                    + QStringLiteral(" № 7 Склад: 1001"));
    EXPECT_FALSE(f->EditStorage->isEnabled());
    id->SetActiveID(0);
    EXPECT_FALSE(f->IsOpened());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Приходная накладная: "));
    EXPECT_FALSE(f->EditOrg->isEnabled());
    EXPECT_TRUE(f->EditDateDoc->isEnabled());
    EXPECT_TRUE(f->EditNumberDoc->isEnabled());
    f->SetNumberDoc(0);
    EXPECT_TRUE(f->EditNumberDoc->text().isEmpty());
    f->EditNumberDoc->setText(QStringLiteral("abc"));
    EXPECT_EQ(f->GetNumberDoc(), 0);
}

TEST_F(InInvoiceFormTest, NewInvoiceDefaultsAndStorageRefusal)
{
    TInInvoiceForm* f = newForm();
    f->SetIDStorage(0);
    EXPECT_FALSE(f->NewOpen());
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Нельзя выбрать накладную с неуказанным складом!")));
    f->SetIDStorage(1001);
    f->SetIDDocReason(5);
    ASSERT_TRUE(f->NewOpen());
    EXPECT_EQ(f->GetActiveID(), 0);
    EXPECT_EQ(f->GetDateDoc(), QDate::currentDate());
    EXPECT_FALSE(f->EditNumberDoc->text().trimmed().isEmpty());
    EXPECT_EQ(f->GetIDDocReason(), 5);
    EXPECT_FALSE(f->DocIsChanged());
    EXPECT_TRUE(f->EditOrg->isEnabled()) << "a new invoice may choose its supplier";
    EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral(" Склад: 1001")));
}

TEST_F(InInvoiceFormTest, OpeningNeedsTheRightAndAVisibleDate)
{
    shared->WriteInteger(QStringLiteral("common"), QStringLiteral("MinDaysSeeDoc"), 30);
    TInInvoiceForm* f = newForm();
    f->SetActiveID(102);
    EXPECT_FALSE(f->IsOpened()) << "older than the days that may be seen";
    f->Open(102, 0);
    EXPECT_FALSE(f->IsOpened());
    f->SetActiveID(101);
    EXPECT_TRUE(f->IsOpened());
    f->SetActiveID(0);

    user.Refused << QStringLiteral("OPER:IN_INVOICES");
    TInInvoiceForm* g = newForm();
    EXPECT_FALSE(g->ActionNew->isEnabled());
    EXPECT_FALSE(g->SpButtonOpen->isEnabled());
    g->SetActiveID(101);
    EXPECT_FALSE(g->IsOpened());
    g->Open(101, 0);
    EXPECT_FALSE(g->IsOpened());
    EXPECT_FALSE(g->NewOpen());
}

TEST_F(InInvoiceFormTest, RightsEnableTheControls)
{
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
        user.Refused = QStringList{QString::fromUtf8(c.refused)};
        TInInvoiceForm* f = newForm();
        f->SetActiveID(101);
        ASSERT_TRUE(f->IsOpened());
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
        EXPECT_EQ(f->Grid->ReadOnly(),
                  QByteArray(c.refused) == "OPER:IN_INVOICES:EDIT:BODY");
    }
}

TEST_F(InInvoiceFormTest, ChangedInvoiceDisablesPrinting)
{
    user.Refused << QStringLiteral("OPER:IN_INVOICES:PRINT:FACTURA");
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    auto printEnabled = [&](const char* Name) {
        for (const auto& [action, right] : f->PrintCommands)
            if (action->objectName() == QLatin1String(Name))
                return action->isEnabled();
        ADD_FAILURE() << Name;
        return false;
    };
    EXPECT_TRUE(printEnabled("ActionPrintNaklad"));
    EXPECT_FALSE(printEnabled("NFactura"));
    f->EditNumberDocOrg->setText(QStringLiteral("15"));
    f->SetInvoiceChanged();
    EXPECT_TRUE(f->DocIsChanged());
    EXPECT_FALSE(printEnabled("ActionPrintNaklad"));
}

// Closing a changed invoice asks; the third button keeps it, No drops the changes.
TEST_F(InInvoiceFormTest, TheThirdButtonKeepsTheInvoice)
{
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    f->EditNumberDocOrg->setText(QStringLiteral("X-1"));
    f->SetInvoiceChanged();
    answer({5});
    f->SetActiveID(102);
    EXPECT_EQ(f->GetActiveID(), 101) << "the new id is not opened";
    EXPECT_TRUE(f->DocIsChanged());
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains(QStringLiteral("Сохранить изменения в накладной?")));
    EXPECT_TRUE(asked.last().contains(QStringLiteral("[Отменить]"))) << asked.last().toStdString();
    answer({5});
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->IsOpened());
    answer({2});
    f->SetActiveID(0);
    EXPECT_FALSE(f->IsOpened());
    EXPECT_EQ(value("select coalesce(number_doc_orgs, '') from in_invoices where id = 101").toString(), QString())
        << "nothing was saved";
}

TEST_F(InInvoiceFormTest, PaymentSeason)
{
    const struct
    {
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
    EXPECT_TRUE(f->editSrokDays->text().isEmpty()) << "a supplier without terms leaves the payment date";
    f->SetIDORG(1003);
    EXPECT_EQ(f->editSrokDays->text(), QStringLiteral("14")) << "no season settings: summer";
    EXPECT_EQ(f->SROKEdit->date(), f->GetDateDoc().addDays(14));
    f->editSrokDays->clear();
    EXPECT_EQ(f->SROKEdit->date(), QDate(1899, 12, 30)) << "emptied days clear the payment date";
}

TEST_F(InInvoiceFormTest, NotShippedDefault)
{
    const struct
    {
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
        f->SetInvoiceDateShipping(f->GetDateDoc());
        f->SetIDDocReason(c.reason);
        EXPECT_EQ(!f->InvoiceDateShipping().isValid(), c.notShipped) << c.reasons << " " << c.reason;
        EXPECT_EQ(f->CheckShipping->isChecked(), !c.notShipped);
    }
}

TEST_F(InInvoiceFormTest, ShippingFollowsTheDocumentDate)
{
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    const QDate d = f->GetDateDoc();
    f->SetInvoiceDateShipping(d);
    f->SetDateDoc(d.addDays(-2));
    EXPECT_EQ(f->InvoiceDateShipping(), d.addDays(-2));
    f->CheckShipping->click();
    EXPECT_FALSE(f->InvoiceDateShipping().isValid());
    f->SetDateDoc(d.addDays(-3));
    EXPECT_FALSE(f->InvoiceDateShipping().isValid()) << "a not shipped invoice stays so";
    f->CheckShipping->click();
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
    for (const auto& c : cases) {
        f->SetIDDocReason(c.reason);
        const QStringList actions = f->OrgElement->GetDefaultSelectFilterActions();
        for (const char* filter : {"FILTERISSTORAGE", "FILTERISOUTORGS", "FILTERISINORGS", "FILTERISINORGSORSTORAGE"})
            EXPECT_EQ(actions.contains(QString::fromLatin1(filter)), QByteArray(filter) == c.filter)
                << c.reason << " " << filter;
    }
}

TEST_F(InInvoiceFormTest, ToolBarMenuLeavesTheFixedBars)
{
    TInInvoiceForm* f = newForm();
    const QStringList captions = f->ToolBarMenuCaptions();
    for (const char* fixed : {"Номер накладной", "Дата накладной", "От кого", "Кому"})
        EXPECT_FALSE(captions.contains(QString::fromUtf8(fixed))) << fixed;
    EXPECT_TRUE(captions.contains(QStringLiteral("Дата отгрузки")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Основание")));
    (new QWidget(f->ControlBar))->setObjectName(QStringLiteral("ToolBarNoCaption"));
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
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Склад', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 1, 'Срочно', 1)");
    exec("insert into in_orgs_contracts (id, id_orgs, number_doc, date_doc, comments) values (11, 1003, '15', "
         "'2024-02-01', 'поставка 2')");
    shared->WriteString(QStringLiteral("in_invoices_templates"), QStringLiteral("Срочный"),
                        QStringLiteral("ДОП:Склад=Главный;ДОП:Срочно=1 // для срочных"));
    TInInvoiceForm* f = newForm();
    f->resize(1100, 520);
    f->SetActiveID(101);
    ASSERT_TRUE(f->IsOpened());
    f->SetContractID(11);
    EXPECT_EQ(f->EditContracts->text(),
              QStringLiteral("15 (поставка 2) от ") + DateToStr(QDate(2024, 2, 1)));
    EXPECT_TRUE(f->DocIsChanged()) << "choosing a contract changes the invoice";
    f->DoTemplate(QStringLiteral("Срочный"));
    EXPECT_EQ(GetAdvInfoValue(f->ControlBar, 1), QVariant(QStringLiteral("Главный")));
    EXPECT_EQ(GetAdvInfoValue(f->ControlBar, 2), QVariant(true));
    EXPECT_EQ(message([&] { f->DoTemplate(QStringLiteral("Нет")); }),
              QStringLiteral("Шаблон автоматизации накладной под именем \"Нет\" не найден или пуст"));
    const QImage shot = f->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const QString dir = qEnvironmentVariable("INV_SHOT_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/inv40a-window.png"));
}

// Additional values go with the save: stored, changed, and deleted when emptied.
TEST_F(InInvoiceFormTest, AdditionalValuesAreSaved)
{
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Склад', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 3, 'Срок', 1)");
    exec("insert into goods (id, name) values (11, 'Аспирин')");
    TInInvoiceForm* f = newForm();
    f->SetNoDialog(true);
    f->SetActiveID(101);
    AddRow(*f->Data(), 11, 2, QStringLiteral("S1")); // an invoice without rows would be deleted
    SetAdvInfoValue(f->ControlBar, 1, QStringLiteral("Главный"));
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << f->MSGResult().toStdString();
    EXPECT_EQ(value("select fvalue from in_invoices_adv_values where id_in_invoices = 101 and id_in_invoices_adv_names = 1"),
              QVariant(QStringLiteral("Главный")));
    EXPECT_EQ(value("select count(*) from in_invoices_adv_values where id_in_invoices_adv_names = 2").toInt(), 0);
    f->SetActiveID(0);
    f->SetActiveID(101);
    EXPECT_EQ(GetAdvInfoValue(f->ControlBar, 1), QVariant(QStringLiteral("Главный")));
    SetAdvInfoValue(f->ControlBar, 1, QString());
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << f->MSGResult().toStdString();
    EXPECT_EQ(value("select count(*) from in_invoices_adv_values where id_in_invoices = 101").toInt(), 0);
}

} // namespace
