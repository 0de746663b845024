// The database side of name matching: normalisers, look-ups, glossary writers, the word index and
// the check of normalised names.
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "refbooks/tests/RefDMTest.h"

#include <gtest/gtest.h>
#include <random>

namespace {

class NameMatchingSqlTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Rows that hold ids of other books go before the rows they point to: glossaries and
        // barcodes first, then goods, producers and countries. The orgs and certifiers books are
        // not emptied, so tests on them should count by record id.
        for (const char* table : {"goods_glossary", "producers_glossary", "countries_glossary", "orgs_glossary",
                                  "certifiers_glossary", "producers_barcodes", "goods", "producers", "countries"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
    }
    // A write with RETURNING, committed.
    static qint64 id(const QString& sql, const QVariantList& values = {}) { return FibExecSQL(sql, values, &db()).toLongLong(); }
    // The rows of CHECK_NORMALIZENAMES, run in a committed write transaction.
    static QStringList check()
    {
        QStringList rows;
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select result from check_normalizenames"));
        // A selectable procedure in Firebird runs on as its rows are fetched, so the loop has to
        // reach the end for the whole check to be carried out.
        for (q.execute(); !q.eof(); q.next())
            rows << q.value(0).toString();
        // The cursor is closed before the commit that ends its transaction.
        q.close();
        tr.commit();
        return rows;
    }
    // RESULT of FIND_ID_GOODS, 0 for none.
    static qint64 goods(const QVariant& name, const QVariant& producer, const QVariant& country, const QVariant& barcode,
                        const QVariant& gtin = VarNull())
    {
        // A null result turns into 0 in toLongLong, which lets the tests compare "not found" with
        // a plain number.
        return value(QStringLiteral("select result from find_id_goods(?, ?, ?, ?, ?)"), {name, producer, country, barcode, gtin})
            .toLongLong();
    }
};

TEST_F(NameMatchingSqlTest, EachNormaliserGivesUpperCaseWordsOrADash)
{
    struct Case { const char* proc; const char* in; const char* out; };
    // Signs and repeated blanks become one blank, and a text with nothing left gives "-" instead
    // of an empty string. Producers, organisations and certifiers also lose legal forms: "ФГУ
    // Центр-Тест, ООО" drops ООО but keeps ФГУ, which does not count as one.
    const Case cases[] = {
        {"get_normalize_name_goods", "  Анальгин,  табл. 500мг ", "АНАЛЬГИН ТАБЛ 500МГ"},
        {"get_normalize_name_goods", "Ёлка-палка", "ЕЛКА ПАЛКА"},
        {"get_normalize_name_goods", " .,-/ ", "-"},
        {"get_normalize_name_goods", "", "-"},
        {"get_normalize_name_producer", "ЗАО \"Фарм-Завод\"", "ФАРМ ЗАВОД"},
        {"get_normalize_name_producer", "ООО", "-"},
        {"get_normalize_name_country", "Германия (DE)", "ГЕРМАНИЯ DE"},
        {"get_normalize_name_country", "***", "-"},
        {"get_normalize_name_org", "ООО «Ромашка»", "РОМАШКА"},
        {"get_normalize_name_org", "«»", "-"},
        {"get_normalize_name_certif", "ФГУ Центр-Тест, ООО", "ФГУ ЦЕНТР ТЕСТ"},
        {"get_normalize_name_certif", " - ", "-"},
    };
    // The procedure name is put into the text of the statement, as an identifier cannot be a
    // parameter; the name to normalise is bound.
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.out),
                  value(QStringLiteral("select result from %1(?)").arg(QString::fromLatin1(c.proc)), {QString::fromUtf8(c.in)}).toString())
            << c.proc << " " << c.in;
    // The books keep the same form.
    const qint64 p = id(QStringLiteral("insert into producers (name) values ('ОАО Био-Химик') returning id"));
    // The insert gives only the name, so name_norm is filled in by the database: ОАО is dropped
    // and the hyphen becomes a blank.
    EXPECT_EQ(QStringLiteral("БИО ХИМИК"), value(QStringLiteral("select name_norm from producers where id = ?"), {p}).toString());
    const qint64 g = id(QStringLiteral("insert into goods (name) values ('Аспирин  табл.') returning id"));
    EXPECT_EQ(QStringLiteral("АСПИРИН ТАБЛ"), value(QStringLiteral("select name_norm from goods where id = ?"), {g}).toString());
    // The stored hash has to match the stored normal form. Both sides are computed by the
    // database, so no particular hash value is fixed here.
    EXPECT_EQ(value(QStringLiteral("select hash(name_norm) from goods where id = ?"), {g}).toLongLong(),
              value(QStringLiteral("select name_norm_hash from goods where id = ?"), {g}).toLongLong());
}

TEST_F(NameMatchingSqlTest, SavedPairsAreFoundAgain)
{
    // Country, producer and goods are inserted in this order because each one needs the id of the
    // one before.
    const qint64 de = id(QStringLiteral("insert into countries (name) values ('Германия') returning id"));
    const qint64 maker = id(QStringLiteral("insert into producers (name, id_countries) values ('Байер', ?) returning id"), {de});
    const qint64 aspirin = id(QStringLiteral("insert into goods (name, id_producers) values ('Аспирин', ?) returning id"), {maker});

    // Goods with producer and country: found only under the same producer and country.
    EXPECT_EQ(0, goods(QStringLiteral("Aspirin 500"), QStringLiteral("Bayer AG"), QStringLiteral("Germany"), VarNull()));
    exec(QStringLiteral("execute procedure save_glossary_goods('Aspirin 500', 'Bayer AG', 'Germany', ?)"), {aspirin});
    // Both sides are normalised before they are compared: "Aspirin 500" and "ASPIRIN-500" give
    // ASPIRIN 500, and "Bayer AG" equals "bayer" because AG is a legal form.
    EXPECT_EQ(aspirin, goods(QStringLiteral("ASPIRIN-500"), QStringLiteral("bayer"), QStringLiteral("GERMANY"), VarNull()));
    // A missing country or producer is not a wildcard: the entry saved with all three names is not
    // found with fewer.
    EXPECT_EQ(0, goods(QStringLiteral("Aspirin 500"), QStringLiteral("Bayer"), VarNull(), VarNull()));
    EXPECT_EQ(0, goods(QStringLiteral("Aspirin 500"), VarNull(), VarNull(), VarNull()));
    // Saving the same pair again keeps one entry; a new code replaces the old one.
    const qint64 other = id(QStringLiteral("insert into goods (name) values ('Аспирин C') returning id"));
    // Other letter case and the missing AG still give the same normal forms, so this replaces the
    // code in the existing entry instead of adding a second one.
    exec(QStringLiteral("execute procedure save_glossary_goods('aspirin 500', 'BAYER', 'germany', ?)"), {other});
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from goods_glossary")).toInt());
    EXPECT_EQ(other, goods(QStringLiteral("Aspirin 500"), QStringLiteral("Bayer"), QStringLiteral("Germany"), VarNull()));

    // Producer with country.
    EXPECT_EQ(0, value(QStringLiteral("select coalesce(result, 0) from find_id_producers('Bayer AG', 'Germany')")).toLongLong());
    exec(QStringLiteral("execute procedure save_glossary_producers('Bayer AG', 'Germany', ?)"), {maker});
    // Neither spelling is in the producers book, which holds only Байер, so this match comes from
    // the glossary.
    EXPECT_EQ(maker, value(QStringLiteral("select result from find_id_producers('BAYER', 'germany')")).toLongLong());
    EXPECT_EQ(0, value(QStringLiteral("select coalesce(result, 0) from find_id_producers('Bayer', null)")).toLongLong());
    // The book by normalised name, of the given country.
    EXPECT_EQ(maker, value(QStringLiteral("select result from find_id_producers('ЗАО Байер', 'германия')")).toLongLong());

    // The one-name books.
    for (const auto& [table, save, name] : {std::tuple{"countries", "save_glossary_countries", "Deutschland"},
                                            std::tuple{"orgs", "save_glossary_orgs", "ООО Ромашка-Юг"},
                                            std::tuple{"certifiers", "save_glossary_certifiers", "ЦС \"Тест\""}}) {
        // The table name also forms the names of the look-up procedure, the glossary table and its
        // id column. arg() replaces every %1 in the text, so one call fills them all.
        const QString t = QString::fromLatin1(table);
        // The record is called Запись, unlike the name looked up, so it can be found only through
        // the glossary entry saved below.
        const qint64 rec = id(QStringLiteral("insert into %1 (name) values ('Запись') returning id").arg(t));
        EXPECT_EQ(0, value(QStringLiteral("select coalesce(result, 0) from find_id_%1(?)").arg(t), {QString::fromUtf8(name)}).toLongLong());
        exec(QStringLiteral("execute procedure %1(?, ?)").arg(QString::fromLatin1(save)), {QString::fromUtf8(name), rec});
        EXPECT_EQ(rec, value(QStringLiteral("select result from find_id_%1(?)").arg(t), {QString::fromUtf8(name).toLower()}).toLongLong()) << table;
        // Nothing is stored for a name of signs only.
        exec(QStringLiteral("execute procedure %1('--', ?)").arg(QString::fromLatin1(save)), {rec});
        // The one entry is the name saved above; "--" normalises to "-" and adds none.
        EXPECT_EQ(1, value(QStringLiteral("select count(*) from %1_glossary where id_%1 = ?").arg(t), {rec}).toInt());
    }
}

TEST_F(NameMatchingSqlTest, GoodsLookUpPrefersCodesOverTheNameAndSkipsDisabledGoods)
{
    // Only this item carries the name being looked up. The items with codes have other names, so
    // the id returned shows which way the match was made.
    const qint64 byName = id(QStringLiteral("insert into goods (name) values ('Но-шпа табл') returning id"));
    const qint64 byBarcode = id(QStringLiteral("insert into goods (name, barcode) values ('Дротаверин', '4601') returning id"));
    const qint64 byMakerCode = id(QStringLiteral("insert into goods (name) values ('Дротаверин 2') returning id"));
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods) values ('4602', ?)"), {byMakerCode});
    // This code points to the same goods as 4602 but is closed to matching, so looking it up must
    // fall back to the name.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, autoregdisabled) values ('4603', ?, 1)"), {byMakerCode});

    struct Case { const char* what; QVariant barcode; QVariant gtin; qint64 expected; };
    // A code that matches wins over the name, and one that does not leaves the name to decide. The
    // GTIN 04601 without its first character is 4601, the barcode of the second item.
    const Case cases[] = {
        {"name alone", VarNull(), VarNull(), byName},
        {"own barcode", QStringLiteral("4601"), VarNull(), byBarcode},
        {"producer's barcode", QStringLiteral("4602"), VarNull(), byMakerCode},
        {"producer's barcode closed to matching", QStringLiteral("4603"), VarNull(), byName},
        {"GTIN from its second character", VarNull(), QStringLiteral("04601"), byBarcode},
        {"unknown barcode", QStringLiteral("9999"), VarNull(), byName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, goods(QStringLiteral("НО ШПА  табл."), VarNull(), VarNull(), c.barcode, c.gtin)) << c.what;
    // No name, no match, even with a barcode.
    EXPECT_EQ(0, goods(VarNull(), VarNull(), VarNull(), QStringLiteral("4601")));
    // "%%" normalises to "-" and counts as no name, so the barcode 4601 is not enough even though
    // it belongs to an item.
    EXPECT_EQ(0, goods(QStringLiteral("%%"), VarNull(), VarNull(), QStringLiteral("4601")));

    // Disabled goods are never given, whichever way they would match.
    exec(QStringLiteral("update goods set isdisabled = 1"));
    // Saved while the goods are disabled, so that the look-up by glossary is tested against the
    // flag as well.
    exec(QStringLiteral("execute procedure save_glossary_goods('Спазмолитик', null, null, ?)"), {byName});
    for (const Case& c : cases)
        EXPECT_EQ(0, goods(QStringLiteral("Но-шпа табл"), VarNull(), VarNull(), c.barcode, c.gtin)) << c.what;
    EXPECT_EQ(0, goods(QStringLiteral("Спазмолитик"), VarNull(), VarNull(), VarNull()));
    exec(QStringLiteral("update goods set isdisabled = 0 where id = ?"), {byName});
    // The same entry works once the goods are enabled, which proves that the 0 above came from the
    // flag and not from a missing entry.
    EXPECT_EQ(byName, goods(QStringLiteral("Спазмолитик"), VarNull(), VarNull(), VarNull()));

    // A name with a producer matches goods of that producer only.
    const qint64 maker = id(QStringLiteral("insert into producers (name) values ('Хиноин') returning id"));
    // Two items now have the same name and differ only in the producer.
    const qint64 made = id(QStringLiteral("insert into goods (name, id_producers) values ('Но-шпа табл', ?) returning id"), {maker});
    EXPECT_EQ(made, goods(QStringLiteral("но-шпа табл"), QStringLiteral("ЗАО Хиноин"), VarNull(), VarNull()));
    // Without a producer the look-up gives the item that has none, not the one made by Хиноин.
    EXPECT_EQ(byName, goods(QStringLiteral("но-шпа табл"), VarNull(), VarNull(), VarNull()));
    // An unknown producer gives no match; the look-up does not fall back to the name alone.
    EXPECT_EQ(0, goods(QStringLiteral("но-шпа табл"), QStringLiteral("Другой"), VarNull(), VarNull()));
}

// The normal form as the rule states it: upper case, Ё as Е, every run of characters other than
// Cyrillic and Latin capitals and digits one blank, trimmed, "-" for nothing; with legal forms, their
// words dropped.
QString ReferenceNormalForm(const QString& name, bool dropForms)
{
    // The forms are written in capitals because words are compared with them after toUpper. The
    // list mixes Cyrillic and Latin words.
    static const QStringList forms = QStringLiteral("ООО ОАО ЗАО ПАО АО ИП ТОО НПО LTD LLC INC GMBH AG SA").split(u' ');
    QString upper = name.toUpper();
    // Ё lies outside the range А to Я in Unicode, so without this step it would split the word:
    // Ёлка would become ЛКА.
    upper.replace(u'Ё', u'Е');
    QStringList words;
    QString word;
    // The extra blank at the end closes the last word, which would otherwise be lost.
    for (const QChar c : upper + u' ') {
        if ((c >= u'А' && c <= u'Я') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            word += c;
        } else if (!word.isEmpty()) {
            // Only a whole word is dropped: ЗАОКСКИЙ stays although it begins with ЗАО, while
            // "АО-АО" splits into two legal forms and ends as "-".
            if (!dropForms || !forms.contains(word))
                words << word;
            word.clear();
        }
    }
    return words.isEmpty() ? QStringLiteral("-") : words.join(u' ');
}

// Compares the database normalisers with ReferenceNormalForm, first on texts chosen for their edge
// cases and then on 400 random ones. A change to the rule has to be made on both sides, or this
// test fails.
TEST_F(NameMatchingSqlTest, NormalisersAgreeWithTheRuleOnAnyText)
{
    // Every way through the normaliser: texts already in normal form, punctuation that whole-text
    // replaces remove, signs left for the walk over characters, legal forms inside and beside words.
    QStringList texts = {QStringLiteral("АСПИРИН КАРДИО 100МГ"), QStringLiteral("Аспирин Кардио, табл. п/о 100мг №28"),
                         QStringLiteral("Но-шпа {форте} <40мг> =20= ?&@#$^`|~"), QStringLiteral("Вода\u00a0очищ.\t–\r\n1л…"),
                         QStringLiteral("ЗАОКСКИЙ SANOFI АОРТА"), QStringLiteral("Фарм ЗАО Завод sa"), QStringLiteral("АО-АО"),
                         QStringLiteral("ёжик Ёлкин"), QStringLiteral("  "), QStringLiteral("«»"), QString(QStringLiteral("аб, ")).repeated(249)};
    const QString alphabet = QStringLiteral(" .,;:-/()[]{}<>\"'%*+=!?№«»–—…°\u00a0\t\n\r_\\|&@#$^`~0123456789abcxyzABCXYZ"
                                            "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    // Whole pieces raise the chance of legal forms and double blanks, which single random
    // characters would seldom produce.
    const QStringList pieces = {QStringLiteral(" ООО "), QStringLiteral("ао "), QStringLiteral(" SA"), QStringLiteral("Gmbh,"),
                                QStringLiteral("  "), QStringLiteral("табл."), QStringLiteral("№10")};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(36);
    for (int i = 0; i < 400; ++i) {
        QString text;
        // A text takes 0 to 39 draws, so it may be empty. Three draws in four add one character,
        // the fourth a whole piece.
        for (int n = int(random() % 40); n > 0; --n)
            text += random() % 4 ? QString(alphabet[int(random() % alphabet.size())]) : pieces[int(random() % pieces.size())];
        texts << text;
    }
    for (const QString& text : texts) {
        // Here the normaliser is called as a function on the single row of rdb$database, whereas
        // the first test selects from a procedure of the same name.
        EXPECT_EQ(ReferenceNormalForm(text, false), value(QStringLiteral("select get_normalize_name_goods(?) from rdb$database"), {text}).toString())
            << text.toStdString();
        EXPECT_EQ(ReferenceNormalForm(text, true), value(QStringLiteral("select get_normalize_name_producer(?) from rdb$database"), {text}).toString())
            << text.toStdString();
    }
}

TEST_F(NameMatchingSqlTest, TheWordIndexFollowsTheGoodsNames)
{
    const qint64 g = id(QStringLiteral("insert into goods (name) values ('Аспирин кардио табл') returning id"));
    // Reads the indexed words in the order they have in the name, so the comparisons below check
    // the numbering as well as the words.
    auto words = [&] {
        QStringList out;
        for (const QVariant& w : DM->QueryValuesRows(QStringLiteral("select w.name from goods_words_ref r join goods_words w on w.id = r.id_goods_words "
                                                                    "where r.id_goods = ? order by r.word_number"),
                                                     {g}))
            out << w.toString();
        return out;
    };
    // Must come before the first call of words(), which queries through DM. The goods were
    // inserted earlier, so their words do not depend on this call.
    ConnectDM();
    EXPECT_EQ((QStringList{QStringLiteral("АСПИРИН"), QStringLiteral("КАРДИО"), QStringLiteral("ТАБЛ")}), words());
    exec(QStringLiteral("update goods set name = 'Кардио-магнил' where id = ?"), {g});
    // КАРДИО was the second word and is now the first, so the numbering is rebuilt; the words no
    // longer in the name are gone.
    EXPECT_EQ((QStringList{QStringLiteral("КАРДИО"), QStringLiteral("МАГНИЛ")}), words());
    exec(QStringLiteral("delete from goods where id = ?"), {g});
    // Deleting the goods also removes their references to words. The words themselves are not
    // checked.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from goods_words_ref where id_goods = ?"), {g}).toInt());
}

// Writes stale normal forms past the triggers, shows that a look-up misses them, then runs the
// check and compares its report with the repaired rows.
TEST_F(NameMatchingSqlTest, TheCheckRepairsStaleNormalisedNames)
{
    const qint64 g = id(QStringLiteral("insert into goods (name) values ('Парацетамол') returning id"));
    const qint64 c = id(QStringLiteral("insert into countries (name) values ('Индия') returning id"));
    // Stale forms, as an older normaliser left them; the triggers are bypassed by a direct write.
    exec(QStringLiteral("alter trigger goods_biu_norm inactive"));
    exec(QStringLiteral("alter trigger countries_biu_norm inactive"));
    // Both the lower-case form and the hash are wrong, so a look-up by normalised name cannot find
    // these goods.
    exec(QStringLiteral("update goods set name_norm = 'парацетамол', name_norm_hash = 1 where id = ?"), {g});
    exec(QStringLiteral("update countries set name_norm = 'ИНДИЯ!' where id = ?"), {c});
    // The triggers are switched on again before the check runs, so that later writes are
    // normalised as usual.
    exec(QStringLiteral("alter trigger goods_biu_norm active"));
    exec(QStringLiteral("alter trigger countries_biu_norm active"));
    // Two glossary entries that become one: the second goes.
    exec(QStringLiteral("alter trigger countries_glossary_biu_norm inactive"));
    exec(QStringLiteral("insert into countries_glossary (name, id_countries) values ('INDIA', ?)"), {c});
    // With the trigger off both spellings are stored as written. Both normalise to INDIA, so
    // repairing the second would duplicate the first, and the check deletes it.
    exec(QStringLiteral("insert into countries_glossary (name, id_countries) values ('india', ?)"), {c});
    exec(QStringLiteral("alter trigger countries_glossary_biu_norm active"));
    // The miss before the check proves that the match found after it is due to the repair.
    EXPECT_EQ(0, goods(QStringLiteral("парацетамол"), VarNull(), VarNull(), VarNull()));

    const QStringList rows = check();
    // Stops the test here when there are no rows, as last() below needs a list that is not empty.
    ASSERT_FALSE(rows.isEmpty());
    // Each of these lines gives the step out of 22 and, after the slash, the number of rows it
    // dealt with: one country here.
    EXPECT_TRUE(rows.contains(QStringLiteral("1/22 нормализации в странах  /1"))) << qPrintable(rows.join(u'\n'));
    EXPECT_TRUE(rows.contains(QStringLiteral("2/22 глоссарии в странах  /1"))) << qPrintable(rows.join(u'\n'));
    EXPECT_TRUE(rows.contains(QStringLiteral("13/22 нормализации в товарах  /1"))) << qPrintable(rows.join(u'\n'));
    EXPECT_TRUE(rows.contains(QStringLiteral("22/22 Проверка корректности функции get_normalizename_goods: 0 найдено. ")));
    // The totals add up the steps: one country and one goods name changed make 2, and the
    // duplicate India entry is the 1 deleted.
    EXPECT_EQ(QStringLiteral("Операция проверки нормализованных строк завершена, изменено строк: 2, удалено в глоссариях: 1, "
                             "ошибок нормализации: 0"),
              rows.last());
    EXPECT_EQ(QStringLiteral("ПАРАЦЕТАМОЛ"), value(QStringLiteral("select name_norm from goods where id = ?"), {g}).toString());
    // The look-up that gave 0 before the check now finds the goods by the repaired form.
    EXPECT_EQ(g, goods(QStringLiteral("парацетамол"), VarNull(), VarNull(), VarNull()));
    EXPECT_EQ(QStringLiteral("ИНДИЯ"), value(QStringLiteral("select name_norm from countries where id = ?"), {c}).toString());
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from countries_glossary")).toInt());
    // A second run finds nothing more to do.
    EXPECT_EQ(QStringLiteral("Операция проверки нормализованных строк завершена, изменено строк: 0, удалено в глоссариях: 0, "
                             "ошибок нормализации: 0"),
              check().last());
}

} // namespace
