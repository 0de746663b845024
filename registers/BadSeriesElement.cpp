/*
 * Moves a rejected series between its bad_series record and the edit dialog, and holds a few
 * statements on letters and repeal marks. SQLText supplies the record with its letters joined in,
 * OnGetValues spreads the fields over the widgets, and OnSetValues checks the input and writes it
 * back. Producer and country are held either as a link to a reference book or as typed text, and
 * the combo helpers translate between that pair and one combo edit. The functions at the end work
 * straight on the database through the given TDM and need no dialog.
 */
#include "registers/BadSeriesElement.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "registers/BadSeriesEditForm.h"
#include "registers/BadSeriesOrganTypes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace badSeriesElement {
namespace {

// Positions the combo edit's book on a non-zero id, else shows the text.
void SetComboValue(TkmComboEdit* Edit, qint64 ID, const QString& Text)
{
    // Without an element the text is shown even for a non-zero id, as there is no book to take a
    // name from.
    TkmRefElement* element = GetElement(Edit, false);
    if (ID != 0 && element) {
        element->SetID(QString::number(ID));
        RefreshComboEditText(Edit);
    } else {
        // The element is emptied along with the new text, so that comboID does not report an
        // earlier choice when the dialog is stored.
        if (element)
            element->SetID(QString());
        Edit->setText(Text);
    }
}

// The chosen record's id of the combo edit; 0 when none.
qint64 comboID(TkmComboEdit* Edit)
{
    const TkmRefElement* element = GetElement(Edit, false);
    return element ? element->IDInt() : 0;
}

} // namespace
} // namespace badSeriesElement

// The letters class is looked up by name at run time, and TBadSeriesLettersRef takes its place
// when no such class is found. OnSetID is passed on in both cases.
TkmRefElement* InitLettersComboEdit(TkmComboEdit* Edit, const TRefNotifyEvent& OnSetID)
{
    TkmRefElementClass letters = FindRefElementClass(QStringLiteral("tr7RefElementLabLetters"));
    return InitComboEdit(Edit, letters ? letters : &TBadSeriesLettersRef::staticMetaObject, QString(), OnSetID);
}

// The letter is joined with an inner join, so a series appears only with an existing letter. The
// repeal letter is a left join: a series that was not repealed still appears, with null in
// letter_repeal_name and letter_repeal_date_doc. The closing "where 1=1" lets further conditions
// be appended with "and".
QString Tr7RefElementBadSeries::SQLText()
{
    return QStringLiteral("select a.*,b.name as letter_name,b.date_doc as letter_date_doc,b.descr as letter_descr,"
                          "b.organ_type as letter_organ_type,(")
        + OrganTypeCaseSQL(QStringLiteral("b.organ_type")) + QStringLiteral(") as letter_organ_type_name")
        + QStringLiteral(",c.name as letter_repeal_name,c.date_doc as letter_repeal_date_doc") + QStringLiteral(",(")
        + OrganTypeCaseSQL(QStringLiteral("c.organ_type")) + QStringLiteral(") as letter_repeal_organ_type_name")
        + QStringLiteral(" from bad_series a join BAD_S_LETTERS b on a.id_BAD_S_LETTERS=b.id")
        + QStringLiteral(" left join BAD_S_LETTERS c on a.id_BAD_S_LETTERS_repeal = c.id ") + QStringLiteral(" where 1=1");
}

TRefEditFormClass Tr7RefElementBadSeries::GetEditFormClass() { return RefEditFormClass<TEditBadSeriesForm>(); }

// A dialog of another class is left untouched. Goods, producer and country show the linked book
// record when the id is not zero, otherwise the text stored in the row.
void Tr7RefElementBadSeries::OnGetValues(QDialog* Form, bool)
{
    auto* form = qobject_cast<TEditBadSeriesForm*>(Form);
    if (!form)
        return;
    const QString table = TableName();
    auto text = [&](QLineEdit* Edit, const char* Field) {
        SetColumnMaxLength(Edit, table, QString::fromLatin1(Field));
        Edit->setText(AsString(QString::fromLatin1(Field)));
    };
    text(form->EditCode, "CODE");
    SetColumnMaxLength(form->EditNameTovar, table, QStringLiteral("NAME"));
    badSeriesElement::SetComboValue(form->EditNameTovar, AsInt64(QStringLiteral("ID_GOODS")), AsString(QStringLiteral("NAME")));
    text(form->EditForm, "FORM");
    badSeriesElement::SetComboValue(form->EditNameProducer, AsInt64(QStringLiteral("ID_PRODUCERS")),
                                    AsString(QStringLiteral("NAME_PRODUCERS")));
    text(form->EditNamePacker, "NAME_PACKER");
    text(form->EditNamePost, "NAME_POST");
    // The country is set after the producer on purpose: choosing a producer can bring its own
    // country into EditCountry, and the value stored in the row has to win.
    badSeriesElement::SetComboValue(form->EditCountry, AsInt64(QStringLiteral("ID_COUNTRIES")),
                                    AsString(QStringLiteral("NAME_COUNTRIES")));
    form->EditParAction->setEditText(AsString(QStringLiteral("PAR_ACTION")));
    // Letters have no text column to fall back on, so without an id the edit is left empty.
    badSeriesElement::SetComboValue(form->EditLetter, AsInt64(QStringLiteral("ID_BAD_S_LETTERS")), QString());
    badSeriesElement::SetComboValue(form->EditLetterRepeal, AsInt64(QStringLiteral("ID_BAD_S_LETTERS_REPEAL")), QString());
    text(form->EditSeria, "SERIA");
    // A null date leaves the label as it is, empty in a newly built dialog.
    if (!IsNull(QStringLiteral("DATEINPUT")))
        form->LabInputDate->setText(AsDateTime(QStringLiteral("DATEINPUT")).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    form->EditParam->setText(AsString(QStringLiteral("PARAM")));
}

// Both checks run before the first SetValue, so a refused input leaves the record unchanged. Goods
// may be a book record or just a typed name; a series made up of spaces counts as missing.
void Tr7RefElementBadSeries::OnSetValues(QDialog* Form, bool)
{
    auto* form = qobject_cast<TEditBadSeriesForm*>(Form);
    if (!form)
        return;
    const qint64 goods = badSeriesElement::comboID(form->EditNameTovar);
    if (goods == 0 && form->EditNameTovar->text().isEmpty())
        throw Exception(QStringLiteral("Не указан товар"));
    if (form->EditSeria->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Не указана серия"));
    SetValue(QStringLiteral("CODE"), AsVarNull_String(form->EditCode->text()));
    // Unlike producer and country, goods keep their name next to the id. The form is stored only
    // for typed goods: with goods 15 chosen, ID_GOODS is 15 and FORM null whatever EditForm holds,
    // while without a choice ID_GOODS is null and FORM takes the text.
    SetValue(QStringLiteral("NAME"), form->EditNameTovar->text());
    if (goods != 0) {
        SetValue(QStringLiteral("ID_GOODS"), goods);
        SetValue(QStringLiteral("FORM"), QVariant::fromValue(nullptr));
    } else {
        SetValue(QStringLiteral("ID_GOODS"), QVariant::fromValue(nullptr));
        SetValue(QStringLiteral("FORM"), form->EditForm->text());
    }
    // A chosen record excludes the typed name: producer 7 gives ID_PRODUCERS 7 and NAME_PRODUCERS
    // null. With id 0 the text of the edit goes to the name column instead.
    auto chosenOrText = [&](TkmComboEdit* Edit, const char* IdField, const char* NameField) {
        const qint64 id = badSeriesElement::comboID(Edit);
        SetValue(QString::fromLatin1(IdField), AsVarNull_Int64(id));
        SetValue(QString::fromLatin1(NameField),
                 id != 0 ? QVariant::fromValue(nullptr) : AsVarNull_String(Edit->text()));
    };
    chosenOrText(form->EditNameProducer, "ID_PRODUCERS", "NAME_PRODUCERS");
    chosenOrText(form->EditCountry, "ID_COUNTRIES", "NAME_COUNTRIES");
    SetValue(QStringLiteral("NAME_PACKER"), AsVarNull_String(form->EditNamePacker->text()));
    SetValue(QStringLiteral("NAME_POST"), AsVarNull_String(form->EditNamePost->text()));
    SetValue(QStringLiteral("PAR_ACTION"), AsVarNull_String(form->EditParAction->currentText()));
    const qint64 letter = badSeriesElement::comboID(form->EditLetter);
    // Zero from comboID means that no letter is chosen, so null is stored in its place.
    SetValue(QStringLiteral("ID_BAD_S_LETTERS"), letter != 0 ? QVariant(QString::number(letter)) : QVariant::fromValue(nullptr));
    SetValue(QStringLiteral("ID_BAD_S_LETTERS_REPEAL"), AsVarNull_Int64(badSeriesElement::comboID(form->EditLetterRepeal)));
    SetValue(QStringLiteral("SERIA"), form->EditSeria->text());
    SetValue(QStringLiteral("PARAM"), AsVarNull_String(form->EditParam->text()));
}

// The mark is the mere presence of a row with the id of the series, which is why checking inserts
// and unchecking deletes. Unchecking a series without a row changes nothing.
void SetBadSeriesRepealChecked(TDM& Dm, qint64 ID, bool Checked)
{
    if (Checked)
        Dm.ExecSQL(QStringLiteral("insert into bad_series_repeal_check (id) values (:id)"), QStringList{QStringLiteral("id")},
                   QVariantList{ID});
    else
        Dm.ExecSQL(QStringLiteral("delete from bad_series_repeal_check where id = :id"), QStringList{QStringLiteral("id")},
                   QVariantList{ID});
}

// Uses the same condition as the first delete in DeleteBadSeriesLetter, so it tells how many
// series would go with the letter. Series that name the letter only as their repeal are not
// counted.
qint64 BadSeriesLetterSeriesCount(TDM& Dm, qint64 LetterID)
{
    return Dm.QueryValue(QStringLiteral("select count(*) from bad_series where id_bad_s_letters = :id"),
                         QStringList{QStringLiteral("id")}, QVariantList{LetterID})
        .toLongLong();
}

// Both deletes form one statement, so a failure of the second also undoes the first. The series go
// before the letter they refer to. The id is bound once, as the input of the block, and used by
// both deletes.
void DeleteBadSeriesLetter(TDM& Dm, qint64 LetterID)
{
    Dm.ExecSQL(QStringLiteral("execute block (id bigint = :id) as begin "
                              "delete from bad_series where id_bad_s_letters = :id; "
                              "delete from bad_s_letters where id = :id; end"),
               QStringList{QStringLiteral("id")}, QVariantList{LetterID});
}
