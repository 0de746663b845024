/*
 * Builds the edit dialog of one rejected series and links its combo edits to the reference books.
 * The constructor creates the widgets first and then calls FormCreate, which binds the books,
 * installs the handlers that keep the letter dates and the country in step with the choices, and
 * loads the list of actions. The dialog does not read or store the record itself:
 * Tr7RefElementBadSeries fills the public widgets in OnGetValues and takes them back in
 * OnSetValues. The list of actions is shared state, kept as one string in the settings and
 * rewritten when the user edits it.
 */
#include "registers/BadSeriesEditForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "registers/BadSeriesElement.h"
#include "shell/MyDBIniUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

namespace badSeriesEditForm {
namespace {

const QString kEnums = QStringLiteral("enums");
const QString kParAction = QStringLiteral("par_action");

TkmComboEdit* newCombo(QWidget* Parent, const char* Name)
{
    auto* e = new TkmComboEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

QLineEdit* newEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

// The date_doc of the letter chosen in the edit, shown in the label.
void ShowLetterDate(TkmRefElement* Letter, QLabel* Label)
{
    // A missing, empty or invalid letter clears the label, so the date of an earlier choice does
    // not remain. The null test has to come first. A letter of 5 March 2020 shows as 05.03.2020.
    Label->setText(Letter && !Letter->ID().isEmpty() && Letter->IsValidID()
                       ? Letter->AsDateTime(QStringLiteral("DATE_DOC")).toString(QStringLiteral("dd.MM.yyyy"))
                       : QString());
}

} // namespace
} // namespace badSeriesEditForm

// The order of the addRow calls is the order on the screen. Widgets get this form as parent, which
// deletes them with itself.
TEditBadSeriesForm::TEditBadSeriesForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Забракованная серия - редактирование"))
{
    setObjectName(QStringLiteral("EditBadSeriesForm"));
    EditNameTovar = badSeriesEditForm::newCombo(this, "EditNameTovar");
    EditNameTovar->setMinimumWidth(420);
    Fields()->addRow(QStringLiteral("Наименование"), EditNameTovar);
    EditNamePacker = badSeriesEditForm::newEdit(this, "EditNamePacker");
    Fields()->addRow(QStringLiteral("Упаковщик"), EditNamePacker);
    EditForm = badSeriesEditForm::newEdit(this, "EditForm");
    Fields()->addRow(QStringLiteral("Форма выпуска"), EditForm);
    EditNamePost = badSeriesEditForm::newEdit(this, "EditNamePost");
    Fields()->addRow(QStringLiteral("Поставщик"), EditNamePost);
    EditNameProducer = badSeriesEditForm::newCombo(this, "EditNameProducer");
    Fields()->addRow(QStringLiteral("Производитель"), EditNameProducer);
    EditCountry = badSeriesEditForm::newCombo(this, "EditCountry");
    Fields()->addRow(QStringLiteral("Страна"), EditCountry);
    EditParam = badSeriesEditForm::newEdit(this, "EditParam");
    Fields()->addRow(QStringLiteral("Причина забраковки"), EditParam);
    EditParAction = new QComboBox(this);
    EditParAction->setObjectName(QStringLiteral("EditParAction"));
    // Editable, so that an action outside the list can be typed or shown. The setEditText calls
    // here and in OnGetValues depend on it, as they have no effect on a combo box that is not
    // editable.
    EditParAction->setEditable(true);
    BtnEditParAction = new QToolButton(this);
    BtnEditParAction->setObjectName(QStringLiteral("BtnEditParAction"));
    BtnEditParAction->setText(QStringLiteral("..."));
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(EditParAction, 1);
    actionRow->addWidget(BtnEditParAction);
    Fields()->addRow(QStringLiteral("Действие"), actionRow);
    EditSeria = badSeriesEditForm::newEdit(this, "EditSeria");
    Fields()->addRow(QStringLiteral("Серия"), EditSeria);
    EditLetter = badSeriesEditForm::newCombo(this, "EditLetter");
    LabLetterDate = new QLabel(this);
    LabLetterDate->setObjectName(QStringLiteral("LabLetterDate"));
    auto* letterRow = new QHBoxLayout;
    letterRow->addWidget(EditLetter, 1);
    letterRow->addWidget(new QLabel(QStringLiteral("Дата забраковки"), this));
    letterRow->addWidget(LabLetterDate);
    Fields()->addRow(QStringLiteral("Письмо"), letterRow);
    EditCode = badSeriesEditForm::newEdit(this, "EditCode");
    Fields()->addRow(QStringLiteral("Код (внешний)"), EditCode);
    EditLetterRepeal = badSeriesEditForm::newCombo(this, "EditLetterRepeal");
    LabLetterRepealDate = new QLabel(this);
    LabLetterRepealDate->setObjectName(QStringLiteral("LabLetterRepealDate"));
    auto* repealRow = new QHBoxLayout;
    repealRow->addWidget(EditLetterRepeal, 1);
    repealRow->addWidget(LabLetterRepealDate);
    Fields()->addRow(QStringLiteral("Отменено"), repealRow);
    LabInputDate = new QLabel(this);
    LabInputDate->setObjectName(QStringLiteral("LabInputDate"));
    // The frame makes the label look like a field, but the input date is display only: OnSetValues
    // does not read it.
    LabInputDate->setFrameShape(QFrame::Panel);
    LabInputDate->setFrameShadow(QFrame::Sunken);
    Fields()->addRow(QStringLiteral("Дата ввода в базу"), LabInputDate);
    // The size is fixed only after the last row is added, since the hint is worked out from the
    // layout. A row added below this line would not be allowed for.
    setFixedSize(sizeHint());
    connect(BtnEditParAction, &QToolButton::clicked, this, &TEditBadSeriesForm::BtnEditParActionClick);
    // Has to stay last, because the handlers and the list loader use the widgets created above.
    FormCreate();
}

// An exception is shown as a hint and does not leave the constructor, so the dialog still comes
// into being. The steps after the failed one are skipped: if binding the goods book throws,
// producers, countries and the list of actions are not set up.
void TEditBadSeriesForm::FormCreate()
{
    try {
        InitLettersComboEdit(
            EditLetter, [this](TkmRefElement* Sender) { badSeriesEditForm::ShowLetterDate(Sender, LabLetterDate); });
        InitLettersComboEdit(EditLetterRepeal,
                             [this](TkmRefElement* Sender) { badSeriesEditForm::ShowLetterDate(Sender, LabLetterRepealDate); });
        InitComboEdit<Tr7RefElementGoods>(EditNameTovar);
        // The handler overwrites the country only when the producer is valid and has one; clearing
        // the producer, or choosing one without a country, leaves the country as it was.
        // EditCountry is bound further down, which works because its element is looked up when the
        // handler runs and is tested for null.
        InitComboEdit<tr7RefElementProducers>(EditNameProducer, QString(), [this](TkmRefElement* Producer) {
            // EditNameProducerSetID: the producer's country follows it.
            if (Producer->IDInt() == 0 || !Producer->IsValidID())
                return;
            if (TkmRefElement* country = GetElement(EditCountry, false); country && !Producer->IsNull(QStringLiteral("ID_COUNTRIES"))) {
                country->SetID(Producer->AsString(QStringLiteral("ID_COUNTRIES")));
                // SetID changes only the element, so the visible text is refreshed separately.
                RefreshComboEditText(EditCountry);
            }
        });
        InitComboEdit<Tr7RefElementCountries>(EditCountry);
        LoadParActionList();
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}

// The text is saved first and restored last, because clearing and refilling a combo box changes
// it: the first item added to an empty one becomes current. Without a data module the list stays
// empty, but the text survives.
void TEditBadSeriesForm::LoadParActionList()
{
    const QString text = EditParAction->currentText();
    EditParAction->clear();
    if (TDM* dm = DM) {
        const QString list = TMyDBIniFile(nullptr, *dm->Ini())
                                 .ReadString(badSeriesEditForm::kEnums, badSeriesEditForm::kParAction, QString());
        // Empty parts are dropped, so "a;b,,c;" gives the three items a, b and c.
        for (const QString& item : list.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
            EditParAction->addItem(item);
    }
    EditParAction->setEditText(text);
}

// Stores the items of the list only; an action merely typed into the edit field is not added to
// them. Without a data module nothing is written.
void TEditBadSeriesForm::SaveParActionList()
{
    QStringList items;
    for (int i = 0; i < EditParAction->count(); ++i)
        items << EditParAction->itemText(i);
    if (TDM* dm = DM)
        TMyDBIniFile(nullptr, *dm->Ini())
            .WriteString(badSeriesEditForm::kEnums, badSeriesEditForm::kParAction, items.join(QLatin1Char(';')));
}

// Offers the list as text with one item per line, so deleting a line deletes the item. The result
// replaces the whole list and is saved at once, independently of whether the series itself is
// stored later.
void TEditBadSeriesForm::BtnEditParActionClick()
{
    QStringList items;
    for (int i = 0; i < EditParAction->count(); ++i)
        items << EditParAction->itemText(i);
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(this, QStringLiteral("Редактирование списка:"),
                                                        QStringLiteral("Редактирование списка:"), items.join(QLatin1Char('\n')), &ok);
    // Cancel must return before the list is cleared, which keeps both the items and the setting.
    if (!ok)
        return;
    const QString current = EditParAction->currentText();
    EditParAction->clear();
    // Blank lines are dropped and the ends of each item trimmed: the lines "a", "" and "b " become
    // the items a and b, saved as "a;b".
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EditParAction->addItem(line.trimmed());
    // The action of the series is put back even if its item has just been removed from the list.
    EditParAction->setEditText(current);
    SaveParActionList();
}
