// Cashier messages: every kind of link, the storage links, the dates, the order of display, and
// the window's results.
#include "cash/tests/CashFixture.h"

#include "cash/CashMessages.h"
#include "cash/CashMessagesForm.h"
#include "services/NoticeHook.h"
#include "testkit/ModalAnswers.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>

// Checks which cashier messages are found for the goods rows of a check and how the cashier's
// answer comes back. The rows live in an in-memory dataset, while messages and their links are
// inserted into the database. Most checks go through texts(), which collects the messages for one
// storage and keeps their order and repeats. The last test calls ShowCashMessages instead, with a
// notice hook and prepared answers in place of a cashier. SetUp empties the message and group
// tables, so a test sees only the messages it adds.
class CashMessagesTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        // Links go before messages and group references before groups, so no row is left pointing
        // at a deleted one.
        for (const char* table : {"CASH_MESSAGES_LINKS", "CASH_MESSAGES", "GOODS_GROUPS_REF", "GOODS_GROUPS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        // Goods 71 "Аспирин" (1201) sits in group 502, a child of 501.
        exec("insert into goods_groups (id, name) values (501, 'Лекарства')");
        exec("insert into goods_groups (id, name, id_parent) values (502, 'Анальгетики', 501)");
        exec("insert into goods_groups_ref (id, id_goods, id_goods_groups) values (1, 71, 502)");
        // These three fields are what the links are matched against: the goods id, the code and
        // the name.
        rows.FieldDefs().Add(QStringLiteral("ID_GOODS"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 300);
        rows.CreateDataSet();
    }
    void row(qint64 idGoods, const char* code, const char* name)
    {
        rows.AppendRecord({idGoods, QString::fromUtf8(code), QString::fromUtf8(name)});
    }
    // A date left out is stored as null and sets no limit on that side.
    static void message(qint64 id, const char* text, int order, const QVariant& start = QVariant(),
                        const QVariant& end = QVariant())
    {
        exec("insert into cash_messages (id, msg_text, show_order, date_start, date_end) values (?, ?, ?, ?, ?)",
             {id, QString::fromUtf8(text), order, start, end});
    }
    static void link(qint64 message, int type, const QString& code)
    {
        // The counter outlives a single test, so link ids do not repeat within a run even though
        // the table is emptied.
        static qint64 next = 1;
        exec("insert into cash_messages_links (id, id_cash_messages, type_link, code_link) values (?, ?, ?, ?)",
             {next++, message, type, code});
    }
    QStringList texts(qint64 storage = 11)
    {
        QStringList result;
        for (const TCashMessageLine& line : CollectCashMessages(*dm, rows, storage))
            result << line.MsgText;
        return result;
    }

    TClientDataSet rows;
};

TEST_F(CashMessagesTest, EachKindOfLinkMatchesItsRows)
{
    // The name is in capitals so that the lower-case "упса" below proves that case is ignored.
    row(71, "1201", "АСПИРИН УПСА");
    struct TCase
    {
        const char* Name;
        int Type;
        const char* Code;
        bool Shown;
    };
    // An empty prefix begins every code, yet it must match nothing. "12011" is longer than the
    // code 1201 and must not match either. Group 501 holds the goods only through its child 502,
    // so that case needs the climb to the parent.
    const TCase cases[] = {
        {"goods code", CashMessageLink::Code, "1201", true},
        {"another goods code", CashMessageLink::Code, "1202", false},
        {"code prefix in either case", CashMessageLink::CodePrefix, "12", true},
        {"a longer prefix", CashMessageLink::CodePrefix, "12011", false},
        {"an empty prefix", CashMessageLink::CodePrefix, "", false},
        {"a lower-case part of the name", CashMessageLink::NamePart, "упса", true},
        {"a part that is not in the name", CashMessageLink::NamePart, "бинт", false},
        {"the goods' own group", CashMessageLink::Group, "502", true},
        {"the parent group", CashMessageLink::Group, "501", true},
        {"goods id", CashMessageLink::Goods, "71", true},
        {"another goods id", CashMessageLink::Goods, "72", false},
    };
    for (const TCase& c : cases) {
        // Each case starts again with one message and one link, so message id 1 can be used anew
        // and an earlier case cannot show through.
        exec("delete from cash_messages_links");
        exec("delete from cash_messages");
        message(1, "Предложите витамины", 1);
        link(1, c.Type, QString::fromUtf8(c.Code));
        EXPECT_EQ(c.Shown ? QStringList{QStringLiteral("Предложите витамины")} : QStringList(), texts()) << c.Name;
    }
}

TEST_F(CashMessagesTest, StoragesDatesAndRepeats)
{
    row(71, "1201", "АСПИРИН");
    const QDate today = QDate::currentDate();
    // The goods link selects the message and the storage links narrow it: it appears for storage 7
    // and not for 9.
    message(1, "На складах 5 и 7", 3);
    link(1, CashMessageLink::Goods, QStringLiteral("71"));
    link(1, CashMessageLink::Storage, QStringLiteral("5"));
    link(1, CashMessageLink::Storage, QStringLiteral("7"));
    // This message and the next have order 1, so if their dates were ignored they would head the
    // list.
    message(2, "Истекло вчера", 1, today.addDays(-10), today.addDays(-1));
    link(2, CashMessageLink::Goods, QStringLiteral("71"));
    message(3, "Начнётся завтра", 1, today.addDays(1));
    link(3, CashMessageLink::Goods, QStringLiteral("71"));
    // Both limits are today, which shows that the first and the last day count as valid.
    message(4, "Товар и его группа", 2, today, today);
    link(4, CashMessageLink::Goods, QStringLiteral("71"));
    link(4, CashMessageLink::Group, QStringLiteral("502"));

    EXPECT_EQ((QStringList{QStringLiteral("Товар и его группа"), QStringLiteral("Товар и его группа"),
                           QStringLiteral("На складах 5 и 7")}),
              texts(7))
        << "by show_order; a message bound to the goods and its group twice";
    // Message 4 has no storage link, so storage 9 does not hide it.
    EXPECT_EQ((QStringList{QStringLiteral("Товар и его группа"), QStringLiteral("Товар и его группа")}), texts(9));
    row(71, "1201", "АСПИРИН");
    rows.First();
    // Two rows times two matching links give four entries; nothing is merged.
    EXPECT_EQ(4, texts(9).size()) << "two rows of the same goods";
    EXPECT_EQ(1, rows.RecNo()) << "the current row stays";
}

TEST_F(CashMessagesTest, TheWindowAndItsResults)
{
    QStringList notices;
    const TScopedSetting<NoticeFunc> hook(SetNoticeFunc, [&](const QString& text, const QString&, int, int) {
        notices << text;
    });
    // No message exists yet, so the result is 0 in both modes. Only the call on demand tells the
    // cashier so.
    row(72, "2001", "Бинт");
    EXPECT_EQ(0, ShowCashMessages(*dm, rows, true, 11));
    EXPECT_TRUE(notices.isEmpty()) << "closing a check shows nothing";
    EXPECT_EQ(0, ShowCashMessages(*dm, rows, false, 11));
    EXPECT_EQ(QStringList{QStringLiteral("Нет уведомлений по данному набору товаров")}, notices);

    // Inserted against their show_order, so the labels prove the sorting and not the order of
    // insertion.
    message(1, "Второе", 2);
    message(2, "Первое", 1);
    link(1, CashMessageLink::Code, QStringLiteral("2001"));
    link(2, CashMessageLink::Code, QStringLiteral("2001"));
    QStringList shown, buttons;
    // The first answer serves the call that closes the check, the second the call on demand. Each
    // reads the captions before it clicks, and both add to the same list, which ends with three
    // captions.
    const TModalAnswers answers({[&](QDialog* d) {
                                     auto* form = qobject_cast<TGetCashMessagesForm*>(d);
                                     for (QLabel* l : form->Labels())
                                         shown << l->text();
                                     buttons << form->ButtonOk->text() << form->ButtonCancel->text();
                                     form->ButtonCancel->click();
                                     return form->result();
                                 },
                                 [&](QDialog* d) {
                                     auto* form = qobject_cast<TGetCashMessagesForm*>(d);
                                     buttons << form->ButtonOk->text();
                                     form->ButtonOk->click();
                                     return form->result();
                                 }});
    EXPECT_EQ(2, ShowCashMessages(*dm, rows, true, 11)) << "Esc stops closing";
    EXPECT_EQ((QStringList{QStringLiteral("Первое"), QStringLiteral("Второе")}), shown);
    EXPECT_EQ(12, ShowCashMessages(*dm, rows, false, 11)) << "on demand the first button closes the check";
    // The first button's caption depends on the mode: it continues saving when the check is being
    // closed and closes the check when the window was opened on demand.
    EXPECT_EQ((QStringList{QStringLiteral("Продолжить сохранение чека\n(ENTER) или (F3)"),
                           QStringLiteral("Остановиться и добрать товары\n(ESC)"), QStringLiteral("Пробить чек\n(F3)")}),
              buttons);
}
