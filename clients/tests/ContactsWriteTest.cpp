// The contacts' writes below the window, on a database of their own.
#include "clients/ContactsWrite.h"
#include "core/Variants.h"
#include "testkit/DatabaseSqlTest.h"

#include <QTime>
#include <gtest/gtest.h>

class ContactsWriteTest : public DatabaseSqlTest
{
protected:
    // Rows are inserted parents first: client 1 names manager 100, and contact 10 names the
    // client, the manager and contact type 300.
    void SetUp() override
    {
        clear({"CONTACTS_CHECK", "CONTACTS", "CONTACT_TYPES", "ORGS"});
        exec(QStringLiteral("insert into orgs (id, name, is_agent) values (100, 'Менеджер', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, id_manager) values (1, 'Клиент Один', 1, 100)"));
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (2, 'Клиент Два', 1)"));
        exec(QStringLiteral("insert into contact_types (id, name) values (300, 'Звонок')"));
        exec(QStringLiteral("insert into contacts (id, date_doc, time_doc, id_orgs, id_manager, id_contact_types, info) "
                            "values (10, '2024-03-05', '14:30', 1, 100, 300, 'позвонить')"));
    }
};

TEST_F(ContactsWriteTest, AnEditWritesEveryValueAndNullsThoseNotGiven)
{
    // Both cases edit row 10 with no reset between them. The second therefore starts from 09:45,
    // client 2, type 300 and a text, and must turn all four into nulls: a VarNull overwrites the
    // old value instead of leaving it.
    const struct
    {
        TContactValues values;
        QString expected;
    } cases[] = {
        {{QDate(2024, 4, 2), QTime(9, 45), 2, VarNull(), 300, QStringLiteral("встреча")},
         QStringLiteral("2024-04-02|09:45|2|-|300|встреча")},
        {{QDate(2024, 4, 3), VarNull(), VarNull(), 100, VarNull(), VarNull()}, QStringLiteral("2024-04-03|-|-|100|-|-")},
    };
    for (const auto& c : cases) {
        UpdateContact(&db(), 10, c.values);
        QStringList row;
        for (const QVariant& v : values(QStringLiteral("select date_doc, time_doc, id_orgs, id_manager, id_contact_types, info "
                                                       "from contacts where id = 10"))) {
            // The null test comes first because a null QVariant can still carry a date or time
            // type, which would print as an empty text and not as the dash expected.
            if (v.isNull())
                row << QStringLiteral("-");
            else if (v.typeId() == QMetaType::QDate)
                row << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QTime)
                row << v.toTime().toString(QStringLiteral("HH:mm"));
            else
                row << v.toString();
        }
        EXPECT_EQ(c.expected, row.join(QLatin1Char('|')));
        EXPECT_EQ(c.values.DateDoc, ContactDate(&db(), 10));
    }
    // An edit that inserted a row instead of updating contact 10 would make this 2.
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from contacts")).toInt()) << "only the contact edited";
    // An id without a row gives an invalid date, so callers can tell it from a real one.
    EXPECT_FALSE(ContactDate(&db(), 11).isValid()) << "no such contact";
}
