// The book element of rejected series and its edit dialog on a real database.
#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "registers/BadSeriesEditForm.h"
#include "registers/BadSeriesElement.h"
#include "registers/tests/BadSeriesFixture.h"
#include "shell/MyDBIniUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Checks the path of a rejected series between the database, its book element and the edit dialog.
// SetUp seeds the database, connects the data module and then makes the element on it.
// GetFieldValues reads the record, OnGetValues fills a dialog from it, OnSetValues takes the
// dialog back into the element's fields, and Update writes the row. The last test needs no record:
// it follows the list of actions from the settings into the dialog and back.
class BadSeriesElementTest : public BadSeriesTest
{
protected:
    void SetUp() override
    {
        BadSeriesTest::SetUp();
        connectDM();
        element.reset(CreateRefElement<Tr7RefElementBadSeries>(nullptr));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the element goes before the base class takes down what it was made
        // on.
        element.reset();
        BadSeriesTest::TearDown();
    }
    std::unique_ptr<Tr7RefElementBadSeries> element;
};

} // namespace

TEST_F(BadSeriesElementTest, DialogFilledFromTheRecord)
{
    // The seed leaves the repeal letter, code and action of 101 empty, so they are filled before
    // the element reads the row. Letter 1 then gives the date 10.01.2026 and letter 2, as the
    // repeal letter, 01.03.2026.
    exec("update bad_series set id_bad_s_letters_repeal = 2, code = 'K-7', par_action = 'Изъять' where id = 101");
    element->SetIDInt(101);
    ASSERT_TRUE(element->IsValidID());
    element->GetFieldValues();
    EXPECT_EQ(element->AsString(QStringLiteral("LETTER_NAME")), QStringLiteral("П-1"));
    EXPECT_EQ(element->AsString(QStringLiteral("LETTER_ORGAN_TYPE_NAME")), QStringLiteral("Департамент КК РФ"));
    TEditBadSeriesForm form;
    element->OnGetValues(&form, false);
    EXPECT_EQ(form.EditSeria->text(), QStringLiteral("AB-1"));
    EXPECT_EQ(form.EditCode->text(), QStringLiteral("K-7"));
    EXPECT_EQ(form.EditNameTovar->text(), QStringLiteral("Аспирин"));
    EXPECT_EQ(form.EditParAction->currentText(), QStringLiteral("Изъять"));
    EXPECT_EQ(form.LabLetterDate->text(), QStringLiteral("10.01.2026"));
    EXPECT_EQ(form.LabLetterRepealDate->text(), QStringLiteral("01.03.2026"));
    EXPECT_FALSE(form.LabInputDate->text().isEmpty());
}

TEST_F(BadSeriesElementTest, DialogWrittenBack)
{
    element->SetIDInt(101);
    element->GetFieldValues();
    TEditBadSeriesForm form;
    element->OnGetValues(&form, false);
    // A chosen goods item clears the form; a typed name keeps the typed one.
    GetElement(form.EditNameTovar, false)->SetID(QStringLiteral("11"));
    // Typed after SetID, because choosing goods 11 would overwrite it. The form "таб" is typed
    // too, yet FORM must come out null while an item is chosen.
    form.EditNameTovar->setText(QStringLiteral("Аспирин Кардио таб"));
    form.EditForm->setText(QStringLiteral("таб"));
    form.EditSeria->setText(QStringLiteral("ZZ-9"));
    element->OnSetValues(&form, false);
    EXPECT_EQ(element->AsInt64(QStringLiteral("ID_GOODS")), 11);
    EXPECT_TRUE(element->IsNull(QStringLiteral("FORM")));
    element->Update();
    // Nothing here sets serianorm; it follows the series without its hyphen, "ZZ-9" to "ZZ9".
    EXPECT_EQ(value("select id_goods || ':' || seria || ':' || serianorm from bad_series where id = 101").toString(),
              QStringLiteral("11:ZZ-9:ZZ9"));

    // An empty ID drops the chosen item, so the name counts as typed and the "таб" still in the
    // form box is stored this time.
    GetElement(form.EditNameTovar, false)->SetID(QString());
    form.EditNameTovar->setText(QStringLiteral("Новое"));
    element->OnSetValues(&form, false);
    EXPECT_TRUE(element->IsNull(QStringLiteral("ID_GOODS")));
    EXPECT_EQ(element->AsString(QStringLiteral("FORM")), QStringLiteral("таб"));

    // Each case breaks one rule only. The series of three spaces shows that blanks do not pass for
    // a value.
    struct { const char* what; const char* goods; const char* seria; const char* error; } refused[] = {
        {"no goods", "", "A1", "Не указан товар"},
        {"blank series", "Новое", "   ", "Не указана серия"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        form.EditNameTovar->setText(QString::fromUtf8(c.goods));
        form.EditSeria->setText(QString::fromUtf8(c.seria));
        try {
            element->OnSetValues(&form, false);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
}

TEST_F(BadSeriesElementTest, ParActionListStoredWithSemicolons)
{
    // Written before the dialog is made, since its constructor loads the list. Comma and semicolon
    // both separate on reading, which gives three items; saving writes semicolons only.
    TMyDBIniFile(nullptr, *dm->Ini()).WriteString(QStringLiteral("enums"), QStringLiteral("par_action"), QStringLiteral("Изъять,Вернуть;Уничтожить"));
    TEditBadSeriesForm form;
    ASSERT_EQ(form.EditParAction->count(), 3);
    EXPECT_EQ(form.EditParAction->itemText(1), QStringLiteral("Вернуть"));
    form.SaveParActionList();
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).ReadString(QStringLiteral("enums"), QStringLiteral("par_action"), QString()),
              QStringLiteral("Изъять;Вернуть;Уничтожить"));
}
