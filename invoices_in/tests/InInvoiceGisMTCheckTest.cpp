/*
 * Runs the marking check of an incoming invoice against in-memory datasets, with a scripted client
 * in place of the remote service and the notices caught in a list. The first test feeds answer
 * lines straight to GisMTAnswerLines and GisMTMarkRemarks and compares the remark text. The other
 * two go through Execute, which reads the marks dataset, asks the client and writes GISMT_CHECKED
 * and GISMT_CHECK_INFO back. What was sent is then read from the client's Batches, and what was
 * stored from the Invoice helper.
 */
#include "invoices_in/InInvoiceGisMTCheck.h"

#include "platform/dataset/ClientDataSet.h"
#include "services/NoticeHook.h"

#include <gtest/gtest.h>

namespace {

// The client's side as the check sees it: answer lines given per code, everything recorded.
class ScriptedClient : public IGisMTCashChecks
{
public:
    QString Esm, Token = QStringLiteral("t");
    // A code without an entry gets no MARK lines at all, just the common Online=1.
    QHash<QString, QStringList> Fields; // code -> "field=value" lines of its answer
    QList<QStringList> Batches;
    QString GetESMAddress() override { return Esm; }
    QString GetToken(qint64) override { return Token; }
    void CheckHosts(const QString&, bool, bool) override {}
    TGisMTQueryOutcome QueryMarkInfo(const QString&, const QStringList& Marks, QString&, QStringList& Result) override
    {
        Batches << Marks;
        Result = {QStringLiteral("Online=1")};
        // A mark is numbered by its place in the batch, from 0: for A, B, A the second A answers
        // as MARK2 with the same lines as MARK0.
        for (int i = 0; i < Marks.size(); ++i)
            for (const QString& f : Fields.value(Marks[i]))
                Result << QStringLiteral("MARK%1.").arg(i) + f;
        return {};
    }
    TGisMTQueryOutcome QueryMarkInfoESM(const QStringList& Marks, QString& S, QStringList& R) override
    {
        return QueryMarkInfo(QString(), Marks, S, R);
    }
    QString GetErrorMessage(int Code) override { return QStringLiteral("текст %1").arg(Code); }
    void SetLockingServer(const QString&, const QDateTime&, const QDateTime&, bool) override {}
    bool RestartHostsQuery(qint64) override { return false; }
    int GetAutobanInterval() override { return 60; }
};

class QuietCheck : public TInvoiceGisMTCheck
{
public:
    using TInvoiceGisMTCheck::TInvoiceGisMTCheck;
    QStringList Notices;

protected:
    // Kind and text are kept as one string, such as "1|Токен не найден!", so a test compares both
    // at once.
    void Notice(int Kind, const QString& Text, const QString&) override { Notices << QString::number(Kind) + u'|' + Text; }
    void ShowReport(const QString&, const QString&) override {}
};

// AppendRecord fills fields in the order they are added here, so {1, "A"} sets IDPRIMARY and
// BARCODE and leaves SGTIN and both check columns null. Changing the order breaks the records in
// the tests.
struct Invoice
{
    TClientDataSet rows, marks;
    Invoice()
    {
        rows.AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        rows.AddField(QStringLiteral("NAME"), ftString, 300);
        rows.CreateDataSet();
        rows.AppendRecord({1, QStringLiteral("Вода")});
        marks.AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        marks.AddField(QStringLiteral("BARCODE"), ftString, 200);
        marks.AddField(QStringLiteral("SGTIN"), ftString, 50);
        marks.AddField(QStringLiteral("GISMT_CHECKED"), ftSmallint);
        marks.AddField(QStringLiteral("GISMT_CHECK_INFO"), ftString, 1000);
        marks.CreateDataSet();
    }
    // Moves the dataset's cursor to the record, counted from 1, and leaves it there.
    QString Info(int RecNo)
    {
        marks.SetRecNo(RecNo);
        return marks.FieldByName(QStringLiteral("GISMT_CHECK_INFO"))->AsString();
    }
    // Checked means the column is not null, whatever number it holds.
    bool Checked(int RecNo)
    {
        marks.SetRecNo(RecNo);
        return !marks.FieldByName(QStringLiteral("GISMT_CHECKED"))->IsNull();
    }
};

// The three flags an answer needs to give no remark on an incoming invoice; the cases add one
// deviation or more to them.
const QStringList Good = {QStringLiteral("found=true"), QStringLiteral("valid=true"), QStringLiteral("verified=true")};

} // namespace

TEST(InvoiceGisMTCheck, RemarksOfAnAnswer)
{
    const QString future = QDateTime::currentDateTime().addDays(30).toString(Qt::ISODate);
    const QString past = QStringLiteral("2020-01-01T00:00:00Z");
    // With found=false alone, valid and verified are missing too, hence three remarks. " 5 " is
    // trimmed and looked up as "текст 5", quotes are stripped, and both "true" and "ДА" count as
    // yes, while "x", "нет" and "NULL" give nothing. An outgoing check also wants isOwner=true.
    const struct
    {
        QStringList Lines;
        bool Outgoing;
        QString Remarks;
    } cases[] = {
        {{QStringLiteral("found=false")}, false,
         QStringLiteral("Код не найден в базе данных, Структура не валидная, Проверка крипто-подписи завершилась с ошибкой")},
        {Good, false, QString()},
        {Good + QStringList{QStringLiteral("expireDate=\"") + future + u'"'}, false, QString()},
        {Good + QStringList{QStringLiteral("expireDate=\"") + past + u'"'}, false,
         QStringLiteral("Просрочено:  срок годности: ") + past},
        {Good + QStringList{QStringLiteral("errorCode= 5 "), QStringLiteral("message=\"нет\""),
                            QStringLiteral("isBlocked=true"), QStringLiteral("sold=ДА")},
         false,
         QStringLiteral(" : Ошибка проверки: 5: текст 5, Сообщение об ошибке: нет, Продажа заблокирована, Товар выведен из "
                        "оборота")},
        {Good + QStringList{QStringLiteral("errorCode=x"), QStringLiteral("sold=нет"), QStringLiteral("isBlocked=NULL")}, false,
         QString()},
        {Good, true, QStringLiteral("Товар НЕ принадлежит нам")},
        {Good + QStringList{QStringLiteral("isOwner=true")}, true, QString()},
    };
    ScriptedClient client;
    for (const auto& c : cases) {
        QStringList lines;
        // The prefix is lower case here and upper case in ScriptedClient; both must be understood
        // for the tests to pass.
        for (const QString& l : c.Lines)
            lines << QStringLiteral("mark3.") + l;
        EXPECT_EQ(c.Remarks, GisMTMarkRemarks(GisMTAnswerLines(lines), 3, c.Outgoing, client)) << c.Lines.join(u';').toStdString();
    }
}

TEST(InvoiceGisMTCheck, DuplicatesShareTheFirstAnswerAndARerunClearsOldColumns)
{
    Invoice inv;
    inv.marks.AppendRecord({1, QStringLiteral("A")});
    inv.marks.AppendRecord({1, QStringLiteral("B")});
    inv.marks.AppendRecord({1, QStringLiteral("A")});
    inv.marks.AppendRecord({1, QVariant(), QStringLiteral("SGTIN1")}); // not sent
    ScriptedClient client;
    client.Fields[QStringLiteral("A")] = {QStringLiteral("found=false")};
    client.Fields[QStringLiteral("B")] = Good;
    QuietCheck check(&inv.marks, &inv.rows);
    check.Execute(&client);
    ASSERT_EQ(1, client.Batches.size());
    // The repeated code is sent again, in dataset order, and the mark with just an SGTIN stays out
    // of the batch.
    EXPECT_EQ(QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}), client.Batches[0]);
    EXPECT_EQ(inv.Info(1), inv.Info(3));
    EXPECT_FALSE(inv.Info(1).isEmpty());
    // A clean answer still sets the flag, which tells B from the unsent fourth mark: both have an
    // empty info text.
    EXPECT_TRUE(inv.Checked(2));
    EXPECT_EQ(QString(), inv.Info(2));
    EXPECT_FALSE(inv.Checked(4));
    // Both records of A count, though they carry one code.
    EXPECT_EQ(2, check.MarksWithRemarks());

    // A second run that cannot match a mark leaves it without columns.
    inv.marks.SetRecNo(1);
    inv.marks.Edit();
    // The first mark now has neither BARCODE nor SGTIN, so the remark from the first run has to be
    // removed, not kept.
    inv.marks.FieldByName(QStringLiteral("BARCODE"))->Clear();
    inv.marks.Post();
    check.Execute(&client);
    EXPECT_FALSE(inv.Checked(1));
    EXPECT_EQ(QString(), inv.Info(1));
}

TEST(InvoiceGisMTCheck, EndingsWithoutAQuery)
{
    ScriptedClient client;
    {
        Invoice inv;
        QuietCheck check(&inv.marks, &inv.rows);
        check.Execute(&client);
        EXPECT_EQ(QStringList({QStringLiteral("0|Нет марок в накладной")}), check.Notices);
    }
    {
        Invoice inv;
        inv.marks.AppendRecord({1, QVariant(), QStringLiteral("SGTIN1")});
        QuietCheck check(&inv.marks, &inv.rows);
        check.Execute(&client);
        EXPECT_EQ(QStringList({QStringLiteral("0|Не найдено подходящих марок в накладной!\r\nSGTIN для проверки не подходят!")}),
                  check.Notices);
    }
    {
        Invoice inv;
        inv.marks.AppendRecord({1, QStringLiteral("A")});
        // The client is shared by the three blocks, so the token is emptied in the last one, after
        // the endings that come up with a token present.
        client.Token.clear();
        QuietCheck check(&inv.marks, &inv.rows);
        check.Execute(&client);
        EXPECT_EQ(QStringList({QStringLiteral("1|Токен не найден!")}), check.Notices);
        // Batches has collected since the top of the test, so this covers the two earlier blocks
        // as well.
        EXPECT_TRUE(client.Batches.isEmpty());
    }
}
