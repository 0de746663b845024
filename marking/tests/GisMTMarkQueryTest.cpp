// The mark query window offscreen against the stand-in ESM and offline modules and hosts: groups
// of rows per code, the log, the scan, the rows shown only when filled, and the failures.
#include "marking/tests/PermissiveStandIn.h"

#include "marking/GisMTMarkQuery.h"

#include "platform/dataset/ClientDataSet.h"
#include "testkit/WindowShots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Drives the query window through its own controls and reads the results back from its dataset and
// log. SetUp starts two local servers, points the client's ESM and offline addresses at them, and
// has them answer with the text held in the fixture when a request comes, so a test can change an
// answer between queries. The method index chosen in the window decides which server is asked: 2
// for the ESM, 1 for the offline module, 0 for the online host that the base fixture starts.
// Within a test the steps share one form, so their order matters.
class GisMTMarkQueryTest : public PermissiveTest
{
protected:
    void SetUp() override
    {
        PermissiveTest::SetUp();
        esm = std::make_unique<TestHttpServer>(PermissiveTls().CertFile, PermissiveTls().KeyFile);
        // The handler reads EsmAnswer when the request comes, not when it is registered, so
        // assigning the member later changes the next answer.
        esm->server().Post("/api/v3/codes/check", [this](const httplib::Request&, httplib::Response& a) {
            a.set_content(EsmAnswer.toStdString(), "application/json");
        });
        esm->server().set_keep_alive_timeout(1);
        // A fatal failure in SetUp keeps the test body from running against a server that did not
        // start.
        ASSERT_TRUE(esm->Start());
        // The ESM address is host and port without a scheme, whereas the offline one below is a
        // whole URL.
        TGisMTCashUtils::SetESMAddress(QStringLiteral("127.0.0.1:%1").arg(esm->Port()));
        offline.server().Post("/api/v2/cis/outCheck/", [this](const httplib::Request&, httplib::Response& a) {
            a.set_content(OfflineAnswer.toStdString(), "application/json");
        });
        offline.server().set_keep_alive_timeout(1);
        ASSERT_TRUE(offline.Start());
        TGisMTCashUtils::SetOfflineAddress(offline.Url());
        TGisMTCashUtils::SetOfflineLoginAndPassword(QStringLiteral("kassa:pass"));
    }
    // Rows of the grid as "NAME|FValue|Comments".
    static QStringList Rows(TClientDataSet* CDS)
    {
        QStringList r;
        // The walk leaves the cursor past the last row, which is why the tests call First() again
        // before they take a picture.
        for (CDS->First(); !CDS->Eof(); CDS->Next())
            r << CDS->FieldByName(QStringLiteral("NAME"))->AsString() + u'|' + CDS->FieldByName(QStringLiteral("FValue"))->AsString()
                     + u'|' + CDS->FieldByName(QStringLiteral("Comments"))->AsString();
        return r;
    }

    // A1 is accepted and has an empty message; B2 is refused with code 10 and has no mrp, so the
    // two groups of rows differ.
    QByteArray EsmAnswer = R"({"codesResponse":[{"isCheckedOffline":false,"code":0,"reqId":"E1","reqTimestamp":1765000000000,)"
                           R"("codes":[{"cis":"A1","errorCode":0,"found":true,"valid":true,"verified":true,"realizable":true,)"
                           R"("utilised":true,"sold":false,"isOwner":false,"groupIds":[8],"packageType":"UNIT","message":"",)"
                           R"("gtin":"04600000000012","printView":"A1","mrp":15000},)"
                           R"({"cis":"B2","errorCode":10,"found":false,"message":"Нет такого"}]}]})";
    // A1 carries its own reqId while B2 has none and must fall back on the "Q1" of the whole
    // answer.
    QByteArray OfflineAnswer = R"({"code":0,"reqId":"Q1","reqTimestamp":1765000000000,"inst":"I1","version":"V1",)"
                               R"("results":[{"cis":"A1","code":0,"isBlocked":true,"ogvs":"1","reqId":"OWN"},)"
                               R"({"cis":"B2","code":5}]})";
    std::unique_ptr<TestHttpServer> esm;
    TestHttpServer offline;
};

} // namespace

TEST_F(GisMTMarkQueryTest, EsmAndOfflineAnswersFillTheTableAndTheLog)
{
    auto* form = new TGisMTQueryMarkForm();
    form->resize(1100, 560);
    form->show();
    // The method has to be chosen before the scan, because ScanCode sends the query itself; the
    // open button is not pressed until the offline part.
    form->EditMethod->setCurrentIndex(2);
    form->EditValue->setText(QStringLiteral("A1"));
    // A scan joins the code already there; both are asked at once.
    form->ScanCode(QStringLiteral("B2"));
    EXPECT_EQ(QStringLiteral("A1|B2"), form->EditValue->text());
    const QString log = form->MemoLog->toPlainText();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Марка: A1|B2\nТекст ответа: {"))) << log.toStdString();
    // This line of the log belongs to the offline way, where it appears even if the codes were not
    // changed.
    EXPECT_FALSE(log.contains(QStringLiteral("Скорректированная марка: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("\nmarks_count : 2\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Завершено за : ")));
    const QStringList esmRows = Rows(form->CDS);
    EXPECT_EQ(QStringLiteral("cis|A1|"), esmRows.value(0));
    EXPECT_TRUE(esmRows.contains(QStringLiteral("isowner|Нет|КМ не принадлежит участнику, который направил запрос")));
    EXPECT_TRUE(esmRows.contains(QStringLiteral("mrp|15000|")));
    EXPECT_TRUE(esmRows.contains(QStringLiteral("errorcode|10|КМ не найден в ГИС МТ")));
    EXPECT_TRUE(esmRows.contains(QStringLiteral("message|Нет такого|")));
    // The bar is escaped because a bare one would add an empty alternative to the pattern, which
    // matches every row.
    EXPECT_EQ(1, esmRows.filter(QRegularExpression(QStringLiteral("^message\\|"))).size()) << "an empty message has no row";
    EXPECT_EQ(1, esmRows.filter(QRegularExpression(QStringLiteral("^mrp\\|"))).size());
    EXPECT_EQ(2, esmRows.filter(QRegularExpression(QStringLiteral("^cis\\|"))).size());
    // A1's group starts at row 0 and B2's at row 26. value() gives an empty string beyond the end,
    // so a shorter table fails the comparison instead of stopping the program.
    EXPECT_EQ(QStringLiteral("cis|B2|"), esmRows.value(esmRows.indexOf(QStringLiteral("cis|A1|")) + 26));
    form->CDS->First();
    saveShot(form, "c49e-gismt-query-esm.png");

    form->EditMethod->setCurrentIndex(1);
    form->BtnOpenClick();
    EXPECT_TRUE(form->MemoLog->toPlainText().contains(QStringLiteral("Скорректированная марка: A1|B2\n\n")));
    const QStringList offRows = Rows(form->CDS);
    // Two groups of 12 rows: A1 at 0 to 11, B2 at 12 to 23. The check is fatal because the fixed
    // indexes below need these rows.
    ASSERT_EQ(24, offRows.size());
    EXPECT_EQ(QStringLiteral("cis|A1|"), offRows[0]);
    EXPECT_EQ(QStringLiteral("isBlocked|Да|Продажа заблокирована!"), offRows[3]);
    EXPECT_EQ(QStringLiteral("reqid|OWN|"), offRows[9]);
    EXPECT_EQ(QStringLiteral("inst|I1|"), offRows[10]);
    EXPECT_EQ(QStringLiteral("message||"), offRows[14]) << "an offline answer always has its message row";
    // The id sits 9 rows into a group, so A1 has it at 9 and B2 at 12 + 9 = 21.
    EXPECT_EQ(QStringLiteral("reqid|Q1|"), offRows[21]) << "the request's id for a code without one";
    EXPECT_TRUE(offRows[13].startsWith(QStringLiteral("code|5|")));
    form->CDS->First();
    saveShot(form, "c49e-gismt-query-offline.png");

    // The characters to encode are written as "\u" escapes before the codes are sent.
    form->EditEncodeSymbols->setText(QStringLiteral("2"));
    form->BtnOpenClick();
    EXPECT_TRUE(form->MemoLog->toPlainText().startsWith(QStringLiteral("Марка: A1|B2\nСкорректированная марка: A1|B\\u0032")))
        << form->MemoLog->toPlainText().toStdString();
    form->EditEncodeSymbols->clear();

    // No marks_count: the table empties, the log stays full; a failure is one log line.
    OfflineAnswer = R"({"code":0,"results":[]})";
    form->BtnOpenClick();
    // The rows of the previous query must go even though this answer brings none to replace them.
    EXPECT_EQ(0, form->CDS->RecordCount());
    EXPECT_TRUE(form->MemoLog->toPlainText().contains(QStringLiteral("Текст ответа: {\"code\":0")));
    form->EditValue->clear();
    form->BtnOpenClick();
    EXPECT_TRUE(form->MemoLog->toPlainText().endsWith(QStringLiteral("Ошибка обращения к серверам: Не указана марка")));
    form->close();
}

// The second call passes another organisation yet must return the same form and query with that
// organisation's token. The form is then destroyed, and a new one shows what was remembered.
TEST_F(GisMTMarkQueryTest, OnlineWayUsesTheOrganisationsTokenAndOneWindow)
{
    PermissiveHost* h = StartHosts(1).first();
    TGisMTQueryMarkForm* form = ShowGisMTQueryMark(QStringLiteral("X1"), 0);
    form->EditMethod->setCurrentIndex(0);
    form->SetOrgID(Storage);
    EXPECT_EQ(form, ShowGisMTQueryMark(QStringLiteral("X1"), Storage)) << "one window for the program";
    EXPECT_EQ(Storage, form->OrgID());
    // Guards last() below, which must not be called on an empty list.
    ASSERT_FALSE(h->Requests(QStringLiteral("codes/check")).isEmpty());
    EXPECT_EQ(token(), h->Requests(QStringLiteral("codes/check")).last().ApiKey);
    EXPECT_EQ(QStringLiteral("cis|X1|"), Rows(form->CDS).value(0));
    form->close();
    // Deferred deletions wait for an event loop, which the test does not run, so they are carried
    // out here. The old form must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The method, the organisation and the panel height come back.
    auto* again = new TGisMTQueryMarkForm();
    EXPECT_EQ(0, again->EditMethod->currentIndex());
    EXPECT_EQ(Storage, again->OrgID());
    delete again;
}
