/*
 * Drives the program's HTTP server with real requests and checks both the answer and what reached
 * the handlers behind it. A request passes in turn through the log-in, the path, the JSON body and
 * the operation registered for it, and the tests stop it at these stages one by one. Operations
 * are reached through test writers and queries that TRegistration plugs in for a scope; they
 * record the parameters they were given. The tests share the fixture's data module, its database
 * rows, the current port and the collected notices, so settings and rows must be in place before
 * the request that depends on them.
 */
#include "datamodule/tests/DMHttpServerTest.h"

#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <thread>

TEST_F(DMHttpServerTest, TheTestPathAnswersInAnyCaseWithAnyMethod)
{
    // The whole body is compared as text, so key order and the absence of spaces count as well.
    const QString success = QStringLiteral("{\"RESULT\":\"SUCCESS\",\"RESULT_TEXT\":\"Тест пройден\"}");
    for (const auto& [path, method] : QList<QPair<QString, std::string>>{{QStringLiteral("/test"), "GET"},
                                                                         {QStringLiteral("/TEST"), "POST"},
                                                                         {QStringLiteral("/Test"), "PUT"},
                                                                         {QStringLiteral("/tEsT"), "DELETE"}}) {
        // std::nullopt sends no body; this path answers without one, while /GETMARKSTATUS in
        // FrameFailures refuses the same request with 400.
        const TAnswer a = call(path, std::nullopt, CashierName, Password, method);
        EXPECT_EQ(a.status, 200) << path.toStdString();
        EXPECT_EQ(a.body, success) << path.toStdString();
    }
    // One letter longer than a known path: the match is on the whole path, not on its beginning.
    // The body is valid JSON and the log-in is good, so only the path can cause the 404.
    const TAnswer unknown = call(QStringLiteral("/TESTS"), QStringLiteral("{}"));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.body.isEmpty());
}

TEST_F(DMHttpServerTest, OnlyAnActiveUserWithTheRightPasswordGetsIn)
{
    addCheckReferences();
    // Declared before the registration, so it is destroyed after it and the registration never
    // outlives the object it points to.
    TCashWriter writer;
    const TRegistration<ICashDocWriter> registration(&writer);
    const QString check = checkBody();
    struct Case
    {
        const char* what;
        QString user, password;
    };
    // Each case breaks one condition of the log-in. The last four send the right password, so the
    // refusal can only come from the user's own state, or from there being no such user.
    for (const Case& c : QList<Case>{{"no credentials", QString(), QString()},
                                     {"a wrong password", CashierName, QStringLiteral("пароль")},
                                     {"an unknown user", QStringLiteral("Никто"), Password},
                                     {"a switched-off user", QStringLiteral("Отключённый"), Password},
                                     {"a user of a disabled group", QStringLiteral("Заблокированный"), Password},
                                     {"the archive operator", QStringLiteral("архив"), Password}}) {
        // One path that touches no data and one that writes a check: the log-in must stop both
        // alike.
        for (const QString& path : {QStringLiteral("/TEST"), QStringLiteral("/SAVECASHDOC")}) {
            const TAnswer a = call(path, check, c.user, c.password);
            EXPECT_EQ(a.status, 401) << c.what << " " << path.toStdString();
            // rfind with position 0 looks only at the start of the string, so a result of 0 means
            // the header begins with "Basic ".
            EXPECT_EQ(a.authenticate.rfind("Basic ", 0), 0u) << c.what;
            EXPECT_EQ(a.json().value(QStringLiteral("RESULT")).toString(), QStringLiteral("ERROR")) << c.what;
        }
    }
    // Twelve refused requests, half of them carrying a complete check, and none got as far as the
    // writer.
    EXPECT_EQ(writer.calls, 0);

    // The name in another case logs in too; the check is written as the user who logged in.
    const TAnswer a = call(QStringLiteral("/SAVECASHDOC"), check, CashierName.toUpper());
    // The id is sent as a string; 4000000007 does not fit in 32 bits. The balance keys seen in
    // TheCashCheckFrame are absent here.
    EXPECT_EQ(a.body, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"4000000007\"}"));
    EXPECT_EQ(writer.params.ID_DB_USER, Cashier);
    EXPECT_EQ(writer.rows, 1);
}

// A log-in accepted once is checked against the user's row again on the next request.
TEST_F(DMHttpServerTest, AChangeOfTheUserBetweenTwoRequestsRefusesTheSecond)
{
    const QString newPassword = QStringLiteral("новый пароль");
    // The pass column holds the encrypted form, so both passwords are encrypted before being
    // written by the cases below.
    const QString oldPass = EncryptStr(Password, UserPasswordKey());
    const QString newPass = EncryptStr(newPassword, UserPasswordKey());
    struct Case
    {
        const char* what;
        QString change;
        // Values for the placeholders of the same statement, in their order: first to make the
        // change, then to take it back.
        QVariantList changed, undone;
    };
    const QString userFlag = QStringLiteral("update db_users set isdisabled = ? where id = ?");
    // The group's id is written into the statement, so this case binds one value where the others
    // bind two.
    const QString groupFlag = QStringLiteral("update db_users_groups set isdisabled = ? where id = 10");
    const QString name = QStringLiteral("update db_users set name = ? where id = ?");
    const QString pass = QStringLiteral("update db_users set pass = ? where id = ?");
    for (const Case& c : QList<Case>{{"the user switched off", userFlag, {1, Cashier}, {0, Cashier}},
                                     {"the group disabled", groupFlag, {1}, {0}},
                                     {"the user renamed", name, {QStringLiteral("Другой"), Cashier}, {CashierName, Cashier}},
                                     {"the password changed", pass, {newPass, Cashier}, {oldPass, Cashier}}}) {
        // Several requests first, so that the log-in has been seen on every worker.
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(call(QStringLiteral("/TEST"), std::nullopt).status, 200) << c.what;
        // The change goes straight into the table, without telling the server, so the refusals
        // below show that it reads the row anew.
        exec(c.change, c.changed);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(call(QStringLiteral("/TEST"), std::nullopt).status, 401) << c.what;
        // Puts the row back; without this the next case would fail its opening requests, which
        // must answer 200.
        exec(c.change, c.undone);
    }
    // The new password logs in at once, the old one no longer.
    exec(pass, {newPass, Cashier});
    // The only change still in force is the password, so the two answers differ by nothing else.
    EXPECT_EQ(call(QStringLiteral("/TEST"), std::nullopt, CashierName, newPassword).status, 200);
    EXPECT_EQ(call(QStringLiteral("/TEST"), std::nullopt).status, 401);
}

// Users taking turns on the workers: each request runs with its own user's id in the context.
TEST_F(DMHttpServerTest, EachRequestRunsAsItsUser)
{
    // The same password as the cashier's, so the two log-ins differ only in the name.
    addUser(3000000007LL, QStringLiteral("Кассир 2"), Password, 10);
    struct TContextWriter : ICashDocWriter
    {
        TDM& dm;
        explicit TContextWriter(TDM& DM) : dm(DM) {}
        // Atomic because SaveCashDoc is entered from several requests at the same time.
        std::atomic<int> calls{0}, wrong{0};
        TCashDocResult SaveCashDoc(TClientDataSet&, const TCashDocParams& Params) override
        {
            ++calls;
            // USER_SESSION variables belong to the database connection and stay there between
            // requests, so an id left by the previous user would show up here.
            const QVariant user = dm.QueryValue(
                QStringLiteral("select rdb$get_context('USER_SESSION', 'ID_DB_USERS') from rdb$database"));
            // Compared as strings because Firebird returns context variables as text. A variable
            // that was not set gives an empty string and is counted as wrong too.
            if (user.toString() != QString::number(Params.ID_DB_USER))
                ++wrong;
            return {};
        }
    } writer(*dm);
    const TRegistration<ICashDocWriter> registration(&writer);
    addCheckReferences();
    const QString check = checkBody();
    std::vector<std::thread> threads;
    // t is captured by value: the loop goes on changing it while the threads already run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Neighbouring threads start with different users and each thread alternates: thread 0
            // begins with the second cashier, thread 1 with the first. Each user sends 20 of the
            // 40 checks.
            for (int i = 0; i < 10; ++i)
                call(QStringLiteral("/SAVECASHDOC"), check, (t + i) % 2 ? CashierName : QStringLiteral("Кассир 2"));
        });
    // The counters are final only after all the threads have been joined.
    for (std::thread& t : threads)
        t.join();
    // 4 threads of 10 requests. Without this check a run in which requests were refused could
    // still show zero wrong users.
    EXPECT_EQ(writer.calls, 40);
    EXPECT_EQ(writer.wrong, 0);
}

TEST_F(DMHttpServerTest, RightsAndTheUserOfTheBodyAreChecked)
{
    addCheckReferences();
    TCashWriter writer;
    const TRegistration<ICashDocWriter> registration(&writer);
    // The log-in is good but the right is missing: the answer is 200 with an error text, unlike
    // the 401 of a failed log-in.
    const TAnswer guest = call(QStringLiteral("/SAVECASHDOC"), checkBody(), QStringLiteral("Гость"));
    EXPECT_EQ(guest.status, 200);
    EXPECT_EQ(guest.text(), QStringLiteral("У данного пользователя нет прав на сохранение чека"));
    // A user id in the body is optional, but when given it must be that of the user who logged in;
    // 3000000002 is not the cashier's.
    const TAnswer other = call(QStringLiteral("/SAVECASHDOC"), checkBody(QStringLiteral(",\"ID_DB_USER\":3000000002")));
    EXPECT_EQ(other.text(), QStringLiteral("ID_DB_USER в запросе JSON не совпадает с пользователем запроса"));
    // Both refusals came before the writer; this must be checked before the successful requests
    // below.
    EXPECT_EQ(writer.calls, 0);
    const TAnswer same = call(QStringLiteral("/SAVECASHDOC"), checkBody(QStringLiteral(",\"ID_DB_USER\":3000000001")));
    EXPECT_EQ(same.json().value(QStringLiteral("RESULT")).toString(), QStringLiteral("SUCCESS"));
    // A user without a group holds every right, as in the program.
    const TAnswer groupless = call(QStringLiteral("/SAVECASHDOC"), checkBody(), QStringLiteral("Бездомный"));
    EXPECT_EQ(groupless.json().value(QStringLiteral("RESULT")).toString(), QStringLiteral("SUCCESS")) << groupless.body.toStdString();
    // The id is taken from the log-in, since this body names no user.
    EXPECT_EQ(writer.params.ID_DB_USER, 3000000003LL);
}

TEST_F(DMHttpServerTest, FrameFailures)
{
    // A missing body is an error of the request itself: status 400 and plain text instead of the
    // usual JSON.
    const TAnswer empty = call(QStringLiteral("/GETMARKSTATUS"), std::nullopt);
    EXPECT_EQ(empty.status, 400);
    EXPECT_EQ(empty.body, QStringLiteral("Тело запроса пусто"));

    for (const QString& path : {QStringLiteral("/GETMARKSTATUS"), QStringLiteral("/SAVECASHDOC"),
                                QStringLiteral("/GETCARDSQUERY")}) {
        // The JSON breaks off after a key. The text is parsed before the operation is looked up,
        // so the two paths with nothing registered give the same answer.
        const TAnswer bad = call(path, QStringLiteral("{\"ID_ROW\":"));
        EXPECT_EQ(bad.status, 200) << path.toStdString();
        EXPECT_EQ(bad.body, QStringLiteral("{\"RESULT\":\"ERROR\",\"RESULT_TEXT\":\"Неверный текст JSON\"}")) << path.toStdString();
    }

    // Above 32 MB: refused by the headers, before any body is taken in.
    const TAnswer big = headersOnly(QStringLiteral("/GETMARKSTATUS"), 32 * 1024 * 1024 + 1);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.body, QStringLiteral("{\"RESULT\":\"ERROR\",\"RESULT_TEXT\":\"Тело запроса больше 32 МБ\"}"));
}

// Goes through the refusals in the order the server makes them, then sends one full check and
// compares each parsed parameter checked below with its source in the body.
TEST_F(DMHttpServerTest, TheCashCheckFrame)
{
    addCheckReferences();
    // This row and the next three give the ids named in the full body below something to refer to.
    exec(QStringLiteral("insert into orgs (id, name, is_storage) values (4000000002, 'Склад 2', 1)"));
    exec(QStringLiteral("insert into doc_reasons (id, code, name) values (4000000001, '02', 'Основание')"));
    exec(QStringLiteral("insert into discount_coupons (id, guid) values (4000000003, 'C-3')"));
    exec(QStringLiteral("insert into in_payments (id, date_doc, id_storage) values (9, current_date, 100)"));
    TCashWriter writer;
    const QString emptyPacket = checkPacket({});
    // Rows without a batch: the batches of the references are storage 100's.
    const QString packet = checkPacket({TCheckRow{5, 0, 1, 1}, TCheckRow{6, 0, 2, 1}});
    const auto text = [&](const QString& body) { return call(QStringLiteral("/SAVECASHDOC"), body).text(); };

    // Must run before the registration below: with no writer plugged in, the operation is reported
    // as unavailable even though the packet is good.
    EXPECT_EQ(text(QStringLiteral("{\"DataSet\":\"%1\"}").arg(packet)),
              QStringLiteral("Операция недоступна на этом рабочем месте"));
    const TRegistration<ICashDocWriter> registration(&writer);
    EXPECT_EQ(text(QStringLiteral("{}")), QStringLiteral("Не найден тэг \"DataSet\""));
    // Only the beginning is compared, since the rest of the message comes from the unpacking.
    EXPECT_TRUE(text(QStringLiteral("{\"DataSet\":\"это не base64\"}")).startsWith(QStringLiteral("Ошибка распаковки таблицы: ")));
    // A packet that unpacks well but holds no rows is refused separately from a damaged one.
    EXPECT_EQ(text(QStringLiteral("{\"DataSet\":\"%1\"}").arg(emptyPacket)), QStringLiteral("Таблица с данными по чеку пуста"));
    EXPECT_EQ(writer.calls, 0);

    // Types are mixed on purpose: numbers come as numbers, as strings and as a string with spaces
    // around it, and "x" is no number at all. The tripled backslashes leave \" in the JSON, which
    // is a quote inside the name.
    const QString body = QStringLiteral(
        "{\"DataSet\":\"%1\",\"DOCREASON\":4000000001,\"STORAGE\":\" 4000000002 \",\"ID_ORG_TO\":\"x\","
        "\"NAME_ORG_TO\":\"ООО \\\"Ромашка\\\"\",\"MARGINPERCENT\":\"2.5\",\"SUMMARY\":120.75,\"PAYTYPE\":2,"
        "\"CASHNUMBERDOC\":\"17\",\"RECEPT_DATE\":\"2024-03-05\",\"DSC_CP_ID_USED\":4000000003,\"ID_PAYMENT\":9}")
                             .arg(packet);
    // These values come back in the answer as strings: the flag as "True" and the count as "3".
    writer.result = {4000000009LL, true, 3};
    const TAnswer a = call(QStringLiteral("/SAVECASHDOC"), body);
    EXPECT_EQ(a.body, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"4000000009\",\"PARTIALBALANCE\":\"True\","
                                     "\"NEGATIVEBALANCE\":\"3\"}"));
    EXPECT_EQ(writer.rows, 2);
    EXPECT_EQ(writer.params.DOCREASON, 4000000001LL);
    EXPECT_EQ(writer.params.STORAGE, 4000000002LL);
    // "x" did not stop the check; an unreadable id here is taken as 0.
    EXPECT_EQ(writer.params.ID_ORG_TO, 0);
    EXPECT_EQ(writer.params.NAME_ORG_TO, QStringLiteral("ООО \"Ромашка\""));
    EXPECT_DOUBLE_EQ(writer.params.MARGINPERCENT, 2.5);
    EXPECT_DOUBLE_EQ(writer.params.SUMMARY, 120.75);
    EXPECT_EQ(writer.params.PAYTYPE, 2);
    EXPECT_EQ(writer.params.CASHNUMBERDOC, 17);
    EXPECT_EQ(writer.params.DSC_CP_ID_USED, 4000000003LL);
    EXPECT_EQ(writer.params.ID_PAYMENT, 9);
    EXPECT_EQ(writer.params.ID_DB_USER, Cashier);
}

TEST_F(DMHttpServerTest, TheCardsQueryFrame)
{
    TCardsQuery query;
    // Sent before the query is registered, so it gets the answer for an unavailable operation.
    EXPECT_EQ(call(QStringLiteral("/GETCARDSQUERY"), QStringLiteral("{}")).text(),
              QStringLiteral("Операция недоступна на этом рабочем месте"));
    const TRegistration<ICardsQuery> registration(&query);

    // Covers a string where a number is expected, the lowest 16-bit value and a key in the wrong
    // case.
    const TAnswer a = call(QStringLiteral("/GETCARDSQUERY"),
                           QStringLiteral("{\"FilterCode\":\" 46 \",\"FilterType\":2,\"CurrStorage\":\"100\","
                                          "\"BalancesType\":-32768,\"CanFreeChoise\":true,\"order\":5}"));
    const QJsonObject json = a.json();
    // An exact count, so an added key would be noticed.
    EXPECT_EQ(json.keys().size(), 3);
    EXPECT_EQ(json.value(QStringLiteral("ROWCOUNT")).toString(), QStringLiteral("2"));
    TClientDataSet cards;
    // Unpacks the table as a client would, which shows that the packet survives the trip through
    // JSON.
    LoadCDSFromBase64(json.value(QStringLiteral("DataSet")).toString(), &cards);
    ASSERT_EQ(cards.RecordCount(), 2);
    EXPECT_EQ(cards.Fields(1)->AsString(), QStringLiteral("Анальгин"));
    // Spaces are kept in a text parameter, while those around the numeric STORAGE of a check are
    // dropped.
    EXPECT_EQ(query.params.FilterCode, QStringLiteral(" 46 "));
    EXPECT_EQ(query.params.FilterType, 2);
    EXPECT_EQ(query.params.CurrStorage, 100);
    EXPECT_EQ(query.params.BalancesType, -32768);
    EXPECT_TRUE(query.params.CanFreeChoise);
    EXPECT_EQ(query.params.ORDER, 0); // "order" is not "ORDER"

    // 32768 is one above the largest 16-bit value and -32769 one below the smallest; -32768 was
    // accepted above.
    for (const QString& body : {QStringLiteral("{\"ORDER\":32768}"), QStringLiteral("{\"BalancesType\":-32769}")})
        EXPECT_EQ(call(QStringLiteral("/GETCARDSQUERY"), body).text(), QStringLiteral("Ошибка проверки диапазона"))
            << body.toStdString();
}

TEST_F(DMHttpServerTest, AnErrorTextWithQuotesAndLineBreaksStaysValidJson)
{
    TCardsQuery query;
    // Characters that JSON must escape: quotes, line breaks, a tab, a backslash and the control
    // character 1. The slash may stand as it is.
    query.fail = QStringLiteral("строка \"1\"\r\nстрока 2\tи / \\ \x01");
    const TRegistration<ICardsQuery> registration(&query);
    QProcess python;
    // The answer is read by a parser other than Qt's, and one that refuses raw control characters
    // in strings. Output goes through the byte buffer as UTF-8, so neither the locale nor line-end
    // conversion can alter it.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys; d=json.load(sys.stdin); "
                                 "sys.stdout.buffer.write((d['RESULT']+'|'+d['RESULT_TEXT']).encode('utf-8'))")});
    python.write(curl(QStringLiteral("/getcardsquery"), QStringLiteral("{}")));
    // json.load reads to the end of its input; with the channel left open it would wait until the
    // 30 seconds ran out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()), QStringLiteral("ERROR|") + query.fail);
}

// Incoming invoice 10 shipped with row 3000000100 of a marked card; a mark on it, nothing out.
TEST_F(DMHttpServerTest, MarkStatusOverHttp)
{
    // Marks go before their rows and rows before their invoices, so that no row is left pointing
    // at a deleted one. The inserts below run the other way.
    clear({QStringLiteral("out_invoices_marks"), QStringLiteral("out_invoices_rows"), QStringLiteral("in_invoices_marks"),
           QStringLiteral("in_invoices_rows_block"), QStringLiteral("in_invoices_rows"), QStringLiteral("in_invoices"),
           QStringLiteral("doc_reasons"), QStringLiteral("cards")});
    exec(QStringLiteral("insert into doc_reasons (id, code) values (1, '01')"));
    exec(QStringLiteral("insert into in_invoices (id, id_storage, date_shipping, id_doc_reasons) values (10, 100, ?, 1)"),
         {QDate(2024, 1, 10)});
    exec(QStringLiteral("insert into cards (id, id_goods, ismarking) values (1, 5, 1)"));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, balance) "
                        "values (3000000100, 10, 5, 1, 3)"));
    const QString code = QStringLiteral("010460702839428721SERIAL0000001");
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, barcode, io_status) "
                        "values (3000000200, 3000000100, ?, 2)"),
         {code});
    const auto ask = [&](const QString& body) { return call(QStringLiteral("/GETMARKSTATUS"), body); };

    // The mark's code travels in base64 inside the JSON.
    const TAnswer ready = ask(QStringLiteral("{\"ID_ROW\":3000000100,\"MARKTYPE\":0,\"MARK_BARCODE\":\"%1\"}")
                                  .arg(toBase64(code)));
    // Numbers are answered as strings, though the request gave them as numbers. This body is also
    // the pattern for the parallel requests below.
    EXPECT_EQ(ready.body, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"STATUS\":\"0\",\"QUANTITY_OUT\":\"0\","
                                         "\"ID_MARK\":\"3000000200\",\"IO_STATUS\":\"2\",\"ID_GOODS\":\"5\"}"));
    // The same request with its numbers as strings, which is accepted too. The code differs in the
    // last character, so no mark matches: STATUS 4 and a zero ID_MARK.
    const TAnswer missing = ask(QStringLiteral("{\"ID_ROW\":\"3000000100\",\"MARKTYPE\":\"0\",\"MARK_BARCODE\":\"%1\"}")
                                    .arg(toBase64(QStringLiteral("010460702839428721SERIAL0000009"))));
    EXPECT_EQ(missing.json().value(QStringLiteral("STATUS")).toString(), QStringLiteral("4"));
    EXPECT_EQ(missing.json().value(QStringLiteral("ID_MARK")).toString(), QStringLiteral("0"));

    struct Case
    {
        QString body, text;
    };
    // Each body lacks or spoils a field. "abc" counts as a missing ID_ROW, not as 0, and an empty
    // barcode counts as missing. The second body has no barcode either, yet ID_ROW is named, so it
    // is checked first.
    for (const Case& c : QList<Case>{
             {QStringLiteral("{\"MARKTYPE\":0,\"MARK_BARCODE\":\"QQ==\"}"), QStringLiteral("Не указан ID_ROW в запросе JSON")},
             {QStringLiteral("{\"ID_ROW\":\"abc\",\"MARKTYPE\":0}"), QStringLiteral("Не указан ID_ROW в запросе JSON")},
             {QStringLiteral("{\"ID_ROW\":1,\"MARK_BARCODE\":\"QQ==\"}"), QStringLiteral("Не указан MARKTYPE в запросе JSON")},
             {QStringLiteral("{\"ID_ROW\":1,\"MARKTYPE\":0}"), QStringLiteral("Не указан MARK_BARCODE в запросе JSON")},
             {QStringLiteral("{\"ID_ROW\":1,\"MARKTYPE\":0,\"MARK_BARCODE\":\"\"}"),
              QStringLiteral("Не указан MARK_BARCODE в запросе JSON")}})
        EXPECT_EQ(ask(c.body).text(), c.text) << c.body.toStdString();

    // Requests side by side, each on a worker's connection of its own.
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&] {
            // Comparing with the whole earlier body catches an answer mixed up with another
            // request's as well as a failed one.
            for (int i = 0; i < 5; ++i)
                if (ask(QStringLiteral("{\"ID_ROW\":3000000100,\"MARKTYPE\":0,\"MARK_BARCODE\":\"%1\"}").arg(toBase64(code)))
                        .body == ready.body)
                    ++right;
        });
    for (std::thread& t : threads)
        t.join();
    // 12 threads of 5 requests.
    EXPECT_EQ(right, 60);
}

// Takes one server through off, open to the network, loopback again and a busy port. The steps
// depend on their order: the log count is taken first, and port follows the listener.
TEST_F(DMHttpServerTest, SwitchingFollowsTheSettings)
{
    const QString logName = GetLogFilesDir() + QStringLiteral("httpserver.log");
    // Counts line breaks, so a log that does not exist yet counts as 0.
    const auto logLines = [&] {
        QFile f(logName);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    };
    // Loopback by default: the listener's local address in the kernel's table is 127.0.0.1.
    const auto listensOn = [](int p) {
        QFile f(QStringLiteral("/proc/net/tcp"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The table writes ports as four upper-case hex digits: 8080 becomes ":1F90".
        const QString portHex = QStringLiteral(":%1").arg(p, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The columns are padded with spaces; simplified() reduces each run to one, so the
            // split gives steady indexes.
            const QList<QByteArray> cols = line.simplified().split(' ');
            // Column 1 is the local address with the port and column 3 the state, where 0A means
            // listening. The state test skips open connections on the same port.
            if (cols.size() > 3 && cols[1].endsWith(portHex.toLatin1()) && cols[3] == "0A")
                return QString::fromLatin1(cols[1].left(8));
        }
        return QString();
    };
    EXPECT_EQ(listensOn(port), QStringLiteral("0100007F"));

    const int before = logLines();
    // With unchanged settings the check must not restart the server: no new log lines and the same
    // port.
    dm->HttpServer().CheckHTTPServer();
    EXPECT_EQ(logLines(), before);
    EXPECT_EQ(dm->HttpServer().ListeningPort(), port);

    switchTo(false, QStringLiteral("0"));
    EXPECT_FALSE(dm->HttpServer().Active());
    // Status 0 means that no HTTP answer came at all.
    EXPECT_EQ(call(QStringLiteral("/TEST"), std::nullopt).status, 0);
    EXPECT_EQ(logLines(), before + 2);

    switchTo(true, QStringLiteral("0"), QStringLiteral("0.0.0.0"));
    // Port "0" lets the system pick a free one, so the real number has to be asked for afterwards.
    const int anyPort = dm->HttpServer().ListeningPort();
    EXPECT_EQ(listensOn(anyPort), QStringLiteral("00000000"));
    // Open wider than this machine: HTTPS only, so plain HTTP gets no answer.
    EXPECT_TRUE(dm->HttpServer().Https());
    EXPECT_EQ(dm->HttpServer().Fingerprint(), HttpService::TlsFingerprint(tls.Certificate));
    // call() uses this field. With the old number the next request would fail merely because
    // nothing listens there, and would say nothing about HTTPS.
    port = anyPort;
    EXPECT_EQ(call(QStringLiteral("/TEST"), std::nullopt).status, 0);

    switchTo(true, QStringLiteral("0"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(listensOn(dm->HttpServer().ListeningPort()), QStringLiteral("0100007F"));
    EXPECT_FALSE(dm->HttpServer().Https());

    // A port held by another listener: the notice, the log, the server off.
    QTcpServer other;
    // Without a port given, the system picks a free one, and other holds it until the end of the
    // test.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    const int taken = other.serverPort();
    // Drops what earlier steps may have left, so that the count below covers this switch alone.
    notices.clear();
    switchTo(true, QString::number(taken));
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].Header, QStringLiteral("Ошибка установки параметров HTTP-сервера"));
    EXPECT_FALSE(dm->HttpServer().Active());
}

TEST_F(DMHttpServerTest, TheRequestLogHoldsNoCredentials)
{
    // The flag file stays in place just for the two requests below; its presence matters, so it is
    // left empty.
    const QString flag = AppExeFolder() + QStringLiteral("DEBUG.flag");
    {
        QFile f(flag);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString logName = GetLogFilesDir() + QStringLiteral("httpserver_command.log");
    // Removes the log of earlier runs, so that what is found below comes from these two requests.
    QFile::remove(logName);
    call(QStringLiteral("/test"), std::nullopt);
    call(QStringLiteral("/GETMARKSTATUS"), QStringLiteral("{\"ID_ROW\":1}"));
    // Deleted before the checks, so a failing one cannot leave the flag behind for other tests.
    QFile::remove(flag);
    QFile f(logName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromLatin1(f.readAll());
    // The request was sent as /test; the log shows the path in upper case.
    EXPECT_TRUE(log.contains(QStringLiteral("procname: /TEST"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("request: {\"ID_ROW\":1}"))) << log.toStdString();
    // The body lacks MARKTYPE, so the logged answer is an error with status 200.
    EXPECT_TRUE(log.contains(QStringLiteral("response: 200, text: {\"RESULT\":\"ERROR\""))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Authorization"), Qt::CaseInsensitive)) << log.toStdString();
    // Basic authentication sends "name:password" in base64, so the log is searched for that
    // encoded form; the header's name alone would not reveal a bare value.
    EXPECT_FALSE(log.contains(QString::fromLatin1((CashierName + u':' + Password).toUtf8().toBase64()))) << log.toStdString();
}
