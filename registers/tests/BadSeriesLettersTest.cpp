/*
 * Covers the letters behind the rejected series: the names of the issuing bodies, the edit dialog
 * and the list with its delete and allow actions. Letters are inserted straight into the tables,
 * the form or element under test works on them, and the result is read back by SQL. The list
 * actions work on the grid's selected rows and ask for confirmation, so each test opens the list
 * after inserting, selects by name and queues the answers before calling the action.
 */
#include "registers/BadSeriesLetters.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridSelection.h"
#include "gui/kmConfirmUnit.h"
#include "platform/dataset/DataSet.h"
#include "registers/BadSeriesLettersEdit.h"
#include "registers/BadSeriesLettersForm.h"
#include "registers/tests/BadSeriesImportFixture.h"
#include "testkit/ModalAnswers.h"
#include "testkit/WindowShots.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

TEST(BadSeriesLetterBodies, NamesAndCaseExpression)
{
    // Types 1 to 4 have names and all others fall to null; 0 and 5 below probe both ends of that
    // range.
    EXPECT_TRUE(OrganTypeCaseSQL(QStringLiteral("a.organ_type"))
                    .contains(QStringLiteral("case a.organ_type when 1 then 'Департамент КК РФ' when 2 then "
                                             "'Представительство производителя' when 3 then 'Региональная лаборатория' "
                                             "when 4 then 'ФС надзора' else null end")));
    EXPECT_EQ(OrganTypeName(0), QString());
    EXPECT_EQ(OrganTypeName(5), QString());
}

class BadSeriesLettersTest : public BadSeriesImportBase
{
protected:
    qint64 letter(const QString& Name, int Series, int CanUse = 0)
    {
        // Type 7 is outside the named range, so a letter made here shows no organ name. Its series
        // are called Name0, Name1 and so on, and the new letter's id is returned for later
        // queries.
        const qint64 id = exec(QStringLiteral("insert into bad_s_letters (name, organ_type, can_use) values (?, 7, ?) "
                                               "returning id"),
                                {Name, CanUse})
                              .toLongLong();
        for (int i = 0; i < Series; ++i)
            exec(QStringLiteral("insert into bad_series (id_bad_s_letters, name, seria) values (?, 'Товар', ?)"),
                 {id, Name + QString::number(i)});
        return id;
    }
    tR7RefLabLettersForm* openList()
    {
        // Made without a parent; the callers take ownership by putting the result in a unique_ptr.
        auto* form = CreateRefForm<tR7RefLabLettersForm>(nullptr);
        form->Open();
        return form;
    }
    // Selects the rows of the letters named.
    static void select(tR7RefLabLettersForm* Form, const QStringList& Names)
    {
        TDataSet* t = Form->Table();
        // Moves the table's cursor from row to row and adds to the selection without clearing what
        // was selected before.
        for (int row = 0; row < t->RowCount(); ++row) {
            t->GotoRow(row);
            if (Names.contains(t->FieldByName(QStringLiteral("NAME"))->AsString()))
                Form->Grid->SelectedRows().SetRowSelected(row, true);
        }
    }
};

TEST_F(BadSeriesLettersTest, DialogWritesNullsAndOrganZero)
{
    const qint64 id = letter(QStringLiteral("П-1"), 0);
    exec(QStringLiteral("update bad_s_letters set code = 'K', descr = 'D' where id = ?"), {id});
    std::unique_ptr<TkmRefElement> element(CreateRefElement(&tr7RefElementLabLetters::staticMetaObject, nullptr));
    element->SetIDInt(id);
    TEditLabLettersForm form;
    // The element carries the values both ways: it is given the id, fills the form, takes the
    // edited values back and writes them only on Update.
    element->OnGetValues(&form, false);
    EXPECT_EQ(form.EditName->text(), QStringLiteral("П-1"));
    EXPECT_EQ(form.EditOrganType->currentIndex(), -1); // organ_type 7 has no name
    form.EditCODE->clear();
    form.EditDescr->clear();
    element->OnSetValues(&form, false);
    element->Update();
    // No choice in the box, index -1, is stored as 0 and not as the former 7 or null. The two
    // cleared fields below become null, not empty strings.
    EXPECT_EQ(value(QStringLiteral("select organ_type from bad_s_letters where id = ?"), {id}).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("select code from bad_s_letters where id = ?"), {id}).isNull());
    EXPECT_TRUE(value(QStringLiteral("select descr from bad_s_letters where id = ?"), {id}).isNull());
    EXPECT_EQ(value(QStringLiteral("select organ_type_name from (") + element->SQLText() + QStringLiteral(") where id = ?"),
                    {id})
                  .toString(),
              QString());
}

TEST_F(BadSeriesLettersTest, DeletingSelectedLettersTakesTheirSeries)
{
    // Two, none and one series: deleting A and B takes two letters and two series, so one of each
    // remains, both of them C's.
    letter(QStringLiteral("A"), 2);
    letter(QStringLiteral("B"), 0);
    letter(QStringLiteral("C"), 1);
    exec(QStringLiteral("update bad_s_letters set organ_type = 3, date_doc = '2026-01-10', descr = 'Отзыв серий "
                        "по результатам контроля качества' where name = 'A'"));
    std::unique_ptr<tR7RefLabLettersForm> form(openList());
    ASSERT_EQ(form->Table()->RecordCount(), 3);
    form->resize(900, 400);
    form->show();
    saveShot(form.get(), "b53b-letters.png");
    select(form.get(), {QStringLiteral("A"), QStringLiteral("B")});
    {
        TModalAnswers answers({[](QDialog*) { return int(mrOk); }});
        form->ActionDeleteExecute();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_s_letters")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 1);
    // The open list must show the deletion too, without being opened again.
    EXPECT_EQ(form->Table()->RecordCount(), 1);

    // Without the right nothing is deleted.
    user.Refused = {QStringLiteral("REF:BADSERIES")};
    select(form.get(), {QStringLiteral("C")});
    // An empty queue, because the refusal must come before the confirmation is asked.
    TModalAnswers none({});
    form->ActionDeleteExecute();
    EXPECT_EQ(none.Asked, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_s_letters")), 1);
}

TEST_F(BadSeriesLettersTest, MarkingSelectedLettersAllowsThemOnce)
{
    // A is not yet allowed and B already is. Both must end as 1, so the action sets the mark and
    // does not toggle it, and one question serves both rows.
    letter(QStringLiteral("A"), 0, 0);
    letter(QStringLiteral("B"), 0, 1);
    std::unique_ptr<tR7RefLabLettersForm> form(openList());
    select(form.get(), {QStringLiteral("A"), QStringLiteral("B")});
    TModalAnswers answers({[](QDialog*) { return int(mrOk); }});
    form->ActionCheckCanUseLetterExecute();
    EXPECT_EQ(answers.Asked, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_s_letters where can_use = 1")), 2);
}

} // namespace
