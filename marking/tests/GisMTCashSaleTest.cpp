// The permissive-mode check at sale against the stand-ins: the ESM module's 514 retries and 203,
// the online hosts with a failing host locked and the offline module after it, check_method 1/2/3,
// the missing token, and the evaluation of stored answers.
#include "marking/tests/PermissiveStandIn.h"

#include "marking/GisMTCashSale.h"
#include "marking/GisMTMarkQuery.h"

#include "cash/CashCheck.h"
#include "cash/CashUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ModalAnswers.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <memory>

namespace cu = TGisMTCashUtils;

namespace {

// Collects the text of labels and of both kinds of text editor, so a test need not know which
// widget shows a message. The parts come grouped by widget type, not in screen order.
QString dialogText(QDialog* D)
{
    QStringList t;
    for (auto* l : D->findChildren<QLabel*>())
        t << l->text();
    for (auto* e : D->findChildren<QTextEdit*>())
        t << e->toPlainText();
    for (auto* e : D->findChildren<QPlainTextEdit*>())
        t << e->toPlainText();
    return t.join(u'\n');
}

// Gives the alerts now on the stack as "header: message". A test that compares the whole list
// depends on CloseHints in SetUp having emptied it.
QStringList hintTexts()
{
    QStringList shown;
    for (TDesktopAlert* a : HintStack()->Alerts())
        shown << a->HeaderText() + QStringLiteral(": ") + a->MessageText();
    return shown;
}

// A module answering "api/v3/codes/check" with Status and Body, counting the requests.
class EsmStandIn
{
public:
    EsmStandIn() : m_server(PermissiveTls().CertFile, PermissiveTls().KeyFile)
    {
        m_server.server().Post("/api/v3/codes/check", [this](const httplib::Request&, httplib::Response& a) {
            ++Requests;
            a.status = Status;
            a.set_content(Body.toStdString(), "application/json");
        });
        // The timeout is in seconds: an idle kept-alive connection is dropped after one, so
        // stopping the server does not wait long for it.
        m_server.server().set_keep_alive_timeout(1);
        EXPECT_TRUE(m_server.Start());
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.Port()); }
    // Atomic because the handler runs on a server thread while the test reads and resets the
    // counter.
    std::atomic<int> Requests = 0;
    std::atomic<int> Status = 200;
    // A plain byte array without a lock, so set it before the first request and not while one is
    // running.
    QByteArray Body;

private:
    // Must stay the last member: members are destroyed in reverse order, so the server goes before
    // the counters and the Body that its handler uses.
    TestHttpServer m_server;
};

// The offline module answering "outCheck" with Body.
class OfflineStandIn
{
public:
    OfflineStandIn()
    {
        m_server.server().Post("/api/v2/cis/outCheck/", [this](const httplib::Request&, httplib::Response& a) {
            ++Requests;
            a.set_content(Body.toStdString(), "application/json");
        });
        m_server.server().set_keep_alive_timeout(1);
        EXPECT_TRUE(m_server.Start());
    }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.Port()); }
    std::atomic<int> Requests = 0;
    QByteArray Body;

private:
    TestHttpServer m_server;
};

class GisMTCashSaleTest : public PermissiveTest
{
protected:
    void SetUp() override
    {
        PermissiveTest::SetUp();
        // Goods 5 and 6 are put into group 50, which wants the check and blocks marks of another
        // owner. Goods 7 stay without a group, so their marks are not asked about.
        FibExecSQL(QStringLiteral("insert into goods_groups (id, name, gismt_group, gismt_check, gismt_block_notowner) "
                                  "values (50, 'Обувь', 'shoes', 1, 1)"),
                   {}, &base.db());
        for (int id : {5, 6, 7})
            FibExecSQL(QStringLiteral("insert into goods (id, code, name) values (?, ?, 'Товар')"), {id, QString::number(id)},
                       &base.db());
        FibExecSQL(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (5, 50)"), {}, &base.db());
        FibExecSQL(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (6, 50)"), {}, &base.db());
        SetMethod(3);
        check.OpenEmpty();
        TCashForm::SetGisMTActive(true);
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        // The switch is static and outlives the fixture. A test may leave it off, so it is turned
        // on again here for whatever runs next.
        TCashForm::SetGisMTActive(true);
        PermissiveTest::TearDown();
    }
    // Through the data module's store, which the check reads.
    void SetMethod(int Method) { TMyDBIniFile(nullptr, *dm.Ini()).SetGISMT_CHECK_METHOD(Method); }
    // Appends a receipt row with one piece and its mark. The GISMT_ fields are not filled, so the
    // row counts as unchecked.
    void Row(qint64 Goods, const QString& Mark, const QString& Name = QStringLiteral("Кроссовки"))
    {
        TDataSet* rows = check.TaThis();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(Goods);
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(Name);
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(Mark);
        rows->Post();
    }
    // Row counts from 0 in the order of the Row() calls.
    QString Field(int Row, const char* Name)
    {
        const TDataSet::TRowScope at(check.TaThis(), Row);
        return check.TaThis()->FieldByName(QString::fromLatin1(Name))->AsString();
    }
    // Runs the check without a wait window. With OnlyCurrent it asks about the current row again
    // even if that row is already checked; without it only unchecked rows are sent. True means
    // that the sale may go on.
    bool Check(bool OnlyCurrent = false) { return GisMTCheckMarks(check.TaThis(), Storage, nullptr, OnlyCurrent); }
    static QStringList StepLog()
    {
        QFile f(TLogFile(QStringLiteral("savecashlog.log")).Filename());
        QStringList lines;
        // Everything up to the second space is cut, so "date time <-выход" becomes "<-выход". The
        // whole file is read, so steps of earlier checks in the same test are still there, and the
        // newest are at the end.
        if (f.open(QIODevice::ReadOnly))
            for (const QString& l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                lines << l.mid(l.indexOf(u' ', l.indexOf(u' ') + 1) + 1).trimmed(); // without the date and time
        return lines;
    }
    // A host's answer of a sound code with the request's numbers.
    static QJsonObject SoundCode(const QString& Code)
    {
        // Echoes the asked code, so each answer can be matched to its mark. Tests change single
        // entries of this object to make one problem at a time. The time stamp does not fit into
        // 32 bits, hence the qint64.
        return QJsonObject{{QStringLiteral("cis"), Code},          {QStringLiteral("found"), true},
                           {QStringLiteral("valid"), true},        {QStringLiteral("verified"), true},
                           {QStringLiteral("realizable"), true},   {QStringLiteral("utilised"), true},
                           {QStringLiteral("sold"), false},        {QStringLiteral("isOwner"), true},
                           {QStringLiteral("reqTimestamp"), QJsonValue(qint64(1765000000000))}};
    }

    TCashCheck check;
};

} // namespace

TEST_F(GisMTCashSaleTest, NothingIsAskedWithoutCheckMethodOrWithTheSwitchOff)
{
    PermissiveHost* h = StartHosts(1).first();
    Row(5, QStringLiteral("MARK-A"));
    SetMethod(0);
    // True although nothing was checked: with the check off the sale is not held up.
    EXPECT_TRUE(Check());
    // Back to 3 first, so that the second pass depends on the switch alone.
    SetMethod(3);
    TCashForm::SetGisMTActive(false);
    EXPECT_TRUE(Check());
    EXPECT_TRUE(h->Requests().isEmpty());
    // Not even the host list is fetched, so the check ends before any network call.
    EXPECT_EQ(0, cdn->Count());
    EXPECT_EQ(QString(), Field(0, "GISMT_CHECKED"));
}

TEST_F(GisMTCashSaleTest, OnlineAnswersAreStoredOnceAndDecidedByCheckMethod)
{
    PermissiveHost* h = StartHosts(1).first();
    h->CodeAnswer = [](const QString& Code) {
        QJsonObject o = SoundCode(Code);
        if (Code == u"MARK-SOLD")
            o[QStringLiteral("sold")] = true;
        return o;
    };
    Row(5, QStringLiteral("MARK-A"));
    Row(7, QStringLiteral("NOT-CHECKED")); // goods without a group that wants the check
    Row(6, QStringLiteral("MARK-SOLD"), QStringLiteral("Ботинки"));
    // Under method 2 the cashier decides: answer 1 goes on with the sale, answer 2 stops it.
    SetMethod(2);
    QString asked;
    {
        TModalAnswers answers({[&](QDialog* d) {
            asked = dialogText(d);
            return 1;
        }});
        EXPECT_TRUE(Check());
        EXPECT_EQ(1, answers.Asked);
    }
    // Both kinds of line break are accepted, because dialogText may find the message in a label,
    // which keeps "\r\n", or in an editor, which gives "\n".
    EXPECT_TRUE(asked.contains(QStringLiteral("Ботинки\r\nТовар выведен из оборота")) ||
                asked.contains(QStringLiteral("Ботинки\nТовар выведен из оборота")))
        << asked.toStdString() << StepLog().join(u'|').toStdString();
    // The two marks go in one request in row order, and the row between them is left out.
    ASSERT_EQ(1, h->CheckedBatches().size());
    EXPECT_EQ(QStringList({QStringLiteral("MARK-A"), QStringLiteral("MARK-SOLD")}), h->CheckedBatches().first());
    EXPECT_EQ(QStringLiteral("1"), Field(0, "GISMT_CHECKED"));
    EXPECT_EQ(QStringLiteral("R"), Field(0, "GISMT_REQID"));
    EXPECT_EQ(QStringLiteral("1765000000000"), Field(0, "GISMT_REQTIMESTAMP"));
    // The stored answer is a list of name=value lines. Online=1 and Host= come first, and entries
    // that belong to the mark itself start with a dot.
    const QString data = Field(2, "GISMT_CHECKDATA");
    EXPECT_TRUE(data.contains(QStringLiteral("\r\n.sold=true"))) << data.toStdString();
    EXPECT_TRUE(data.startsWith(QStringLiteral("Online=1\r\nHost="))) << data.toStdString();
    EXPECT_FALSE(data.contains(QStringLiteral("mark"))) << "the code's own entries lose their index";
    EXPECT_EQ(QString(), Field(1, "GISMT_CHECKED"));
    EXPECT_TRUE(StepLog().contains(QStringLiteral("Пользователь продолжил сохранение чека"))) << StepLog().join(u'|').toStdString();

    // Checked marks are not asked again at closing, but their kept answers decide again: the cashier
    // is asked again, and stopping now stops the sale. The scanner's current-row check asks again.
    for (const auto& [answer, expected] : {std::pair{1, true}, {2, false}}) {
        // The same stored sold=true is judged twice, and only the answer differs, so the result
        // comes from the cashier and not from the data.
        TModalAnswers answers({[answer](QDialog*) { return answer; }});
        EXPECT_EQ(expected, Check()) << answer;
        EXPECT_EQ(1, answers.Asked) << answer;
    }
    EXPECT_EQ(1, h->CheckedBatches().size());
    // Puts the cursor on the row of MARK-SOLD, the one that Check(true) works on.
    check.TaThis()->Last();
    // Answer 2 waits in every round. Method 1 only warns, shows no dialog and lets the sale go on;
    // method 2 turns the answer into a stop; method 3 shows its box and stops, as it also does
    // with answer 1 in the ESM test below.
    for (const auto& [method, expected, dialogs] : {std::tuple{1, true, 0}, {2, false, 1}, {3, false, 1}}) {
        SetMethod(method);
        TModalAnswers answers({[](QDialog*) { return 2; }});
        EXPECT_EQ(expected, Check(true)) << method;
        EXPECT_EQ(dialogs, answers.Asked) << method;
    }
    // One request came from the first check and one from each of the three rounds; the two repeats
    // at closing added none.
    EXPECT_EQ(4, h->CheckedBatches().size());
    EXPECT_EQ(QStringList({QStringLiteral("MARK-SOLD")}), h->CheckedBatches().last());
    const QStringList log = StepLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Выведено предупреждение, продолжено сохранение чека")));
    EXPECT_TRUE(log.contains(QStringLiteral("Пользователь остановил сохранение чека")));
    // The last line is the exit, so the reason for the newest stop is the one before it.
    EXPECT_EQ(QStringLiteral("Чек остановлен автоматически"), log.value(log.size() - 2));
    EXPECT_EQ(QStringLiteral("<-выход"), log.last());
}

TEST_F(GisMTCashSaleTest, AMissingTokenStopsTheSaleWithAMessage)
{
    StartHosts(1);
    // The hosts are ready and only the token is gone, so nothing else can be the cause of the
    // stop.
    FibExecSQL(QStringLiteral("delete from orgs_tokens"), {}, &base.db());
    Row(5, QStringLiteral("MARK-A"));
    EXPECT_FALSE(Check());
    EXPECT_EQ(QStringList({QStringLiteral("Разрешительный режим: Получение токена: Токен не найден")}), hintTexts());
    const QStringList log = StepLog();
    ASSERT_GE(log.size(), 2);
    // The token step stands directly before the exit, so the check ended without going on to the
    // codes.
    EXPECT_EQ(QStringLiteral("Запрос токена"), log.value(log.size() - 2));
    EXPECT_EQ(QStringLiteral("<-выход"), log.last());
    EXPECT_EQ(QString(), Field(0, "GISMT_CHECKED"));
}

TEST_F(GisMTCashSaleTest, EsmBusyIsRetriedWithinTheTimeoutAndDecidesAlone)
{
    // Started only to show that it gets no request while the ESM module is in use.
    PermissiveHost* h = StartHosts(1).first();
    EsmStandIn esm;
    esm.Status = 514;
    esm.Body = "{}";
    cu::SetESMAddress(esm.Address());
    Row(5, QStringLiteral("MARK-A"));
    // With a timeout of 0 the first 514 is final: one request and no retry.
    cu::SetESMErrorsTimeout(0);
    {
        TModalAnswers answers({[](QDialog*) { return 1; }});
        EXPECT_FALSE(Check()); // check_method 3 stops with the error box
        EXPECT_EQ(1, answers.Asked);
    }
    EXPECT_EQ(1, esm.Requests);
    cu::SetESMErrorsTimeout(1);
    // Set back to 0 so that the limits below count only the second run.
    esm.Requests = 0;
    // Method 1 lets the sale go on after an error, so this time no dialog needs an answer.
    SetMethod(1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Check());
    // With a timeout of 1 the retries go on for about a second, at least 900 ms by the clock. The
    // number of requests is given as a range because it depends on how fast each one is answered.
    EXPECT_GE(esm.Requests, 3);
    EXPECT_LE(esm.Requests, 7);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_TRUE(StepLog().contains(QStringLiteral("повторная попытка: 2")));
    EXPECT_TRUE(h->Requests().isEmpty()) << "the online hosts are never asked";
    // Busy answers say nothing about the mark, so the row stays unchecked.
    EXPECT_EQ(QString(), Field(0, "GISMT_CHECKED"));
}

TEST_F(GisMTCashSaleTest, EsmGeneralFailure203LetsTheSaleGoOn)
{
    EsmStandIn esm;
    esm.Status = 203;
    esm.Body = "{}";
    cu::SetESMAddress(esm.Address());
    Row(5, QStringLiteral("MARK-A"));
    // Method 3 is in force here and no dialog is expected: a 203 allows the sale even under the
    // strictest method.
    EXPECT_TRUE(Check());
    // Unlike 514, a 203 is not retried.
    EXPECT_EQ(1, esm.Requests);
    // The row counts as checked, with Error203=1 kept as its answer. AnalizeMarkResults needs no
    // request number for such a row, as the table further down shows.
    EXPECT_EQ(QStringLiteral("1"), Field(0, "GISMT_CHECKED"));
    EXPECT_TRUE(Field(0, "GISMT_CHECKDATA").contains(QStringLiteral("Error203=1")));
    EXPECT_TRUE(hintTexts().contains(
        QStringLiteral("Разрешительный режим: Общий сбой на серверах проверки, продажа марок разрешена")));
    EXPECT_TRUE(StepLog().last(2).first().startsWith(QStringLiteral("Ошибки проверок (общий сбой 203): ")));

    // Any other failure of the module, with ESMESMNotBlockOldMethods on, goes to the hosts.
    PermissiveHost* h = StartHosts(1).first();
    h->CodeAnswer = SoundCode;
    esm.Status = 500;
    cu::SetESMNotBlockOldMethods(true);
    // The 203 has marked the row as checked. Without this reset it would be skipped and neither
    // the module nor the host would be asked.
    check.TaThis()->Edit();
    check.TaThis()->FieldByName(QStringLiteral("GISMT_CHECKED"))->SetAsInteger(0);
    check.TaThis()->Post();
    EXPECT_TRUE(Check());
    EXPECT_EQ(1, h->CheckedBatches().size());
    EXPECT_TRUE(Field(0, "GISMT_CHECKDATA").startsWith(QStringLiteral("Online=1")));
}

TEST_F(GisMTCashSaleTest, AFailingHostIsLockedThenTheOfflineModuleAnswers)
{
    PermissiveHost* h = StartHosts(1).first();
    // Only the mark check fails, so the host is listed and chosen first and is locked after its
    // 500.
    h->CheckStatus = 500;
    OfflineStandIn offline;
    // The reqId, inst and version at the top level go to the GISMT_ fields of the row, while the
    // entry in results is matched to the mark by its cis.
    offline.Body = R"({"code":0,"reqId":"Q1","reqTimestamp":1765000000000,"inst":"I1","version":"V1",)"
                   R"("results":[{"cis":"MARK-A","code":0,"isBlocked":false}]})";
    cu::SetOfflineAddress(offline.Address());
    cu::SetOfflineLoginAndPassword(QStringLiteral("kassa:pass"));
    cu::SetOfflineMaxServers(2);
    cu::SetAutobanInterval(15);
    Row(5, QStringLiteral("MARK-A"));
    // True under method 3, so the offline answer fully takes the place of the failed online one.
    EXPECT_TRUE(Check());
    EXPECT_EQ(1, h->CheckedBatches().size());
    EXPECT_EQ(1, offline.Requests);
    EXPECT_EQ(QStringLiteral("Q1"), Field(0, "GISMT_REQID"));
    EXPECT_EQ(QStringLiteral("I1"), Field(0, "GISMT_INST"));
    EXPECT_EQ(QStringLiteral("V1"), Field(0, "GISMT_VERSION"));
    const QString lock = QStringLiteral("Сервер ") + h->Name() + QStringLiteral(" не отвечает... Временно блокируем сервер на 15 минут");
    EXPECT_TRUE(StepLog().contains(lock));
    QList<cu::THostRow> hosts;
    ASSERT_TRUE(cu::LoadHostsFile(cu::HostsFileName(), hosts));
    const auto locked = std::find_if(hosts.begin(), hosts.end(), [&](const cu::THostRow& r) { return r.NAME == h->Name(); });
    // Ends the test if the row is missing, because the iterator is used below.
    ASSERT_NE(hosts.end(), locked);
    // The lock should end 900 s from now; 870 to 930 s is accepted, which leaves room for the time
    // the check itself took.
    EXPECT_NEAR(15 * 60, QDateTime::currentDateTime().secsTo(locked->LockedDTTo), 30);
    EXPECT_EQ(1, locked->AutoLock);
}

TEST_F(GisMTCashSaleTest, NoHostLeftWithoutOfflineModuleOffersARescan)
{
    PermissiveHost* h = StartHosts(1).first();
    h->CheckStatus = 500;
    Row(5, QStringLiteral("MARK-A"));
    // The first answer refuses the rescan, so no host is left. The second closes the error box,
    // and its 1 does not save the sale, since method 3 is in force.
    TModalAnswers answers({[](QDialog*) { return 2; }, [](QDialog*) { return 1; }});
    EXPECT_FALSE(Check());
    EXPECT_EQ(2, answers.Asked) << "the rescan question, then the error box";
    EXPECT_TRUE(StepLog().contains(QStringLiteral("Ошибки проверок: Ошибка при запросе статуса марок (онлайн): Список серверов "
                                                  "недоступен, либо не осталось не заблокированных нами серверов")));
}

TEST_F(GisMTCashSaleTest, AnalizeMarkResultsTable)
{
    // Worked out once and used in both the stored data and the expected message, so the two cannot
    // differ by a second.
    const QString past = QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODate);
    // Result and Value are read together. False means that the stored data lacks something the
    // receipt needs, and Value names it. True with a text means that the data is complete but the
    // mark has problems. True with an empty text means no objection.
    const struct
    {
        const char* Name;
        // The group of the goods matters for isOwner: false is a remark for goods 5, whose group
        // blocks it, and no remark for goods 7.
        qint64 Goods;
        // Has the form of GISMT_CHECKDATA: lines divided by "\r\n", with a leading dot on the
        // entries of the mark and none on those of the request.
        QString Data;
        // Must be filled for an ordinary answer, as must reqTimestamp in Data; with Error203=1
        // neither is needed.
        const char* ReqId;
        // Asked for only from the offline module itself: with Offline=1 alone an empty value is an
        // error, with ESM=1 beside it the value may be missing.
        const char* Inst;
        bool Result;
        QString Value;
    } cases[] = {
        {"sound online", 5, QStringLiteral(".found=true\r\n.sold=false\r\nreqTimestamp=1"), "R", "", true, QString()},
        {"no reqid", 5, QStringLiteral(".found=true\r\nreqTimestamp=1"), "", "", false,
         QStringLiteral("В результатах запроса данных марки не найден параметр REQID, который потребуется как часть "
                        "отраслевого реквизита в кассе!: M")},
        {"no timestamp", 5, QStringLiteral(".found=true"), "R", "", false,
         QStringLiteral("В результатах запроса данных марки не найден параметр REQTIMESTAMP, который потребуется как часть "
                        "отраслевого реквизита в кассе!: M")},
        {"203 needs nothing", 5, QStringLiteral("ESM=1\r\nError203=1"), "", "", true, QString()},
        {"offline without inst", 5, QStringLiteral("Offline=1\r\nreqTimestamp=1\r\nversion=V"), "R", "", false,
         QStringLiteral("В результатах запроса данных марки в оффлайн-модуле не найден параметр INST, который потребуется как "
                        "часть отраслевого реквизита в кассе!: M")},
        {"esm offline without inst", 5, QStringLiteral("ESM=1\r\nOffline=1\r\nreqTimestamp=1"), "R", "", true, QString()},
        {"offline code", 5, QStringLiteral("Offline=1\r\nreqTimestamp=1\r\nversion=V\r\n.code=4\r\n.description=\"Плохо\""), "R",
         "I", true, QStringLiteral("Кроссовки\r\nОшибка проверки: 4: Плохо")},
        {"online problems", 5,
         QStringLiteral(".isblocked=true\r\n.utilised=false\r\n.realizable=false\r\n.expiredate=\"") + past
             + QStringLiteral("\"\r\n.found=false\r\n.valid=false\r\n.verified=false\r\n.sold=true\r\n.isOwner=false\r\n"
                              ".errorcode=10\r\n.message=\"Нет\"\r\nreqTimestamp=1"),
         "R", "", true,
         QStringLiteral("Кроссовки\r\nПродажа заблокирована\r\nЭта марка не нанесена на упаковку\r\nЭта марка не введена в "
                        "оборот\r\nПросрочено:  срок годности: ")
             + past
             + QStringLiteral("\r\nКод не найден в базе данных\r\nСтруктура не валидная\r\nПроверка крипто-подписи завершилась "
                              "с ошибкой\r\nТовар выведен из оборота\r\nДанная марка не принадлежит нам\r\nОшибка проверки: 10: "
                              "КМ не найден в ГИС МТ\r\nОшибка: Нет")},
        {"not owner outside a blocking group", 7, QStringLiteral(".isOwner=false\r\nreqTimestamp=1"), "R", "", true, QString()},
    };
    for (const auto& c : cases) {
        check.ClearRows();
        Row(c.Goods, QStringLiteral("M"));
        // This row has no stored answer. The pass over the whole receipt must skip it, and the
        // call for this mark alone must find nothing to object to.
        Row(c.Goods, QStringLiteral("UNCHECKED"));
        TDataSet* rows = check.TaThis();
        // The cursor stands on the row just added, so it is moved back to the first one before the
        // answer is written.
        rows->First();
        rows->Edit();
        rows->FieldByName(QStringLiteral("GISMT_CHECKED"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("GISMT_CHECKDATA"))->SetAsString(c.Data);
        rows->FieldByName(QStringLiteral("GISMT_REQID"))->SetAsString(QString::fromLatin1(c.ReqId));
        rows->FieldByName(QStringLiteral("GISMT_INST"))->SetAsString(QString::fromLatin1(c.Inst));
        rows->Post();
        QString value;
        EXPECT_EQ(c.Result, AnalizeMarkResults(rows, QString(), value)) << c.Name;
        EXPECT_EQ(c.Value, value) << c.Name;
        EXPECT_TRUE(AnalizeMarkResults(rows, QStringLiteral("UNCHECKED"), value)) << c.Name;
        // The variable still holds the text of the call before, so the function has to clear it
        // even when it finds nothing.
        EXPECT_EQ(QString(), value) << c.Name;
    }
}

TEST_F(GisMTCashSaleTest, TheCashWindowsSwitchQueryAndHostCheck)
{
    PermissiveHost* h = StartHosts(1).first();
    // Connects the cash window to the check and the query window. Declared before the form, it is
    // destroyed after it.
    const TGisMTCashSaleRegistration registration;
    std::unique_ptr<TCashForm> form(new TCashForm);
    form->SetCurrStorage(Storage);
    form->Check()->OpenEmpty();
    // The switch: off, then on again while check_method is above 0; with 0 it stays off.
    form->ActionGISMTActive->trigger();
    EXPECT_FALSE(TCashForm::GisMTActive());
    EXPECT_EQ(QStringLiteral("Разрешительный режим отключен до перезагрузки"), form->BtnGisMTUTils->toolTip());
    form->ActionGISMTActive->trigger();
    EXPECT_TRUE(TCashForm::GisMTActive());
    EXPECT_TRUE(form->ActionGISMTActive->isChecked());
    // Switched off first, so the next trigger is an attempt to switch on, which method 0 refuses.
    form->ActionGISMTActive->trigger();
    SetMethod(0);
    form->ActionGISMTActive->trigger();
    EXPECT_FALSE(TCashForm::GisMTActive());
    SetMethod(3);
    // Set directly, because the refused attempt has left the switch off and the steps below need
    // it on.
    TCashForm::SetGisMTActive(true);

    // The registered check runs on the window's rows and storage.
    h->CodeAnswer = SoundCode;
    // The row has no mark yet, so the query command first has to answer with a hint instead of a
    // window.
    form->TaThis()->Append();
    form->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(5);
    form->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
    form->TaThis()->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
    form->TaThis()->Post();
    auto* query = form->findChild<QAction*>(QStringLiteral("NGISMT_CHECK_QUERY"));
    ASSERT_NE(nullptr, query);
    CloseHints();
    query->trigger();
    EXPECT_TRUE(hintTexts().contains(QStringLiteral("Внимание: Не указана марка"))) << hintTexts().join(u'|').toStdString();
    form->TaThis()->Edit();
    form->TaThis()->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("MARK-W"));
    form->TaThis()->Post();
    // Goes through CashCheckGisMTMarks and not GisMTCheckMarks, so it also covers the link made by
    // the registration object.
    EXPECT_TRUE(CashCheckGisMTMarks(*form->TaThis(), form->CurrStorage(), nullptr, false));
    EXPECT_EQ(QStringList({QStringLiteral("MARK-W")}), h->CheckedBatches().last());
    EXPECT_EQ(1, form->TaThis()->FieldByName(QStringLiteral("GISMT_CHECKED"))->AsInteger());

    // The row menu opens the query window for the row's mark and the window's storage.
    query->trigger();
    // The window is still open when trigger() returns, so the test has to look it up and close it
    // itself.
    auto* window = FindFormByClass<TGisMTQueryMarkForm>();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(QStringLiteral("MARK-W"), window->EditValue->text());
    EXPECT_EQ(Storage, window->OrgID());
    window->close();

    // The start-up check asks the content-delivery service again.
    const int before = cdn->Count();
    // Asks for a new list although the saved table is only moments old, where an ordinary
    // CheckHosts would have used the file.
    CheckGisMTHostsOnStart(form.get());
    EXPECT_GT(cdn->Count(), before);
}

TEST_F(GisMTCashSaleTest, TheCashiersStopInTheClosesWaitEndsTheCheck)
{
    PermissiveHost* h = StartHosts(1).first();
    Row(5, QStringLiteral("MARK-A"));
    const auto wait = std::make_unique<TMyWait>(QStringLiteral("Идет оформление чека"), nullptr, nullptr, true);
    // Stopped before the check begins, so the stop is noticed at the token step, before any host
    // gets a request.
    wait->SetStopped(true);
    EXPECT_FALSE(GisMTCheckMarks(check.TaThis(), Storage, wait.get(), false));
    EXPECT_TRUE(h->Requests().isEmpty());
    EXPECT_EQ(QStringLiteral("запрос токена"), wait->AdvancedText()) << "the close's wait window tells the steps";
    EXPECT_TRUE(hintTexts().contains(QStringLiteral("Разрешительный режим: Операция остановлена пользователем")));
    EXPECT_TRUE(StepLog().contains(QStringLiteral("Остановлено пользователем")));
}
