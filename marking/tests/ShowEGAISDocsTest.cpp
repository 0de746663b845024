#include "marking/ShowEGAISDocsFields.h"
#include "marking/ShowEGAISDocsUnit.h"
#include "marking/tests/EgaisStandIn.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmZIPUnit.h"
#include "gui/kmSqlEdit.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/NoticeHook.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestPeer.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPointer>
#include <QProcess>

namespace {

// Builds a waybill with one wb:Position per pair of quantity and price. Element is the document's
// tag, so one body serves both WayBill_v3 and WayBill_v4. Element and Id go in unescaped and must
// be plain text; the number holds &amp;, which a reader has to decode to Н-&1.
QByteArray wayBill(const QString& Element, const QString& Id, const QList<std::pair<const char*, const char*>>& Positions)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns:Documents xmlns:ns=\"http://fsrar.ru/WEGAIS/WB_DOC_SINGLE_01\" "
                     "xmlns:wb=\"http://fsrar.ru/WEGAIS/TTNSingle_v4\"><ns:Owner><ns:FSRAR_ID>0300001</ns:FSRAR_ID></ns:Owner>"
                     "<ns:Document><ns:" + Element.toUtf8() + "><wb:Identity>" + Id.toUtf8()
                     + "</wb:Identity><wb:Header><wb:NUMBER>Н-&amp;1</wb:NUMBER><wb:Date>2026-03-01</wb:Date>"
                       "<wb:Shipper><wb:Fullname>ООО \"Вино\"</wb:Fullname><wb:ClientRegID>0300002</wb:ClientRegID></wb:Shipper>"
                       "</wb:Header><wb:Content>";
    for (const auto& [quantity, price] : Positions) {
        out += "<wb:Position>";
        // A null pointer leaves the element out altogether: {nullptr, "7"} gives a position with a
        // price and no quantity.
        if (quantity)
            out += QByteArray("<wb:Quantity>") + quantity + "</wb:Quantity>";
        if (price)
            out += QByteArray("<wb:Price>") + price + "</wb:Price>";
        out += "</wb:Position>";
    }
    out += "</wb:Content></ns:" + Element.toUtf8() + "></ns:Document></ns:Documents>";
    return out;
}

// Expected from this: id R-7, date 2026-03-02, number 77 and three records, one per wbr:Position.
// Its namespace names are bare letters, unlike the waybill's, so the reader cannot depend on the
// real ones.
const QByteArray RegInfo = "<?xml version=\"1.0\"?><ns:Documents xmlns:ns=\"n\" xmlns:wbr=\"w\"><ns:Document><ns:TTNInformBReg>"
                           "<wbr:Header><wbr:Identity>R-7</wbr:Identity><wbr:WBDATE>2026-03-02</wbr:WBDATE>"
                           "<wbr:WBNUMBER>77</wbr:WBNUMBER></wbr:Header><wbr:Content><wbr:Position/><wbr:Position/>"
                           "<wbr:Position/></wbr:Content></ns:TTNInformBReg></ns:Document></ns:Documents>";
// Has an id but no date or number, and those fields of its row are expected to stay empty.
const QByteArray Ticket = "<Documents><Document><Ticket><TransportID>T-42</TransportID></Ticket></Document></Documents>";
// The date keeps its time part in the row, and the two ShopPosition elements give a record count
// of 2.
const QByteArray Rests = "<Documents><Document><ReplyRestsShop_v2><RestsDate>2026-03-03T10:00:00</RestsDate><Products>"
                         "<ShopPosition/><ShopPosition/></Products></ReplyRestsShop_v2></Document></Documents>";
// Listed without any fields read: the row has the XML in DATA, but its type, id, date and number
// are empty.
const QByteArray History = "<Documents><Document><TTNHistoryF2Reg><Header/></TTNHistoryF2Reg></Document></Documents>";

} // namespace

TEST(EgaisDocFields, WayBillSumsRoundThePriceAndTheRunningSum)
{
    struct Case
    {
        const char* Name;
        QList<std::pair<const char*, const char*>> Positions;
        qint64 Raw; // in 1/10000
    };
    // Plain: 2 * 100.50 + 1.5 * 10 = 216, raw 2160000. The second case fixes the order of
    // rounding: 0.33335 becomes 0.3334 first, and 3 * 0.3334 = 1.0002 is raw 10002, while rounding
    // only the product 1.00005 would give at most 10001. In the third, 2 * 1,25 = 2.5 counts, and
    // a position lacking either number adds 0.
    const Case cases[] = {
        {"plain", {{"2", "100.50"}, {"1.5", "10"}}, 2160000},
        {"price rounded to four decimals first", {{"3", "0.33335"}}, 10002},
        {"comma and missing numbers count leniently", {{"2", "1,25"}, {nullptr, "7"}, {"4", nullptr}}, 25000},
        {"no positions", {}, 0},
    };
    for (const Case& c : cases) {
        const TEgaisDocFields f =
            ReadEgaisDocFields(QStringLiteral("http://m/opt/out/WayBill_v4/1"), wayBill(QStringLiteral("WayBill_v4"), "W1", c.Positions));
        EXPECT_EQ(f.Summary.raw(), c.Raw) << c.Name;
        // Positions that add nothing to the sum still count as records, 3 in the third case.
        EXPECT_EQ(f.RecCount, c.Positions.size()) << c.Name;
        EXPECT_EQ(f.TypeDoc, QStringLiteral("WayBill"));
        EXPECT_EQ(f.NumberDoc, QStringLiteral("Н-&1"));
        EXPECT_EQ(f.NameOrg, QStringLiteral("ООО \"Вино\""));
    }
    // The tag is never closed, and such malformed XML has to raise instead of giving half-filled
    // fields.
    EXPECT_THROW(ReadEgaisDocFields(QStringLiteral("http://m/opt/out/Ticket/1"), "<A>"), Exception);
    // The last two parts of the address, joined by an underscore, make the name.
    // TheSavedListIsReadBack looks for names of this form in the zip.
    EXPECT_EQ(EgaisDocEntryName(QStringLiteral("http://127.0.0.1:8080/opt/out/WayBill_v4/123")), QStringLiteral("WayBill_v4_123.xml"));
}

class ShowEGAISDocs : public TempAppFolder
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the form is built when its surroundings are ready.
        TempAppFolder::SetUp();
        form = new TShowEGAISDocsForm;
        form->EgaisUrl = module.BaseUrl();
    }
    void TearDown() override
    {
        // The form goes while module and the notice hook, both members, still exist. The ini
        // object is dropped as well, since one test writes the module's address into it.
        delete form;
        FreeAppIniFile();
    }

    // Makes Row (1-based) the current record and leaves the dataset there. Tests rely on that: a
    // bare FieldByName after field(7, ...) reads row 7.
    QString field(int Row, const char* Name)
    {
        form->CDS->SetRecNo(Row);
        return form->CDS->FieldByName(QLatin1String(Name))->AsString();
    }
    // Fills the module: every kind the window reads, a document of another kind, one that cannot
    // be fetched, and the list's "ver".
    void fill()
    {
        // Rows come out in the order of adding, which the row numbers in the tests count on:
        // Ticket/4 is row 4. W-1 sums to 2 * 100.50 + 1 * 0.5 = 201.5; W-2 has no price, so its
        // sum is 0.
        module.AddDocument(QStringLiteral("WayBill_v4/1"), wayBill(QStringLiteral("WayBill_v4"), QStringLiteral("W-1"),
                                                                   {{"2", "100.50"}, {"1", "0.5"}}));
        module.AddDocument(QStringLiteral("WayBill_v3/2"), wayBill(QStringLiteral("WayBill_v3"), QStringLiteral("W-2"),
                                                                   {{"5", nullptr}}));
        module.AddDocument(QStringLiteral("FORM2REGINFO/3"), RegInfo);
        // The row's id is expected to be T-42, from the document's TransportID, and not the TID-1
        // given here.
        module.AddDocument(QStringLiteral("Ticket/4"), Ticket, QStringLiteral("TID-1"));
        module.AddDocument(QStringLiteral("ReplyRestsShop_v2/5"), Rests);
        module.AddDocument(QStringLiteral("TTNHISTORYF2REG/6"), History);
        // Nothing of the module answers at this address, so this is the fetch that fails; it
        // becomes row 7.
        module.AddForeignUrl(QStringLiteral("http://127.0.0.1:1/opt/out/WayBill_v4/9"));
    }

    EgaisStandIn module;
    TShowEGAISDocsForm* form = nullptr;
    QStringList notices;
    // Declared after notices and so destroyed before it, while the list the lambda writes to still
    // exists.
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [this](const QString& Text, const QString&, int, int) {
                                              notices << Text;
                                          }};
};

TEST_F(ShowEGAISDocs, RefreshListsEveryWaitingDocument)
{
    fill();
    form->show();
    form->ActionRefresh->trigger();
    // Six readable documents, the foreign address and "ver" make 8. ASSERT ends the test on
    // another count, because the checks below go by row number.
    ASSERT_EQ(form->CDS->RecordCount(), 8);
    const struct
    {
        const char *Type, *Id, *Date, *Number, *Count, *Sum;
    } rows[] = {
        {"WayBill", "W-1", "2026-03-01", "Н-&1", "2", "201.5"},
        {"WayBill", "W-2", "2026-03-01", "Н-&1", "1", "0"},
        {"RegInfo", "R-7", "2026-03-02", "77", "3", "0"},
        {"Ticket", "T-42", "", "", "0", "0"},
        {"RestsShop", "", "2026-03-03T10:00:00", "", "2", "0"},
        {"", "", "", "", "0", "0"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(i + 1, "TYPE_DOC"), QString::fromUtf8(rows[i].Type));
        EXPECT_EQ(field(i + 1, "ID_EXTERN"), QString::fromUtf8(rows[i].Id));
        EXPECT_EQ(field(i + 1, "DATE_DOC"), QString::fromUtf8(rows[i].Date));
        EXPECT_EQ(field(i + 1, "NUMBER_DOC"), QString::fromUtf8(rows[i].Number));
        // Reads row i + 1, made current by the field() calls above.
        EXPECT_EQ(form->CDS->FieldByName(QStringLiteral("RecCount"))->AsInteger(), QString::fromLatin1(rows[i].Count).toInt());
        EXPECT_EQ(form->CDS->FieldByName(QStringLiteral("Summary"))->AsCurrency().toString(), QString::fromLatin1(rows[i].Sum));
        EXPECT_FALSE(form->CDS->FieldByName(QStringLiteral("DATA"))->AsBytes().isEmpty());
    }
    // The document that could not be fetched keeps its address only, with a warning.
    EXPECT_EQ(field(7, "URL"), QStringLiteral("http://127.0.0.1:1/opt/out/WayBill_v4/9"));
    EXPECT_TRUE(form->CDS->FieldByName(QStringLiteral("DATA"))->AsBytes().isEmpty());
    EXPECT_TRUE(field(7, "TYPE_DOC").isEmpty());
    ASSERT_EQ(notices.size(), 1);
    // Compared up to the carriage return only; the error text after it is left open.
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Ошибка при чтении данных из документа : http://127.0.0.1:1/opt/out/WayBill_v4/9\r")));
    // The last child of the list is a record too.
    EXPECT_EQ(field(8, "URL"), QStringLiteral("Тэг: ver = 2"));

    // The editor shows the current document.
    form->CDS->SetRecNo(4);
    EXPECT_EQ(form->Memo->toPlainText(), QString::fromUtf8(Ticket));
    EXPECT_TRUE(form->Memo->isReadOnly());
    EXPECT_EQ(form->LabelRecNo->text(), QStringLiteral("4 / 8"));
    // The grid's columns, NAME_ORG and ID_ORG_EXTERN kept out.
    QStringList captions;
    for (int i = 0; i < form->Grid->Columns().Count(); ++i)
        captions << form->Grid->Columns()[i]->Title().Caption();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ссылка на документ"), QStringLiteral("Тип документа"),
                                     QStringLiteral("ID документа внешний"), QStringLiteral("Дата документа"),
                                     QStringLiteral("Номер документа"), QStringLiteral("Записей"),
                                     QStringLiteral("Сумма по документу")}));
    form->resize(1100, 600);
    form->CDS->SetRecNo(1);
    // Lets the resize and the change of record reach the widgets before the picture is taken.
    QApplication::processEvents();
    saveShot(form, "e46a-egais-docs.png");
}

TEST_F(ShowEGAISDocs, ListsThatAreNoListLeaveItEmpty)
{
    // Each answer is turned down for its own reason: the expected root with nothing but "ver",
    // text that is no XML, and XML under another root. A lone "ver" gives no row, although next to
    // documents it does.
    const std::pair<std::optional<QByteArray>, QString> cases[] = {
        {QByteArray("<?xml version=\"1.0\"?><A><ver>2</ver></A>"), QStringLiteral("Таблица пуста, документов нет")},
        {QByteArray("Service Unavailable"), QStringLiteral("Полученные данные имеют формат (не определен ROOT)")},
        {QByteArray("<Error>x</Error>"), QStringLiteral("Полученные данные имеют неверный формат (имя ROOT = Error)")},
    };
    for (const auto& [answer, text] : cases) {
        notices.clear();
        module.SetListAnswer(answer);
        form->ActionRefresh->trigger();
        EXPECT_EQ(notices, QStringList{text});
        EXPECT_EQ(form->CDS->RecordCount(), 0);
    }
    notices.clear();
    // Now no module answers at all, and the notice has to quote the address tried.
    form->EgaisUrl = QStringLiteral("http://127.0.0.1:1");
    form->ActionRefresh->trigger();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Данные не получены, проверьте функциональность транспортного модуля по адресу: "
                                                  "http://127.0.0.1:1")});
    EXPECT_EQ(form->CDS->RecordCount(), 0);
}

TEST_F(ShowEGAISDocs, DeleteRemovesTheDocumentFromTheModule)
{
    // Nothing has been refreshed yet, so there is no record to delete and only a notice is
    // expected.
    form->ActionDelete->trigger();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Список не активен либо пуст")});

    fill();
    form->ActionRefresh->trigger();
    notices.clear();
    form->CDS->SetRecNo(4);
    {
        // Answers the confirmation with 1, the value of QDialog::Accepted; Asked then shows that
        // one question came up.
        TModalAnswers answers({[](QDialog*) { return 1; }});
        form->ActionDelete->trigger();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_EQ(module.Deleted(), QStringList{QStringLiteral("/opt/out/Ticket/4")});
    EXPECT_EQ(form->CDS->RecordCount(), 7);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Документ ") + module.BaseUrl() + QStringLiteral("/opt/out/Ticket/4 удален")});

    // The "ver" record is no document of the module.
    notices.clear();
    // Even when confirmed, this deletion has to fail with a notice and keep the row.
    form->CDS->Last();
    {
        TModalAnswers answers({[](QDialog*) { return 1; }});
        form->ActionDelete->trigger();
    }
    EXPECT_EQ(notices, QStringList{QStringLiteral("Не могу удалить документ из транспортного модуля. Попробуйте повторить операцию")});
    EXPECT_EQ(form->CDS->RecordCount(), 7);
    // Not confirmed: nothing happens.
    form->CDS->First();
    {
        // 2 is not QDialog::Accepted, so the first document must stay in the module; the single
        // deletion counted below is still Ticket/4.
        TModalAnswers answers({[](QDialog*) { return 2; }});
        form->ActionDelete->trigger();
    }
    EXPECT_EQ(module.Deleted().size(), 1);
}

TEST_F(ShowEGAISDocs, TheSavedListIsReadBack)
{
    fill();
    module.AddDocument(QStringLiteral("ReplyBarcode/7"), "<Documents/>");
    form->ActionRefresh->trigger();
    notices.clear();
    // A document that cannot be fetched spoils the whole file.
    const QString zipName = path("out/list.zip");
    QDir().mkpath(path("out"));
    // The foreign document has no DATA, so the save has to refuse, give one notice and leave no
    // file behind.
    EXPECT_FALSE(form->SaveList(zipName));
    EXPECT_FALSE(QFile::exists(zipName));
    EXPECT_EQ(notices.size(), 1);

    // Without the foreign address: a module of its own with the same documents.
    EgaisStandIn clean;
    clean.AddDocument(QStringLiteral("WayBill_v4/1"), wayBill(QStringLiteral("WayBill_v4"), QStringLiteral("W-1"), {{"1", "2"}}));
    clean.AddDocument(QStringLiteral("Ticket/4"), Ticket);
    form->EgaisUrl = clean.BaseUrl();
    form->ActionRefresh->trigger();
    // Puts a file of that name in the way, which the save has to replace.
    writeFile(zipName, "old");
    ASSERT_TRUE(form->SaveList(zipName));

    QProcess unzip;
    // A separate program lists the archive, so the check does not lean on the project's own zip
    // code. The machine needs unzip, or the ASSERT below fails.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zipName});
    ASSERT_TRUE(unzip.waitForFinished(TestPeerWaitMs));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* entry : {"list.cds", "url.xml", "WayBill_v4_1.xml", "Ticket_4.xml"})
        EXPECT_TRUE(listing.contains(QLatin1String(entry))) << entry << "\n" << listing.toStdString();

    // This second form is never refreshed, so what it shows can only come from the file. Its 3
    // rows are the two documents and "ver".
    TShowEGAISDocsForm other;
    other.LoadList(zipName);
    ASSERT_EQ(other.CDS->RecordCount(), 3);
    other.CDS->First();
    EXPECT_EQ(other.CDS->FieldByName(QStringLiteral("ID_EXTERN"))->AsString(), QStringLiteral("W-1"));
    EXPECT_EQ(other.CDS->FieldByName(QStringLiteral("Summary"))->AsCurrency().toString(), QStringLiteral("2"));
    EXPECT_TRUE(other.Memo->toPlainText().contains(QStringLiteral("<wb:Identity>W-1</wb:Identity>")));

    // A file that is no saved list leaves the list as it was.
    const QString bad = path("out/bad.zip");
    QByteArray zipBytes;
    {
        // Makes a proper zip whose only entry is other.txt, so LoadList fails over the missing
        // list and not over a broken archive.
        QBuffer zip(&zipBytes);
        zip.open(QIODevice::ReadWrite);
        QByteArray text = "x";
        QBuffer source(&text);
        source.open(QIODevice::ReadOnly);
        ZipAddStream(zip, atZip, source, QStringLiteral("other.txt"));
    }
    writeFile(bad, zipBytes);
    EXPECT_THROW(other.LoadList(bad), Exception);
    writeFile(path("out/bad.cds"), "garbage");
    EXPECT_ANY_THROW(other.LoadList(path("out/bad.cds")));
    // The rows loaded earlier survive both failed loads.
    EXPECT_EQ(other.CDS->RecordCount(), 3);
}

TEST_F(ShowEGAISDocs, SearchFindsTextAndSaysWhatItMissed)
{
    module.AddDocument(QStringLiteral("Ticket/4"), Ticket);
    form->ActionRefresh->trigger();
    // Lower case against TransportID in the document: the plain search ignores case. The word
    // stands there twice, in the opening and the closing tag, so the third search misses.
    form->SearchText = QStringLiteral("transportid");
    EXPECT_TRUE(form->DoSearchText());
    EXPECT_EQ(form->Memo->textCursor().selectedText(), QStringLiteral("TransportID"));
    EXPECT_TRUE(form->DoSearchText()); // the closing tag
    EXPECT_FALSE(form->DoSearchText());
    EXPECT_EQ(notices.last(), QStringLiteral("Текст 'transportid' не найден."));
    // A miss also clears the selection left by the last hit.
    EXPECT_FALSE(form->Memo->textCursor().hasSelection());

    // Switched off so that the next search does not depend on where the earlier ones left the
    // caret.
    form->SearchFromCaretNext = false;
    form->SearchRegularExpression = true;
    form->SearchText = QStringLiteral("T-\\d+");
    EXPECT_TRUE(form->DoSearchText());
    EXPECT_EQ(form->Memo->textCursor().selectedText(), QStringLiteral("T-42"));
    form->SearchRegularExpression = false;
    // The quote is doubled in the notice, as in an SQL literal.
    form->SearchText = QStringLiteral("it's");
    EXPECT_FALSE(form->DoSearchText());
    EXPECT_EQ(notices.last(), QStringLiteral("Текст 'it''s' не найден."));
}

TEST_F(ShowEGAISDocs, TheRegistersCommandOpensTheWindowRefreshed)
{
    module.AddDocument(QStringLiteral("Ticket/4"), Ticket);
    // The fixture's form is not used here: the window opened below gets its address from the ini
    // object.
    AppIniFile().SetEgaisUrl(module.BaseUrl());
    QPointer<TShowEGAISDocsForm> opened = OpenEgaisDocumentsWindow();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->CDS->RecordCount(), 2);
    EXPECT_EQ(opened->CDS->FieldByName(QStringLiteral("TYPE_DOC"))->AsString(), QStringLiteral("Ticket"));
    opened->close();
    // No event loop runs in the test, so the deferred deletion posted on closing is delivered by
    // hand. QPointer turns null once the window is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull());
}
