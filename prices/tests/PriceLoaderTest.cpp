#include "prices/tests/PriceTestSupport.h"

#include "core/kmStringUtilsCodePage.h"
#include "dbkit/FbTransaction.h"

#include <QElapsedTimer>

namespace {

const QString kHead = QStringLiteral("code\tname_goods\tname_producer\tprice\tamount\tbarcode\n");

QString priceText(const QStringList& lines) { return kHead + lines.join(u'\n') + u'\n'; }

const QStringList kBase = {
    QStringLiteral("1\tаспирин таб. 500мг №10\tБайер\t100,50\t10\t4600001"),
    QStringLiteral("2\tНо-шпа таб. 40мг №20\tХиноин\t200\t2,5\t4600002"),
    QStringLiteral("3\tВода 0.5л\t\t30\t\t"),
};

} // namespace

using PriceLoaderTest = PriceTest;

TEST_F(PriceLoaderTest, LoadsRowsAndMergesReloadsInPlace)
{
    const qint64 h = header(supplier);
    loadText(h, priceText(kBase));
    EXPECT_EQ(counters(), (QList<int>{3, 0, 0, 0}));
    EXPECT_TRUE(loader->ResultNotes().isEmpty());
    const QList<QVariantList> first = rows(h);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0][0].toString(), QStringLiteral("Аспирин таб. 500мг №10"));  // first letter upper-cased
    EXPECT_DOUBLE_EQ(first[0][1].toDouble(), 100.5);
    EXPECT_EQ(first[0][3].toString(), QStringLiteral("10"));
    EXPECT_EQ(first[1][3].toString(), QStringLiteral("5/2"));  // 2.5 as a rational
    EXPECT_TRUE(first[2][3].isNull());                         // no quantity, no balance row
    const QList<QVariant> before = ids(h);

    // The same file again: nothing written.
    loadText(h, priceText(kBase));
    EXPECT_EQ(counters(), (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(loader->ResultCnt(), 3);
    EXPECT_EQ(loader->ResultString(), QStringLiteral("Работа завершена"));
    EXPECT_EQ(ids(h), before);

    struct Change
    {
        const char* what;
        int line;
        QString text;
        QList<int> expected;  // add, prices, balances, deletions
        bool keepsId;
    };
    const Change changes[] = {
        {"price", 0, QStringLiteral("1\tаспирин таб. 500мг №10\tБайер\t101\t10\t4600001"), {0, 1, 0, 0}, true},
        {"quantity", 0, QStringLiteral("1\tаспирин таб. 500мг №10\tБайер\t101\t7\t4600001"), {0, 0, 1, 0}, true},
        {"barcode", 1, QStringLiteral("2\tНо-шпа таб. 40мг №20\tХиноин\t200\t2,5\t4600009"), {1, 0, 0, 1}, false},
    };
    QStringList lines = kBase;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const QVariant idBefore = ids(h).value(c.line);
        lines[c.line] = c.text;
        loadText(h, priceText(lines));
        EXPECT_EQ(counters(), c.expected);
        EXPECT_EQ(ids(h).contains(idBefore), c.keepsId);
        EXPECT_EQ(ids(h).size(), 3);
    }
}

TEST_F(PriceLoaderTest, EqualRowsStayTwoAndZeroPricesDeleteTheRows)
{
    const qint64 h = header(supplier);
    loader->Field_Code.clear();  // duplicates are allowed without a code column
    const QStringList twice = {kBase[0], kBase[0]};
    loadText(h, priceText(twice));
    EXPECT_EQ(rows(h).size(), 2);
    loadText(h, priceText(twice));
    EXPECT_EQ(counters(), (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(rows(h).size(), 2);

    loadText(h, priceText({QStringLiteral("1\tаспирин\tБайер\t0\t10\t4600001")}));
    EXPECT_EQ(counters(), (QList<int>{0, 0, 0, 2}));
    EXPECT_TRUE(rows(h).isEmpty());
}

// One load over a header with rows and an empty one: the full header keeps and deletes its rows,
// the empty one keeps every row it is given; the reload writes nothing.
TEST_F(PriceLoaderTest, HeaderWithRowsAndEmptyHeaderInOneLoad)
{
    const qint64 h = header(supplier);
    const qint64 h2 = header(supplier);
    loadText(h, priceText(kBase));
    const QList<QVariant> before = ids(h);
    const auto loadBoth = [&] {
        loader->SetPricesCount(2);
        loader->SetCurrentPrice(1);
        loader->SetField_Price(QStringLiteral("price"));
        loader->SetField_Quantity(QStringLiteral("amount"));
        loader->SetID_Price(h2);
        loader->SetCurrentPrice(0);
        loadText(h, priceText({kBase[0], kBase[1]}));
    };
    loadBoth();
    EXPECT_EQ(counters(), (QList<int>{2, 0, 0, 1}));
    EXPECT_EQ(ids(h), before.mid(0, 2));
    EXPECT_EQ(rows(h2), rows(h));
    const QList<QVariant> added = ids(h2);
    loadBoth();
    EXPECT_EQ(counters(), (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(ids(h), before.mid(0, 2));
    EXPECT_EQ(ids(h2), added);
}

// A supplier's file in code page 1251 with what such files hold: the byte 0x98, which the code
// page leaves undefined and the database refuses; a name longer than its column; a name longer
// than the 300 characters rows are matched by; a price that is no number. The load goes through
// and its result says what was changed or left out. A code longer than its column is refused.
TEST_F(PriceLoaderTest, OddTextsOfASupplierFileAreFittedAndReported)
{
    const QString longName = QStringLiteral("Витамин ") + QString(1200, u'д');
    const QString matchedName = QStringLiteral("Бинт ") + QString(340, u'б');
    QByteArray bytes = StringToAnsi(kHead);
    bytes += StringToAnsi(u"1\tАнальгин") + "\x98" + StringToAnsi(u" таб.\tФармстандарт\t15\t10\t4600011\n");
    bytes += StringToAnsi(QStringLiteral("2\t") + longName + QStringLiteral("\t\t20\t\t\n"));
    bytes += StringToAnsi(QStringLiteral("3\t") + matchedName + QStringLiteral("\t\t30\t\t\n"));
    bytes += StringToAnsi(u"4\tЙод 5%\t\tдоговорная\t\t\n");
    const QString path = dir.filePath(QStringLiteral("supplier1251.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    const qint64 h = header(supplier);
    loader->SetID_Price(h);
    ASSERT_TRUE(loader->LoadFromTXT(path));
    const QList<QVariantList> r = rows(h);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0][0].toString(), QStringLiteral("Анальгин? таб."));
    EXPECT_EQ(r[1][0].toString(), longName.left(1000));
    EXPECT_EQ(r[2][0].toString(), matchedName);
    EXPECT_EQ(loader->ResultNotes(),
              (QStringList{QStringLiteral("Символы, которых нет в кодировке Windows-1251, заменены на «?»: строка 1"),
                           QStringLiteral("Тексты длиннее полей базы данных обрезаны («name_goods» до 1000 символов): строка 2"),
                           QStringLiteral("Наименования длиннее 300 символов: нормированное наименование (по нему строка "
                                          "сопоставляется с товарами) сокращено до 300 символов («name_goods»): строки 2, 3"),
                           QStringLiteral("Строки, где цена не является числом, не загружены («договорная»): строка 4")}));

    // A code the database cannot hold is no remark but a refusal; the rows stay as they were.
    const QList<QVariantList> before = rows(h);
    const QString code = QString(31, u'7');
    EXPECT_EQ(message([&] { loadText(h, priceText({code + QStringLiteral("\tАспирин\t\t10\t\t")})); }),
              QStringLiteral("Строка 1: значение колонки «code» длиннее 30 символов: «%1…». Прайс-лист не изменен.")
                  .arg(code.left(30)));
    EXPECT_EQ(rows(h), before);
}

TEST_F(PriceLoaderTest, RefusesDuplicateCodesAndMixedSuppliersBeforeWriting)
{
    const qint64 h = header(supplier);
    loadText(h, priceText(kBase));
    const QList<QVariantList> before = rows(h);

    QStringList dup = kBase;
    dup[2] = QStringLiteral("1\tДругой\t\t50\t\t");
    loader->SetID_Price(h);
    EXPECT_EQ(message([&] { loader->LoadFromTXT(file(QStringLiteral("dup.txt"), priceText(dup))); }),
              QStringLiteral("Поле code указано как уникальный код прайс-листа, но обнаружены повторы (\"1\"). Импорт отменен."));
    EXPECT_EQ(rows(h), before);

    // A line whose quote is not closed: no load (it was merged into a name and the load reported
    // success), the line's number in the refusal.
    QStringList unclosed = kBase;
    unclosed[1] = QStringLiteral("2\t\"Аспирин\t\t10\t\t");
    const QString broken = file(QStringLiteral("quote.txt"), priceText(unclosed));
    EXPECT_EQ(message([&] { loader->LoadFromTXT(broken); }),
              QStringLiteral("Файл '%1': Строка 3 не прочитана: в поле 2 не закрыта кавычка").arg(broken));
    EXPECT_EQ(rows(h), before);

    const qint64 other = insert(QStringLiteral("insert into orgs(name) values ('Другой') returning id")).toLongLong();
    const qint64 h2 = header(other);
    loader->SetPricesCount(2);
    loader->SetCurrentPrice(1);
    loader->SetID_Price(h2);
    loader->SetField_Price(QStringLiteral("price"));
    const QString error = message([&] { loader->LoadFromTXT(file(QStringLiteral("two.txt"), priceText({kBase[2]}))); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Все прайс-листы в списке должны иметь одного поставщика \r(ID: %1,№ 1,ID_ORG = %2/%3)")
                                     .arg(h2)
                                     .arg(other)
                                     .arg(supplier)))
        << error.toStdString();
    EXPECT_EQ(rows(h), before);
    EXPECT_TRUE(rows(h2).isEmpty());
}

// Another workstation holding a header of the set: the load fails at once. With several price
// lists every header is locked, not only the last one.
TEST_F(PriceLoaderTest, HeaderLockedElsewhereFailsAtOnce)
{
    const qint64 h1 = header(supplier);
    const qint64 h2 = header(supplier);
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "two lists" : "one list");
        auto other = database().connect();
        TFbTransaction lock(other.get());
        lock.setParams(true, false, false);
        lock.start();
        FIBQueryValue(QStringLiteral("select id from prices_headers where id = :id with lock"), {h1}, &lock);

        loader->SetPricesCount(several ? 2 : 1);
        loader->SetCurrentPrice(0);
        loader->SetID_Price(h1);
        if (several) {
            loader->SetCurrentPrice(1);
            loader->SetID_Price(h2);  // the last list is free; the first one is held
            loader->SetField_Price(QStringLiteral("price"));
        }
        QElapsedTimer t;
        t.start();
        const QString error = message([&] { loader->LoadFromTXT(file(QStringLiteral("p.txt"), priceText(kBase))); });
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не могу заблокировать прайс %1. Вероятно, он заблокирован другими для импорта\r").arg(h1)))
            << error.toStdString();
        EXPECT_TRUE(rows(h1).isEmpty());
        EXPECT_TRUE(rows(h2).isEmpty());
        lock.rollback();
    }
}

// A failure after the merge leaves the rows as they were.
TEST_F(PriceLoaderTest, FailedLoadRollsBack)
{
    const qint64 h = header(supplier);
    loadText(h, priceText(kBase));
    const QList<QVariantList> before = rows(h);
    exec(QStringLiteral("create or alter trigger test_prices_upd_fail for prices_headers_upd before update "
                        "as begin new.id = new.id / 0; end"));
    QStringList changed = kBase;
    changed[2] = QStringLiteral("3\tВода 0.5л\t\t35\t\t");
    changed << QStringLiteral("4\tНовый товар\t\t10\t1\t");
    dm.reset();
    ConnectDM();
    loader->SetID_Price(h);
    const QString error = message([&] { loader->LoadFromTXT(file(QStringLiteral("p.txt"), priceText(changed))); });
    dm.reset();
    exec(QStringLiteral("drop trigger test_prices_upd_fail"));
    EXPECT_NE(error, QStringLiteral("(no error)"));
    EXPECT_EQ(rows(h), before);
}

// VAT read as "10%", prices computed from the price without VAT and from the producer's price
// with VAT, the release form and the values written as Null.
TEST_F(PriceLoaderTest, ComputedValuesOfARow)
{
    const qint64 h = header(supplier);
    loader->ClearFields();
    loader->Field_Name_Goods = QStringLiteral("name_goods");
    loader->Field_Form_Goods = QStringLiteral("form");
    loader->Field_Price_without_nds = QStringLiteral("price_without_nds");
    loader->Field_NDS = QStringLiteral("nds");
    loader->Field_Price_first_with_nds = QStringLiteral("price_first_with_nds");
    loader->Field_Place_cap = QStringLiteral("place_cap");
    loader->SetField_Quantity_DNMR(QStringLiteral("dnmr"));
    loadText(h, QStringLiteral("name_goods\tform\tprice_without_nds\tnds\tprice_first_with_nds\tplace_cap\tdnmr\n"
                               "Аспирин\tтаб. №10 х\t100\t 10% \t110\t1\t1\n"
                               "Цитрамон\tтаб.\t50\t0\t60\t12\t3\n"));
    const QList<QVariantList> r = SelectRows(db(), QStringLiteral("select name_original, formpos, price, nds, price_first, "
                                                                  "place_cap, ex_rate from prices_rows where id_prices_headers = %1 order by id")
                                                       .arg(h));
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0][0].toString(), QStringLiteral("Аспирин таб. №10 х"));  // 7 + 1 + 10 characters
    EXPECT_EQ(r[0][0].toString().size(), 18);
    EXPECT_EQ(r[0][1].toInt(), 9);
    EXPECT_DOUBLE_EQ(r[0][2].toDouble(), 110);  // 100 × 1.10, the "%" dropped
    EXPECT_EQ(r[0][3].toInt(), 10);
    EXPECT_DOUBLE_EQ(r[0][4].toDouble(), 100);  // 110 / 1.10
    EXPECT_TRUE(r[0][5].isNull());              // a place of 1 is no place
    EXPECT_DOUBLE_EQ(r[0][6].toDouble(), 1);    // no rate column
    EXPECT_EQ(r[1][5].toInt(), 12);
    EXPECT_DOUBLE_EQ(r[1][4].toDouble(), 60);

    const QList<QVariantList> stamp =
        SelectRows(db(), QStringLiteral("select update_org, update_internal from prices_headers_upd where id = %1").arg(h));
    ASSERT_EQ(stamp.size(), 1);
    EXPECT_EQ(stamp[0][0], stamp[0][1]);
}

TEST_F(PriceLoaderTest, SettingChecksAndPerListSlots)
{
    TPriceLoader l;
    EXPECT_EQ(message([&] { l.CheckPriceFields(); }),
              QStringLiteral("Не указано ни имя поля, которое обозначает наименования товаров, ни имя поля, обозначающего "
                             "код товаров. Необходимо хотя бы наличие одного из них."));
    l.Field_Name_Goods = QStringLiteral("n");
    l.Field_Price_without_nds = QStringLiteral("p");
    EXPECT_EQ(message([&] { l.CheckPriceFields(); }),
              QStringLiteral("Не указано имя поля, которое обозначает цену товаров, или поля \"цена без НДС\" и \"НДС\""));
    l.SetCurrentPrice(2);
    EXPECT_EQ(l.PricesCount(), 3);
    l.SetID_Price(7);
    l.SetPricesCount(2);
    EXPECT_EQ(l.CurrentPrice(), 1);
    EXPECT_EQ(l.ID_Price(), 0);
}
