#include "prices/tests/PriceTestSupport.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "shell/IniUnit.h"
#include "gui/Forms.h"
#include "refbooks/FindCodeUnit.h"
#include "services/kmFiles.h"
#include "testkit/TestUser.h"

#include "dbkit/DBThreadUnit.h"
#include "dbkit/IDArrayUnit.h"
#include "grid/kmDBGrid.h"
#include "prices/EditPricesUnit.h"
#include "prices/ElementPricesUnit.h"
#include "prices/PriceRowsRegistration.h"
#include "prices/PricesUnit.h"
#include "testkit/PumpUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>

class PricesWindowTest : public PriceTest
{
protected:
    // A price list of Count rows "Товар N"; goods for the first Matched names come after the load,
    // so the rows stay unmatched until they are registered.
    qint64 priceList(int Count, int Matched, int From = 0, const QString& Producer = QStringLiteral("Завод"))
    {
        const qint64 h = header(supplier);
        QStringList lines;
        for (int i = From; i < From + Count; ++i)
            lines << QStringLiteral("%1\tТовар %1\t%3\t%2\t1\t").arg(i).arg(10 + i).arg(Producer);
        loadText(h, QStringLiteral("code\tname_goods\tname_producer\tprice\tamount\tbarcode\n") + lines.join(u'\n'));
        for (int i = From; i < From + Matched; ++i)
            exec(QStringLiteral("insert into goods(name) values (:n)"), {QStringLiteral("Товар %1").arg(i)});
        return h;
    }
    static int matched(qint64 h)
    {
        return value(QStringLiteral("select count(*) from prices_rows where id_prices_headers = :h and id_goods is not null"), {h})
            .toInt();
    }
    // Runs the bulk registration to its end.
    void registerAndWait(bool total, const TIDArray* ids, qint64 header = 0)
    {
        TDBThread* thread = StartAutoRegisterPriceRows(*dm, total, ids, 50, 0, header);
        ASSERT_TRUE(thread);
        bool ended = false;
        QObject::connect(thread, &TDBThread::ended, thread, [&] { ended = true; });
        ASSERT_TRUE(PumpUntil([&] { return ended; }, 60000));
        PumpEvents(50);
    }
};

// Lists of row ids limit the registration whatever their size (up to 100 ids are not written by
// the id array itself).
TEST_F(PricesWindowTest, BulkRegistrationFollowsTheIdList)
{
    for (const int size : {50, 150}) {
        SCOPED_TRACE(size);
        const qint64 listed = priceList(size, size, size * 10);
        const qint64 other = priceList(5, 5, size * 10 + size);
        TIDArray ids;
        QList<qint64> rowIds;
        for (const QVariant& id : PriceTest::ids(listed))
            rowIds << id.toLongLong();
        ids.Add(0, QStringLiteral("IDPRICESROWS"), rowIds);

        registerAndWait(false, &ids);
        EXPECT_EQ(matched(listed), size);
        EXPECT_EQ(matched(other), 0);
    }
}

TEST_F(PricesWindowTest, RegistrationOfAHeaderAndRematchOfAllRows)
{
    const qint64 h = priceList(4, 2, 3000);
    const qint64 other = priceList(3, 3, 3100, QString());  // no producer: matched rows are complete
    registerAndWait(false, nullptr, h);
    EXPECT_EQ(matched(h), 2);
    EXPECT_EQ(matched(other), 0);
    // A goods renamed later: only the re-matching of every row drops it.
    exec(QStringLiteral("update prices_rows set name_original = name_original where id_prices_headers = :h"), {other});
    exec(QStringLiteral("update goods set name = 'Другой товар' where name = 'Товар 3100'"));
    registerAndWait(false, nullptr);
    EXPECT_EQ(matched(other), 3);
    registerAndWait(true, nullptr);
    EXPECT_EQ(matched(other), 2);
}

TEST_F(PricesWindowTest, CountersIgnoreTheRegistrationFilter)
{
    const qint64 h = priceList(4, 1, 4000);
    exec(QStringLiteral("update prices_rows set id = id where id_prices_headers = :h"), {h});
    TPricesForm form;
    form.resize(1100, 700);
    form.OpenDoc(h);
    EXPECT_EQ(form.CurrentHeaderID(), h);
    const QStringList all = form.CounterTexts();
    EXPECT_EQ(all[0], QStringLiteral("4"));
    EXPECT_EQ(all[1], QStringLiteral("1=25% / 3=75%"));
    EXPECT_EQ(all[2], QStringLiteral("0=0% / 4=100%"));  // the producer "Завод" is in no book
    EXPECT_EQ(all[3], QStringLiteral("0=0% / 4=100%"));
    form.EditFilterRegistered->setCurrentIndex(5);  // "Без регистрации товара"
    EXPECT_EQ(form.GridDetail1->DataSet()->RecordCount(), 3);
    EXPECT_EQ(form.CounterTexts(), all);
    form.EditFilterRegistered->setCurrentIndex(4);  // goods matched, producer named and not: still shown
    EXPECT_EQ(form.GridDetail1->DataSet()->RecordCount(), 4);
}

// The dialog registration starts at the current row; an answer with a code re-matches the row;
// "СТОП" ends the run and the lists are reopened.
TEST_F(PricesWindowTest, DialogRegistrationFromTheCurrentRowUntilStop)
{
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    const qint64 h = priceList(5, 0, 5000);
    const qint64 goods = insert(QStringLiteral("insert into goods(name) values ('Другое имя') returning id")).toLongLong();
    QStringList shown;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* form = qobject_cast<TFindCodeForm*>(d);
                                                   if (!form)
                                                       return int(QDialog::Rejected);
                                                   shown << form->GetForeignName();
                                                   if (shown.size() == 1)
                                                       return 5;  // skip
                                                   if (shown.size() == 2) {
                                                       form->FID = QString::number(goods);
                                                       form->SaveInGlossaryResult = true;
                                                       return 1;  // chosen, stored in the glossary
                                                   }
                                                   return 2;  // stop
                                               }};
    TPricesForm form;
    form.OpenDoc(h);
    form.GridDetail1->DataSet()->Next();  // the second row
    form.RegisterByDialog(0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Товар 5001"), QStringLiteral("Товар 5002"), QStringLiteral("Товар 5003")}));
    EXPECT_FALSE(form.InFunction());
    EXPECT_EQ(value(QStringLiteral("select id_goods from prices_rows where id_prices_headers = :h and name_original = 'Товар 5002'"), {h})
                  .toLongLong(),
              goods);
    EXPECT_EQ(matched(h), 1);
    EXPECT_TRUE(form.GridDetail1->DataSet()->Active());
    FreeAppIniFile();
}

// Header dialog: "*" stored as "%"; row dialog: the form mark read from and written to FORMPOS,
// zeros of rate, minimal order and place written as Null.
TEST_F(PricesWindowTest, DialogsWriteTheirColumns)
{
    TElementPrices element(nullptr);
    TEditPricesHeadersForm head;
    head.BitBtn1Click();
    EXPECT_NE(head.result(), QDialog::Accepted);  // no supplier: stays open
    head.Orgs->SetIDInt(supplier);
    head.EditPattern->setText(QStringLiteral("*прайс*.xls"));
    element.OnSetValues(&head, true);
    EXPECT_EQ(element.GetValue(QStringLiteral("IMPORT_FILEPATTERN")).toString(), QStringLiteral("%прайс%.xls"));
    EXPECT_EQ(element.GetValue(QStringLiteral("ID_ORGS")).toLongLong(), supplier);

    element.SetIDInt(header(supplier));
    element.SetValueDetail(QStringLiteral("NAME_ORIGINAL"), QStringLiteral("Аспирин таб. №10"));
    element.SetValueDetail(QStringLiteral("FORMPOS"), 9);
    element.SetValueDetail(QStringLiteral("SERIA"), QStringLiteral("A12"));
    TEditPriceForm row;
    element.OnGetValuesDetail(&row, false);
    EXPECT_EQ(row.FormPos(), 9);
    EXPECT_EQ(row.EditSeria->text(), QStringLiteral("A12"));
    element.OnSetValuesDetail(&row, false);
    EXPECT_EQ(element.GetValueDetail(QStringLiteral("FORMPOS")).toInt(), 9);
    EXPECT_EQ(element.GetValueDetail(QStringLiteral("SERIA")).toString(), QStringLiteral("A12"));
    for (const char* zeroIsNull : {"EX_RATE", "MIN_AMOUNT", "PLACE_CAP"})
        EXPECT_TRUE(VarIsClear(element.GetValueDetail(QString::fromLatin1(zeroIsNull)))) << zeroIsNull;

    row.EditName->clear();
    EXPECT_EQ(message([&] { element.OnSetValuesDetail(&row, false); }), QStringLiteral("Не указан товар"));
    element.SetID(QString());
    EXPECT_EQ(message([&] { element.OnSetValuesDetail(&row, false); }),
              QStringLiteral("Сохранить не получится, поскольку нет ссылки на шапку прайс-листа"));
}
