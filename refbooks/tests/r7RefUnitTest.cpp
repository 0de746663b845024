#include "refbooks/r7RefUnit.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridSelection.h"
#include "gui//kmConfirmUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/tests/RefBookTestSupport.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers every modal dialog with Answer and counts them.
struct TAnswerAll
{
    explicit TAnswerAll(int Answer)
    {
        old = SetModalAnswerer([this, Answer](QDialog*) {
            ++asked;
            return Answer;
        });
    }
    ~TAnswerAll() { SetModalAnswerer(old); }
    TModalAnswerer old;
    int asked = 0;
};

// Filled, every row in (the rows after the first screen come in the background).
bool filled(Tr7RefForm* f) { return !f->Opening() && !f->LoadingRest() && f->Table()->Active(); }

QStringList listIDs(TDataSet* t)
{
    QStringList ids;
    const TBookmark back = t->GetBookmark();
    for (t->First(); !t->Eof(); t->Next())
        ids << t->FieldByName(QStringLiteral("ID"))->AsString();
    t->GotoBookmark(back);
    return ids;
}

} // namespace

using RefListTest = RefBookTest;

TEST_F(RefListTest, FillsTheLargeBookSearchesLaterAndStopsWhenClosedWhileTheRowsCome)
{
    auto* form = CreateRefForm<TListBookForm>();
    form->show();
    EXPECT_FALSE(form->IsDialog());
    EXPECT_FALSE(form->Table()->Active());  // the first fill comes 500 ms after creation
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }, 60000));
    const qint64 fillMs = took.elapsed();
    EXPECT_EQ(RefBookTest::BookRows, form->Table()->RecordCount());
    std::printf("[ figure ] fill of %d rows: %lld ms (500 ms delay included)\n", RefBookTest::BookRows, qint64(fillMs));
    // The sort choice: an empty item, then the book's captions; the first real one is taken.
    EXPECT_EQ(3, form->EditIndexFieldName->count());
    EXPECT_EQ(1, form->EditIndexFieldName->currentIndex());
    EXPECT_EQ(QStringLiteral("select a.* from REF_LIST_BOOK a order by upper(a.NAME)"), form->PreparedSQL());

    // Typing refills only 500 ms after the last change; two words are found in that order.
    form->EditSubText->setText(QStringLiteral("запись  9999"));
    EXPECT_EQ(RefBookTest::BookRows, form->Table()->RecordCount());
    ASSERT_TRUE(PumpUntil([&] { return filled(form) && form->Table()->RecordCount() != RefBookTest::BookRows; }, 10000));
    QStringList found;
    for (const QVariant& id : FIBQueryValuesRows(QStringLiteral("select ID from REF_LIST_BOOK where upper(NAME) like '%ЗАПИСЬ%9999%' "
                                                            "order by upper(NAME)"),
                                             {}, &db()))
        found << id.toString();
    EXPECT_EQ(19, found.size());  // 9999, 19999 ... 99999 and 99990 ... 99998
    EXPECT_EQ(found, listIDs(form->Table()));
    EXPECT_EQ(QStringLiteral("%ЗАПИСЬ%%9999%"), form->GetParam(QStringLiteral("sub_text")).toString());

    // The first screen stands when the fill returns; a close while the rest come closes at once
    // and the reading ends with the window.
    form->EditSubText->clear();
    form->SearchTimer->stop();
    QPointer<Tr7RefForm> alive(form);
    form->Open();
    EXPECT_FALSE(form->Opening());
    EXPECT_TRUE(form->LoadingRest());
    EXPECT_GT(form->Table()->RecordCount(), 0);
    EXPECT_LT(form->Table()->RecordCount(), RefBookTest::BookRows);
    EXPECT_TRUE(form->close());
    PumpEvents();
    EXPECT_TRUE(alive.isNull());  // a list window is freed when it closes
}

TEST_F(RefListTest, RefreshRecordInsertsChangesAndRemovesOneRow)
{
    auto* form = CreateRefForm<TSmallBookForm>();
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
    const QString normal = form->GetSQL();
    ASSERT_EQ(9, form->Table()->RecordCount());

    // The book's select reads a secret column; the list never holds it.
    EXPECT_EQ(nullptr, form->Table()->FindField(QStringLiteral("MDLP_CLIENT_SECRET")));
    EXPECT_NE(nullptr, form->Table()->FindField(QStringLiteral("NOTE")));

    exec(QStringLiteral("insert into REF_LIST_SMALL (ID, NAME) values (50, 'Пятьдесят')"));
    form->RefreshRecord(QStringLiteral("50"));
    EXPECT_EQ(10, form->Table()->RecordCount());
    EXPECT_EQ(QStringLiteral("50"), form->Table()->FieldByName(QStringLiteral("ID"))->AsString());
    EXPECT_EQ(QStringLiteral("Пятьдесят"), form->Table()->FieldByName(QStringLiteral("NAME"))->AsString());
    // The one-row read replaced the whole WHERE clause and left the list's select alone.
    EXPECT_EQ(QStringLiteral("select s.* from REF_LIST_SMALL s  where /*P_ID_CURRENT*/s.ID = :P_ID_CURRENT/**/ order by upper(s.NAME)"),
              form->PreparedSQL());
    EXPECT_EQ(normal, form->GetSQL());
    EXPECT_EQ(0, form->GetParam(QStringLiteral("P_ID_CURRENT")).toLongLong());

    exec(QStringLiteral("update REF_LIST_SMALL set NAME = 'Два с половиной' where ID = 2"));
    form->RefreshRecord(QStringLiteral("2"));
    EXPECT_EQ(10, form->Table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Два с половиной"), form->Table()->FieldByName(QStringLiteral("NAME"))->AsString());

    exec(QStringLiteral("delete from REF_LIST_SMALL where ID = 50"));
    form->RefreshRecord(QStringLiteral("50"));
    EXPECT_EQ(9, form->Table()->RecordCount());
    EXPECT_FALSE(listIDs(form->Table()).contains(QStringLiteral("50")));
    EXPECT_EQ(QStringList(), RefTestNotices());

    // The next fill still applies the filters of the list.
    form->EditSubText->setText(QStringLiteral("два"));
    form->Open();
    EXPECT_EQ(QStringList({"2", "9"}), listIDs(form->Table()));
    delete form;
}

TEST_F(RefListTest, DeleteShowsEachFailedRowAndGoesOn)
{
    auto* form = CreateRefForm<TSmallBookForm>();
    form->show();
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));

    // One row referenced from another table: the foreign-key notice, and the row stays.
    ASSERT_TRUE(form->FindRec(QStringLiteral("5")));
    form->Grid->setFocus();
    {
        TAnswerAll yes(mrOk);
        form->ActionDeleteExecute();
        EXPECT_EQ(1, yes.asked);
    }
    EXPECT_EQ(QStringList({"Операция не удалась|Удаление не возможно. На данную запись имеются ссылки из других справочников "
                           "или документов."}),
              RefTestNotices());
    EXPECT_TRUE(listIDs(form->Table()).contains(QStringLiteral("5")));
    CloseHints();

    // Several rows: the referenced one and the one a trigger keeps fail, each with its notice; the
    // others are deleted.
    form->Grid->SetOptions(form->Grid->Options() | dgMultiSelect);
    for (const char* id : {"4", "5", "7", "8"}) {
        ASSERT_TRUE(form->FindRec(QString::fromLatin1(id)));
        form->Grid->SelectedRows().SetCurrentRowSelected(true);
    }
    {
        TAnswerAll yes(mrOk);
        form->ActionDeleteExecute();
    }
    const QStringList shown = RefTestNotices();
    ASSERT_EQ(2, shown.size()) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("Удаление не возможно.")));
    EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("Эту запись удалять нельзя"))) << shown.join(u'\n').toStdString();
    QStringList left = listIDs(form->Table()).filter(QRegularExpression(QStringLiteral("^[4578]$")));
    left.sort();
    EXPECT_EQ(QStringList({"5", "7"}), left);
    EXPECT_EQ(7, form->Table()->RecordCount());

    // Declining the question deletes nothing.
    form->Grid->SelectedRows().Clear();
    form->Grid->SetOptions(form->Grid->Options() & ~TDBGridOptions(dgMultiSelect));
    ASSERT_TRUE(form->FindRec(QStringLiteral("1")));
    {
        TAnswerAll no(mrCancel);
        form->ActionDeleteExecute();
    }
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from REF_LIST_SMALL where ID = 1")).toInt());
    delete form;
}

TEST_F(RefListTest, FilterItemsFollowTheColumnsAndTheDefaults)
{
    auto* form = CreateRefForm<TSmallActiveForm>();
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
    auto item = [&](const char* name) { return form->FilterPopup->findChild<QAction*>(QString::fromLatin1(name)); };
    // The defaults FilterIsDisabledNot and FilterIsSupplier check their items and the button.
    EXPECT_TRUE(item("FilterIsDISABLEDNOT")->isChecked());
    EXPECT_TRUE(item("FilterIsInOrgs")->isChecked());
    EXPECT_TRUE(form->ActionFilterButton->isChecked());
    EXPECT_FALSE(item("FilterIsCurator")->isVisible());  // the book has no IS_CURATOR
    EXPECT_TRUE(item("FilterIsDISABLED")->isVisible());
    EXPECT_EQ(QStringList({"1", "2", "4", "5", "7", "8", "9"}).size(), form->Table()->RecordCount());
    EXPECT_EQ(QStringLiteral("(s.ISDISABLED=0) and (s.IS_IN_ORGS=1)"), form->GetParamMacro(QStringLiteral("p_filter")));

    // Unchecking the button switches the filters off; the items keep their marks.
    form->ActionFilterButton->setChecked(false);
    form->Open();
    EXPECT_EQ(9, form->Table()->RecordCount());
    EXPECT_EQ(QString(), form->GetParamMacro(QStringLiteral("p_filter")));
    EXPECT_TRUE(item("FilterIsInOrgs")->isChecked());

    // An item's click checks the button again and refills 500 ms later.
    item("FilterIsInOrgs")->trigger();
    EXPECT_TRUE(form->ActionFilterButton->isChecked());
    EXPECT_TRUE(form->SearchTimer->isActive());
    ASSERT_TRUE(PumpUntil([&] { return !form->SearchTimer->isActive() && filled(form); }));
    EXPECT_EQ(8, form->Table()->RecordCount());  // only the active ones

    // A book without the columns shows none of those items, whatever its defaults say.
    auto* large = CreateRefForm<TListBookForm>();
    large->Element()->AddDefaultSelectFilterActions(QStringLiteral("FilterIsInOrgs"));
    large->EditSubText->setText(QStringLiteral("запись 12345"));
    large->Open();
    EXPECT_FALSE(large->FilterPopup->findChild<QAction*>(QStringLiteral("FilterIsInOrgs"))->isVisible());
    EXPECT_EQ(QStringList(), RefTestNotices());
    delete large;
    delete form;
}

TEST_F(RefListTest, ChooserReturnsTheChoiceAndTheMultiSelection)
{
    QObject owner;
    auto* element = CreateRefElement<TSmallActiveElement>(&owner);
    element->SetCaptionDialogForm(QStringLiteral("Выбор записи"));

    // Choose all rows that the default filters leave, the current one being the chosen ID.
    {
        TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
            auto* chooser = d->findChild<Tr7RefForm*>();
            EXPECT_NE(nullptr, chooser);
            if (!chooser)
                return int(QDialog::Rejected);
            EXPECT_TRUE(chooser->IsDialog());
            EXPECT_EQ(QStringLiteral("Выбор записи"), chooser->Caption());
            EXPECT_TRUE(PumpUntil([&] { return filled(chooser); }));
            EXPECT_TRUE(chooser->PanelSelect->isVisibleTo(chooser));
            EXPECT_TRUE(chooser->ActionSelect->isEnabled());
            chooser->ActionSelectALL->trigger();
            chooser->FindRec(QStringLiteral("4"));
            chooser->ActionSelect->trigger();
            return d->result();
        });
        EXPECT_TRUE(element->SelectDialog());
        SetModalAnswerer(old);
    }
    EXPECT_EQ(QStringLiteral("4"), element->ID());
    EXPECT_EQ(QStringLiteral("Четыре"), element->AsString(QStringLiteral("NAME")));
    QStringList chosen;
    for (qint64 i = 0; i < element->MultiSelectIDCount(); ++i)
        chosen << element->GetMultiSelectID(i);
    EXPECT_EQ(QStringList({"8", "9", "2", "7", "1", "5", "4"}).size(), chosen.size());
    chosen.sort();
    EXPECT_EQ(QStringList({"1", "2", "4", "5", "7", "8", "9"}), chosen);

    // Opened again on the chosen record; Cancel leaves the choice as it was.
    {
        TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
            auto* chooser = d->findChild<Tr7RefForm*>();
            EXPECT_TRUE(PumpUntil([&] { return filled(chooser); }));
            EXPECT_EQ(QStringLiteral("4"), chooser->Table()->FieldByName(QStringLiteral("ID"))->AsString());
            chooser->FindRec(QStringLiteral("2"));
            chooser->ActionCancel->trigger();
            return d->result();
        });
        EXPECT_FALSE(element->SelectDialog());
        SetModalAnswerer(old);
    }
    EXPECT_EQ(QStringLiteral("4"), element->ID());
    EXPECT_EQ(7, element->MultiSelectIDCount());

    // An empty chooser: choosing leaves the ID empty and the chooser open; "Без выбора" clears it.
    element->SetID(QString());
    element->SetFilterStringNum(1, QStringLiteral("нет такой"));
    {
        int rounds = 0;
        TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
            auto* chooser = d->findChild<Tr7RefForm*>();
            EXPECT_EQ(QStringLiteral("нет такой"), chooser->GetFilterString());
            EXPECT_TRUE(PumpUntil([&] { return filled(chooser); }));
            EXPECT_EQ(0, chooser->Table()->RecordCount());
            chooser->ActionSelect->trigger();
            EXPECT_EQ(0, d->result());
            EXPECT_EQ(0, chooser->ModalResult());
            ++rounds;
            chooser->ActionNOVibor->trigger();
            return d->result();
        });
        EXPECT_TRUE(element->SelectDialog());
        SetModalAnswerer(old);
        EXPECT_EQ(1, rounds);
    }
    EXPECT_EQ(QString(), element->ID());
}

TEST_F(RefListTest, SortChoiceIsRememberedAndTheGridSearchesAsTheUserTypes)
{
    {
        auto* form = CreateRefForm<TSmallBookForm>();
        ASSERT_EQ(QStringList({"", "Наименование", "ID"}),
                  QStringList({form->EditIndexFieldName->itemText(0), form->EditIndexFieldName->itemText(1),
                               form->EditIndexFieldName->itemText(2)}));
        form->EditIndexFieldName->setCurrentIndex(2);
        delete form;
    }
    auto* form = CreateRefForm<TSmallBookForm>();
    EXPECT_EQ(QStringLiteral("ID"), form->EditIndexFieldName->currentText());
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
    EXPECT_EQ(QStringLiteral("select s.* from REF_LIST_SMALL s order by s.ID"), form->PreparedSQL());
    EXPECT_EQ(QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), listIDs(form->Table()));

    // Letters typed in the name column find the first row starting with them, without case.
    int nameColumn = -1;
    for (int i = 0; i < form->Grid->Columns().Count(); ++i) {
        if (form->Grid->Columns()[i]->FieldName().compare(QStringLiteral("NAME"), Qt::CaseInsensitive) == 0)
            nameColumn = i;
    }
    ASSERT_GE(nameColumn, 0);
    form->Grid->SetSelectedIndex(nameColumn);
    struct Step
    {
        int key;
        QString text, buffer, id;
    };
    const QList<Step> steps = {
        {Qt::Key_D, "д", "д", "2"},        // "Два"
        {Qt::Key_V, "в", "дв", "2"},
        {Qt::Key_A, "а", "два", "2"},
        {Qt::Key_D, "д", "двад", "9"},     // "Двадцать"
        {Qt::Key_Slash, "/", "", "9"},     // not searched: the buffer empties
        {Qt::Key_S, "ш", "ш", "6"},        // "Шесть"
    };
    for (const Step& s : steps) {
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier, s.text);
        QApplication::sendEvent(form->Grid, &press);
        EXPECT_EQ(s.buffer, form->ThSearchBuffer()) << s.text.toStdString();
        EXPECT_EQ(s.id, form->Table()->FieldByName(QStringLiteral("ID"))->AsString()) << s.text.toStdString();
    }
    EXPECT_EQ(QStringLiteral("ш"), form->BufferText->text());
    delete form;

    // A remembered caption that is no longer offered gives the first real choice.
    AppIniFile().WriteString(QStringLiteral("TSmallBookForm"), QStringLiteral("Index"), QStringLiteral("Код"));
    form = CreateRefForm<TSmallBookForm>();
    EXPECT_EQ(1, form->EditIndexFieldName->currentIndex());
    delete form;
}

TEST_F(RefListTest, DetailRowsFollowTheListAndTakeANewRow)
{
    auto* form = CreateRefForm<TSmallMasterForm>();
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
    auto rates = [&] {
        QList<double> r;
        TDataSet* t = form->TableDetail();
        if (!t->Active())
            return r;
        for (t->First(); !t->Eof(); t->Next())
            r << t->FieldByName(QStringLiteral("RATE"))->Value().toDouble();
        return r;
    };
    ASSERT_TRUE(form->FindRec(QStringLiteral("2")));
    EXPECT_EQ(QList<double>({1.5, 2.5}), rates());
    ASSERT_TRUE(form->FindRec(QStringLiteral("3")));
    EXPECT_EQ(QList<double>({3.5}), rates());
    ASSERT_TRUE(form->FindRec(QStringLiteral("4")));
    EXPECT_EQ(QList<double>(), rates());

    // A detail row added through the element lands in the detail table as its current row.
    form->Element()->SetID(QStringLiteral("4"));
    {
        int shown = 0;
        TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
            qobject_cast<TRateEditForm*>(d)->EditRate->setText(QStringLiteral("4.25"));
            return ++shown == 1 ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        EXPECT_TRUE(form->Element()->InsertDialogdetail());
        EXPECT_EQ(1, shown);
        SetModalAnswerer(old);
    }
    EXPECT_EQ(QList<double>({4.25}), rates());
    EXPECT_EQ(form->Element()->IDDetail(), form->TableDetail()->FieldByName(QStringLiteral("ID"))->AsString());
    EXPECT_EQ(4, value(QStringLiteral("select ID_REF_LIST_SMALL from REF_LIST_RATES where RATE = 4.25")).toInt());
    EXPECT_EQ(QStringList(), RefTestNotices());
    delete form;
}

TEST_F(RefListTest, ClearingExternalCodesOfTheCurrentRow)
{
    exec(QStringLiteral("insert into REF_LIST_SMALL_CODES (ID, ID_REF_LIST_SMALL) values (1, 2)"));
    exec(QStringLiteral("insert into REF_LIST_SMALL_CODES (ID, ID_REF_LIST_SMALL) values (2, 3)"));
    auto* form = CreateRefForm<TSmallBookForm>();
    EXPECT_FALSE(form->ActionClearExternalCodes->isVisible());  // only books that offer it show it
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
    ASSERT_TRUE(form->FindRec(QStringLiteral("2")));
    form->ActionClearExternalCodesExecute();
    EXPECT_EQ(QStringList({"Очистка внешних кодов|Данные по коду 2 (Два) обнулены."}), RefTestNotices());
    EXPECT_TRUE(value(QStringLiteral("select ID_REF_LIST_SMALL from REF_LIST_SMALL_CODES where ID = 1")).isNull());
    EXPECT_EQ(3, value(QStringLiteral("select ID_REF_LIST_SMALL from REF_LIST_SMALL_CODES where ID = 2")).toInt());

    form->EditSubText->setText(QStringLiteral("нет такой"));
    form->Open();
    QStringList boxes;
    TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        boxes << d->windowTitle();
        return int(QDialog::Accepted);
    });
    form->ActionClearExternalCodesExecute();
    SetModalAnswerer(old);
    EXPECT_EQ(QStringList({"!"}), boxes);
    delete form;
}

// A list window comes back in the size it was closed in; a chooser keeps no place of its own.
TEST_F(RefListTest, AListWindowComesBackInItsSize)
{
    {
        auto* form = CreateRefForm<TSmallBookForm>();
        form->show();
        ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
        form->resize(733, 411);
        delete form;
    }
    auto* form = CreateRefForm<TSmallBookForm>();
    form->show();
    ASSERT_TRUE(PumpUntil([&] { return filled(form); }));
    EXPECT_EQ(QSize(733, 411), form->size());
    delete form;
}
