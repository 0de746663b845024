// A database from the schema scripts with the data module connected, a temporary program folder
// (the unsaved-check files go there), and a small stock: a pharmacy storage with two batches of
// 5 and 10 packages of two goods (VAT 10 and 20) and a third goods item without a batch.
#ifndef CASH_TESTS_CASHFIXTURE_H
#define CASH_TESTS_CASHFIXTURE_H

#include "cash/CashCheck.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/Printers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The cash window's own controls, found as the cashier finds them: an action by its name, the
// rows grid and the client field.
inline QAction* CashAction(const QObject& Form, const char* Name)
{
    return Form.findChild<QAction*>(QLatin1String(Name), Qt::FindDirectChildrenOnly);
}
inline TkmDBGrid* CashGrid(const QObject& Form)
{
    return Form.findChild<TkmDBGrid*>(QStringLiteral("Grid"));
}
inline TkmComboEdit* CashClientField(const QObject& Form)
{
    return Form.findChild<TkmComboEdit*>(QStringLiteral("EditAgent"));
}

class CashTest : public DatabaseSqlTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.path() + QStringLiteral("/bin"));
        m_exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, m_dir.path() + QStringLiteral("/bin/ostprice"));
        clear({"OUT_INVOICES_ROWS", "OUT_INVOICES", "GOODS_REGISTRIES", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES",
               "GOODS", "ORGS", "INI"});
        exec("insert into orgs (id, name) values (11, 'Аптека 1')");
        exec("insert into orgs (id, name) values (23, 'Поставщик')");
        exec("insert into goods (id, code, name, nds) values (71, '1201', 'Аспирин', 10)");
        exec("insert into goods (id, code, name, nds) values (72, '2001', 'Бинт', 20)");
        exec("insert into goods (id, code, name, nds) values (73, '1250', 'Вата', 10)");
        exec("insert into in_invoices (id, date_doc, id_storage, id_orgs) values (81, '2024-02-20', 11, 23)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, "
             "nds, nds_out) values (91, 81, 71, 5, 1, 80, 100, 10, 10)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, "
             "nds, nds_out) values (92, 81, 72, 10, 1, 40, 50, 20, 20)");
        exec("update in_invoices_rows set balance = quantity, balance_dnmr = 1");
        // The balances are set as they stand: nothing is pending.
        exec("delete from goods_reg_curr");
        exec("update or insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (71, 11, 5, 1) "
             "matching (id_goods, id_storage)");
        exec("update or insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (72, 11, 10, 1) "
             "matching (id_goods, id_storage)");
        dm = ConnectedDM(database().path());
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        dm.reset();
        FreeAppIniFile();
        m_exe.reset();
    }

    // The pay bases of the close (cash, card, the pharmacy's own) and a client payment of 501.
    static void seedCloseBases()
    {
        clear({"OUT_INVOICES_MARKS", "IN_PAYMENT_JOINS", "IN_PAYMENTS"});
        exec("delete from doc_reasons where id between 601 and 605");
        for (const char* sql : {"insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')",
                                "insert into doc_reasons (id, code, name) values (603, 'K', 'Карта')",
                                "insert into doc_reasons (id, code, name) values (605, 'A', 'Аптека')",
                                "insert into in_payments (id, date_doc, id_storage) values (501, current_date, 11)"})
            exec(sql);
    }

    // Appends a row of a batch (or only a goods item when ID is 0) with a price and a quantity.
    static void addRow(TCashCheck& check, qint64 id, qint64 idGoods, const char* code, double price, double priceOut,
                       qint64 quantity, int dnmr = 1, int nds = 10)
    {
        TDataSet* rows = check.TaThis();
        rows->Append();
        if (id != 0)
            rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(id);
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(idGoods);
        rows->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromUtf8(code));
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Товар ") + QString::fromUtf8(code));
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(price));
        rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromDouble(priceOut));
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(quantity);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(dnmr);
        rows->FieldByName(QStringLiteral("NDS"))->SetAsInteger(nds);
        rows->Post();
    }
    // A row of batch 91 (goods 71) or 92 (goods 72) at Price, with its basis and tax type when given.
    static void addCloseRow(TCashCheck& check, qint64 batch, double price, qint64 basis = 0, int tax = 0)
    {
        addRow(check, batch, batch == 91 ? 71 : 72, batch == 91 ? "1201" : "2001", price, price, 1);
        TDataSet* rows = check.TaThis();
        rows->Edit();
        if (basis != 0)
            rows->FieldByName(QStringLiteral("ID_DOC_REASONS"))->SetAsLargeInt(basis);
        if (tax != 0)
            rows->FieldByName(QStringLiteral("TAXTYPE"))->SetAsInteger(tax);
        rows->Post();
    }

    // Texts of the notices on show, the oldest first.
    static QStringList HintTexts()
    {
        QStringList shown;
        for (TDesktopAlert* a : HintStack()->Alerts())
            shown << a->HeaderText() + QStringLiteral(": ") + a->MessageText();
        return shown;
    }

    std::unique_ptr<TDM> dm;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TScopedSetting<QString>> m_exe;
};

#endif // CASH_TESTS_CASHFIXTURE_H
