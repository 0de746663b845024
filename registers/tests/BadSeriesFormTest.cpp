// The rejected-series window on a real database, offscreen: its filters, counters, repeal
// confirmation, registration runs and the batch scan.
#include "grid/BadSeriesMatch.h"
#include "gui/kmComboEdit.h"
#include "shell/IniUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "registers/BadSeriesElement.h"
#include "registers/BadSeriesLogInput.h"
#include "registers/BadSeriesThreads.h"
#include "registers/BadSeriesUnit.h"
#include "registers/RegistersRegistration.h"
#include "registers/tests/BadSeriesFixture.h"
#include "scripting/FastScriptUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// Drives the rejected-series window and the code behind it against the seeded database: the SQL
// builder, the counters, the registration threads, the stock scan, the menus and the script
// functions. The window loads in the background, so a test that opens it or changes its rows pumps
// events until Loading is false before it reads the table. Registration threads are awaited in the
// same way through waitThread. Expected numbers come from the eleven seeded series plus whatever
// rows the test adds itself.
class BadSeriesFormTest : public BadSeriesTest
{
protected:
    void SetUp() override
    {
        RegisterRegisters();
        BadSeriesTest::SetUp();
        connectDM();
        // Drops the alerts raised while connecting, so notices() shows those of the test alone.
        CloseHints();
    }
    // Opens the form and pumps events for up to 30 seconds until loading ends. A load can end in
    // an error, so the table is checked as well and the alerts are printed on failure. A failed
    // ASSERT leaves this helper only; the calling test goes on.
    static void openAndWait(TbadseriesForm* Form)
    {
        Form->Open();
        ASSERT_TRUE(PumpUntil([Form] { return !Form->Loading(); }, 30000));
        ASSERT_TRUE(Form->TableOpen()) << notices().join(u'\n').toStdString();
    }
    static void waitThread(TDBThread* Thread)
    {
        QPointer<TDBThread> t(Thread);
        bool ended = false;
        QObject::connect(Thread, &TDBThread::ended, Thread, [&] { ended = true; });
        // Two ways out: the ended signal, or the thread object already gone, which the QPointer
        // shows as null. The second covers a thread that finished and was deleted without the
        // signal being seen here.
        ASSERT_TRUE(PumpUntil([&] { return ended || !t; }, 30000));
    }
    // The links of one series as goods and producer, sorted so that lists compare directly. A null
    // producer reads as 0, the same convention as in reg().
    static QList<QPair<qint64, qint64>> registrations(qint64 Series)
    {
        QList<QPair<qint64, qint64>> r;
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select id_goods, coalesce(id_producers, 0) from bad_series_reg where id_bad_series = ? order by 1, 2"));
        q.setParam(0, Series);
        for (q.execute(); !q.eof(); q.next())
            r << qMakePair(q.value(0).toLongLong(), q.value(1).toLongLong());
        return r;
    }
};

} // namespace

TEST_F(BadSeriesFormTest, FiltersBecomeSqlAndParameters)
{
    // Each case changes a default filter and names the SQL lines, parameter names and values it
    // must add, in that order. Typed text is upper-cased and put between percent signs with its
    // own percent doubled: "п-1%" gives "%П-1%" plus "%%". Chosen letters are written into the SQL
    // as numbers, chosen goods go as the text parameter "11".
    struct { const char* what; std::function<void(TBadSeriesFilter&)> set; QStringList lines; QStringList names; QVariantList values; } cases[] = {
        {"nothing", [](TBadSeriesFilter&) {}, {}, {}, {}},
        {"typed letter, percent doubled", [](TBadSeriesFilter& f) { f.LetterText = QStringLiteral("п-1%"); },
         {QStringLiteral("and upper(l.name) like :letter_name")}, {QStringLiteral("letter_name")}, {QStringLiteral("%П-1%%%")}},
        {"chosen letter and repeal letter written as numbers", [](TBadSeriesFilter& f) { f.LetterID = 7; f.LetterRepealID = 8; },
         {QStringLiteral("and bs.id_bad_s_letters=7"), QStringLiteral("and bs.id_bad_s_letters_repeal=8")}, {}, {}},
        {"chosen goods as text, typed producer", [](TBadSeriesFilter& f) { f.GoodsID = 11; f.ProducerText = QStringLiteral("альфа"); },
         {QStringLiteral("and reg.id_GOODS =:id_GOODS"), QStringLiteral("and upper(bs.name_producers) like :id_producer")},
         {QStringLiteral("id_GOODS"), QStringLiteral("id_producer")}, {QStringLiteral("11"), QStringLiteral("%АЛЬФА%")}},
        {"typed goods", [](TBadSeriesFilter& f) { f.GoodsText = QStringLiteral("o'brien"); },
         {QStringLiteral(" and upper(bs.NAME ||'  '||coalesce(bs.form,'')) like :id_goods")}, {QStringLiteral("id_goods")},
         {QStringLiteral("%O'BRIEN%")}},
        {"exact series upper-cased, similar barcode as typed", [](TBadSeriesFilter& f) { f.Seria = QStringLiteral("ab-1"); f.Barcode = QStringLiteral("46x"); f.LikeBarcode = true; },
         {QStringLiteral("and upper(bs.seria)= :seria"), QStringLiteral("and bs.barcode like :barcode ")},
         {QStringLiteral("seria"), QStringLiteral("barcode")}, {QStringLiteral("AB-1"), QStringLiteral("%46x%")}},
        {"dates and status", [](TBadSeriesFilter& f) { f.MinBreakDate = QDate(2026, 1, 1); f.MaxInputDate = QDate(2026, 2, 1); f.RegStatus = TBadSeriesRegStatus::NotRegistered; f.Sort = 8; },
         {QStringLiteral(" and reg.id is null"), QStringLiteral("and l.date_doc>=:p_min_date_doc"),
          QStringLiteral("and (cast(bs.regdt as date)<=:p_max_Regdt or cast(l.regdt as date)<=:p_max_regdt ) "), QStringLiteral("order by bs.seria")},
         {QStringLiteral("p_min_date_doc"), QStringLiteral("p_max_regdt")}, {QDate(2026, 1, 1), QDate(2026, 2, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBadSeriesFilter f;
        c.set(f);
        const TBadSeriesSql s = BuildBadSeriesSQL(f);
        const QStringList lines = s.Sql.split(QStringLiteral("\r\n"));
        // The first piece is the base select, which holds no line break of its own; the rest are
        // the filter lines. The first case therefore also shows that an untouched filter adds
        // neither a condition nor an order.
        EXPECT_EQ(lines.mid(1), c.lines);
        // A parameter used twice in the SQL is listed once: the latest input date is compared with
        // both the series and the letter but has one name and one value.
        EXPECT_EQ(s.ParamNames, c.names);
        EXPECT_EQ(s.ParamValues, c.values);
    }
}

TEST_F(BadSeriesFormTest, ListCountersAndStatus)
{
    reg(101, 14, 0); // a second registration: the series is listed twice
    TbadseriesForm form;
    openAndWait(&form);
    // Eleven series, with 101 on two rows because of its second registration.
    EXPECT_EQ(form.Table()->RecordCount(), 12);
    const TBadSeriesCounters c = form.Counters();
    // Counts series, not rows: 11 against the 12 listed.
    EXPECT_EQ(c.All, 11);
    EXPECT_EQ(c.NotRegistered, 9);   // seven without registration, 107 and the second of 101 without producer
    // The seven are 104, 105, 106, 108, 109, 110 and 111, which have no registration.
    EXPECT_EQ(c.WithoutGoods, 7);
    EXPECT_EQ(c.WithoutProducers, 0);
    // 9 of 11 is 81.8 percent. The locale formats the expected text too, so the decimal sign
    // matches on every machine.
    EXPECT_EQ(form.LabPercent->text(), QLocale().toString(81.8, 'f', 1));
    EXPECT_EQ(form.LabNotReg->styleSheet(), QStringLiteral("color: red"));
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("LETTER_ORGAN_TYPE_NAME"))->AsString().isEmpty(), false);
    // Index 2 keeps the series without a registration, the same seven as in the counter.
    form.EditStatusReg->setCurrentIndex(2);
    openAndWait(&form);
    EXPECT_EQ(form.Table()->RecordCount(), 7);
    form.EditStatusReg->setCurrentIndex(0);
    form.EditSeria->setText(QStringLiteral("ab-1"));
    openAndWait(&form);
    // The lower-case text finds "AB-1", once for each of its two registrations.
    EXPECT_EQ(form.Table()->RecordCount(), 2);
    form.EditSeria->clear();
    openAndWait(&form);
    form.resize(1280, 560);
    form.show();
    // Lets the shown window lay itself out and paint before its picture is taken.
    QCoreApplication::processEvents();
    saveShot(&form, "b53a-bad-series.png");
    form.PageControl->setCurrentWidget(form.PageCommon);
    QCoreApplication::processEvents();
    saveShot(&form, "b53a-bad-series-filters.png");
}

TEST_F(BadSeriesFormTest, RepealConfirmationSetAndCleared)
{
    TbadseriesForm form;
    // This barcode belongs to 110 alone, the seeded series with a repeal letter, so it becomes the
    // current row.
    form.EditBarcode->setText(QStringLiteral("4800000"));
    openAndWait(&form);
    ASSERT_EQ(form.Table()->RecordCount(), 1);
    {
        // The list holds the answers to give in turn: 1 accepts and 2 declines. The block ends the
        // script before the next one starts.
        TScriptedQuestions yes({1});
        form.ActionCheckRepealExecute();
        EXPECT_EQ(yes.Asked(), QStringList{QStringLiteral("Установить подтверждение письма отмены?")});
    }
    // The action starts a reload; the field checked below shows the confirmation only once that
    // has ended.
    ASSERT_TRUE(PumpUntil([&] { return !form.Loading(); }, 30000));
    EXPECT_EQ(value("select count(*) from bad_series_repeal_check where id = 110").toInt(), 1);
    EXPECT_FALSE(form.Table()->FieldByName(QStringLiteral("LETTER_REPEAL_CHECKED"))->IsNull());
    {
        TScriptedQuestions no({2});
        form.ActionCheckRepealExecute();
        // The same action asks the opposite question now, since the row is already confirmed.
        // Declined, it leaves the record in place.
        EXPECT_EQ(no.Asked(), QStringList{QStringLiteral("Снять подтверждение письма отмены?")});
    }
    EXPECT_EQ(value("select count(*) from bad_series_repeal_check where id = 110").toInt(), 1);
    {
        TScriptedQuestions yes({1});
        form.ActionCheckRepealExecute();
    }
    ASSERT_TRUE(PumpUntil([&] { return !form.Loading(); }, 30000));
    EXPECT_EQ(value("select count(*) from bad_series_repeal_check").toInt(), 0);
    // Without the right nothing changes.
    user->Refused << kBadSeriesRight;
    // An accepting answer is ready, so a question would go through. None is asked, which shows
    // that the right is checked before the user is bothered.
    TScriptedQuestions yes({1});
    form.ActionCheckRepealExecute();
    EXPECT_TRUE(yes.Asked().isEmpty());
    EXPECT_EQ(value("select count(*) from bad_series_repeal_check").toInt(), 0);
}

TEST_F(BadSeriesFormTest, RegistrationReRegisterAndFailureKeepsLinks)
{
    exec("insert into bad_s_letters (id, name, date_doc) values (5, 'Рег-5', '2026-05-01')");
    // Name and form together make "Аспирин Кардио таб", the name of both goods 11 and 15. The
    // producer "Альфа" settles it for 11 with producer 501.
    for (int id : {120, 121})
        exec("insert into bad_series (id, id_bad_s_letters, name, form, name_producers, seria) "
             "values (?, 5, 'Аспирин Кардио', 'таб', 'Альфа', 'K1')", {id});
    TbadseriesForm form;
    form.EditLabLetter->setText(QStringLiteral("рег-5"));
    openAndWait(&form);
    ASSERT_EQ(form.Table()->RecordCount(), 2);

    // False adds the links that are missing; true, used further down, replaces the existing ones.
    // The result can be null when no run was started, hence the check before waiting.
    TMyRegistryThread* first = form.NAutoRegClick(false);
    ASSERT_TRUE(first);
    waitThread(first);
    EXPECT_EQ(registrations(120), (QList<QPair<qint64, qint64>>{{11, 501}}));
    EXPECT_EQ(registrations(121), (QList<QPair<qint64, qint64>>{{11, 501}}));
    // Registering again adds nothing.
    TMyRegistryThread* again = form.NAutoRegClick(false);
    int count = -1;
    // Count is read inside the signal because the thread may be deleted by the time waitThread
    // returns. The starting -1 tells a handler that never ran from a run that added 0.
    QObject::connect(again, &TDBThread::ended, again, [&] { count = again->Count(); });
    waitThread(again);
    EXPECT_EQ(count, 0);

    // A stale link of 121, and its registration fails: its links stay; 120 is registered anew.
    reg(121, 14, 0);
    // 120 gets the same stale link as 121, so the two differ only in whether their registration
    // succeeds.
    reg(120, 14, 0);
    // The division by zero makes each insert for 121 fail in the database itself, while inserts
    // for 120 go through within the same run.
    exec("create trigger test_bs_reg_fail for bad_series_reg before insert as begin "
         "if (new.id_bad_series = 121) then new.id = 1 / 0; end");
    CloseHints();
    TMyRegistryThread* re = form.NAutoRegClick(true);
    waitThread(re);
    // Dropped before the checks: clearing the tables in SetUp removes rows, not triggers, and it
    // would break later registrations of a series 121.
    exec("drop trigger test_bs_reg_fail");
    // The stale link to goods 14 is gone and the match was made again.
    EXPECT_EQ(registrations(120), (QList<QPair<qint64, qint64>>{{11, 501}}));
    // Both old links survive, {11, 501} and {14, 0}. Replacing must not leave a series without
    // links when the new ones cannot be written.
    EXPECT_EQ(registrations(121), (QList<QPair<qint64, qint64>>{{11, 501}, {14, 0}}));
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Произошла ошибка"))) << notices().join(u'\n').toStdString();

    // A run stopped before it starts registers nothing.
    exec("delete from bad_series_reg");
    // Made directly and not through the form, because Terminate has to come before Start. The
    // links were deleted just above, so an empty list means that the run wrote nothing.
    auto* stopped = new TMyRegistryThread(*dm, true);
    stopped->SetIDs({120, 121});
    stopped->Terminate();
    stopped->Start();
    waitThread(stopped);
    EXPECT_TRUE(registrations(120).isEmpty());
}

TEST_F(BadSeriesFormTest, ScanRunTwice)
{
    batch(201, 11, "AB-1", 501, 301, 4);
    batch(201, 11, "AB-1", 501, 302, 2); // the same card through a second row: counted once
    batch(202, 14, "NONE", 0, 303, 3);
    batch(203, 14, "P5", 0, 304, 0);     // no stock
    // True limits the scan to cards with stock and storage 0 does not narrow it. Cards 201 and 202
    // make the total of 2; 203 has a balance of 0 and stays out.
    const QString first = ScanBadSeries_full(*dm, true, 0, false, false, true);
    EXPECT_EQ(first, QStringLiteral("ВСЕГО: 2 Найдено: 1 Новых: 1 Изменено: 0 Удалено: 0"));
    // Goods 11, producer 501 and series "AB-1" all agree with registered series 101, which is type
    // 1.
    EXPECT_EQ(value("select bs_type || ':' || id_bad_series from cards_bs where id_cards = 201").toString(), QStringLiteral("1:101"));
    const QString second = ScanBadSeries_full(*dm, true, 0, false, false, true);
    // The saved result equals the new one, so 201 is found again but counts as neither new nor
    // changed.
    EXPECT_EQ(second, QStringLiteral("ВСЕГО: 2 Найдено: 1 Новых: 0 Изменено: 0 Удалено: 0"));
    // All storages and batches without stock; the lost match is deleted.
    exec("delete from bad_series_reg where id_bad_series = 101");
    const QString third = ScanBadSeries_full(*dm, false, 21, false, false, true);
    // Card 203 joins the total and is new: its "P5" matches "P-5" of 106 although the hyphen is
    // missing. Card 201 counts as changed: its link to 101 is gone, but all-series record 103 is
    // still registered to the same goods, and the type moves from 1 to 5.
    EXPECT_EQ(third, QStringLiteral("ВСЕГО: 3 Найдено: 2 Новых: 1 Изменено: 1 Удалено: 0"));
    EXPECT_EQ(value("select bs_type from cards_bs where id_cards = 203").toInt(), 6);
    EXPECT_EQ(value("select bs_type from cards_bs where id_cards = 201").toInt(), 5);
    // A match lost: its saved result is deleted.
    exec("delete from bad_series where id = 106");
    EXPECT_EQ(ScanBadSeries_full(*dm, false, 21, false, false, true),
              QStringLiteral("ВСЕГО: 3 Найдено: 1 Новых: 0 Изменено: 0 Удалено: 1"));
    EXPECT_EQ(value("select count(*) from cards_bs where id_cards = 203").toInt(), 0);
    // No card lies on storage 99. The saved result of 201 is outside such a run and is not counted
    // as deleted.
    EXPECT_EQ(ScanBadSeries_full(*dm, true, 99, false, false, true),
              QStringLiteral("ВСЕГО: 0 Найдено: 0 Новых: 0 Изменено: 0 Удалено: 0"));
}

TEST_F(BadSeriesFormTest, MatchTypeStylesAndMenus)
{
    TAppIniFile& ini = AppIniFile();
    ini.SetColorBadSeriaFactor(7, 0x0000FF);
    ini.SetColorBadSeriaFactorBG(7, 0x00FFFF);
    ini.SetColorBadSeriaFactor(2, 0);
    ini.SetColorBadSeriaFactorBG(2, 0);
    // 8 and 800 take the colours set for 7. A colour of 0 counts as not set, so type 2 stays plain
    // although it was written; 9 and 0 have no style either.
    struct { int type; bool font, bg; } cases[] = {{7, true, true}, {8, true, true}, {800, true, true}, {2, false, false}, {9, false, false}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const TBadSeriesCellStyle s = GetBadSeriesCellStyle(c.type);
        EXPECT_EQ(s.FontColorSet, c.font);
        EXPECT_EQ(s.Bold, c.font);
        EXPECT_EQ(s.BackgroundSet, c.bg);
    }
    EXPECT_EQ(GetBadSeriesCellStyle(8).FontColor, 0x0000FF);
    EXPECT_EQ(GetBadSeriesTypeCount(*dm), 8);
    // A number past the last type gives an empty name, not an error.
    EXPECT_EQ(GetBadSeriesTypeName(*dm, 9), QString());
    EXPECT_EQ(GetBadSeriesTypeName(*dm, 1), QStringLiteral("Код товара, код производителя и серия в браке"));

    QMenu menu;
    menu.addAction(QStringLiteral("первый"));
    menu.addAction(QStringLiteral("последний"));
    int clicked = 0;
    // The eight types go in after the first entry, which makes ten actions: types 1 to 8 sit at
    // their own index and "последний" moves to index 9.
    AddBadSeriesTypeMenuItems(*dm, &menu, 0, [&](QAction* a) { clicked = a->data().toInt(); });
    ASSERT_EQ(menu.actions().size(), 10);
    EXPECT_EQ(menu.actions()[1]->objectName(), QStringLiteral("BadSeriaItem1"));
    EXPECT_EQ(menu.actions()[9]->text(), QStringLiteral("последний"));
    // Type 0 stands for the whole group. Reading it tells whether some type is checked, and
    // clearing it below unchecks type 3.
    EXPECT_FALSE(IsBadSeriesTypeMenuChecked(&menu, 0));
    SetBadSeriesTypeMenuChecked(&menu, 3, true);
    EXPECT_TRUE(IsBadSeriesTypeMenuChecked(&menu, 0));
    EXPECT_TRUE(IsBadSeriesTypeMenuChecked(&menu, 3));
    // Asking about an unknown type gives false, while setting one throws.
    EXPECT_FALSE(IsBadSeriesTypeMenuChecked(&menu, 12));
    EXPECT_THROW(SetBadSeriesTypeMenuChecked(&menu, 12, true), Exception);
    SetBadSeriesTypeMenuChecked(&menu, 0, false);
    EXPECT_FALSE(IsBadSeriesTypeMenuChecked(&menu, 0));
    // The handler gets the type from the action's data, so one handler serves all the items.
    menu.actions()[2]->trigger();
    EXPECT_EQ(clicked, 2);
}

TEST_F(BadSeriesFormTest, ScriptFunctions)
{
    batch(201, 11, "AB-1", 501, 301, 4);
    TMyFastScript script;
    script.SyntaxType = QStringLiteral("PascalScript");
    // The script calls the functions without a data module argument. Its three variables outlive
    // Execute and are read back by name below.
    script.Lines = QStringLiteral("var n, t, e: Variant;\nbegin\n"
                                  "ScanBadSeries_full(true, 0, false, false, true);\n"
                                  "n := GetBadSeriesTypeCount;\nt := GetBadSeriesTypeName(8);\ne := GetBadSeriesTypeName(9);\n"
                                  "end.")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    script.Execute();
    // The scan has ended when the call returns.
    EXPECT_EQ(value("select bs_type from cards_bs where id_cards = 201").toInt(), 1);
    EXPECT_EQ(script.GetVariable(QStringLiteral("n")).toInt(), 8);
    EXPECT_EQ(script.GetVariable(QStringLiteral("t")).toString(), QStringLiteral("Штрихкод и все серии в браке"));
    EXPECT_EQ(script.GetVariable(QStringLiteral("e")).toString(), QString());
}

TEST_F(BadSeriesFormTest, DeleteRowAndLetter)
{
    TbadseriesForm form;
    openAndWait(&form);
    const int rows = form.Table()->RecordCount();
    // 109 is the only series of letter 2, so the question names one series and deleting the letter
    // takes one row with it.
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 109));
    {
        TScriptedQuestions yes({1});
        form.ActionDelLetterExecute();
        // Checked with ASSERT because the next lines index the list. The letter's date stands
        // between the two compared parts and is left out, so its format does not matter.
        ASSERT_EQ(yes.Asked().size(), 1);
        EXPECT_TRUE(yes.Asked()[0].startsWith(QStringLiteral("Удалить письмо П-2 от "))) << yes.Asked()[0].toStdString();
        EXPECT_TRUE(yes.Asked()[0].endsWith(QStringLiteral("  и все забракованные в этом письме серии (1) ?")));
    }
    EXPECT_EQ(value("select count(*) from bad_s_letters where id = 2").toInt(), 0);
    EXPECT_EQ(value("select count(*) from bad_series where id = 109").toInt(), 0);
    EXPECT_EQ(form.Table()->RecordCount(), rows - 1); // only the current row leaves the list
    // The deletion moved the current row, so the next one is looked up again.
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 111));
    {
        TScriptedQuestions no({2});
        form.ActiondelExecute();
    }
    EXPECT_EQ(value("select count(*) from bad_series where id = 111").toInt(), 1);
    {
        TScriptedQuestions yes({1});
        form.ActiondelExecute();
        EXPECT_EQ(yes.Asked(), QStringList{QStringLiteral("Удалить строку")});
    }
    // Deleting a single row reloads the list in the background, so the count is read only after
    // the wait; it is then two below the start.
    ASSERT_TRUE(PumpUntil([&] { return !form.Loading(); }, 30000));
    EXPECT_EQ(value("select count(*) from bad_series where id = 111").toInt(), 0);
    EXPECT_EQ(form.Table()->RecordCount(), rows - 2);
}

TEST_F(BadSeriesFormTest, GlossaryFollowsTheRows)
{
    // The seeded 104 names neither a producer nor goods, and the glossary needs their ids to have
    // something to show.
    exec("update bad_series set id_producers = 502, id_goods = 14 where id = 104");
    TbadseriesForm form;
    form.EditBarcode->setText(QStringLiteral("46"));
    // With the similar search "46" finds 104 and 105, so there is more than one row to move
    // between.
    form.CheckLikeBarcode->setChecked(true);
    openAndWait(&form);
    form.NGlossaryProducers->trigger();
    TGlossaryForm* g = GlossaryForm();
    ASSERT_TRUE(g);
    // The glossary is already open here; moving the current row has to carry it to producer 502.
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 104));
    EXPECT_EQ(g->GlossaryType(), gtProducer);
    EXPECT_EQ(g->ID(), QStringLiteral("502"));
    // The open window is switched to goods, not replaced: the same pointer shows the new type and
    // id.
    form.NGlossaryGoods->trigger();
    EXPECT_EQ(g->GlossaryType(), gtGoods);
    EXPECT_EQ(g->ID(), QStringLiteral("14"));
    delete g;
}

TEST_F(BadSeriesFormTest, LoadReportsViewer)
{
    // SetUp does not clear this table, so text left by an earlier load would mix with the expected
    // line.
    exec("delete from badseria_loginput");
    exec("insert into badseria_loginput (loginput) values ('Загружено 10 строк')");
    // The constructor alone loads the text; the viewer is never shown or opened.
    auto* viewer = new TSeeBadSeriaLogInputForm;
    EXPECT_EQ(viewer->Memo->toPlainText(), QStringLiteral("Загружено 10 строк"));
    delete viewer;
}
