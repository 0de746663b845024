/*
 * Asks the user for the search criteria and remembers the accepted start date between runs.
 * AskBadSeriesWebCriteria copies the caller's criteria, puts the stored start date over them,
 * shows the form and reads it back on OK. SetCriteria and Criteria are the two directions between
 * the structure and the edit fields, so a new criterion has to be added to both and to the
 * constructor.
 */
#include "registers/BadSeriesWebDialog.h"

#include "core/Application.h"
#include "gui/Forms.h"
#include "registers/BadSeriesImportControls.h"
#include "registers/BadSeriesWeb.h"
#include "shell/IniUnit.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* NewWebLineEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    return e;
}

} // namespace

TImportBSParamsForm::TImportBSParamsForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ImportBSParamsForm"));
    setWindowTitle(QStringLiteral("Введите параметры поиска:"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    EditLetter = NewWebLineEdit(this, "EditLetter");
    fields->addRow(QStringLiteral("Письмо:"), EditLetter);
    EditDAteFrom = NewBadSeriesDateEdit(this, "EditDAteFrom");
    fields->addRow(QStringLiteral("Период с:"), EditDAteFrom);
    EditDateTo = NewBadSeriesDateEdit(this, "EditDateTo");
    fields->addRow(QStringLiteral("по:"), EditDateTo);
    EditName = NewWebLineEdit(this, "EditName");
    fields->addRow(QStringLiteral("Наименование:"), EditName);
    EditSeria = NewWebLineEdit(this, "EditSeria");
    fields->addRow(QStringLiteral("Серия:"), EditSeria);
    EditProducer = NewWebLineEdit(this, "EditProducer");
    fields->addRow(QStringLiteral("Производитель:"), EditProducer);
    EditCountry = NewWebLineEdit(this, "EditCountry");
    fields->addRow(QStringLiteral("Страна:"), EditCountry);
    layout->addWidget(NewBadSeriesDialogButtons(this));
}

void TImportBSParamsForm::SetCriteria(const TBadSeriesWebCriteria& Criteria)
{
    EditLetter->setText(Criteria.Letter);
    SetBadSeriesDate(EditDAteFrom, Criteria.DateFrom);
    SetBadSeriesDate(EditDateTo, Criteria.DateTo);
    EditName->setText(Criteria.Name);
    EditSeria->setText(Criteria.Seria);
    EditProducer->setText(Criteria.Producer);
    EditCountry->setText(Criteria.Country);
}

TBadSeriesWebCriteria TImportBSParamsForm::Criteria() const
{
    // The values follow the field order of TBadSeriesWebCriteria, where Seria comes before Name,
    // not the order on the form. Both are texts, so swapping them would still compile.
    return {EditLetter->text(), BadSeriesDateOf(EditDAteFrom), BadSeriesDateOf(EditDateTo), EditSeria->text(),
            EditName->text(),   EditProducer->text(),    EditCountry->text()};
}

bool AskBadSeriesWebCriteria(TBadSeriesWebCriteria& Criteria)
{
    const QString section = QStringLiteral("importbadseriesfromrznd");
    const QString key = QStringLiteral("date_from");
    TImportBSParamsForm dialog;
    TBadSeriesWebCriteria shown = Criteria;
    const QDate stored = AppIniFile().ReadDate(section, key, QDate());
    // 30.12.1899 is the stored mark for no start date; with it, or with nothing stored, the
    // caller's date stays in the form.
    if (stored.isValid() && stored > QDate(1899, 12, 30))
        shown.DateFrom = stored;
    dialog.SetCriteria(shown);
    ApplicationProcessMessages();
    if (ShowModal(&dialog) != QDialog::Accepted)
        return false;
    // Reached on OK alone: a cancel leaves the caller's criteria and the stored date as they were.
    Criteria = dialog.Criteria();
    // An emptied start date is written as 30.12.1899, which the test above rejects next time, so
    // an older date does not come back.
    AppIniFile().WriteDate(section, key, Criteria.DateFrom.isValid() ? Criteria.DateFrom : QDate(1899, 12, 30));
    return true;
}
