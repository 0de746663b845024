// The incoming invoice window over a fresh database for the print, packet and shipping tests: a
// storage, a supplier with its requisites and bank account, bases, goods, and invoice 101.
#ifndef INVOICES_IN_TESTS_ININVOICEPRINTTESTSUPPORT_H
#define INVOICES_IN_TESTS_ININVOICEPRINTTESTSUPPORT_H

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Builds the state each test starts from: a connected data module, seeded reference rows and one
// invoice that draws on them, with the window itself created only when a test calls newForm().
// SetUpTestSuite registers the window class that newForm() later asks for by name. Modal dialogs
// are routed to onModal, so a test can answer them without a user. TearDown releases the window
// and the shared ini before the base fixture shuts down.
class InInvoicePrintFixture : public RefDMTest
{
protected:
    static void SetUpTestSuite()
    {
        RefDMTest::SetUpTestSuite();
        RegisterInvoicesIn();
    }
    void SetUp() override
    {
        // Referring tables come ahead of the ones they refer to, for example ORGS_ACCOUNTS before
        // BANKS and ORGS, and those before CITIES. The inserts below run the other way, so put a
        // new table in its place in both orders.
        ConnectDM({"INVOICES_PRINT_PACK_ORGS", "INVOICES_PRINT_PACK_ROWS", "INVOICES_PRINT_PACK", "OUT_INVOICES_MARKS",
                   "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_MARKS", "IN_INVOICES_ADV_VALUES",
                   "IN_INVOICES_ADV_NAMES", "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES",
                   "IN_ORGS_CONTRACTS", "DOC_REASONS", "GOODS_REGISTRIES", "GOODS", "ORGS_ACCOUNTS", "BANKS", "ORGS",
                   "CITIES", "COUNTRIES"});
        exec("insert into countries (id, name) values (643, 'Россия')");
        exec("insert into cities (id, name) values (77, 'Москва')");
        exec("insert into banks (id, name, inn, bik, corr_account, id_cities) values (31, 'Банк \"Северный\"', "
             "'7700000001', '044525001', '30101810400000000001', 77)");
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_in_orgs, inn, kpp, okpo, okonh, address, id_countries, id_cities) values "
             "(1003, 'ООО \"Фарма\"', 1, '7701234567', '770101001', '12345678', '71100', 'ул. Лесная, 5', 643, 77)");
        exec("insert into orgs_accounts (id, id_orgs, account, id_banks) values (41, 1003, '40702810000000000001', 31)");
        // Organization 1003 and account 41 point at each other: the account row needs the
        // organization's id, so the default account is set by an update afterwards.
        exec("update orgs set id_account_default = 41 where id = 1003");
        exec("insert into orgs (id, name, is_in_orgs, is_consign) values (1004, 'Грузоотправитель', 1, 1)");
        exec("insert into orgs (id, name, is_agent) values (1005, 'Агент Иванов', 1)");
        exec("insert into orgs (id, name, is_source_finance) values (1006, 'Бюджет', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into goods (id, name, nds) values (11, 'Аспирин', 20)");
        exec("insert into goods (id, name, nds) values (12, 'Бинт', 0)");
        // The date is bound as today's, so an expected document date has to be computed in the
        // test too.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '77', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate()});
        // Takes the data module's ini, so it can only be built once ConnectDM has run.
        shared = std::make_unique<TMyDBIniFile>(nullptr, *dm->Ini());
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
        // The cast is unchecked and relies on the name being registered for this very class. A
        // second call creates the new window before the old one is destroyed, and pointers
        // returned earlier then dangle.
        form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        return form.get();
    }
    // Every modal dialog goes to the handler; without one it is cancelled.
    std::function<int(QDialog*)> onModal;
    static QString boxText(QDialog* d)
    {
        // Empty labels are skipped, so labels "A", "" and "B" give "A|B".
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        return texts.join(u'|');
    }

    // Declared ahead of exeName because members are initialized in declaration order and exeName's
    // initializer reads this path.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TMyDBIniFile> shared;
    std::unique_ptr<TInInvoiceForm> form;
    // The lambda looks at onModal on every call, so a test may set or replace the handler at any
    // point.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   return onModal ? onModal(d) : int(QDialog::Rejected);
                                               }};
};

#endif // INVOICES_IN_TESTS_ININVOICEPRINTTESTSUPPORT_H
