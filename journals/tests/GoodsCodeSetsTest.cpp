// Goods-code sets: the condition of a list run against real goods, saving and loading sets, the
// list's editing rules and the bad-series report writer.
#include "journals/tests/InJournalFixture.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "journals/GoodsCodeSets.h"
#include "journals/GoodsCodeSetsFrame.h"
#include "journals/JournalsLinks.h"

#include <QComboBox>
#include "platform/dataset/ClientDataSet.h"

namespace {

// One entry of a set as a test writes it. Zero and empty text mean that the field is left null, so
// that an entry can name its goods by id, by code or by name alone.
struct TEntry
{
    qint64 idGoods = 0;
    const char* code = "";
    const char* name = "";
};

} // namespace

// Works on the goods 101 to 106 of the journal fixture. list builds a set in memory and select
// runs the condition made from it, so that conditions are judged by the goods they find as well as
// by their text.
class GoodsCodeSetsTest : public InJournalTest
{
protected:
    // Builds the set in a dataset that the caller owns, with one posted row for each entry in the
    // given order.
    std::unique_ptr<TClientDataSet> list(const std::vector<TEntry>& entries)
    {
        std::unique_ptr<TClientDataSet> ds(CreateNNVarsDataset(*dm, nullptr));
        TControlsOff off(ds.get()); // as loaded: no clearing rules
        for (const TEntry& e : entries) {
            ds->Append();
            if (e.idGoods)
                ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(e.idGoods);
            if (*e.code)
                ds->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromUtf8(e.code));
            if (*e.name)
                ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(e.name));
            ds->Post();
        }
        // The dataset itself stays where it is when its pointer moves to the caller, so the
        // pointer given to off is still good when off is destroyed after the return value is made.
        return ds;
    }
    // Goods ids the condition selects.
    static QList<qint64> select(const TNNVarsFilter& f)
    {
        TFbTransaction tr(&db());
        TFbQuery q(&tr);
        // The condition is put in brackets because it may hold an "or" at its top level, which
        // would otherwise escape the limit on the ids. An empty filter adds nothing, since empty
        // brackets are not valid SQL. The fixed order lets the result be compared as a list.
        q.setSQL(QStringLiteral("select goods.id from goods where goods.id between 101 and 199") +
                 (f.IsEmpty() ? QString() : QStringLiteral(" and (") + f.SQL + u')') + QStringLiteral(" order by 1"));
        // Names and values are parallel lists: the value at i belongs to the name at i.
        for (int i = 0; i < f.ParamNames.size(); ++i)
            q.setParam(f.ParamNames[i], f.ParamValues[i]);
        QList<qint64> ids;
        for (q.execute(); !q.eof(); q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }
};

TEST_F(GoodsCodeSetsTest, ConditionSelectsTheGoodsOfTheEntries)
{
    // Plain entries widen the choice and negated ones narrow it: AB% finds 101 and 106, the id
    // adds 104, and !AB2% then filters the whole. Where there are negations alone, the choice
    // starts from all goods, so 103, 104 and 105 are left. An entry without a percent sign is
    // compared as a whole. The text with quotes and "or" finds nothing, because it is looked up as
    // a code and does not become part of the SQL.
    const struct
    {
        const char* what;
        std::vector<TEntry> entries;
        QList<qint64> ids;
    } cases[] = {
        {"empty list: no condition", {}, {101, 102, 103, 104, 105, 106}},
        {"an id or a code prefix, less a negated prefix",
         {{0, "AB%", ""}, {0, "!AB2%", ""}, {104, "", ""}}, {101, 104, 106}},
        {"negations only: everything else", {{0, "!AB%", ""}, {0, "", "!%ТАБ."}}, {103, 104, 105}},
        {"exact codes", {{0, "AB100", ""}, {0, "XY2", ""}}, {101, 105}},
        {"negated exact code", {{0, "!XY1", ""}}, {101, 102, 103, 105, 106}},
        {"a name compared upper-cased", {{0, "", "аспирин таб."}}, {101}},
        {"name pattern", {{0, "", "а%таб."}}, {101, 102}},
        {"negated name with a quote", {{0, "", "!вата o'brien"}}, {101, 102, 103, 104, 106}},
        {"name with a quote", {{0, "", "Вата O'Brien"}}, {105}},
        {"code with a quote is a plain value", {{0, "X' or '1'='1", ""}}, {}},
        {"\"*\" is no wildcard", {{0, "AB*", ""}}, {106}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = list(c.entries);
        const TNNVarsFilter f = GetNNVarsSQLFilter(QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                                   QStringLiteral("goods.name"), ds.get());
        // The goods are compared and not the SQL text, so the wording of a condition may change as
        // long as it selects the same; the text is printed on failure.
        EXPECT_EQ(select(f), c.ids) << f.SQL.toStdString();
        EXPECT_FALSE(f.SQL.contains(u'\'')) << "texts are bound, never spliced";
    }
}

TEST_F(GoodsCodeSetsTest, ConditionShape)
{
    auto ds = list({{0, "AB%", ""}, {0, "!AB2%", ""}, {104, "", ""}});
    const TNNVarsFilter f = GetNNVarsSQLFilter(QStringLiteral("iir.id_goods"), QStringLiteral("goods.code"),
                                               QStringLiteral("goods.name"), ds.get());
    // The id goes into the text as a number, while the codes become numbered parameters. The two
    // plain entries share one bracket joined by "or", and the negated one is joined by "and"
    // outside it, so it would also drop goods named by id. The exclamation mark turns into "not
    // like" and is gone from the bound value AB2%.
    EXPECT_EQ(f.SQL, QStringLiteral("(iir.id_goods in (104) or (goods.code like :NNV_C1)) and "
                                    "(goods.code not like :NNV_C2)"));
    EXPECT_EQ(f.ParamValues, (QVariantList{QStringLiteral("AB%"), QStringLiteral("AB2%")}));

    // Each record leaves one of the three field names empty, and the error has to name that one.
    const struct { QString id, code, name, error; } errors[] = {
        {{}, QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("Не указано имя поля ID")},
        {QStringLiteral("i"), {}, QStringLiteral("n"), QStringLiteral("Не указано имя поля CODE")},
        {QStringLiteral("i"), QStringLiteral("c"), {}, QStringLiteral("Не указано имя поля NAME")},
    };
    for (const auto& e : errors)
        EXPECT_EQ(message([&] { GetNNVarsSQLFilter(e.id, e.code, e.name, ds.get()); }), e.error);
    EXPECT_EQ(message([] { GetNNVarsSQLFilter(QStringLiteral("i"), QStringLiteral("c"), QStringLiteral("n"), nullptr); }),
              QStringLiteral("Не указан датасет в функции GetSQLFilter"));
}

TEST_F(GoodsCodeSetsTest, EditingRulesAndCurrentName)
{
    // Taken straight from CreateNNVarsDataset and not from list, which switches the editing rules
    // off while it fills the rows.
    std::unique_ptr<TClientDataSet> ds(CreateNNVarsDataset(*dm, nullptr));
    ds->Append();
    ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(101);
    // Typing a code puts it in upper case and clears the id set just before, so that the entry has
    // one way of naming its goods. After Post the current name is found by the code: AB100 is
    // goods 101.
    ds->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("ab100"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("AB100"));
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull());
    ds->Post();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME_CURRENT"))->AsString(), QStringLiteral("Аспирин таб."));

    ds->Edit();
    // The same rule from the other side: a typed name clears the code.
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("бинт%"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("БИНТ%"));
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("CODE"))->IsNull());
    ds->Post();

    ds->Append();
    // A pattern stands for no single goods, so the current name shows a fixed text in its place.
    ds->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("ab*"));
    ds->Post();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME_CURRENT"))->AsString(), QStringLiteral("<Шаблон>"));
    ds->Append();
    // Without a code or name, the current name is found by the id.
    ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(105);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME_CURRENT"))->AsString(), QStringLiteral("Вата O'Brien"));
}

TEST_F(GoodsCodeSetsTest, SaveLoadAndDelete)
{
    // One entry of each kind: a code pattern in lower case, an id, and a name with a quote, which
    // has to survive both saving and searching.
    auto ds = list({{0, "ab%", ""}, {105, "", ""}, {0, "", "Вата O'Brien"}});
    // An id of 0 asks for a new set, and the result is the id it was given; a later save with that
    // id changes the same set.
    const qint64 id = SaveNNVariant(*dm, 0, QStringLiteral("Набор 'первый'"), ds.get());
    ASSERT_NE(id, 0);
    EXPECT_EQ(FindNNVariant(*dm, QStringLiteral("Набор 'первый'")), id);
    const QList<TNNVariant> names = GetNNVarsNamesList(*dm);
    // The list of names begins with an item of id 0 that is no saved set, so one saved set makes
    // two items.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].ID, 0);
    EXPECT_EQ(names[1].ID, id);

    // The old row shows that loading replaces the contents: three rows are expected, not four. The
    // cursor then stands on the first of them.
    auto loaded = list({{0, "OLD", ""}});
    LoadNNVariant(*dm, id, loaded.get());
    ASSERT_EQ(loaded->RecordCount(), 3);
    EXPECT_EQ(loaded->FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("AB%"));
    EXPECT_EQ(loaded->FieldByName(QStringLiteral("NAME_CURRENT"))->AsString(), QStringLiteral("<Шаблон>"));
    loaded->Last();
    EXPECT_EQ(loaded->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("ВАТА O'BRIEN"));

    // A changed entry is updated, a removed one deleted, a new one inserted; saving twice keeps them.
    loaded->First();
    loaded->Edit();
    loaded->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("XY%"));
    loaded->Post();
    // The second row is the entry with id 105, so the set keeps its changed code and its name, and
    // gains the id 101.
    loaded->Next();
    loaded->Delete();
    loaded->Append();
    loaded->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(101);
    loaded->Post();
    EXPECT_EQ(SaveNNVariant(*dm, id, QStringLiteral("Набор 'первый'"), loaded.get()), id);
    // Inserting the added row once more would make the count below 4 and not 3.
    EXPECT_EQ(SaveNNVariant(*dm, id, QStringLiteral("Набор 'первый'"), loaded.get()), id);
    EXPECT_EQ(value(QStringLiteral("select count(*) from goods_collect_rows where id_goods_collect = ?"), {id}).toInt(), 3);
    auto again = list({});
    LoadNNVariant(*dm, id, again.get());
    const TNNVarsFilter f = GetNNVarsSQLFilter(QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                               QStringLiteral("goods.name"), again.get());
    // XY% finds 104 and 105, the new id adds 101, and the name finds 105 again, which is listed
    // once.
    EXPECT_EQ(select(f), (QList<qint64>{101, 104, 105}));

    // Once the set is gone, its name is not found, which gives 0, and the item with id 0 is left
    // in the list.
    DeleteNNVariant(*dm, id);
    EXPECT_EQ(FindNNVariant(*dm, QStringLiteral("Набор 'первый'")), 0);
    EXPECT_EQ(GetNNVarsNamesList(*dm).size(), 1);
}

TEST_F(GoodsCodeSetsTest, BadSeriesReportRow)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(10, 30));
    // The two numbers after the database are denominators, and their numerators 5 and 2 come much
    // later: 5/1 came in and 2/3 went out. The names are not passed but looked up by the ids, and
    // the country comes by way of producer 11.
    EXPECT_EQ(AddBadSeriesReportRow(*dm, 1, 3, QStringLiteral("Письмо №1"), 101, 21, 31, 11, 5, 2, when,
                                    QStringLiteral("S-01"), QString()), 0);
    // A row with as little as possible: the zero ids, the empty letter and the invalid date are to
    // be stored as nulls, while a zero quantity stays 0. The country is null as well, although a
    // producer is given.
    AddBadSeriesReportRow(*dm, 0, 0, QString(), 102, 0, 0, 12, 0, 0, QDateTime(), QStringLiteral("S-02"), QStringLiteral("x"));
    const QVariantList a = FIBQueryValues(
        QStringLiteral("select letter, name, seria, name_producer, name_supplier, quantity_in, quantity_in_dnmr, "
                       "quantity_out, quantity_out_dnmr, comments, date_doc, name_storage, id_goods, id_storage, "
                       "id_supplier, id_producer, id_country, name_country from bad_series_report where seria = 'S-01'"),
        {}, &db());
    // A fatal check, because the values are read by position below, in the order of the select
    // list.
    ASSERT_EQ(a.size(), 18);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Письмо №1"));
    EXPECT_EQ(a[1].toString(), QStringLiteral("Аспирин таб."));
    EXPECT_EQ(a[3].toString(), QStringLiteral("Байер"));
    EXPECT_EQ(a[4].toString(), QStringLiteral("Поставщик Протек"));
    EXPECT_EQ(a[5].toLongLong(), 5);
    EXPECT_TRUE(VarIsNull(a[6])) << "denominator 1 is stored as null";
    EXPECT_EQ(a[8].toInt(), 3);
    EXPECT_TRUE(VarIsNull(a[9]));
    EXPECT_EQ(a[10].toDateTime(), when);
    EXPECT_EQ(a[11].toString(), QStringLiteral("Склад Центр"));
    EXPECT_EQ(a[16].toLongLong(), 1);
    EXPECT_EQ(a[17].toString(), QStringLiteral("Германия"));
    const QVariantList b = FIBQueryValues(
        QStringLiteral("select letter, id_storage, id_supplier, id_country, name_country, date_doc, quantity_in "
                       "from bad_series_report where seria = 'S-02'"), {}, &db());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(VarIsNull(b[i])) << i;
    EXPECT_EQ(b[6].toLongLong(), 0);
}

TEST_F(GoodsCodeSetsTest, FrameSavesANewVariantTypedInTheEmptyItem)
{
    QWidget owner;
    auto* page = new QWidget(&owner);
    TNNVariantsFrame* frame = TNNVariantsFrame::CreateNNVars(*dm, page);
    // The frame sits two levels below owner, so the dataset is found through the whole tree of
    // children; an object without such a frame gives an error.
    EXPECT_EQ(TNNVariantsFrame::GetNNVarsDataset(&owner), frame->CDS);
    EXPECT_EQ(message([] { QObject none; TNNVariantsFrame::GetNNVarsDataset(&none); }),
              QStringLiteral("Не найден компонент TNNVariantsForm в функции GetNNVarsDataset"));
    // Takes the place of the question to the user; returning true means that a name was given.
    frame->AskName = [](QString& Name) {
        Name = QStringLiteral("Мой набор");
        return true;
    };
    frame->AddFromRefGoods(102);
    frame->SaveVariant();
    // The new set is also the selected item of the box, and that item's data holds its id.
    ASSERT_EQ(frame->EditNNVariants->currentText(), QStringLiteral("Мой набор"));
    const qint64 id = frame->EditNNVariants->currentData().toLongLong();
    EXPECT_NE(id, 0);
    EXPECT_TRUE(notices().contains(QStringLiteral("|Вариант Мой набор сохранен."))) << notices().join(u';').toStdString();
    // A name already taken is refused.
    EXPECT_FALSE(frame->NewVariant(QStringLiteral("Мой набор")));

    // Emptied first, so that the row found after LoadVariant has to come from the database.
    frame->CDS->EmptyDataSet();
    frame->LoadVariant();
    ASSERT_EQ(frame->CDS->RecordCount(), 1);
    EXPECT_EQ(frame->CDS->FieldByName(QStringLiteral("NAME_CURRENT"))->AsString(), QStringLiteral("Анальгин таб."));
    frame->DeleteVariant();
    EXPECT_EQ(FindNNVariant(*dm, QStringLiteral("Мой набор")), 0);
    // The deleted set leaves the box too; the empty item remains.
    EXPECT_EQ(frame->EditNNVariants->count(), 1);
}

// The journals reach the sets and the report writer through the program's links: the frame's list
// as one bracketed condition with its values, and a report row with its quantities as rationals.
TEST_F(GoodsCodeSetsTest, JournalsLinksGiveTheFramesConditionAndWriteReportRows)
{
    TJournalsLinks links;
    QWidget page;
    QWidget* frame = links.CreateFrame(&page);
    ASSERT_TRUE(qobject_cast<TNNVariantsFrame*>(frame));
    QList<QPair<QString, QVariant>> params;
    // An empty list gives an empty text, with no brackets, so that a caller can tell that there is
    // nothing to add.
    EXPECT_EQ(links.FilterSQL(frame, QStringLiteral("goods.id"), QStringLiteral("goods.code"), QStringLiteral("goods.name"),
                              params),
              QString());
    // The cast needs no check of its own, because the assertion above has confirmed the type.
    TClientDataSet* cds = static_cast<TNNVariantsFrame*>(frame)->CDS;
    for (const char* name : {"Аспирин%", "!%кардио%"}) {
        cds->Append();
        cds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(name));
        cds->Post();
    }
    const QString sql = links.FilterSQL(frame, QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                        QStringLiteral("goods.name"), params);
    EXPECT_TRUE(sql.startsWith(u'(') && sql.endsWith(u')')) << sql.toStdString();
    // The pairs are split back into the two parallel lists that select expects. Both conditions
    // are then compared by the goods they find, since their texts may differ in the outer
    // brackets.
    TNNVarsFilter f;
    f.SQL = sql;
    for (const auto& p : params) {
        f.ParamNames << p.first;
        f.ParamValues << p.second;
    }
    EXPECT_EQ(select(f), select(GetNNVarsSQLFilter(QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                                   QStringLiteral("goods.name"), cds)));

    TBadSeriesReportRow row;
    // Each rational is stored as two columns, so 5/3 is read back below as 5 and 3. Fields that
    // are not set here keep the defaults of the row type.
    row.QuantityIn = TRational(5, 3);
    row.QuantityOut = TRational(2, 3);
    row.Letter = QStringLiteral("Письмо №2");
    row.Seria = QStringLiteral("S-03");
    row.IdGoods = 101;
    row.IdProducers = 11;
    links.AddBadSeriesReportRows({row});
    const QVariantList a = FIBQueryValues(
        QStringLiteral("select letter, quantity_in, quantity_in_dnmr, quantity_out, quantity_out_dnmr "
                       "from bad_series_report where seria = 'S-03'"),
        {}, &db());
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Письмо №2"));
    EXPECT_EQ(a[1].toLongLong(), 5);
    EXPECT_EQ(a[2].toInt(), 3);
    EXPECT_EQ(a[3].toLongLong(), 2);
    EXPECT_EQ(a[4].toInt(), 3);
}
