#include "marking/EgaisTransport.h"
#include "marking/tests/EgaisStandIn.h"

#include "services/kmFiles.h"
#include "testkit/TempAppFolder.h"

#include <gtest/gtest.h>

namespace {

// The smallest body that looks like a waybill. The transport must carry it unchanged and does not
// need its contents.
const QByteArray WayBill = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns:Documents xmlns:ns=\"x\"><ns:Document>"
                           "<ns:WayBill_v4/></ns:Document></ns:Documents>";

} // namespace

TEST(EgaisTransport, ListNamesEveryChildTheLastIncluded)
{
    EgaisStandIn module;
    const QString wb = module.AddDocument(QStringLiteral("WayBill_v4/1"), WayBill);
    module.AddDocument(QStringLiteral("Ticket/2"), "<A/>", QStringLiteral("TID-9"));
    const QString last = module.AddDocument(QStringLiteral("ReplyRestsShop_v2/3"), "<A/>");
    // The slash added here must be dropped, or joining the base with a path would give a double
    // slash.
    TEgaisTransport transport(module.BaseUrl() + u'/');
    EXPECT_EQ(transport.BaseUrl(), module.BaseUrl());

    const TEgaisReply reply = transport.GetList();
    ASSERT_TRUE(reply.Done) << reply.Error.toStdString();
    const TEgaisList list = ParseEgaisList(reply.Body);
    ASSERT_EQ(list.State, TEgaisList::Ok);
    // Three documents and the closing "ver" element. The list keeps every child in order, and
    // Urls() narrows it to the three addresses.
    ASSERT_EQ(list.Items.size(), 4);
    EXPECT_EQ(list.Items[0].Text, wb);
    EXPECT_EQ(list.Items[0].Kind(), TEgaisDocKind::WayBillV4);
    EXPECT_EQ(list.Items[1].ReplyId, QStringLiteral("TID-9"));
    EXPECT_EQ(list.Items[1].Kind(), TEgaisDocKind::Ticket);
    EXPECT_EQ(list.Items[2].Text, last);
    // The name begins like ReplyRests_v2 but is a kind of its own, so matching by a common
    // beginning would be wrong.
    EXPECT_EQ(list.Items[2].Kind(), TEgaisDocKind::ReplyRestsShopV2);
    EXPECT_EQ(list.Items[3].Name, QStringLiteral("ver"));
    EXPECT_FALSE(list.Items[3].IsUrl());
    EXPECT_EQ(list.Urls().size(), 3);
}

TEST(EgaisTransport, ListAnswersThatAreNoList)
{
    struct Case
    {
        QByteArray Body;
        TEgaisList::TState State;
        QString Error;
    };
    // An empty body and broken HTML both count as having no root, while a well-formed answer with
    // another root is reported by its name. The last case shows that a lower-case "a" is accepted
    // as root.
    const Case cases[] = {
        {"", TEgaisList::NoRoot, QStringLiteral("Полученные данные имеют формат (не определен ROOT)")},
        {"<html><body>502", TEgaisList::NoRoot, QStringLiteral("Полученные данные имеют формат (не определен ROOT)")},
        {"<B><url>x</url></B>", TEgaisList::WrongRoot,
         QStringLiteral("Полученные данные имеют неверный формат (имя ROOT = B)")},
        {"<?xml version=\"1.0\"?><a><ver>2</ver></a>", TEgaisList::Ok, QString()},
    };
    for (const Case& c : cases) {
        const TEgaisList list = ParseEgaisList(c.Body);
        EXPECT_EQ(list.State, c.State) << c.Body.constData();
        EXPECT_EQ(list.ErrorText(), c.Error) << c.Body.constData();
    }
}

TEST(EgaisTransport, KindsByAddress)
{
    // The kind comes from the address alone and letter case does not matter, as waybill_v4 and
    // FORM2REGINFO show. A version that is not known, such as WayBill_v2, gives Unknown and not
    // the nearest kind.
    const std::pair<const char*, TEgaisDocKind> cases[] = {
        {"http://h/opt/out/WayBill_v3/1", TEgaisDocKind::WayBillV3},
        {"http://h/opt/out/waybill_v4/1", TEgaisDocKind::WayBillV4},
        {"http://h/opt/out/FORM2REGINFO/1", TEgaisDocKind::Form2RegInfo},
        {"http://h/opt/out/TTNHISTORYF2REG/1", TEgaisDocKind::TTNHistoryF2Reg},
        {"http://h/opt/out/Ticket/1", TEgaisDocKind::Ticket},
        {"http://h/opt/out/ReplyRests_v2/1", TEgaisDocKind::ReplyRestsV2},
        {"http://h/opt/out/ReplyRestsShop_v2/1", TEgaisDocKind::ReplyRestsShopV2},
        {"http://h/opt/out/ReplyBarcode/1", TEgaisDocKind::ReplyBarcode},
        {"http://h/opt/out/WayBill_v2/1", TEgaisDocKind::Unknown},
    };
    for (const auto& [url, kind] : cases)
        EXPECT_EQ(EgaisDocKind(QString::fromLatin1(url)), kind) << url;
}

TEST(EgaisTransport, FetchDeleteAndAFailedExchange)
{
    EgaisStandIn module;
    const QString url = module.AddDocument(QStringLiteral("WayBill_v4/7"), WayBill);
    const TEgaisTransport transport(module.BaseUrl());

    const TEgaisReply doc = transport.Get(url);
    ASSERT_TRUE(doc.Done);
    EXPECT_EQ(doc.Body, WayBill);

    // Done says only that the exchange completed. Deleted also looks at the outcome, so a 404 for
    // a document already gone is Done but not Deleted.
    EXPECT_TRUE(TEgaisTransport::Deleted(transport.Delete(url)));
    EXPECT_EQ(module.Deleted(), QStringList{QStringLiteral("/opt/out/WayBill_v4/7")});
    EXPECT_TRUE(module.Listed().isEmpty());
    // Gone: the exchange completes, the delete does not count.
    const TEgaisReply again = transport.Delete(url);
    EXPECT_TRUE(again.Done);
    EXPECT_FALSE(TEgaisTransport::Deleted(again));

    const TEgaisTransport dead(QStringLiteral("http://127.0.0.1:1"));
    const TEgaisReply failed = dead.GetList();
    // An unreachable module gives a reply with an error text and no exception, so callers have to
    // check Done.
    EXPECT_FALSE(failed.Done);
    EXPECT_FALSE(failed.Error.isEmpty());
    // Not an address at all ("Тэг: ver = 2" of the documents window).
    EXPECT_FALSE(transport.Delete(QStringLiteral("Тэг: ver = 2")).Done);
}

TEST(EgaisTransport, UploadIsAMultipartFormWithTheXmlFilePart)
{
    EgaisStandIn module;
    const TEgaisTransport transport(module.BaseUrl());
    // Holds Cyrillic letters and an escaped ampersand, so a change of encoding or a second
    // escaping on the way would show in the byte comparison below.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Cheque name=\"Вино &amp; Co\"/>";
    const TEgaisReply reply = transport.Upload(QStringLiteral("/xml"), QStringLiteral("@Cheque.xml"), xml);
    ASSERT_TRUE(reply.Done);
    const QList<TEgaisStandInUpload> uploads = module.Uploads();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].Path, QStringLiteral("/xml"));
    EXPECT_EQ(uploads[0].PartName, QStringLiteral("xml_file"));
    EXPECT_EQ(uploads[0].FileName, QStringLiteral("@Cheque.xml"));
    EXPECT_EQ(uploads[0].ContentType, QStringLiteral("Application/octet-string"));
    EXPECT_EQ(uploads[0].Data, xml);

    const TEgaisUploadAnswer answer = ParseEgaisUploadAnswer(reply.Body);
    EXPECT_EQ(CheckEgaisUploadAnswer(answer, true), QStringLiteral("TID-1"));
    EXPECT_EQ(answer.Sign, QStringLiteral("5A1B2C"));
}

TEST(EgaisTransport, UploadAnswersThatRefuse)
{
    struct Case
    {
        QByteArray Answer;
        bool NeedSign;
        QString Error; // empty: accepted
    };
    // The second and third cases have the same answer and differ only in NeedSign: a url without a
    // signature is enough when none is needed and is refused otherwise.
    const Case cases[] = {
        {"<A><url>T1</url><sign>S</sign></A>", true, QString()},
        {"<A><url>T1</url></A>", false, QString()},
        {"<A><url>T1</url></A>", true, QStringLiteral("Неожиданный ответ от транспортного модуля: <A><url>T1</url></A>")},
        {"<A><error>Документ не прошёл проверку</error></A>", true,
         QStringLiteral("UTM вернул ошибку: Документ не прошёл проверку")},
        {"<A><sign>S</sign></A>", true, QStringLiteral("Неожиданный ответ от транспортного модуля: <A><sign>S</sign></A>")},
        {"Internal error", true, QStringLiteral("Ошибка: Internal error")},
    };
    for (const Case& c : cases) {
        const TEgaisUploadAnswer answer = ParseEgaisUploadAnswer(c.Answer);
        try {
            EXPECT_EQ(CheckEgaisUploadAnswer(answer, c.NeedSign), QStringLiteral("T1")) << c.Answer.constData();
            // Reached only when the check did not throw, so it catches a bad answer that was
            // accepted. The opposite mistake ends in the handler, where the message is compared
            // with an empty string and fails.
            EXPECT_TRUE(c.Error.isEmpty()) << c.Answer.constData();
        } catch (const EEgaisTransport& e) {
            EXPECT_EQ(e.message(), c.Error) << c.Answer.constData();
        }
    }
}

class EgaisCopies : public TempAppFolder
{
};

TEST_F(EgaisCopies, LogCopiesStayInTheLogsFolder)
{
    // The backslash in the name must become a folder separator, so that the file lands in
    // EgaisRests and is not given a backslash in its name.
    const QString file = SaveEgaisLogCopy(QStringLiteral("EgaisRests\\Rests2026_01_02_030405.xml"), "<A/>");
    EXPECT_EQ(file, GetAppLocalDataFolder() + QStringLiteral("Logs/EgaisRests/Rests2026_01_02_030405.xml"));
    EXPECT_EQ(readFile(file), QByteArray("<A/>"));
    // A step up, a step up hidden behind a valid folder, an absolute path and an empty name. The
    // second enters one folder and leaves two, ending above Logs.
    for (const char* bad : {"../x.xml", "EgaisRests/../../x.xml", "/tmp/x.xml", ""})
        EXPECT_THROW(SaveEgaisLogCopy(QString::fromLatin1(bad), "x"), Exception) << bad;
}

TEST(EgaisTransport, PackItemsAreAddedAndReplaced)
{
    // An empty byte array stands for a pack that does not exist yet, and adding to it starts a new
    // one.
    QByteArray pack = EgaisPackAdd(QByteArray(), QStringLiteral("WayBill.xml"), "<a/>");
    pack = EgaisPackAdd(pack, QStringLiteral("WayBillAnswer.xml"), "<b/>");
    // Adding under a name already present replaces that item and must leave the other one as it
    // was.
    pack = EgaisPackAdd(pack, QStringLiteral("WayBill.xml"), "<c/>");
    EXPECT_EQ(EgaisPackItem(pack, QStringLiteral("WayBill.xml")), QByteArray("<c/>"));
    EXPECT_EQ(EgaisPackItem(pack, QStringLiteral("WayBillAnswer.xml")), QByteArray("<b/>"));
    // A missing item gives empty bytes, while data that is no archive throws, so the two can be
    // told apart.
    EXPECT_TRUE(EgaisPackItem(pack, QStringLiteral("none.xml")).isEmpty());
    EXPECT_THROW(EgaisPackItem(QByteArray("not a zip"), QStringLiteral("WayBill.xml")), Exception);
    EXPECT_THROW(EgaisPackAdd(QByteArray("not a zip"), QStringLiteral("WayBill.xml"), "<a/>"), Exception);
}
