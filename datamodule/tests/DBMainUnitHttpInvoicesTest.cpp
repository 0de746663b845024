/*
 * Sends invoice requests to the HTTP service and checks both the JSON that comes back and what is
 * left in the database tables. The fixture refills the tables before each test, so a test may
 * change them, but the steps inside one test build on each other. Lists and single invoices are
 * read first as raw text, which pins the layout, and then as parsed JSON, which pins the values.
 * The save test mixes accepted and refused requests and looks into the tables after them, because
 * a refusal has to leave the data as it was.
 */
#include "datamodule/tests/DMHttpServerTest.h"

#include <QJsonArray>

// Incoming invoices of storage 100: 3000000010 of 01.03.2024 (supplier "Альфа", two rows, one
// mark, an additional value), 3000000011 of 02.03.2024 left half-saved (one row with a mark),
// 3000000012 of 01.02.2024 without rows. Outgoing invoice 3000000020 with one row from row
// 3000000100. Group 10 may read and save both kinds, group 11 may only read incoming ones.
class DMHttpInvoicesTest : public DMHttpServerTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: the lines below already use its host object and its
        // database helpers.
        DMHttpServerTest::SetUp();
        // The tables are named from the dependent ones to those they point at: marks, rows,
        // invoices, then the reference tables. Outgoing invoices precede incoming ones because an
        // outgoing row names an incoming row.
        clear({QStringLiteral("out_invoices_marks"), QStringLiteral("out_invoices_rows"), QStringLiteral("out_invoices"),
               QStringLiteral("in_invoices_marks"), QStringLiteral("in_invoices_rows"), QStringLiteral("in_invoices"),
               QStringLiteral("in_invoices_adv_values"), QStringLiteral("in_invoices_ad_names"),
               QStringLiteral("doc_reasons"), QStringLiteral("cards"), QStringLiteral("goods"),
               QStringLiteral("producers"), QStringLiteral("countries"), QStringLiteral("orgs")});
        // Group 10 gets the plain right and the EDIT right for both kinds. Reading asks for the
        // plain one, saving for the EDIT one, so a group with only the plain right can look but
        // not save.
        for (const QString& right : {QStringLiteral("OPER:IN_INVOICES"), QStringLiteral("OPER:OUT_INVOICES"),
                                     QStringLiteral("OPER:IN_INVOICES:EDIT"), QStringLiteral("OPER:OUT_INVOICES:EDIT")})
            host.Rights.insert(10, right);
        host.Rights.insert(11, QStringLiteral("OPER:IN_INVOICES"));
        exec(QStringLiteral("insert into orgs (id, name) values (100, 'Склад')"));
        exec(QStringLiteral("insert into orgs (id, name) values (200, 'ООО \"Альфа\"')"));
        exec(QStringLiteral("insert into orgs (id, name) values (201, 'Бета')"));
        exec(QStringLiteral("insert into doc_reasons (id, code, name) values (1, '01', 'Поступление')"));
        const QString in = QStringLiteral("insert into in_invoices (id, date_doc, number_doc, id_storage, id_orgs, "
                                          "id_doc_reasons, number_doc_orgs, summary_price, doc_status) "
                                          "values (?, ?, ?, 100, ?, 1, ?, ?, ?)");
        // The supplier's number holds digits in the middle of other text, so the filter "123" can
        // only find it by a match inside the string. The price 1234.5 has a fraction to show how
        // the reply writes it.
        exec(in, {3000000010LL, QDate(2024, 3, 1), QStringLiteral("5"), 200, QStringLiteral("СФ-123/4"), 1234.5, 1});
        // The last value, 2, is the half-saved status, against 1 for a completed invoice. The save
        // test relies on one invoice of each status.
        exec(in, {3000000011LL, QDate(2024, 3, 2), QStringLiteral("6"), 201, QStringLiteral("ABC-1"), 10, 2});
        // This invoice has the highest id but the earliest date, so a list sorted by id would
        // differ from one sorted by date. It also has no supplier's number, no price and no rows.
        exec(in, {3000000012LL, QDate(2024, 2, 1), QStringLiteral("7"), 201, VarNull(), VarNull(), 1});
        exec(QStringLiteral("insert into countries (id, code, name) values (400, '643', 'Россия')"));
        exec(QStringLiteral("insert into producers (id, name, id_countries) values (300, 'Фарм', 400)"));
        exec(QStringLiteral("insert into goods (id, code, name) values (5, 'G5', 'Анальгин')"));
        exec(QStringLiteral("insert into cards (id, id_goods, seria, id_producers) values (1, 5, 'S1', 300)"));
        const QString row = QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, "
                                           "quantity, price) values (?, ?, 5, 1, 3, 12.5)");
        // Rows 3000000100 and 3000000101 belong to the first invoice, 3000000102 to the second.
        // The save test uses that split to name a row of the wrong invoice.
        exec(row, {3000000100LL, 3000000010LL});
        exec(row, {3000000101LL, 3000000010LL});
        exec(row, {3000000102LL, 3000000011LL});
        const QString mark = QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, barcode, boxnumber, "
                                            "sgtin, sent_type) values (?, ?, ?, ?, ?, ?)");
        // The quotes inside the barcode must be escaped in the reply, or the JSON would not parse
        // back to the same text.
        exec(mark, {3000000200LL, 3000000100LL, QStringLiteral("B\"1\""), QStringLiteral("SSCC1"), QStringLiteral("G1"), 1});
        // This mark belongs to the second invoice through row 3000000102. It serves as the foreign
        // mark when the first invoice is saved, and as the mark that must survive the refused
        // requests.
        exec(mark, {3000000201LL, 3000000102LL, QStringLiteral("B2"), VarNull(), VarNull(), VarNull()});
        // The id 7 becomes part of the member names in the reply: ADVANCED_7 holds the value and
        // ADVANCED_7_NAME this name.
        exec(QStringLiteral("insert into in_invoices_ad_names (id, typeid, name) values (7, 0, 'Договор')"));
        exec(QStringLiteral("insert into in_invoices_adv_values (id, id_in_invoices, id_in_invoices_adv_names, fvalue) "
                            "values (1, 3000000010, 7, 'Д-1')"));
        exec(QStringLiteral("insert into out_invoices (id, date_doc, number_doc, id_storage, id_orgs, number_doc_ext, "
                            "doc_status) values (3000000020, ?, '1', 100, 200, 'EXT-9', 1)"),
             {QDate(2024, 3, 3)});
        // No card is given for the outgoing row. The reply is still expected to show card 1 and
        // series S1, which the incoming row 3000000100 carries.
        exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity) "
                            "values (3000000300, 3000000020, 3000000100, 5, 1)"));
    }

    // Keeps the order and any duplicates, so comparing the result checks both. An ID sent as a
    // JSON number would become an empty string here and fail the comparison: the service has to
    // send ids as strings.
    static QStringList ids(const QJsonArray& items)
    {
        QStringList r;
        for (const QJsonValue& v : items)
            r << v.toObject().value(QStringLiteral("ID")).toString();
        return r;
    }
    // The column name is put into the SQL text because a placeholder cannot stand for a name, so
    // pass only fixed column names; the row id is bound. The result is a list of columns, each a
    // list of values: two marks give one outer list with two entries, and no marks give an empty
    // outer list.
    static QVariant marksOf(qint64 row, const char* column = "barcode")
    {
        return FIBQueryValues2D(QStringLiteral("select %1 from in_invoices_marks where id_in_invoices_rows = ? order by id")
                                    .arg(QString::fromLatin1(column)),
                                {row}, &db());
    }
    // A NULL status comes out as 0, which matches neither 1 nor 2, so it cannot pass for a
    // completed or a half-saved invoice.
    static int status(qint64 invoice)
    {
        return value(QStringLiteral("select doc_status from in_invoices where id = ?"), {invoice}).toInt();
    }
};

TEST_F(DMHttpInvoicesTest, ListsFilterAndComeNewestFirst)
{
    const TAnswer all = call(QStringLiteral("/GETININVOICELIST"), QStringLiteral("{}"));
    // The raw text is compared because parsing would hide the line breaks, the order of the
    // members and the fact that ROWCOUNT is a string.
    EXPECT_TRUE(all.body.startsWith(QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ROWCOUNT\":\"3\",\"DataSet\":[\r\n{")))
        << all.body.toStdString();
    EXPECT_TRUE(all.body.endsWith(QStringLiteral("}]\r\n}"))) << all.body.toStdString();
    // Three invoices are joined by two separators, each with the line break before the comma.
    EXPECT_EQ(all.body.count(QStringLiteral("}\r\n,{")), 2);
    const QJsonArray items = all.json().value(QStringLiteral("DataSet")).toArray();
    // The dates run 02.03, 01.03, 01.02, so the invoice with the highest id comes last.
    EXPECT_EQ(ids(items), (QStringList{QStringLiteral("3000000011"), QStringLiteral("3000000010"), QStringLiteral("3000000012")}));
    // Index 1 is invoice 3000000010, second by date and the one with all its fields filled.
    const QJsonObject first = items.at(1).toObject();
    EXPECT_EQ(first.value(QStringLiteral("NUMBER_DOC_ORGS")).toString(), QStringLiteral("СФ-123/4"));
    EXPECT_EQ(first.value(QStringLiteral("ID_ORG")).toString(), QStringLiteral("200"));
    EXPECT_EQ(first.value(QStringLiteral("ID_DOC_REASON")).toString(), QStringLiteral("1"));
    EXPECT_EQ(first.value(QStringLiteral("NAME_DOC_REASON")).toString(), QStringLiteral("Поступление"));
    EXPECT_EQ(first.value(QStringLiteral("NAME_ORG")).toString(), QStringLiteral("ООО \"Альфа\""));
    EXPECT_EQ(first.value(QStringLiteral("NAME_STORAGE")).toString(), QStringLiteral("Склад"));
    EXPECT_EQ(first.value(QStringLiteral("SUMMARY_PRICE")).toString(), QStringLiteral("1234.5"));
    // Inside an item ROWCOUNT is the number of that invoice's rows, here 2, while the member of
    // the same name at the top counts the invoices, here 3.
    EXPECT_EQ(first.value(QStringLiteral("ROWCOUNT")).toString(), QStringLiteral("2"));
    // The exact number of members makes the test fail when a column is added to the list or
    // dropped from it.
    EXPECT_EQ(first.keys().size(), 12);

    struct Case
    {
        QString path, body;
        QStringList ids;
    };
    const QString i10 = QStringLiteral("3000000010"), i11 = QStringLiteral("3000000011"), i12 = QStringLiteral("3000000012");
    // Both date bounds are inclusive: 01.03.2024 as the minimum and as the maximum finds the
    // invoice of that day. A NUMBER_DOC that is not a number gives an empty list, not an error.
    // Text filters match inside the value, as "XT" does in "EXT-9", and the supplier's name is
    // found whatever its letter case. The path in small letters is accepted too.
    for (const Case& c : QList<Case>{
             {QStringLiteral("/GETININVOICELIST"), QStringLiteral("{\"MIN_DATE_DOC\":\"01.03.2024\"}"), {i11, i10}},
             {QStringLiteral("/GETININVOICELIST"), QStringLiteral("{\"MAX_DATE_DOC\":\"01.03.2024\"}"), {i10, i12}},
             {QStringLiteral("/GETININVOICELIST"), QStringLiteral("{\"NUMBER_DOC\":5}"), {i10}},
             {QStringLiteral("/GETININVOICELIST"), QStringLiteral("{\"NUMBER_DOC\":\"пять\"}"), {}},
             {QStringLiteral("/GETININVOICELIST"), QStringLiteral("{\"NUMBER_DOC_ORGS\":\"123\"}"), {i10}},
             {QStringLiteral("/GETININVOICELIST"), QStringLiteral("{\"NAME_ORG\":\"альфа\"}"), {i10}},
             {QStringLiteral("/getoutinvoicelist"), QStringLiteral("{\"NUMBER_DOC_EXT\":\"XT\"}"), {QStringLiteral("3000000020")}},
             {QStringLiteral("/GETOUTINVOICELIST"), QStringLiteral("{\"NUMBER_DOC_EXT\":\"нет\"}"), {}}}) {
        const TAnswer a = call(c.path, c.body);
        EXPECT_EQ(ids(a.json().value(QStringLiteral("DataSet")).toArray()), c.ids) << c.body.toStdString() << a.body.toStdString();
        // An error reply without a DataSet would also give an empty id list. Asking for ROWCOUNT
        // "0" tells an empty success from such a reply.
        EXPECT_EQ(a.json().value(QStringLiteral("ROWCOUNT")).toString(), QString::number(c.ids.size())) << c.body.toStdString();
    }
    EXPECT_EQ(call(QStringLiteral("/GETOUTINVOICELIST"), QStringLiteral("{}"))
                  .json().value(QStringLiteral("DataSet")).toArray().at(0).toObject().value(QStringLiteral("NUMBER_DOC_EXT"))
                  .toString(),
              QStringLiteral("EXT-9"));
}

TEST_F(DMHttpInvoicesTest, ReadsOfOneInvoice)
{
    // The ID is sent as a string here and as a number further down; the service has to take both.
    const TAnswer a = call(QStringLiteral("/GETININVOICE"), QStringLiteral("{\"ID\":\"3000000010\"}"));
    const QJsonObject json = a.json();
    // Stops the test on a refusal, since the checks below would only repeat the same failure field
    // by field.
    ASSERT_EQ(json.value(QStringLiteral("RESULT")).toString(), QStringLiteral("SUCCESS")) << a.body.toStdString();
    EXPECT_EQ(json.value(QStringLiteral("ID")).toString(), QStringLiteral("3000000010"));
    EXPECT_EQ(json.value(QStringLiteral("NUMBER_DOC_ORGS")).toString(), QStringLiteral("СФ-123/4"));
    EXPECT_EQ(json.value(QStringLiteral("CODE_DOC_REASONS")).toString(), QStringLiteral("01"));
    EXPECT_EQ(json.value(QStringLiteral("NAME_ORG")).toString(), QStringLiteral("ООО \"Альфа\""));
    EXPECT_EQ(json.value(QStringLiteral("DATE_DOC")).toString(), QStringLiteral("01.03.2024"));
    EXPECT_EQ(json.value(QStringLiteral("ADVANCED_7")).toString(), QStringLiteral("Д-1"));
    EXPECT_EQ(json.value(QStringLiteral("ADVANCED_7_NAME")).toString(), QStringLiteral("Договор"));
    // The invoice's own members come first and DATA follows on a new line, with its first row on a
    // line of its own.
    EXPECT_TRUE(a.body.contains(QStringLiteral(",\r\n\"DATA\":[\r\n{\"ID\":\"3000000100\""))) << a.body.toStdString();
    const QJsonArray rows = json.value(QStringLiteral("DATA")).toArray();
    ASSERT_EQ(ids(rows), (QStringList{QStringLiteral("3000000100"), QStringLiteral("3000000101")}));
    const QJsonObject row = rows.at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("NAME_GOODS")).toString(), QStringLiteral("Анальгин"));
    // The country is not stored in the row: it is reached from the row's card 1 through producer
    // 300 to country 400.
    EXPECT_EQ(row.value(QStringLiteral("CODE_COUNTRY")).toString(), QStringLiteral("643"));
    EXPECT_EQ(row.value(QStringLiteral("NAME_PRODUCER")).toString(), QStringLiteral("Фарм"));
    EXPECT_EQ(row.value(QStringLiteral("SERIA")).toString(), QStringLiteral("S1"));
    const QJsonArray marks = row.value(QStringLiteral("MARKS")).toArray();
    ASSERT_EQ(marks.size(), 1);
    const QJsonObject m = marks.at(0).toObject();
    EXPECT_EQ(m.value(QStringLiteral("ID")).toString(), QStringLiteral("3000000200"));
    EXPECT_EQ(m.value(QStringLiteral("BARCODE")).toString(), QStringLiteral("B\"1\""));
    // SSCC in the JSON is the boxnumber column of the marks table; saving maps it the same way
    // back.
    EXPECT_EQ(m.value(QStringLiteral("SSCC")).toString(), QStringLiteral("SSCC1"));
    EXPECT_EQ(m.value(QStringLiteral("SGTIN")).toString(), QStringLiteral("G1"));
    EXPECT_EQ(m.value(QStringLiteral("SENT_TYPE")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(rows.at(1).toObject().value(QStringLiteral("MARKS")).toArray().isEmpty());

    const TAnswer empty = call(QStringLiteral("/GETININVOICE"), QStringLiteral("{\"ID\":3000000012}"));
    // The raw ending shows that DATA is present even without rows. The parsed check alone could
    // not, because a missing member also reads as an empty array.
    EXPECT_TRUE(empty.body.endsWith(QStringLiteral("\"DATA\":[\r\n]\r\n}"))) << empty.body.toStdString();
    EXPECT_TRUE(empty.json().value(QStringLiteral("DATA")).toArray().isEmpty());

    const TAnswer out = call(QStringLiteral("/GETOUTINVOICE"), QStringLiteral("{\"ID\":3000000020}"));
    const QJsonObject outRow = out.json().value(QStringLiteral("DATA")).toArray().at(0).toObject();
    EXPECT_EQ(out.json().value(QStringLiteral("NUMBER_DOC_EXT")).toString(), QStringLiteral("EXT-9"));
    EXPECT_EQ(outRow.value(QStringLiteral("ID_CARDS")).toString(), QStringLiteral("1")) << out.body.toStdString();
    EXPECT_EQ(outRow.value(QStringLiteral("SERIA")).toString(), QStringLiteral("S1"));

    struct Case
    {
        QString body, text;
    };
    // Three separate refusals: no ID, an ID that is no number, and a well-formed ID that is not in
    // the table. The bad value is echoed untrimmed, hence the two spaces before the x and the one
    // after it.
    for (const Case& c : QList<Case>{
             {QStringLiteral("{}"), QStringLiteral("Не указан ID накладной в запросе JSON")},
             {QStringLiteral("{\"ID\":\" x \"}"), QStringLiteral("Неверный (или пустой) ID накладной в запросе JSON:  x ")},
             {QStringLiteral("{\"ID\":3000000099}"), QStringLiteral("Накладная с ID=3000000099 не найдена")}})
        EXPECT_EQ(call(QStringLiteral("/GETININVOICE"), c.body).text(), c.text) << c.body.toStdString();

    // Reading needs the right of the invoice's kind; a user without a group holds every right.
    EXPECT_EQ(call(QStringLiteral("/GETOUTINVOICE"), QStringLiteral("{\"ID\":3000000020}"), QStringLiteral("Гость")).text(),
              QStringLiteral("У данного пользователя нет прав на просмотр расходной накладной"));
    EXPECT_EQ(call(QStringLiteral("/GETININVOICELIST"), QStringLiteral("{}"), QStringLiteral("Бездомный"))
                  .json().value(QStringLiteral("RESULT")).toString(),
              QStringLiteral("SUCCESS"));
    // The user just refused the outgoing invoice may read this one, so the right is checked for
    // the kind of invoice and not for the user as a whole.
    EXPECT_EQ(call(QStringLiteral("/GETININVOICE"), QStringLiteral("{\"ID\":3000000010}"), QStringLiteral("Гость"))
                  .json().value(QStringLiteral("RESULT")).toString(),
              QStringLiteral("SUCCESS"));
}

TEST_F(DMHttpInvoicesTest, SavesDeleteAndAddMarksOfTheInvoiceOnly)
{
    // Saves as the cashier unless another user is named, so the cases below differ only in their
    // body.
    const auto save = [&](const QString& body, const QString& user = CashierName) {
        return call(QStringLiteral("/SAVEININVOICE"), body, user);
    };
    const QString success = QStringLiteral("{\"RESULT\":\"SUCCESS\"}");

    // Status only: a completed invoice stays completed, a half-saved one stays half-saved.
    EXPECT_EQ(save(QStringLiteral("{\"ID\":3000000010}")).body, success);
    EXPECT_EQ(status(3000000010LL), 1);
    // ID_DB_USER is optional, but when sent it must be the user who logged in: 3000000001 passes
    // for the cashier, and 3000000002 is refused in the cases below.
    EXPECT_EQ(save(QStringLiteral("{\"ID_DB_USER\":3000000001,\"ID\":3000000011}")).body, success);
    EXPECT_EQ(status(3000000011LL), 2);

    // One request deletes a mark of row 3000000100 and adds two to row 3000000101. The deleted
    // mark is named by its id alone, and its row need not appear in DATA. The refusal cases below
    // count on these two new marks being there.
    EXPECT_EQ(save(QStringLiteral("{\"ID\":3000000010,\"MARKS_DELETED\":[\"3000000200\"],\"DATA\":[{\"ID\":3000000101,"
                                  "\"MARKS_NEW\":[{\"BARCODE\":\"N1\"},{\"SGTIN\":\"N2\",\"SSCC\":\"N3\"}]}]}"))
                  .body,
              success);
    EXPECT_TRUE(marksOf(3000000100LL).toList().isEmpty());
    // Empty members are stored as NULL.
    EXPECT_EQ(value(QStringLiteral("select count(*) from in_invoices_marks where id_in_invoices_rows = 3000000101 and "
                                   "((barcode = 'N1' and sgtin is null and boxnumber is null) or "
                                   "(barcode is null and sgtin = 'N2' and boxnumber = 'N3'))"))
                  .toInt(),
              2);

    // Any failure undoes the whole request, deletions included.
    struct Case
    {
        QString body, text;
    };
    // The first three cases fail late on purpose. In the second, row 3000000101 is given mark X
    // before the foreign row stops the request. In the third, the invoice's own mark is deleted
    // and X added before a mark with only empty strings fails, as empty counts as absent. The
    // other cases break one member at a time, from the wrong JSON type to an ID of zero.
    for (const Case& c : QList<Case>{
             {QStringLiteral("{\"ID\":3000000010,\"MARKS_DELETED\":[3000000201]}"),
              QStringLiteral("Марка с ID=3000000201 не относится к накладной с ID=3000000010")},
             {QStringLiteral("{\"ID\":3000000010,\"DATA\":[{\"ID\":3000000101,\"MARKS_NEW\":[{\"BARCODE\":\"X\"}]},"
                             "{\"ID\":3000000102}]}"),
              QStringLiteral("Строка с ID=3000000102 не относится к накладной с ID=3000000010")},
             {QStringLiteral("{\"ID\":3000000011,\"MARKS_DELETED\":[3000000201],\"DATA\":[{\"ID\":3000000102,"
                             "\"MARKS_NEW\":[{\"BARCODE\":\"X\"},{\"BARCODE\":\"\",\"SSCC\":\"\"}]}]}"),
              QStringLiteral("Не найдено BARCODE,SGTIN,SSCC в марке")},
             {QStringLiteral("{\"ID\":3000000011,\"MARKS_DELETED\":3000000201}"), QStringLiteral("Неожиданный тип MARKS_DELETED")},
             {QStringLiteral("{\"ID\":3000000011,\"MARKS_DELETED\":[\"abc\"]}"),
              QStringLiteral("Неожиданный ID удаляемой марки: abc")},
             {QStringLiteral("{\"ID\":3000000011,\"DATA\":{}}"), QStringLiteral("Неожиданный тип DATA")},
             {QStringLiteral("{\"ID\":3000000011,\"DATA\":[1]}"), QStringLiteral("Неожиданный тип объекта в массиве DATA")},
             {QStringLiteral("{\"ID\":3000000011,\"DATA\":[{}]}"), QStringLiteral("Не найден ID строки документа")},
             {QStringLiteral("{\"ID\":3000000011,\"DATA\":[{\"ID\":\"0\"}]}"), QStringLiteral("Неверно указан ID строки документа")},
             {QStringLiteral("{\"ID\":3000000011,\"DATA\":[{\"ID\":3000000102,\"MARKS_NEW\":{}}]}"),
              QStringLiteral("Неожиданный тип MARKS")},
             {QStringLiteral("{\"ID\":3000000011,\"DATA\":[{\"ID\":3000000102,\"MARKS_NEW\":[\"X\"]}]}"),
              QStringLiteral("Неожиданный тип объекта в массиве MARKS")},
             {QStringLiteral("{\"MARKS_DELETED\":[]}"), QStringLiteral("Не указан ID накладной в запросе JSON")},
             {QStringLiteral("{\"ID\":0}"), QStringLiteral("Неверный (или пустой) ID накладной в запросе JSON")},
             {QStringLiteral("{\"ID\":\"3000000099\"}"), QStringLiteral("Накладная с ID=3000000099 не найдена")},
             {QStringLiteral("{\"ID_DB_USER\":3000000002,\"ID\":3000000011}"),
              QStringLiteral("ID_DB_USER в запросе JSON не совпадает с пользователем запроса")},
             {QStringLiteral("[1]"), QStringLiteral("Неверный текст JSON")}}) {
        EXPECT_EQ(save(c.body).text(), c.text) << c.body.toStdString();
        // The third case names this mark for deletion in a valid way, so finding B2 here, and no X
        // beside it, shows that both steps were rolled back.
        EXPECT_EQ(marksOf(3000000102LL), QVariant(QVariantList{QVariantList{QStringLiteral("B2")}})) << c.body.toStdString();
        // The two marks come from the successful save above; a leftover X from the second case
        // would make three.
        EXPECT_EQ(marksOf(3000000101LL).toList().value(0).toList().size(), 2) << c.body.toStdString();
        // Both statuses are read again after every refusal, since a status changed halfway would
        // also be a trace of the failed request.
        EXPECT_EQ(status(3000000010LL), 1) << c.body.toStdString();
        EXPECT_EQ(status(3000000011LL), 2) << c.body.toStdString();
    }

    // This user's group may read incoming invoices but lacks the EDIT right, so even a save
    // without any changes is refused.
    EXPECT_EQ(save(QStringLiteral("{\"ID\":3000000011}"), QStringLiteral("Гость")).text(),
              QStringLiteral("У данного пользователя нет прав на сохранение приходной накладной"));
    // A user without a group may save as well as read. The request carries no DATA, so it adds no
    // mark that could confuse the queries below.
    EXPECT_EQ(call(QStringLiteral("/SAVEOUTINVOICE"), QStringLiteral("{\"ID\":3000000020,\"ID_DB_USER\":3000000003}"),
                   QStringLiteral("Бездомный"))
                  .json().value(QStringLiteral("RESULT")).toString(),
              QStringLiteral("SUCCESS"));

    // One of the three codes is enough for a mark, here SGTIN alone. No ID_DB_USER is sent, so the
    // user stored with the mark can only come from the log-in.
    EXPECT_EQ(call(QStringLiteral("/SAVEOUTINVOICE"),
                   QStringLiteral("{\"ID\":3000000020,\"DATA\":[{\"ID\":3000000300,\"MARKS_NEW\":[{\"SGTIN\":\"O1\"}]}]}"))
                  .body,
              success);
    EXPECT_EQ(value(QStringLiteral("select sgtin from out_invoices_marks where id_out_invoices_rows = 3000000300")),
              QVariant(QStringLiteral("O1")));
    // The mark was written as the user who logged in.
    EXPECT_EQ(value(QStringLiteral("select id_db_users from out_invoices_marks where id_out_invoices_rows = 3000000300")),
              QVariant(Cashier));
}
