/*
 * Carries out the variant commands of the reading form: fill the list, load, save and delete. The
 * text of the EditVarName combo box ties them together: it is a listed name whose suffix tells the
 * storage functions where the ini file lies. Loading goes from ini to options to form, saving the
 * other way round, and FieldList travels beside the options in its own section. m_setting is
 * raised while code refills or empties the list.
 */
#include "import/TableFileForm.h"

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "import/TableFileVariant.h"
#include "services/IniFiles.h"

#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>

namespace {
const QString VariantFieldsSection = QStringLiteral("FIELDS");
}

void TReadTableForm::FillVariants()
{
    TStringList names;
    ListTab2TabVariants(names);
    QStringList sorted = names.toStringList();
    sorted.sort(Qt::CaseInsensitive);
    const QString typed = EditVarName->currentText();
    m_setting = true;
    EditVarName->clear();
    EditVarName->addItems(sorted);
    // Adding items to an empty combo box selects the first one, so the selection is dropped before
    // the typed text goes back.
    EditVarName->setCurrentIndex(-1);
    EditVarName->setEditText(typed);
    m_setting = false;
}

bool TReadTableForm::SelectVariant(const QString& Name)
{
    // The match is exact and case-sensitive, so Name needs its place suffix.
    const int index = EditVarName->findText(Name);
    if (index < 0)
        return false;
    EditVarName->setCurrentIndex(index);
    RestoreVariant();
    return true;
}

void TReadTableForm::RestoreVariant()
{
    const QString name = EditVarName->currentText();
    if (name.trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Не указан вариант загрузки"));
        return;
    }
    TMemIniFile ini{QString()};
    if (!LoadTableFileVariant(name, ini))
        return;
    const QString file = ini.ReadString(QStringLiteral("common"), QStringLiteral("filename"), QString());
    if (!file.isEmpty())
        InitialDir = QFileInfo(file).absolutePath();
    // Starting from the form's current options lets keys missing in the file keep their present
    // values.
    TReadTableOptions o = Options();
    ApplyTableFileVariant(ini, o);
    SetOptions(o);
    ini.ReadSectionValues(VariantFieldsSection, FieldList);
    SetPanels();
}

void TReadTableForm::SaveVariant()
{
    const QString typed = EditVarName->currentText();
    if (typed.trimmed().isEmpty())
        return;
    // Errors of saving are shown: a variant the user believes saved must not be lost unseen.
    try {
        const TTableFileVariantRef ref = TableFileVariantRef(typed);
        IDBFilesInterface* store = GetDBFilesInterface();
        TkmTable2TableConfirmDirTypeForm ask(this);
        (ref.Place == tpDatabase ? ask.CheckDBGlobal : ref.Place == tpCommon ? ask.CheckGlobal : ask.CheckLocal)->setChecked(true);
        ask.CheckDBGlobal->setEnabled(store != nullptr);
        if (ShowModal(&ask) != QDialog::Accepted)
            return;
        // A suffix may have checked the database button although there is no store; the place then
        // falls through to tpLocal.
        const TTab2TabPlace place = ask.CheckDBGlobal->isChecked() && store ? tpDatabase
                                    : ask.CheckGlobal->isChecked()          ? tpCommon
                                                                            : tpLocal;
        const TReadTableOptions options = Options();
        SaveTableFileVariant(place, ref.Name, [&](TCustomIniFile& ini) {
            WriteTableFileVariant(options, ini);
            // Saving starts from the existing file, so mapping lines dropped from FieldList would
            // otherwise stay in it.
            ini.EraseSection(VariantFieldsSection);
            for (int i = 0; i < FieldList.Count(); ++i)
                ini.WriteString(VariantFieldsSection, FieldList.Names(i), FieldList.ValueFromIndex(i));
        });
        FillVariants();
        // The list must be refilled first, or a new name would not be found. The chosen place may
        // differ from the typed suffix.
        SelectVariant(TableFileVariantListedName(place, ref.Name));
        CreateHint(QStringLiteral("Вариант сохранен"));
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}

void TReadTableForm::DeleteVariant()
{
    const int index = EditVarName->findText(EditVarName->currentText());
    if (EditVarName->currentText().isEmpty() || index < 0) {
        CreateHint(QStringLiteral("Не указан вариант, который требуется удалить"));
        return;
    }
    try {
        DeleteTableFileVariant(EditVarName->itemText(index));
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
        return;
    }
    m_setting = true;
    EditVarName->removeItem(index);
    EditVarName->setCurrentIndex(-1);
    EditVarName->setEditText(QString());
    m_setting = false;
}
