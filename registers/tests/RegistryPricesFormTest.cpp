// The price register window on a real database: its filters (exact, "Похожее", blanks, only the
// latest prices), the hand-over of a row to a document window standing in for one, the copy of a
// barcode, the rights, the edit dialog's refusals and the registration thread.
#include "registers/RegistryPricesElement.h"
#include "registers/RegistryPricesForm.h"
#include "registers/RegistryPricesRegistration.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "platform/dataset/DataSet.h"
#include "prices/IPricesReportVars.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// A document window that takes register rows.
class StubDestination : public TForm, public IInterfaceProducerReestrRowDestination
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceProducerReestrRowDestination)
public:
    using TForm::TForm;
    bool IsOpened() override { return opened; }
    void SetRowFromProducerReestr(bool NewRow, const QString& pBarcode) override { calls << qMakePair(NewRow, pBarcode); }
    // A test clears it to act as a window that is there but takes no rows.
    bool opened = true;
    QList<QPair<bool, QString>> calls;
};

// Runs each test on four known prices. Two of them share a barcode and differ in their date alone,
// which gives the filter for the latest prices something to leave out.
class RegistryPricesFormTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        // The registrations go first because they refer to the prices.
        clear({"registry_prices_reg", "registry_prices"});
        // Six texts a row, in the order of the insert's first six columns; the last is an ISO date
        // that becomes a QDate. Capacity and price are the same for all.
        const char* rows[][6] = {
            {"Аспирин", "4600000000011", "ацетилсалициловая кислота", "Байер", "П N011", "2024-01-01"},
            {"Аспирин", "4600000000011", "ацетилсалициловая кислота", "Байер", "П N011", "2024-06-01"},
            {"Но-шпа", "5990000000022", "дротаверин", "Хиноин", "ЛС-000123", "2024-01-01"},
            {"Парацетамол", "4600000000099", "парацетамол", "Фармстандарт", "ЛП-000777", "2024-01-01"}};
        for (const auto& r : rows)
            FibExecSQL(QStringLiteral("insert into registry_prices (name, barcode, mnn, name_producer, reg_number, reg_date, "
                                      "place_cap, price) values (?, ?, ?, ?, ?, ?, 10, 5)"),
                       {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), QString::fromUtf8(r[3]),
                        QString::fromUtf8(r[4]), QDate::fromString(QString::fromLatin1(r[5]), Qt::ISODate)},
                       &db());
        connectDM();
    }
    void TearDown() override
    {
        DataModuleTest::TearDown();
        FreeAppIniFile();
    }

    // Lists the rows as name/date. It moves the table's cursor to the end and sorts the result, so
    // the comparison does not depend on the form's order.
    static QStringList names(TDataSet* t)
    {
        QStringList out;
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("NAME"))->AsString() + u'/' + t->FieldByName(QStringLiteral("REG_DATE"))->AsDateTime().date().toString(Qt::ISODate);
        out.sort();
        return out;
    }

    QTemporaryDir appFolder;
    // Declared after appFolder because its initial value needs that folder's path, and so it also
    // ends before the folder is removed.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

TEST_F(RegistryPricesFormTest, FiltersBecomeConditionsWithBoundValues)
{
    std::unique_ptr<tR7RefProducerReestrForm> list(CreateRefForm<tR7RefProducerReestrForm>());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Реестр цен ЖНВЛС"));
    struct TCase
    {
        const char* barcode;
        bool barcodeLike;
        const char* mnn;
        bool mnnLike;
        const char* producer;
        bool producerLike;
        const char* reg;
        bool regLike;
        bool onlyLast;
        QStringList expected;
    };
    const QString a1 = QStringLiteral("Аспирин/2024-01-01"), a2 = QStringLiteral("Аспирин/2024-06-01"),
                  n = QStringLiteral("Но-шпа/2024-01-01"), p = QStringLiteral("Парацетамол/2024-01-01");
    // Blanks count as no filter and outer spaces are cut. An exact filter wants the full value,
    // though in any case of letters: 46000000000 finds nothing. With "Похожее" a part is enough:
    // nine zeros occur in 4600000000011 and 4600000000099, while 5990000000022 has just eight. The
    // latest-price switch keeps the June row of «Аспирин» and drops January's.
    const QList<TCase> cases = {
        {"", false, "", false, "", false, "", false, false, {a1, a2, n, p}},
        {"   ", true, " ", false, "", false, "", false, false, {a1, a2, n, p}},
        {" 4600000000011 ", false, "", false, "", false, "", false, false, {a1, a2}},
        {"46000000000", false, "", false, "", false, "", false, false, {}},
        {"000000000", true, "", false, "", false, "", false, false, {a1, a2, p}},
        {"", false, "ДРОТАВЕРИН", false, "", false, "", false, false, {n}},
        {"", false, "кисл", true, "", false, "", false, false, {a1, a2}},
        {"", false, "", false, "фармстандарт", false, "", false, false, {p}},
        {"", false, "", false, "ин", true, "", false, false, {n}},
        {"", false, "", false, "", false, "лс-000123", false, false, {n}},
        {"", false, "", false, "", false, "N0", true, false, {a1, a2}},
        {"", false, "", false, "", false, "", false, true, {a2, n, p}},
        {"4600000000011", false, "", false, "Байер", false, "", false, true, {a2}},
        // A quote is a value, not SQL.
        {"' or 1=1 --", false, "", false, "", false, "", false, false, {}},
    };
    // One form serves the whole table of cases, so each pass sets every box and switch anew; a
    // value left from the pass before would narrow the list.
    for (const TCase& c : cases) {
        list->EditBarCode->setText(QString::fromUtf8(c.barcode));
        list->CheckBarcodeLike->setChecked(c.barcodeLike);
        list->EditMNN->setText(QString::fromUtf8(c.mnn));
        list->CheckMNNLike->setChecked(c.mnnLike);
        list->EditProducer->setText(QString::fromUtf8(c.producer));
        list->CheckProducerLike->setChecked(c.producerLike);
        list->EditREgNumber->setText(QString::fromUtf8(c.reg));
        list->CheckRegNumberLike->setChecked(c.regLike);
        list->CheckOnlyLastBarcodes->setChecked(c.onlyLast);
        list->Open();
        EXPECT_EQ(names(list->Table()), c.expected) << c.barcode << "|" << c.mnn << "|" << c.producer << "|" << c.reg;
        EXPECT_FALSE(list->PreparedSQL().contains(QStringLiteral("4600000000011"))) << "values are bound";
    }
    // The filter string: five lines, put back into the boxes.
    list->SetFilterString(QStringLiteral("\r\n111\r\n222\r\n333\r\n444"));
    // The text starts with a line break, so its first line is empty and the boxes start with the
    // second: 111 is the barcode and 444, the fifth line, the registration number.
    EXPECT_EQ(list->EditBarCode->text(), QStringLiteral("111"));
    EXPECT_EQ(list->EditREgNumber->text(), QStringLiteral("444"));
    // Lines count from 1. Writing one line changes its box at once.
    EXPECT_EQ(list->GetFilterStringNum(5), QStringLiteral("444"));
    list->SetFilterStringNum(5, QStringLiteral("ЛС-1"));
    EXPECT_EQ(list->EditREgNumber->text(), QStringLiteral("ЛС-1"));
}

TEST_F(RegistryPricesFormTest, HandOverToADestinationAndCopyBarcode)
{
    std::unique_ptr<tR7RefProducerReestrForm> list(CreateRefForm<tR7RefProducerReestrForm>());
    list->show();
    list->EditMNN->setText(QStringLiteral("дротаверин"));
    list->Open();
    list->UpdateDestinationActions();
    EXPECT_FALSE(list->ActionEnterDestinationRowAdd->isEnabled()) << "no destination";
    StubDestination stub;
    // The list gets no pointer to the stub; the next refresh has to find it by itself.
    stub.show();
    list->UpdateDestinationActions();
    EXPECT_TRUE(list->ActionEnterDestinationRowAdd->isEnabled());
    list->ActionEnterDestinationRowAdd->trigger();
    list->ActionEnterDestinationRowEdit->trigger();
    ASSERT_EQ(stub.calls.size(), 2);
    // The two commands differ only in NewRow: adding sends true, editing false. The barcode is
    // that of the one row the filter left.
    EXPECT_EQ(stub.calls[0], qMakePair(true, QStringLiteral("5990000000022")));
    EXPECT_EQ(stub.calls[1], qMakePair(false, QStringLiteral("5990000000022")));
    stub.opened = false;
    list->UpdateDestinationActions();
    EXPECT_FALSE(list->ActionEnterDestinationRowEdit->isEnabled()) << "a window that cannot take rows";

    // The second filter row goes below the first in a narrow window.
    list->resize(500, 420);
    // The panels move when the pending layout events are handled; positions read before that could
    // be the old ones.
    QCoreApplication::processEvents();
    EXPECT_GT(list->PanelFilter2->y(), list->PanelFilter1->y());
    list->resize(1400, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->PanelFilter2->y(), list->PanelFilter1->y());
    EXPECT_GT(list->PanelFilter2->x(), list->PanelFilter1->x());

    // The filter is cleared to show all four prices in the picture and set again below, so that
    // the copied barcode is known.
    list->EditMNN->clear();
    list->Open();
    list->resize(1100, 420);
    saveShot(list.get(), "b53c-price-register.png");
    list->EditMNN->setText(QStringLiteral("дротаверин"));
    list->Open();
    list->ActionCopyBarcodeExecute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("5990000000022"));
}

TEST_F(RegistryPricesFormTest, RightsAndEditRefusals)
{
    user.Refused = {QStringLiteral("REF:PRODUCERREESTR:Редактирование реестров цен"),
                    QStringLiteral("REF:PRODUCERREESTR:Импорт"), QStringLiteral("REF:PRODUCERREESTR:Регистрация")};
    {
        std::unique_ptr<tR7RefProducerReestrForm> list(CreateRefForm<tR7RefProducerReestrForm>());
        EXPECT_FALSE(list->ActionUpdate->isEnabled());
        EXPECT_FALSE(list->ToolButton4->isEnabled());
        // Without the right no thread is started, and null says so.
        EXPECT_EQ(list->NAutoReRegClick(false), nullptr);
    }
    tr7RefElementProducerReestr e(nullptr);
    TEditReestrCensForm form;
    // Gives the message of the refusal, or an empty text if the values were accepted.
    const auto refusal = [&](bool inserting) {
        try {
            e.OnSetValues(&form, inserting);
        } catch (const Exception& ex) {
            return ex.message();
        }
        return QString();
    };
    // The element was never loaded, so it has no row id and a change is refused before the fields
    // matter. An insert needs no id and meets the next checks one by one: first the name, then the
    // price.
    EXPECT_EQ(refusal(false), QStringLiteral("Сохранить не получится, поскольку нет ссылки на строку реестра"));
    EXPECT_EQ(refusal(true), QStringLiteral("Не указан товар"));
    form.EditName->setText(QStringLiteral("Аспирин"));
    EXPECT_EQ(refusal(true), QStringLiteral("Цена нулевая"));
    form.Editcena->setValue(12.5);
    EXPECT_EQ(refusal(true), QString());
    // The accepted values are in the element now; the empty barcode box became null, not an empty
    // text.
    EXPECT_EQ(e.GetValue(QStringLiteral("PRICE")).toDouble(), 12.5);
    EXPECT_TRUE(e.IsNull(QStringLiteral("barcode")));
}

TEST_F(RegistryPricesFormTest, RegistrationThreadRegistersTheListedIdsOnce)
{
    // Goods point to producers, so they are deleted first. The one goods added afterwards matches
    // «Но-шпа» of «Хиноин» alone.
    FibExecSQL(QStringLiteral("delete from goods"), {}, &db());
    FibExecSQL(QStringLiteral("delete from producers"), {}, &db());
    const qint64 producer = FibExecSQL(QStringLiteral("insert into producers (name) values ('Хиноин') returning id"), {}, &db()).toLongLong();
    FibExecSQL(QStringLiteral("insert into goods (name, id_producers) values ('Но-шпа', ?)"), {producer}, &db());
    FibExecSQL(QStringLiteral("update db_vars set goods_with_producers = 1"), {}, &db());
    std::unique_ptr<tR7RefProducerReestrForm> list(CreateRefForm<tR7RefProducerReestrForm>());
    list->Open();
    for (const int round : {1, 2}) {
        // QPointer turns null once the thread object is deleted, which is the sign of its end that
        // the wait below looks for.
        QPointer<QObject> thread = list->NAutoReRegClick(false);
        ASSERT_TRUE(thread);
        ASSERT_TRUE(PumpUntil([&] { return thread.isNull(); }, 60000)) << round;
        // One of the four prices has goods to match. The second round must find it registered
        // already and leave the count at 1.
        EXPECT_EQ(FIBQueryValue(QStringLiteral("select count(*) from registry_prices_reg"), {}, &db()).toInt(), 1) << round;
    }
}

} // namespace

#include "RegistryPricesFormTest.moc"
