// The retail cheque sent to the stand-in module: the document against its golden file, the
// return with its log copies, the checks of the rows and of the storage, and the answers.
#include "marking/EgaisOutUnit.h"
#include "marking/tests/EgaisOutTestSupport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"

namespace {

// Sends a retail cheque through EgaisSendCheque and checks the uploaded XML, the result fields and
// the log files. SetUp makes a storage, two EGAIS goods rows and one ordinary row in a client
// dataset; Send passes them with a fixed cheque number and time. The dataset and the storage are
// shared by all steps of one test, so an edit made for one case stays in force for the next, and
// the order of the cases matters.
class EgaisOutChequeTest : public EgaisOutTest
{
protected:
    void SetUp() override
    {
        EgaisOutTest::SetUp();
        // The pattern is matched against the goods code: ALC1 is reported, B1 is not.
        Ini().SetFilterNNEgais(QStringLiteral("ALC%"));
        storage = Exec("insert into orgs (name, is_storage, inn, kpp, address) values ('Магазин \"Вина & Ко\"', 1, "
                       "'7700000002', '770002001', 'Москва, <Тверская> 1') returning id");
        const qint64 vodka = Exec("insert into goods (name, code) values ('Водка', 'ALC1') returning id");
        const qint64 bread = Exec("insert into goods (name, code) values ('Хлеб', 'B1') returning id");
        for (const auto& [name, type] : {std::pair{"ID_GOODS", ftLargeint}, {"name", ftString}, {"cena", ftCurrency},
                                         {"marks_barcodes", ftString}, {"barcode", ftString}, {"MARK_BARCODE", ftString},
                                         {"litres", ftFloat}})
            rows.FieldDefs().Add(QString::fromLatin1(name), type, type == ftString ? 200 : 0);
        // Fields have to be defined before the dataset is created; strings get a size of 200, the
        // other types 0.
        rows.CreateDataSet();
        Row(vodka, "Водка", 350, "22N-1", "460123456789", "22N-1", 0.5);
        // No mark, barcode or volume: the row would fail the row checks if its code did not keep
        // it out of them.
        Row(bread, "Хлеб", 40, "", "", "", 0);
        Row(vodka, "Водка", 99.9, "22N-2", "4601234567893", "22N-2", 0.75);
    }
    void Row(qint64 Goods, const char* Name, double Price, const char* Marks, const char* Barcode, const char* Mark, double Litres)
    {
        rows.Append();
        rows.FieldByName(QStringLiteral("ID_GOODS"))->SetValue(Goods);
        rows.FieldByName(QStringLiteral("name"))->SetAsString(QString::fromUtf8(Name));
        rows.FieldByName(QStringLiteral("cena"))->SetAsCurrency(Currency::fromDouble(Price));
        rows.FieldByName(QStringLiteral("marks_barcodes"))->SetAsString(QString::fromLatin1(Marks));
        rows.FieldByName(QStringLiteral("barcode"))->SetAsString(QString::fromLatin1(Barcode));
        rows.FieldByName(QStringLiteral("MARK_BARCODE"))->SetAsString(QString::fromLatin1(Mark));
        rows.FieldByName(QStringLiteral("litres"))->SetAsFloat(Litres);
        rows.Post();
    }
    // A negative Storage stands for the one from SetUp; 0 is passed on as it is, which lets a
    // cheque with no storage be tried.
    bool Send(bool IsReturn, TEgaisChequeResult& Result, qint64 Storage = -1)
    {
        return EgaisSendCheque(dm, &rows, IsReturn, QStringLiteral("KKT-01"), Storage < 0 ? storage : Storage, QStringLiteral("12"),
                               345, QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)), Result);
    }

    qint64 storage = 0;
    TClientDataSet rows;
};

} // namespace

TEST_F(EgaisOutChequeTest, SentAsTheGoldenDocument)
{
    TEgaisChequeResult r;
    ASSERT_TRUE(Send(false, r)) << r.ResultText.toStdString();
    const TEgaisStandInUpload sent = Sent();
    EXPECT_EQ(QStringLiteral("/xml"), sent.Path);
    EXPECT_EQ(QStringLiteral("xml_file"), sent.PartName);
    EXPECT_EQ(QStringLiteral("@Cheque.xml"), sent.FileName);
    EXPECT_EQ(QStringLiteral("Application/octet-string"), sent.ContentType);
    EXPECT_EQ(QString(), Lint(sent.Data));
    // Only the EGAIS rows; prices with 2 decimals and volumes with 4 after "."; the 12-digit
    // barcode completed; the name's quotes and ampersand escaped.
    EXPECT_EQ(Golden(QStringLiteral("egais_out_cheque.xml")), QString::fromUtf8(sent.Data));
    EXPECT_EQ(module.LastTransportId(), r.Url);
    EXPECT_EQ(QStringLiteral("5A1B2C"), r.Sign);
    // SentText repeats ChequeText once the cheque is accepted; after a refusal by the module it
    // stays empty.
    EXPECT_EQ(r.ChequeText, r.SentText);
    EXPECT_EQ(QString::fromUtf8(sent.Data), r.ChequeText);
    EXPECT_TRUE(r.ResultText.contains(module.LastTransportId()));
}

TEST_F(EgaisOutChequeTest, ReturnNegatesPricesAndKeepsLogCopies)
{
    Ini().SetEgaisRTLLogs(true);
    TEgaisChequeResult r;
    ASSERT_TRUE(Send(true, r)) << r.ResultText.toStdString();
    const QString text = QString::fromUtf8(Sent().Data);
    // Only the price changes sign in a return; the volume stays positive.
    EXPECT_TRUE(text.contains(QStringLiteral("price=\"-350.00\" volume=\"0.5000\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("price=\"-99.90\" volume=\"0.7500\"")));
    // Folder and file names come from the cheque's own time, not the clock: QDate(2026, 12, 15) at
    // 9:05:07 gives 2026_12_15 and 090507.
    const QDir logs(GetAppLocalDataFolder() + QStringLiteral("Logs/EgaisCheque/2026_12_15"));
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ((QStringList{QStringLiteral("ChequeReturn090507.xml"), QStringLiteral("ChequeReturnAnswer090507.xml")}),
              logs.entryList(QDir::Files, QDir::Name));

    // Without an answer only the cheque's copy is written.
    AppIniFile().SetEgaisUrl(QStringLiteral("http://127.0.0.1:1"));
    // The files of the return would otherwise still be listed below. A copy is used because logs
    // is const and removeRecursively is not.
    QDir(logs).removeRecursively();
    EXPECT_FALSE(Send(false, r));
    EXPECT_EQ(QStringLiteral("Ошибка: Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля"),
              r.ResultText);
    EXPECT_EQ(QStringList{QStringLiteral("Cheque090507.xml")}, logs.entryList(QDir::Files, QDir::Name));
}

TEST_F(EgaisOutChequeTest, RowsAndStorageAreCheckedBeforeTheUpload)
{
    TEgaisChequeResult r;
    // 0 counts as no storage given; a nonzero id that finds no organisation gets its own message
    // below.
    EXPECT_FALSE(Send(false, r, 0));
    EXPECT_EQ(QStringLiteral("Ошибка: не указан склад"), r.ResultText);
    EXPECT_FALSE(Send(false, r, 999999));
    EXPECT_EQ(QStringLiteral("Ошибка: склад с ID=999999 не найден"), r.ResultText);

    const struct
    {
        const char* Column;
        QString Message;
    } storageCases[] = {
        {"name", QStringLiteral("Ошибка: Наименование нашей организации не указано")},
        {"address", QStringLiteral("Ошибка: Адрес нашей организации не указан")},
        {"kpp", QStringLiteral("Ошибка: КПП нашей организации не указан")},
        {"inn", QStringLiteral("Ошибка: ИНН нашей организации не указан")},
    };
    // Emptied columns stay empty, so each pass must report the newest one ahead of those before
    // it. That fixes the order of the checks as inn, kpp, address, name, the reverse of the table.
    for (const auto& c : storageCases) {
        Exec((QByteArrayLiteral("update orgs set ") + c.Column + " = '' where id = ?").constData(), {storage});
        EXPECT_FALSE(Send(false, r));
        EXPECT_EQ(c.Message, r.ResultText);
    }

    // The first bad row stops the check; the later ones are not looked at.
    const struct
    {
        const char* Field;
        QVariant Value;
        QString Tail;
    } rowCases[] = {
        {"barcode", QString(), QStringLiteral(" имеет пустой штрихкод")},
        {"marks_barcodes", QStringLiteral("  "), QStringLiteral(" имеет пустой 2D-код")},
        {"cena", 0, QStringLiteral(" имеет некорректную цену")},
    };
    // The faults pile up here too: the price is reported before the 2D code, and the code before
    // the barcode. The storage is still blank in all four columns, so rows are checked ahead of
    // its details.
    for (const auto& c : rowCases) {
        rows.Last();
        rows.Edit();
        rows.FieldByName(QString::fromLatin1(c.Field))->SetValue(c.Value);
        rows.Post();
        rows.First();
        rows.Edit();
        rows.FieldByName(QString::fromLatin1(c.Field))->SetValue(c.Value);
        rows.Post();
        EXPECT_FALSE(Send(false, r));
        EXPECT_EQ(QStringLiteral("Ошибка: товар %1: Водка").arg(rows.FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt()) + c.Tail,
                  r.ResultText);
    }
    // Neither goods code fits the filter now, so no row is left to report and the bad values set
    // above no longer matter.
    Exec("update goods set code = 'B2' where code = 'ALC1'");
    EXPECT_FALSE(Send(false, r));
    EXPECT_EQ(QStringLiteral("Ошибка: в чеке не обнаружено товаров для отчета в ЕГАИС"), r.ResultText);
    EXPECT_TRUE(module.Uploads().isEmpty());
}

TEST_F(EgaisOutChequeTest, AnswersOtherThanAcceptance)
{
    const struct
    {
        QByteArray Answer;
        QString Result;
    } cases[] = {
        {"<A><url>TID-5</url></A>", QStringLiteral("Неожиданный ответ от транспортного модуля: <A><url>TID-5</url></A>")},
        {"<A><error>Марка уже продана</error></A>", QStringLiteral("Транспортный модуль вернул ошибку: Марка уже продана")},
        {"", QStringLiteral("Ошибка: ")},
    };
    for (const auto& c : cases) {
        module.SetUploadAnswer(c.Answer);
        TEgaisChequeResult r;
        EXPECT_FALSE(Send(false, r));
        EXPECT_EQ(c.Result, r.ResultText);
        // Stays empty even for the first answer, which did carry a url: without a sign it is not
        // an acceptance.
        EXPECT_TRUE(r.Url.isEmpty());
        EXPECT_TRUE(r.SentText.isEmpty());
    }
    // Each refusal came from the module's answer, so all three cheques had been uploaded.
    EXPECT_EQ(3, module.Uploads().size());
}
