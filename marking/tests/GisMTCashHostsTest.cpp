#include "marking/tests/PermissiveStandIn.h"

#include "marking/GisMTCashJson.h"
#include "platform/dataset/ClientDataSet.h"

#include <QFile>
#include <QFileInfo>

namespace cash = TGisMTCashUtils;

namespace {

// A missing row is recorded as a failure and answered with a default row, so the test goes on and
// its later expectations compare default values.
cash::THostRow hostRow(const QList<cash::THostRow>& Rows, const QString& Name)
{
    for (const cash::THostRow& r : Rows)
        if (r.NAME == Name)
            return r;
    ADD_FAILURE() << "no row " << Name.toStdString();
    return {};
}

QList<cash::THostRow> savedRows()
{
    QList<cash::THostRow> rows;
    EXPECT_TRUE(cash::LoadHostsFile(cash::HostsFileName(), rows));
    return rows;
}

} // namespace

TEST_F(PermissiveTest, ThreeHostsOneRefusingGetTheirRowsAndTheAnsweredOneIsPreferred)
{
    // The order of these calls makes the list live, dead, live. The last host has no delay, which
    // is why Hosts.at(2) is expected as the best one below.
    const QList<PermissiveHost*> live = StartHosts(1);
    const QString dead = DeadHost();
    StartHosts(1);
    live[0]->HealthDelayMs = 300; // slower than the refusal
    cash::CheckHosts(token(), false, false);
    EXPECT_EQ(token(), cdn->ApiKey());

    const QList<cash::THostRow> rows = savedRows();
    ASSERT_EQ(3, rows.size());
    EXPECT_EQ(QList<int>({1, 2, 3}), (QList<int>{rows[0].ID, rows[1].ID, rows[2].ID}));
    const cash::THostRow failed = hostRow(rows, dead);
    EXPECT_EQ(-1, failed.CODE);
    EXPECT_TRUE(failed.DESCRIPTION.startsWith(QStringLiteral("Ошибка обращения к серверу: "))) << failed.DESCRIPTION.toStdString();
    EXPECT_EQ(QStringLiteral("ok"), hostRow(rows, live[0]->Name()).DESCRIPTION);
    // The two times are separate: the 300 ms delay shows in PING, while AVG_TIME stays 12.
    EXPECT_EQ(12, hostRow(rows, live[0]->Name()).AVG_TIME);
    EXPECT_GE(hostRow(rows, live[0]->Name()).PING, 300);

    // The refused host is the quickest, but a free host that answered comes first.
    const QString best = cash::GetBestHost();
    EXPECT_NE(dead, best);
    EXPECT_EQ(cdn->Hosts.at(2), best);
    // Within the saved table's age no request is made.
    const int listed = cdn->Count();
    cash::CheckHosts(token(), false, false);
    cash::ResetHostTable();
    cash::CheckHosts(token(), false, false);
    EXPECT_EQ(listed, cdn->Count());
}

TEST_F(PermissiveTest, LocksAreKeptExpiredAndClearedByARescan)
{
    const QList<PermissiveHost*> h = StartHosts(2);
    // The delay fixes the order: h[0] is the best while it is free, and h[1] comes up only when
    // h[0] is locked.
    h[1]->HealthDelayMs = 200;
    cash::CheckHosts(token(), false, false);
    const QString first = h[0]->Name(), second = h[1]->Name();
    ASSERT_EQ(first, cash::GetBestHost());

    const QDateTime now = QDateTime::currentDateTime();
    // The last argument marks the lock as automatic. A rescan can drop such locks, but not the
    // hand-set ones.
    cash::SetLockingServer(first, now, now.addSecs(60), true);
    cash::CheckHosts(token(), false, false); // from the file, lock included, without network
    EXPECT_EQ(second, cash::GetBestHost());
    // A lock whose end has passed frees the host without any check.
    cash::SetLockingServer(first, now.addSecs(-120), now.addSecs(-60), true);
    cash::CheckHosts(token(), false, false);
    EXPECT_EQ(first, cash::GetBestHost());

    cash::SetLockingServer(first, now, now.addSecs(3600), true);
    cash::SetLockingServer(second, now, QDateTime(), false); // a lock without end, set by hand
    cash::CheckHosts(token(), false, false);
    // With both hosts locked there is no fallback: the name is empty.
    EXPECT_EQ(QString(), cash::GetBestHost());

    cash::CheckHosts(token(), true, false); // a new list keeps every lock
    EXPECT_EQ(QString(), cash::GetBestHost());
    cash::CheckHosts(token(), true, true); // only the hand-set lock stays
    EXPECT_EQ(first, cash::GetBestHost());
    EXPECT_EQ(0, hostRow(savedRows(), second).AutoLock);
    EXPECT_TRUE(hostRow(savedRows(), second).LockedDT.isValid());
    EXPECT_FALSE(hostRow(savedRows(), first).LockedDT.isValid());
}

TEST_F(PermissiveTest, HostFileRoundTripAndAnOlderFormIsIgnored)
{
    const QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 30));
    QList<cash::THostRow> rows(2);
    // The first row holds a lock and text with quotes and Cyrillic letters; the second holds code
    // -1, empty text and unset dates, which must come back unset.
    rows[0] = {1, QStringLiteral("https://a.example"), 7, 40, 0, QStringLiteral("ок \"1\""), at, at.addSecs(60), 1};
    rows[1] = {2, QStringLiteral("https://b.example"), 0, 5, -1, QString(), QDateTime(), QDateTime(), 0};
    const QString file = path("hosts.cds");
    cash::SaveHostsFile(file, rows);
    QList<cash::THostRow> back;
    ASSERT_TRUE(cash::LoadHostsFile(file, back));
    ASSERT_EQ(2, back.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].ID, back[i].ID);
        EXPECT_EQ(rows[i].NAME, back[i].NAME);
        EXPECT_EQ(rows[i].AVG_TIME, back[i].AVG_TIME);
        EXPECT_EQ(rows[i].PING, back[i].PING);
        EXPECT_EQ(rows[i].CODE, back[i].CODE);
        EXPECT_EQ(rows[i].DESCRIPTION, back[i].DESCRIPTION);
        EXPECT_EQ(rows[i].LockedDT, back[i].LockedDT);
        EXPECT_EQ(rows[i].LockedDTTo, back[i].LockedDTTo);
        EXPECT_EQ(rows[i].AutoLock, back[i].AutoLock);
    }

    // Without AutoLock, or not a table at all: absent; the next check asks for a new list.
    TClientDataSet old;
    old.AddField(QStringLiteral("NAME"), ftString, 100);
    old.AddField(QStringLiteral("LockedDTTo"), ftDateTime);
    old.CreateDataSet();
    old.AppendRecord({QStringLiteral("https://a.example"), at.addYears(5)});
    // This file is a well-formed table, so the refusal below is about its fields, not about
    // reading it.
    old.SaveToFile(cash::HostsFileName(), dfBinary);
    EXPECT_FALSE(cash::LoadHostsFile(cash::HostsFileName(), back));
    writeFile(file, "not a table");
    EXPECT_FALSE(cash::LoadHostsFile(file, back));
    // The list held the two rows of the round trip before, so a refused file also empties the
    // result.
    EXPECT_TRUE(back.isEmpty());
    StartHosts(1);
    // The older table still lies at HostsFileName; one list request shows that it was passed over.
    cash::CheckHosts(token(), false, false);
    EXPECT_EQ(1, cdn->Count());
    EXPECT_EQ(cdn->Hosts.at(0), cash::GetBestHost());
}

TEST_F(PermissiveTest, BadHostListsAndHealthAnswers)
{
    // Element numbers in the messages start at 0: in the third case the first host is good and the
    // empty second one is element 1.
    const struct
    {
        QByteArray Answer;
        QString Error;
    } cases[] = {
        {"<html>", QStringLiteral("Не распознан ответ от сервера: <html>")},
        {R"({"hosts":{"host":"x"}})", QStringLiteral("Неверный ответ от сервера: hosts не является массивом")},
        {R"({"hosts":[{"host":"https://a"},{"host":""}]})",
         QStringLiteral("Неверное имя сервера в объекте host в элементе 1 в массиве HOSTS")},
        {R"({"hosts":[7]})", QStringLiteral("Неожиданный тип элемента 0 в массиве HOSTS")},
        {R"({"hosts":[{"name":"a"}]})", QStringLiteral("В выражении JSON не найден элемент host")},
    };
    for (const auto& c : cases) {
        cdn->Answer = c.Answer;
        try {
            cash::CheckHosts(token(), true, false);
            ADD_FAILURE() << c.Answer.toStdString();
        } catch (const EGISMT_LOGICAL& e) {
            EXPECT_EQ(c.Error, e.message());
        }
        // A bad list leaves nothing behind: not even the good first host of the third case is kept
        // or saved.
        EXPECT_EQ(QString(), cash::GetBestHost());
        EXPECT_FALSE(QFileInfo::exists(cash::HostsFileName()));
    }
    cdn->Answer.clear();
    PermissiveHost* h = StartHosts(1).first();
    // JSON without a required entry stops the whole check and saves nothing, while the plain text
    // "busy" further down becomes the DESCRIPTION of that host's row.
    h->Health = R"({"code":0,"avgTimeMs":3})";
    try {
        cash::CheckHosts(token(), true, false);
        ADD_FAILURE();
    } catch (const EGISMT_LOGICAL& e) {
        EXPECT_EQ(QStringLiteral("В выражении JSON не найден элемент description"), e.message());
    }
    EXPECT_FALSE(QFileInfo::exists(cash::HostsFileName()));
    h->Health = "busy";
    cash::CheckHosts(token(), true, false);
    EXPECT_EQ(QStringLiteral("Неверный ответ с сервера: busy"), savedRows().value(0).DESCRIPTION);
    EXPECT_THROW(cash::CheckHosts(QString(), true, false), EGISMT);
}

TEST_F(PermissiveTest, CopyHostListGivesTheTableOrRefuses)
{
    TClientDataSet ds;
    try {
        // No check has run in this test yet, so there is no table to copy, and an exception comes
        // instead of an empty set.
        cash::CopyHostList(&ds);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Не проинициализирован список хостов"), e.message());
    }
    StartHosts(2);
    cash::CheckHostsOrg(Storage, false, false);
    cash::CopyHostList(&ds);
    EXPECT_EQ(2, ds.RecordCount());
    EXPECT_EQ(9, ds.FieldCount());
}
