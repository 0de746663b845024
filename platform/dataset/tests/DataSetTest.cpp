/*
 * Exercises an in-memory dataset from the caller's side: cursor, editing, events, conversions,
 * filters, indexes, searches, bookmarks, change log, calculated fields and signals. Each test
 * builds its own dataset, and many start from the same four records, so their expected lists rest
 * on the values and order in Sample. Data takes one path throughout: fields are defined,
 * CreateDataSet opens the storage, a record is appended or edited, its fields are set, and Post
 * commits it. Steps inside a test build on each other, since each check relies on the cursor
 * position, records and settings that the steps before it left.
 */
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/FilterExpression.h"

#include "testkit/Printers.h"
#include "testkit/StackThread.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// ID integer, NAME string(20), PRICE currency, QTY float, D date, FLAG boolean.
std::unique_ptr<TClientDataSet> MakeGoods()
{
    auto ds = std::make_unique<TClientDataSet>();
    // The last argument marks ID as required, so a Post without an ID is refused. The 0 is a size,
    // which an integer does not need, and is there to reach that argument.
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
    ds->FieldDefs().Add(QStringLiteral("QTY"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("D"), ftDate);
    ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    // The definitions have to be complete by now: this call turns them into storage and leaves the
    // dataset open and empty, ready for Append.
    ds->CreateDataSet();
    return ds;
}

// Appends one record and posts it, so the cursor ends on the new record, wherever the active index
// puts it. D and FLAG are never set and stay null, which the filter test relies on. The dataset
// must be open, with ID, NAME, PRICE and QTY writable.
void AddGoods(TDataSet& ds, int id, const QString& name, double price, double qty = 1)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(name);
    ds.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(price);
    ds.FieldByName(QStringLiteral("QTY"))->SetAsFloat(qty);
    ds.Post();
}

// Collects NAME from each visible record in the current order, so filters, ranges and indexes all
// show in the result. It really moves the cursor, which ends any edit in progress, and then
// returns to the starting record through a bookmark.
QStringList Names(TDataSet& ds)
{
    QStringList names;
    const TBookmark b = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        names << ds.FieldByName(QStringLiteral("NAME"))->AsString();
    // An empty dataset gives no usable bookmark, and going to an invalid one throws. In that case
    // the cursor stays where the walk ended.
    if (!b.IsEmpty() && ds.BookmarkValid(b))
        ds.GotoBookmark(b);
    return names;
}

// The four records are uneven on purpose of the checks: IDs are out of order, аспирин starts in
// lower case while Анальгин does not, two records share the price 30, and one has quantity 0.
// Changing a value or the order here changes expected results in many tests.
std::unique_ptr<TClientDataSet> Sample()
{
    auto ds = MakeGoods();
    AddGoods(*ds, 3, QStringLiteral("Цитрамон"), 12.5, 10);
    AddGoods(*ds, 1, QStringLiteral("аспирин"), 30, 2);
    AddGoods(*ds, 2, QStringLiteral("Анальгин"), 7.25, 0);
    AddGoods(*ds, 4, QStringLiteral("Бинт"), 30, 5);
    return ds;
}

// Switches the global FormatSettings to Russian for one scope and puts the old settings back on
// exit, also when an exception or a failed fatal assertion leaves the test early.
struct FormatGuard
{
    // The member initializer runs before the constructor body, so this copies the settings as they
    // were before the switch.
    TFormatSettings saved = FormatSettings;
    FormatGuard() { FormatSettings = TFormatSettings::Russian(); }
    ~FormatGuard() { FormatSettings = saved; }
};

} // namespace

TEST(DataSet, CursorMovesAndReportsEnds)
{
    auto ds = Sample();
    ds->First();
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->RecordCount(), 4);
    ds->Next();
    ds->Next();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // MoveBy returns the distance really covered. From record 3 of 4 only one step is left, so a
    // request for 5 returns 1, and hitting the end also sets Eof.
    EXPECT_EQ(ds->MoveBy(5), 1);   // stops at the last record
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 4);
    ds->Next();                    // Next at the end does not move
    EXPECT_EQ(ds->RecNo(), 4);
    ds->Prior();
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 3);
    // The same rule backwards: from record 3 only two steps are possible, so -10 yields -2 and Bof
    // becomes true.
    EXPECT_EQ(ds->MoveBy(-10), -2);
    EXPECT_TRUE(ds->Bof());
    ds->SetRecNo(4);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Бинт"));
    ds->Last();
    EXPECT_TRUE(ds->Eof());

    // An empty dataset is at both ends at once and has record number 0. Its fields can still be
    // read and give null, but Delete has no record to work on and throws.
    TClientDataSet empty;
    empty.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    empty.CreateDataSet();
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName(QStringLiteral("A"))->IsNull());
    EXPECT_THROW(empty.Delete(), Exception);
}

TEST(DataSet, EditStatesPostCancelAndInsertPosition)
{
    auto ds = Sample();
    ds->First();
    ds->Next();                                       // аспирин
    ds->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин УПСА"));
    // Modified has to be checked before Cancel, which restores the stored value and returns to
    // browse state.
    EXPECT_TRUE(ds->Modified());
    ds->Cancel();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("аспирин"));

    ds->Insert();                                     // before аспирин
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->RecordCount(), 4);                  // not counted until posted
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Йод"));
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 5);
    // The new record takes the place of the one the cursor was on: аспирин was number 2, so Йод
    // becomes 2 and аспирин moves to 3.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("Цитрамон"), QStringLiteral("Йод"), QStringLiteral("аспирин"),
                                       QStringLiteral("Анальгин"), QStringLiteral("Бинт")}));

    // Moving away posts a modified record and drops an untouched new one.
    ds->Edit();
    ds->FieldByName(QStringLiteral("QTY"))->SetAsFloat(7);
    ds->Next();
    ds->Prior();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->AsFloat(), 7.0);
    ds->Append();
    ds->First();
    EXPECT_EQ(ds->RecordCount(), 5);

    // Required field.
    ds->Append();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Без кода"));
    try {
        ds->Post();
        // FAIL returns from the test instead of throwing, so the handler below sees only the
        // exception from Post.
        FAIL() << "posted without a required value";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле 'ID' должно иметь значение"));
    }
    // A refused Post leaves the record open in insert state, so the user's input survives. It
    // takes an explicit Cancel to drop it, and the count then is still 5.
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 5);

    // Writing outside edit mode, unknown fields, read-only fields.
    EXPECT_THROW(ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")), Exception);
    try {
        ds->FieldByName(QStringLiteral("NOPE"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле 'NOPE' не найдено"));
    }
    ds->FieldByName(QStringLiteral("ID"))->SetReadOnly(true);
    ds->Edit();
    // The refused write does not end the edit, which is why the Cancel below is needed before the
    // deletions.
    EXPECT_THROW(ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(5), Exception);
    ds->Cancel();

    // Delete keeps the cursor on the record that followed.
    ds->First();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Йод"));
    // The last record has no follower, so deleting Бинт puts the cursor on the new last record,
    // Анальгин. With Цитрамон gone too, three of five records remain.
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Анальгин"));
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST(DataSet, EventsRunInThePlatformsOrder)
{
    auto ds = MakeGoods();
    QStringList log;
    // Builds a handler that appends its own name to the log. The log is captured by reference
    // because all handlers write to one list, whose order is what the test compares; the name
    // pointer is copied and refers to a string literal.
    auto note = [&log](const char* name) { return [&log, name](TDataSet*) { log << QString::fromLatin1(name); }; };
    ds->BeforeInsert = note("BeforeInsert");
    ds->AfterInsert = note("AfterInsert");
    ds->BeforePost = note("BeforePost");
    ds->AfterPost = note("AfterPost");
    ds->BeforeEdit = note("BeforeEdit");
    ds->AfterEdit = note("AfterEdit");
    ds->BeforeCancel = note("BeforeCancel");
    ds->AfterCancel = note("AfterCancel");
    ds->BeforeDelete = note("BeforeDelete");
    ds->AfterDelete = note("AfterDelete");
    ds->BeforeScroll = note("BeforeScroll");
    ds->AfterScroll = note("AfterScroll");
    // The handler runs inside Append, between BeforeScroll and AfterInsert, when the new record
    // can already be written.
    ds->OnNewRecord = [&log](TDataSet* d) {
        log << QStringLiteral("OnNewRecord");
        d->FieldByName(QStringLiteral("QTY"))->SetAsFloat(1);   // a default
    };

    ds->Append();
    EXPECT_FALSE(ds->Modified());   // defaults of OnNewRecord do not count as changes
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    ds->Post();
    ds->Edit();
    ds->Cancel();
    ds->Delete();
    // Append and Delete fire scroll events nested inside their own pair, because both change the
    // current record. Post, Edit and Cancel stay on the same record here and fire no scroll
    // events.
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforeInsert"), QStringLiteral("BeforeScroll"), QStringLiteral("OnNewRecord"),
                                QStringLiteral("AfterInsert"), QStringLiteral("AfterScroll"), QStringLiteral("BeforePost"),
                                QStringLiteral("AfterPost"), QStringLiteral("BeforeEdit"), QStringLiteral("AfterEdit"),
                                QStringLiteral("BeforeCancel"), QStringLiteral("AfterCancel"), QStringLiteral("BeforeDelete"),
                                QStringLiteral("BeforeScroll"), QStringLiteral("AfterDelete"), QStringLiteral("AfterScroll")}));

    // An exception in BeforePost keeps the record in edit mode.
    ds->BeforePost = [](TDataSet*) { throw Exception(QStringLiteral("нельзя")); };
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
    EXPECT_THROW(ds->Post(), Exception);
    EXPECT_EQ(ds->State(), dsInsert);

    // OnValidate rejects a value and the old one stays.
    TField* qty = ds->FieldByName(QStringLiteral("QTY"));
    // The handler reads the proposed value through the field itself: during validation AsFloat
    // gives -1, and after the exception the field shows its former value again. That value is 1,
    // the default set by OnNewRecord for this still unposted record.
    qty->OnValidate = [](TField* f) {
        if (f->AsFloat() < 0)
            throw Exception(QStringLiteral("Количество не может быть отрицательным"));
    };
    EXPECT_THROW(qty->SetAsFloat(-1), Exception);
    EXPECT_EQ(qty->AsFloat(), 1.0);
    int changes = 0;
    // Connected after the rejected write, so the count covers just the accepted change to 3 and
    // must be exactly 1.
    qty->OnChange = [&changes](TField*) { ++changes; };
    qty->SetAsFloat(3);
    EXPECT_EQ(changes, 1);
}

TEST(DataSet, FieldConversionsFollowThePlatformRules)
{
    // The expected texts below use a decimal comma and day.month.year dates, so they hold only
    // under the Russian settings.
    FormatGuard format;
    auto ds = MakeGoods();
    ds->Append();
    TField* id = ds->FieldByName(QStringLiteral("ID"));
    TField* name = ds->FieldByName(QStringLiteral("NAME"));
    TField* price = ds->FieldByName(QStringLiteral("PRICE"));
    TField* qty = ds->FieldByName(QStringLiteral("QTY"));
    TField* d = ds->FieldByName(QStringLiteral("D"));
    TField* flag = ds->FieldByName(QStringLiteral("FLAG"));

    // Nulls read as zero, empty, False, no date.
    EXPECT_TRUE(qty->IsNull());
    EXPECT_EQ(qty->AsInteger(), 0);
    EXPECT_EQ(qty->AsString(), QString());
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_FALSE(d->AsDateTime().isValid());
    EXPECT_TRUE(VarIsNull(qty->AsVariant()));

    // Both halves are needed to tell the rule apart from others: plain rounding up would turn 2.5
    // into 3, and truncation would turn 3.5 into 3.
    qty->SetAsFloat(2.5);
    EXPECT_EQ(qty->AsInteger(), 2);            // ties to even
    qty->SetAsFloat(3.5);
    EXPECT_EQ(qty->AsInteger(), 4);
    EXPECT_EQ(qty->AsString(), QStringLiteral("3,5"));
    qty->SetAsString(QStringLiteral("2.75"));  // either separator reads
    EXPECT_EQ(qty->AsFloat(), 2.75);
    qty->SetAsString(QString());                // an empty text clears a number
    EXPECT_TRUE(qty->IsNull());

    id->SetAsString(QStringLiteral(" 42 "));
    EXPECT_EQ(id->AsInteger(), 42);
    // The text was parsed on assignment, with the blanks around it ignored: the variant carries an
    // integer, not the string.
    EXPECT_EQ(id->AsVariant().metaType().id(), QMetaType::Int);
    try {
        id->SetAsString(QStringLiteral("4,2"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'4,2' не является целым числом"));
    }
    EXPECT_THROW(id->SetAsLargeInt(qint64(1) << 40), Exception);   // beyond a 32-bit field

    // Currency is held as a whole number of ten-thousandths, so 10,005 is stored as 100050. The
    // text form keeps the third decimal and does not round to two.
    price->SetAsString(QStringLiteral("10,005"));
    EXPECT_EQ(price->AsCurrency().raw(), 100050);
    EXPECT_EQ(price->AsString(), QStringLiteral("10,005"));

    name->SetAsString(QStringLiteral("Очень длинное название товара"));
    // The size counts characters, not bytes: the result has exactly 20 Cyrillic letters and
    // blanks, and the rest is cut off without an error.
    EXPECT_EQ(name->AsString(), QStringLiteral("Очень длинное назван"));   // size 20
    name->SetAsString(QStringLiteral("True"));
    EXPECT_TRUE(name->AsBoolean());
    // A number written to a string field is formatted with the current decimal separator and can
    // be read back as the same number.
    name->SetAsFloat(1.5);
    EXPECT_EQ(name->AsString(), QStringLiteral("1,5"));
    EXPECT_EQ(name->AsFloat(), 1.5);

    flag->SetAsString(QStringLiteral("true"));
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(flag->AsString(), QStringLiteral("True"));
    // The pair lists the text for true first and the text for false second. Input matches without
    // regard to case, so "нет" is accepted and reads back as "Нет", while text outside the pair
    // throws.
    flag->SetDisplayValues(QStringLiteral("Да;Нет"));
    flag->SetAsString(QStringLiteral("нет"));
    EXPECT_EQ(flag->AsString(), QStringLiteral("Нет"));
    EXPECT_THROW(flag->SetAsString(QStringLiteral("может быть")), Exception);

    d->SetAsString(QStringLiteral("15.01.2024"));
    EXPECT_EQ(d->AsDateTime(), QDateTime(QDate(2024, 1, 15), QTime(0, 0)));
    EXPECT_EQ(d->AsVariant().toDate(), QDate(2024, 1, 15));
    EXPECT_EQ(d->AsString(), QStringLiteral("15.01.2024"));
    d->SetAsDateTime(QDateTime(QDate(2024, 2, 1), QTime(13, 30)));   // a date field drops the time
    EXPECT_EQ(d->AsDateTime(), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    EXPECT_EQ(d->AsFloat(), 45323.0);   // days since 1899-12-30
    // The date has the right form but no such day exists, so it is rejected, not carried over into
    // March.
    EXPECT_THROW(d->SetAsString(QStringLiteral("31.02.2024")), Exception);

    // Post succeeds because the required ID still holds 42: the refused assignments above did not
    // clear it.
    ds->Post();
    EXPECT_EQ(name->AsString(), QStringLiteral("1,5"));
}

TEST(DataSet, FiltersByExpressionAndEvent)
{
    auto ds = Sample();
    struct Case { const char* filter; TFilterOptions options; QStringList names; };
    // Expected names are in storage order, as no index is set. A trailing * matches any ending,
    // unless foNoPartialCompare makes it an ordinary character, which no name contains. For PRICE
    // * QTY the four records give 125, 60, 0 and 150, so two exceed 100.
    const Case cases[] = {
        {"PRICE = 30", {}, {QStringLiteral("аспирин"), QStringLiteral("Бинт")}},
        {"[PRICE] >= 12.5 and QTY > 2", {}, {QStringLiteral("Цитрамон"), QStringLiteral("Бинт")}},
        {"NAME = 'А*'", {}, {QStringLiteral("Анальгин")}},
        {"NAME = 'А*'", foCaseInsensitive, {QStringLiteral("аспирин"), QStringLiteral("Анальгин")}},
        {"NAME = 'А*'", foNoPartialCompare, {}},
        {"upper(NAME) like '%ИН%'", {}, {QStringLiteral("аспирин"), QStringLiteral("Анальгин"), QStringLiteral("Бинт")}},
        {"ID in (1, 4) or not (QTY <> 0)", {}, {QStringLiteral("аспирин"), QStringLiteral("Анальгин"), QStringLiteral("Бинт")}},
        {"D is null and FLAG is null", {}, {QStringLiteral("Цитрамон"), QStringLiteral("аспирин"), QStringLiteral("Анальгин"), QStringLiteral("Бинт")}},
        {"PRICE * QTY > 100", {}, {QStringLiteral("Цитрамон"), QStringLiteral("Бинт")}},
    };
    for (const Case& c : cases) {
        // Filtering is off while options and text change, so each case takes effect with both
        // already in place and nothing left over from the case before.
        ds->SetFiltered(false);
        ds->SetFilterOptions(c.options);
        // The filter texts contain Cyrillic letters, so they have to be decoded as UTF-8.
        ds->SetFilter(QString::fromUtf8(c.filter));
        ds->SetFiltered(true);
        EXPECT_EQ(Names(*ds), c.names) << c.filter;
        EXPECT_EQ(ds->RecordCount(), c.names.size()) << c.filter;
    }
    // A bad filter is reported when its text is set, not later while records are tested: both an
    // incomplete expression and an unknown field name throw here.
    EXPECT_THROW(ds->SetFilter(QStringLiteral("PRICE >")), Exception);
    EXPECT_THROW(ds->SetFilter(QStringLiteral("NOSUCH = 1")), Exception);

    // A posted record that no longer passes leaves the view; the event filters too.
    ds->SetFilterOptions({});
    // Filtered is still true from the loop, so this text applies at once and First lands on
    // аспирин, the first record priced 30. Raising it to 31 leaves only Бинт.
    ds->SetFilter(QStringLiteral("PRICE = 30"));
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(31);
    ds->Post();
    EXPECT_EQ(Names(*ds), QStringList{QStringLiteral("Бинт")});
    ds->SetFilter(QString());
    ds->OnFilterRecord = [](TDataSet* d, bool& accept) { accept = d->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 1; };
    // Refresh rebuilds the view with the handler just assigned. Odd IDs pass, which are 3 and 1,
    // in storage order.
    ds->Refresh();
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("Цитрамон"), QStringLiteral("аспирин")}));
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST(DataSet, IndexOrderKeysAndRanges)
{
    auto ds = Sample();
    ds->First();
    ds->Next();   // аспирин stays current through re-indexing
    ds->SetIndexFieldNames(QStringLiteral("NAME"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("аспирин"));
    // Without case first, lower case before upper.
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("Анальгин"), QStringLiteral("аспирин"), QStringLiteral("Бинт"),
                                       QStringLiteral("Цитрамон")}));
    // The last argument names the fields to sort downwards, so prices fall while names still rise
    // among equal prices: аспирин comes before Бинт, both at 30.
    ds->AddIndex(QStringLiteral("byPrice"), QStringLiteral("PRICE;NAME"), {}, QStringLiteral("PRICE"));
    ds->SetIndexName(QStringLiteral("byPrice"));
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("аспирин"), QStringLiteral("Бинт"), QStringLiteral("Цитрамон"),
                                       QStringLiteral("Анальгин")}));
    EXPECT_EQ(ds->IndexFieldCount(), 2);
    // The index has two fields but one value is given, so the search matches on PRICE alone. A
    // value that is not present, such as 13, returns false.
    EXPECT_TRUE(ds->FindKey({12.5}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Цитрамон"));
    EXPECT_FALSE(ds->FindKey({13}));
    EXPECT_TRUE(ds->FindKey({}));   // no key values: the first record
    EXPECT_EQ(ds->RecNo(), 1);

    // A posted record moves to its place in the index.
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    // The first record by ID is аспирин with 1. With ID 10 it sorts after 2, 3 and 4, so its
    // record number becomes 4, and the cursor follows it there.
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("аспирин"));
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Ноль"));
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 1);

    // The IDs are now 0, 2, 3, 4 and 10. Range ends are included by default, which gives 2, 3 and
    // 4; with KeyExclusive both ends drop out and only 3 is left.
    ds->SetRange({2}, {4});
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("Анальгин"), QStringLiteral("Цитрамон"), QStringLiteral("Бинт")}));
    ds->SetKeyExclusive(true);
    ds->SetRange({2}, {4});
    EXPECT_EQ(Names(*ds), QStringList{QStringLiteral("Цитрамон")});
    ds->CancelRange();
    EXPECT_EQ(ds->RecordCount(), 5);

    // No record has ID 5, so the cursor goes to the next larger key, 10.
    ds->FindNearest({5});
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 10);
    ds->SetIndexFieldNames(QString());
    EXPECT_EQ(Names(*ds).first(), QStringLiteral("Цитрамон"));   // default order again
    // An index has to exist before it is selected by name; an unknown name is an error and does
    // not fall back to the default order.
    EXPECT_THROW(ds->SetIndexName(QStringLiteral("nope")), Exception);
}

TEST(DataSet, LocateAndLookup)
{
    auto ds = Sample();
    // The loop adds 295 records to the sample's four. Price equals the number and quantity
    // defaults to 1, so Товар 30 is a third record priced 30, after аспирин and Бинт.
    for (int i = 5; i < 300; ++i)   // enough rows for the hash look-up
        AddGoods(*ds, i, QStringLiteral("Товар %1").arg(i), i);
    ds->First();
    EXPECT_TRUE(ds->Locate(QStringLiteral("ID"), 2));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Анальгин"));
    EXPECT_TRUE(ds->Locate(QStringLiteral("ID"), QStringLiteral("250")));   // the key converts to the field's type
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Товар 250"));
    const int before = ds->RecNo();
    EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), 1000));
    EXPECT_EQ(ds->RecNo(), before);   // not found: the cursor stays

    // Text keys compare with case by default. The failed search is checked first to prove that the
    // option makes the difference in the next line.
    EXPECT_FALSE(ds->Locate(QStringLiteral("NAME"), QStringLiteral("АСПИРИН")));
    EXPECT_TRUE(ds->Locate(QStringLiteral("NAME"), QStringLiteral("АСПИРИН"), loCaseInsensitive));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_TRUE(ds->Locate(QStringLiteral("NAME"), QStringLiteral("Ана"), loPartialKey));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // Several key fields take a list of values in the same order, and all must match: of the three
    // records priced 30 only Бинт has quantity 5.
    EXPECT_TRUE(ds->Locate(QStringLiteral("PRICE;QTY"), QVariantList{30, 5}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Бинт"));
    // The first match in the current order wins.
    ds->SetIndexFieldNames(QStringLiteral("NAME"));
    EXPECT_TRUE(ds->Locate(QStringLiteral("PRICE"), 30));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("аспирин"));

    // Edits are found at once (the hash follows posted records).
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(777);
    ds->Post();
    EXPECT_TRUE(ds->Locate(QStringLiteral("ID"), 777));
    // This search has to fail after the ID was changed, and because a failed Locate does not move
    // the cursor, the Delete below still hits the record with 777.
    EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), 1));
    ds->Delete();
    EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), 777));

    const int rec = ds->RecNo();
    // Lookup returns a plain value for one result field, a list in the named order for several,
    // and null when nothing matches. Unlike Locate it never moves the cursor, which the last check
    // confirms.
    EXPECT_EQ(ds->Lookup(QStringLiteral("ID"), 3, QStringLiteral("NAME")).toString(), QStringLiteral("Цитрамон"));
    EXPECT_EQ(ds->Lookup(QStringLiteral("ID"), 3, QStringLiteral("NAME;QTY")).toList().at(1).toDouble(), 10.0);
    EXPECT_TRUE(VarIsNull(ds->Lookup(QStringLiteral("ID"), -5, QStringLiteral("NAME"))));
    EXPECT_EQ(ds->RecNo(), rec);
}

TEST(DataSet, BookmarksSurviveReorderingAndDieWithTheRecord)
{
    auto ds = Sample();
    ds->First();
    ds->Next();
    // Taken on аспирин in storage order. The bookmark identifies the record, not its position, so
    // it still leads there after the index changes the order.
    const TBookmark b = ds->GetBookmark();
    ds->SetIndexFieldNames(QStringLiteral("NAME"));
    ds->Last();
    ds->GotoBookmark(b);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("аспирин"));
    ds->First();
    // Bookmarks compare by place in the current order: Анальгин is first by name and аспирин
    // second, so the result is -1.
    EXPECT_EQ(ds->CompareBookmarks(ds->GetBookmark(), b), -1);
    ds->GotoBookmark(b);
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(b));
    // A new record may reuse the storage slot; the old bookmark must not find it.
    ds->SetLogChanges(false);
    // The stale bookmark must fail in both ways after these additions: BookmarkValid answers
    // false, and GotoBookmark throws instead of landing on another record.
    AddGoods(*ds, 8, QStringLiteral("Вата"), 1);
    AddGoods(*ds, 9, QStringLiteral("Пластырь"), 1);
    EXPECT_FALSE(ds->BookmarkValid(b));
    EXPECT_THROW(ds->GotoBookmark(b), Exception);
}

TEST(DataSet, ChangeLogUndoRevertMerge)
{
    auto ds = Sample();
    // The sample's own appends are logged as changes. Merging makes them the baseline, so the
    // counts below start at zero.
    ds->MergeChangeLog();
    EXPECT_EQ(ds->ChangeCount(), 0);
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Цитрамон П"));
    ds->Post();
    EXPECT_EQ(ds->UpdateStatus(), usModified);
    // OldValue is the value from the baseline.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->OldValue().toString(), QStringLiteral("Цитрамон"));
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Цитрамон ПП"));
    ds->Post();
    AddGoods(*ds, 5, QStringLiteral("Йод"), 3);
    EXPECT_EQ(ds->UpdateStatus(), usInserted);
    ds->First();
    ds->Next();
    ds->Delete();
    // Each posted change counts separately, even two edits of one record: two edits, one insert
    // and one delete make 4. The record count is 4 + 1 - 1, again 4.
    EXPECT_EQ(ds->ChangeCount(), 4);
    EXPECT_EQ(ds->RecordCount(), 4);

    // Changes are undone newest first. With true the cursor moves to the record affected, which is
    // why аспирин is current in the next check.
    EXPECT_TRUE(ds->UndoLastChange(true));   // the delete
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("аспирин"));
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_TRUE(ds->UndoLastChange(false));  // the insert
    EXPECT_EQ(ds->RecordCount(), 4);
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Цитрамон ПП"));
    // Undo takes back one step at a time, but RevertRecord takes this record back to its baseline,
    // dropping both edits from the log together.
    ds->RevertRecord();                      // both edits
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Цитрамон"));
    EXPECT_EQ(ds->ChangeCount(), 0);
    // With an empty log there is nothing to undo, and the call reports this by returning false.
    EXPECT_FALSE(ds->UndoLastChange(true));

    ds->Edit();
    ds->FieldByName(QStringLiteral("QTY"))->SetAsFloat(99);
    ds->Post();
    // The record is changed and then deleted, so CancelUpdates has to reverse both. It returns to
    // its old first place, with quantity 10 and not 99.
    ds->Delete();
    ds->CancelUpdates();
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("Цитрамон"), QStringLiteral("аспирин"), QStringLiteral("Анальгин"),
                                       QStringLiteral("Бинт")}));
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->AsFloat(), 10.0);

    // With the log off nothing is kept.
    ds->SetLogChanges(false);
    ds->Delete();
    AddGoods(*ds, 6, QStringLiteral("Вата"), 1);
    EXPECT_EQ(ds->ChangeCount(), 0);
    // The current record has just been added, yet it counts as unmodified, because the status
    // comes from the log.
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
}

TEST(DataSet, CalculatedAndLookupFields)
{
    // Declared before rows, so it is destroyed after it: the lookup field of rows keeps a plain
    // pointer to this dataset.
    TClientDataSet producers;
    producers.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    producers.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    producers.CreateDataSet();
    producers.AppendRecord({1, QStringLiteral("Фармстандарт")});
    producers.AppendRecord({2, QStringLiteral("Байер")});

    TClientDataSet rows;
    rows.AddField(QStringLiteral("ID_PRODUCER"), ftInteger);
    rows.AddField(QStringLiteral("PRICE"), ftCurrency);
    rows.AddField(QStringLiteral("QTY"), ftFloat);
    // Fields added directly replace the usual definitions, and CreateDataSet derives the stored
    // ones from them. SUMMA and PRODUCER have other kinds and take no storage.
    rows.AddField(QStringLiteral("SUMMA"), ftFloat, 0, fkCalculated);
    TField* producer = rows.AddField(QStringLiteral("PRODUCER"), ftString, 30, fkLookup);
    producer->LookupDataSet = &producers;
    // The lookup takes ID_PRODUCER from the current row, finds the record of producers whose ID
    // equals it, and shows that record's NAME.
    producer->KeyFields = QStringLiteral("ID_PRODUCER");
    producer->LookupKeyFields = QStringLiteral("ID");
    producer->LookupResultField = QStringLiteral("NAME");
    int calcRuns = 0;
    rows.OnCalcFields = [&calcRuns](TDataSet* d) {
        ++calcRuns;
        // The special state lets the handler write SUMMA although the dataset is not being edited.
        // It ends with the calculation, and the State check below expects browse again.
        EXPECT_EQ(d->State(), dsCalcFields);
        d->FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(d->FieldByName(QStringLiteral("PRICE"))->AsFloat()
                                                          * d->FieldByName(QStringLiteral("QTY"))->AsFloat());
    };
    rows.CreateDataSet();
    EXPECT_EQ(rows.FieldDefs().Count(), 3);   // calculated fields are not stored
    // The values fill the stored fields in order: producer 2, price 10.5, quantity 3, which makes
    // SUMMA 31.5 and the producer Байер.
    rows.AppendRecord({2, 10.5, 3});
    rows.AppendRecord({1, 2, 2});
    rows.First();
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 31.5);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("PRODUCER"))->AsString(), QStringLiteral("Байер"));
    EXPECT_EQ(rows.State(), dsBrowse);
    // Recalculated while editing.
    rows.Edit();
    rows.FieldByName(QStringLiteral("QTY"))->SetAsFloat(4);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 42.0);
    rows.FieldByName(QStringLiteral("ID_PRODUCER"))->SetAsInteger(1);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("PRODUCER"))->AsString(), QStringLiteral("Фармстандарт"));
    rows.Post();
    // Another row through a row scope, the cursor stays.
    {
        // The scope counts rows from 0, so 1 is the second record, with 2 * 2 = 4. RecNo counts
        // from 1 and is unchanged once the scope ends.
        TDataSet::TRowScope scope(&rows, 1);
        EXPECT_EQ(rows.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 4.0);
    }
    EXPECT_EQ(rows.RecNo(), 1);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 42.0);
    // Filters and locates see calculated values.
    EXPECT_TRUE(rows.Locate(QStringLiteral("PRODUCER"), QStringLiteral("Фармстандарт")));
    // The sums are now 42 and 4, so one record passes the filter.
    rows.SetFilter(QStringLiteral("SUMMA < 10"));
    rows.SetFiltered(true);
    EXPECT_EQ(rows.RecordCount(), 1);
    // Only that the handler ran is checked. How often it runs depends on how the dataset caches
    // its calculated values, so an exact number would tie the test to that.
    EXPECT_GT(calcRuns, 0);
}

TEST(DataSet, DisableControlsCountsAndResetsOnce)
{
    auto ds = Sample();
    int resets = 0, inserted = 0;
    QObject::connect(ds.get(), &TDataSet::dataSetReset, [&resets] { ++resets; });
    QObject::connect(ds.get(), &TDataSet::rowsInserted, [&inserted] { ++inserted; });
    // Calls nest: two disables need two enables. While the count is above zero, row signals are
    // held back, and the final enable sends a single reset in their place.
    ds->DisableControls();
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    AddGoods(*ds, 7, QStringLiteral("Вата"), 1);
    ds->EnableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    EXPECT_EQ(resets, 0);
    ds->EnableControls();
    // The surplus call must not leave a negative count, or the later DisableControls would fail to
    // disable anything.
    ds->EnableControls();   // below zero does nothing
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserted, 0);
    // With controls enabled again, an added record is reported by its own signal and causes no
    // reset.
    AddGoods(*ds, 8, QStringLiteral("Бинт 2"), 1);
    EXPECT_EQ(inserted, 1);
    ds->DisableControls();
    ds->EnableControls();   // nothing changed meanwhile: no reset
    EXPECT_EQ(resets, 1);
}

TEST(DataSet, AutoIncrementAndFieldLifetime)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("N"), ftAutoInc);
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 10);
    ds.CreateDataSet();
    // A null in the auto-increment field lets the dataset assign the number. The first record gets
    // 1 and the second 2, and the cursor is on the second when it is read.
    ds.AppendRecord({VarNull(), QStringLiteral("a")});
    ds.AppendRecord({VarNull(), QStringLiteral("b")});
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N"))->AsInteger(), 2);
    EXPECT_THROW(ds.AddField(QStringLiteral("X"), ftInteger), Exception);   // open
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);   // default fields go with the data
    EXPECT_THROW(ds.Open(), Exception);   // a closed client dataset has no data
}

// Large views sort on several threads; both paths must give the comparison's order.
class DataSetIndexOrder : public ::testing::TestWithParam<int>
{
};

// Fills a dataset with generated texts and compares its index order with std::stable_sort over the
// same rows. Records are told apart by N, so the index must also keep equal texts in the order
// they were added, not merely sort the texts correctly.
TEST_P(DataSetIndexOrder, MatchesTheTextComparison)
{
    const int rowCount = GetParam();
    // Long shared prefixes, case and Ё variants, empty texts and nulls.
    const QStringList pieces{QStringLiteral("Парацетамол"), QStringLiteral("парацетамол"), QStringLiteral("Ёж"),
                             QStringLiteral("еж"), QStringLiteral("Еж"), QStringLiteral(""), QStringLiteral("A"),
                             QStringLiteral("a"), QStringLiteral(" 500мг"), QStringLiteral("табл.")};
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 100);
    ds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    quint32 seed = 12345;
    // A fixed seed and unsigned 32-bit arithmetic, which wraps by definition, give the same
    // sequence on every run, so a failure can be repeated. The result lies between 0 and 32767.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    std::vector<std::pair<QVariant, int>> rows;
    for (int i = 0; i < rowCount; ++i) {
        QString s;
        // Zero to three pieces are joined. The longest possible text is 3 * 11 = 33 characters,
        // well within the field's 100, so no text is cut and the stored value equals the one kept
        // in rows.
        const int parts = int(next() % 4);
        for (int k = 0; k < parts; ++k)
            s += pieces[qsizetype(next() % pieces.size())];
        // About one row in twenty becomes null. The text is built first in either case, and empty
        // texts also occur, so nulls and empty texts meet in the same sort.
        const QVariant v = next() % 20 == 0 ? VarNull() : QVariant(s);
        rows.emplace_back(v, i);
        ds.AppendRecord({v, i});
    }
    for (const bool descending : {false, true}) {
        auto expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [descending](const auto& a, const auto& b) {
            const bool na = VarIsNull(a.first), nb = VarIsNull(b.first);
            // Two nulls are equal, and a null sorts before any text, including an empty one.
            int c = (na || nb) ? (na == nb ? 0 : (na ? -1 : 1)) : CompareDBText(a.first.toString(), b.first.toString(), false);
            // The sign is flipped instead of reversing the sorted list. Nulls therefore move to
            // the end, while equal rows keep their original order in this direction too.
            if (descending)
                c = -c;
            return c < 0;
        });
        ds.SetIndexName(QString());
        if (descending) {
            // The index is added when first needed; selecting it afterwards by name is what
            // applies it.
            if (ds.GetIndexNames().isEmpty())
                ds.AddIndex(QStringLiteral("down"), QStringLiteral("S"), ixDescending);
            ds.SetIndexName(QStringLiteral("down"));
        } else {
            ds.SetIndexFieldNames(QStringLiteral("S"));
        }
        std::vector<int> got;
        for (ds.First(); !ds.Eof(); ds.Next())
            got.push_back(ds.FieldByName(QStringLiteral("N"))->AsInteger());
        std::vector<int> want;
        for (const auto& r : expected)
            want.push_back(r.second);
        EXPECT_EQ(got, want) << (descending ? "descending" : "ascending");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DataSetIndexOrder, ::testing::Values(3000, 150000));

// A filter nested far beyond real ones is refused with an error, on a small stack as on a large
// one; one nested just below the limit filters on a small stack; a long chain of "or" is no
// nesting at all.
TEST(DataSet, DeeplyNestedFiltersAreRefused)
{
    // The texts take the depth as a parameter, so one definition serves both for the filter that
    // must be refused and for the one that must work.
    const auto repeated = [](const char* piece, int n) { return QString::fromLatin1(piece).repeated(n); };
    struct Case { const char* what; std::function<QString(int)> text; QStringList names; };
    // The names are the result expected at depth 120. That number is even, so the repeated "not"
    // and minus signs cancel out and each filter still means ID = 1; an odd depth would change the
    // result. The chain of "+ 0" is refused like real nesting, unlike a chain of "or".
    const Case cases[] = {
        {"parentheses", [&](int n) { return repeated("(", n) + "ID = 1" + repeated(")", n); }, {QStringLiteral("аспирин")}},
        {"not", [&](int n) { return repeated("not ", n) + "ID = 1"; }, {QStringLiteral("аспирин")}},
        {"minus signs", [&](int n) { return "ID = " + repeated("- ", n) + "1"; }, {QStringLiteral("аспирин")}},
        {"chain of operators", [&](int n) { return "ID = 1" + repeated(" + 0", n); }, {QStringLiteral("аспирин")}},
        {"functions", [&](int n) { return repeated("upper(", n) + "NAME" + repeated(")", n) + " = 'БИНТ'"; }, {QStringLiteral("Бинт")}},
    };
    for (const uint stack : {EightMegabyteStack, OneMegabyteStack}) {
        for (const Case& c : cases) {
            QString refusal;
            QStringList names;
            // The results leave the lambda through captured variables and are checked afterwards
            // in the test itself, so RunWithStack has to finish the lambda before it returns.
            RunWithStack(stack, [&] {
                auto ds = Sample();
                try {
                    ds->SetFilter(c.text(100000));
                } catch (const Exception& e) {
                    refusal = e.message();
                }
                // The same dataset must accept a valid filter after the refusal. Depth 120 stays
                // just under the 128 levels named in the message.
                ds->SetFilter(c.text(120));
                ds->SetFiltered(true);
                names = Names(*ds);
            });
            // If no exception came, the text is empty and this check fails. The output is cut to
            // 200 characters, as a message may be long.
            EXPECT_TRUE(refusal.contains(QStringLiteral("слишком глубокая вложенность (более 128 уровней)")))
                << c.what << ": " << refusal.left(200).toStdString();
            EXPECT_EQ(names, c.names) << c.what << ", stack " << stack;
        }
    }
    QStringList names;
    RunWithStack(OneMegabyteStack, [&] {
        auto ds = Sample();
        // The terms that match stand at both ends, with 100000 that match nothing between them.
        // Анальгин appears only if evaluation gets through the whole chain.
        ds->SetFilter(QStringLiteral("ID = 4") + repeated(" or ID = 0", 100000) + QStringLiteral(" or ID = 2"));
        ds->SetFiltered(true);
        names = Names(*ds);
    });
    EXPECT_EQ(names, (QStringList{QStringLiteral("Анальгин"), QStringLiteral("Бинт")}));
}

// Arithmetic beyond 64 bits gives a number or no value, never a wrapped one.
TEST(DataSet, FilterArithmeticBeyondSixtyFourBits)
{
    auto ds = Sample();
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("D"))->SetAsDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    ds->Post();
    // Evaluate takes a storage slot, not a record number, so the slot of the first record is
    // fetched. That is Цитрамон, which has just been given a date.
    const int slot = ds->RecordSlots().front();
    // Evaluates a text directly against that record, without setting it as a filter, so the value
    // itself can be compared and not just whether the record passes.
    const auto value = [&](const char* text) {
        return TFilterExpression(ds.get(), QString::fromLatin1(text), {}).Evaluate(slot);
    };
    struct Case { const char* expression; QVariant value; };
    // Integers that leave the 64-bit range continue as floating point: 4611686018427387904 is
    // 2^62, and times 4 gives 2^64. A sum that just fits, 9223372036854775806 + 1, stays an
    // integer. Substring positions count from 1 and huge or infinite bounds are limited to the
    // text, while a date moved out of range becomes null.
    const Case cases[] = {
        {"9223372036854775807 + 1", 9223372036854775808.0},
        {"-9223372036854775807 - 2", -9223372036854775809.0},
        {"4611686018427387904 * 4", 18446744073709551616.0},
        {"-(-9223372036854775807 - 1)", 9223372036854775808.0},
        {"9223372036854775806 + 1", qlonglong(9223372036854775807LL)},
        {"substring(NAME, 1e300)", QString()},
        {"substring(NAME, -1e300, 1e300)", QStringLiteral("Цитрамон")},
        {"substring(NAME, 2, 1e300 * 1e300)", QStringLiteral("итрамон")},
        {"D + 1e300", VarNull()},
        {"D - 1e17", VarNull()},
        {"D + 1", QDateTime(QDate(2024, 1, 2), QTime(0, 0))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(c.expression), c.value) << c.expression;
}
