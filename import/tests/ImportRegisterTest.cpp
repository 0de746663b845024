// Registration of the import window's rows in our books: without dialogs, through the matcher's
// dialog, and creating the missing codes.
#include "import/ImportInvoiceForm.h"
#include "import/ImportRegister.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "gui/Forms.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/FindCodeUnit.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks that the names in the import window's rows are turned into the codes of our goods,
// producers, countries and bodies. The tests fill the form's table through row(), call one of the
// form's handlers, and then look at the codes, the form's counters or the notices. Rows are
// numbered from 1 in the order they were added. The current row of the table is shared by the form
// and the helpers, so reading a row also moves the form's cursor. hints() empties the list it
// returns, so a later call sees just the notices shown since.
class ImportRegisterTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        ImportWindowTest::SetUp();
        form = std::make_unique<TImportInvoiceForm>();
        // The constructor leaves the table closed; CreateTable() has to run before row() can
        // append anything.
        EXPECT_FALSE(form->Table()->Active());
        form->CreateTable();
    }
    void TearDown() override
    {
        // The form goes before the base class takes down what it set up, the reverse of the order
        // in SetUp.
        form.reset();
        ImportWindowTest::TearDown();
    }
    // Appends a row: name, producer, country, certifying body, analysing body, VAT.
    void row(const QString& Name, const QString& Producer, const QString& Country = QString(),
             const QString& Certif = QString(), const QString& Analize = QString(), int NDS = 0)
    {
        // Omitted names are written as empty strings, while the ID_ fields are not written here at
        // all and so are null until a registration fills them.
        TDataSet* t = form->Table();
        t->Append();
        t->FieldByName(QStringLiteral("NAME"))->SetAsString(Name);
        t->FieldByName(QStringLiteral("NAME_PRODUCER"))->SetAsString(Producer);
        t->FieldByName(QStringLiteral("NAME_COUNTRY"))->SetAsString(Country);
        t->FieldByName(QStringLiteral("NAME_CERTIFICATE"))->SetAsString(Certif);
        t->FieldByName(QStringLiteral("NAME_ANALIZE"))->SetAsString(Analize);
        t->FieldByName(QStringLiteral("NDS"))->SetAsInteger(NDS);
        t->Post();
    }
    // "ID_GOODS;ID_PRODUCERS;ID_COUNTRIES;ID_CERTIFIERS;ID_CERTIFIERS_ANALIZE" of row N (from 1).
    QVariantList ids(int N)
    {
        // The cursor stays on row N afterwards, so a check of the form's own position must come
        // before this call.
        TDataSet* t = form->Table();
        t->SetRecNo(N);
        QVariantList list;
        for (const char* f : {"ID_GOODS", "ID_PRODUCERS", "ID_COUNTRIES", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE"}) {
            TField* field = t->FieldByName(QString::fromLatin1(f));
            // A null code becomes an invalid QVariant, which keeps "not matched" distinct from a
            // code of 0.
            list << (field->IsNull() ? QVariant() : QVariant(field->AsLargeInt()));
        }
        return list;
    }
    QString text(int N, const char* Field)
    {
        form->Table()->SetRecNo(N);
        return form->Table()->FieldByName(QString::fromLatin1(Field))->AsString();
    }
    std::unique_ptr<TImportInvoiceForm> form;
};

TEST_F(ImportRegisterTest, WithoutDialogsKnownNamesAreMatchedAndTheRestCounted)
{
    // Every name of this row is in the books. The same body stands in both roles, so code 20 is
    // expected twice.
    row(QStringLiteral("Аспирин"), QStringLiteral("Байер"), QStringLiteral("Германия"), QStringLiteral("Росстандарт"),
        QStringLiteral("Росстандарт"));
    row(QStringLiteral("Неизвестный"), QStringLiteral("  "));
    row(QStringLiteral("Новый товар"), QStringLiteral("Новый завод"), QString(), QStringLiteral("Новый орган"));
    // The flag is off on purpose: the handler has to do without dialogs by itself and leave the
    // flag off when it ends.
    form->FNoDialog = false;
    int dialogs = 0;
    // The answerer counts dialogs instead of showing them. It refers to the local counter, so the
    // previous answerer is put back as soon as the run is over.
    const TModalAnswerer old = SetModalAnswerer([&](QDialog*) {
        ++dialogs;
        return 1;
    });
    form->NRegAllWithoutDialogClick();
    SetModalAnswerer(old);
    EXPECT_EQ(0, dialogs);
    EXPECT_FALSE(form->FNoDialog);
    EXPECT_FALSE(form->FStopped());
    EXPECT_EQ((QVariantList{100, 10, 5, 20, 20}), ids(1));
    EXPECT_EQ(QStringLiteral("Аспирин|Байер|Германия|Росстандарт"),
              text(1, "NAME_THIS") + u'|' + text(1, "NAME_PRODUCER_THIS") + u'|' + text(1, "NAME_COUNTRY_THIS") + u'|'
                  + text(1, "NAME_ANALIZE_THIS"));
    // A blank producer is never sent to the matcher, so not counted; goods of rows 2 and 3 and the
    // producer and body of row 3 are.
    EXPECT_EQ(1, form->PassProducerC());
    EXPECT_EQ(2, form->PassNNC());
    EXPECT_EQ(1, form->PassSertifC());
    EXPECT_EQ(0, form->PassAnalizeC());
    // The total over the books: 1 producer + 2 goods + 1 certifying body + 0 analysing bodies = 4.
    EXPECT_EQ(4, form->AnalyseAllBooks());
    EXPECT_TRUE(hints().isEmpty());
}

TEST_F(ImportRegisterTest, CreatingMissingCodesAddsCountriesProducersGoodsAndBodies)
{
    // A row known to the books but without bodies: its last two codes must stay null, as an empty
    // name creates nothing.
    row(QStringLiteral("Аспирин"), QStringLiteral("Байер"), QStringLiteral("Германия"));
    // Unknown goods with no producer, and a VAT of 10 that has to reach the new goods record.
    row(QStringLiteral("Неизвестный"), QString(), QString(), QString(), QStringLiteral("Лаборатория"), 10);
    row(QStringLiteral("Новый товар"), QStringLiteral("Новый завод"), QStringLiteral("Бразилия"), QStringLiteral("Росстандарт"));
    form->FNoDialog = true;
    form->NNewCodesClick();
    // The run puts the cursor back on the first row. This is checked first because ids() would
    // move it.
    EXPECT_EQ(1, form->Table()->RecNo());
    EXPECT_EQ((QVariantList{100, 10, 5, QVariant(), QVariant()}), ids(1));
    const QVariantList second = ids(2);
    EXPECT_EQ((QVariantList{QStringLiteral("Неизвестный"), 10}),
              dm->QueryValues(QStringLiteral("select name, nds from goods where id = ?"), {second.at(0)}));
    // Element 4 is the analysing body; it is created in the same certifiers table that holds the
    // certifying ones.
    EXPECT_EQ(QStringLiteral("Лаборатория"),
              value(QStringLiteral("select name from certifiers where id = ?"), {second.at(4)}).toString());
    // The country our book lacked is created first and the new producer linked to it.
    const QVariantList third = ids(3);
    EXPECT_EQ((QVariantList{QStringLiteral("Новый завод"), QStringLiteral("Бразилия")}),
              dm->QueryValues(QStringLiteral("select p.name, c.name from producers p join countries c on c.id = p.id_countries "
                                             "where p.id = ?"),
                              {third.at(1)}));
    EXPECT_EQ(third.at(2), value(QStringLiteral("select id from countries where name = 'Бразилия'")));
    EXPECT_EQ(QStringLiteral("Новый товар"), text(3, "NAME_THIS"));
    // This body was in the book already, so its code 20 is reused and no second record is made.
    EXPECT_EQ(20, third.at(3).toLongLong());
    // The notice is shown also without dialogs; a second run finds everything and creates nothing.
    EXPECT_EQ(QStringList{QStringLiteral("Регистрация|Регистрация с автоматическтими добавлениями кодов завершена.")}, hints());
    // Counted after the first run, so the two new goods are included and the second run must leave
    // the number as it is.
    const qint64 goods = count(QStringLiteral("goods"));
    form->NNewCodesClick();
    EXPECT_EQ(goods, count(QStringLiteral("goods")));
}

TEST_F(ImportRegisterTest, TheDialogsSkippedRowsAreCountedAndAStopEndsTheRun)
{
    // Three rows with different unknown producers, hence three dialogs in the producers' run.
    for (const char* p : {"Завод 1", "Завод 2", "Завод 3"})
        row(QStringLiteral("Нет такого"), QString::fromUtf8(p));
    QStringList asked;
    TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        asked << QString::fromLatin1(d->metaObject()->className());
        return 5; // "Пропуск (ESC)"
    });
    form->NRegProducerClick();
    // Answer 5 passes over one row and lets the run go on; the three skipped rows then appear as
    // the number in the closing notice.
    EXPECT_EQ(3, asked.size());
    EXPECT_EQ(QStringList{QStringLiteral("Регистрация|Регистрация производителей завершена (пропущено 3 позиций) ")}, hints());

    // A stop in the dialog ends the whole run without its notice.
    asked.clear();
    // The returned answerer is dropped here because it is this test's own first one; the one to
    // restore is still in old.
    SetModalAnswerer([&](QDialog* d) {
        asked << QString::fromLatin1(d->metaObject()->className());
        return 2;
    });
    form->NRegAllClick();
    SetModalAnswerer(old);
    EXPECT_TRUE(form->FStopped());
    // One dialog for three rows: after answer 2 neither the other rows nor the other books are
    // asked about.
    EXPECT_EQ(1, asked.size());
    EXPECT_TRUE(hints().isEmpty());
}

TEST(ImportRegisterText, TheSkippedPart)
{
    // With nothing skipped the part is empty, so a notice can append it without a condition.
    // Otherwise it brings its own spaces on both sides, and the wording is the same for 1 and 12.
    EXPECT_EQ(QString(), TImportRegistration::SkippedText(0));
    EXPECT_EQ(QStringLiteral(" (пропущено 1 позиций) "), TImportRegistration::SkippedText(1));
    EXPECT_EQ(QStringLiteral(" (пропущено 12 позиций) "), TImportRegistration::SkippedText(12));
}

TEST_F(ImportRegisterTest, GoodsByArticle)
{
    row(QStringLiteral("Товар с артикулом"), QString());
    row(QStringLiteral("Без артикула"), QString());
    // row() leaves the cursor on the row added last, so it is moved back to give the article to
    // row 1.
    form->Table()->First();
    form->Table()->Edit();
    // The spaces around the article must not prevent the match.
    form->Table()->FieldByName(QStringLiteral("Article"))->SetAsString(QStringLiteral(" ART-1 "));
    form->Table()->Post();
    form->FNoDialog = true;
    form->ActionRegArticlesExecute();
    // The row named neither producer nor country: codes 10 and 5 come along with the goods found
    // by the article.
    EXPECT_EQ((QVariantList{100, 10, 5, QVariant(), QVariant()}), ids(1));
    EXPECT_EQ((QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}), ids(2));
}

} // namespace
