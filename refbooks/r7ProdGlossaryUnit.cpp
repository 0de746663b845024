/*
 * Keeps a single window that lists the glossary entries of one record and can delete them.
 * SelectSQL picks the table and columns by kind, and SetID builds and opens the query for the
 * current kind, so the kind has to be set before the ID. After a deletion SetID runs again with
 * the kept FID to reload the list.
 */
#include "refbooks/r7ProdGlossaryUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/LogFileUnit.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <tuple>

namespace {

QPointer<TGlossaryForm> theGlossaryForm;

// Indexed by TGlossaryTypes, so the order and number of the names must follow the enum.
const char* const kGlossaryKindNames[] = {"gtGoods", "gtProducer", "gtCertif", "gtCertifAnalize", "gtOrg", "gtCountry"};

} // namespace

TGlossaryForm* GlossaryForm() { return theGlossaryForm; }

TGlossaryForm* CreateGlossaryForm()
{
    // The right is tested before the existing window is looked at, so an open window does not
    // spare the check.
    if (!UserHasAccess(QStringLiteral("REF:GLOSSARY")))
        throw Exception(QStringLiteral("Запрещен доступ к глоссариям для данного пользователя"));
    if (!theGlossaryForm) {
        theGlossaryForm = new TGlossaryForm(nullptr);
        theGlossaryForm->show();
    }
    return theGlossaryForm;
}

TGlossaryForm::TGlossaryForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("GlossaryForm"));
    // Made here or by class name, it is the single glossary window.
    theGlossaryForm = this;
    setAttribute(Qt::WA_DeleteOnClose);
    SetFormStyle(fsStayOnTop);
    SetCaption(QStringLiteral("Глоссарий: "));
    resize(520, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // Without a data module a bare dataset keeps Query from being null for the grid and the
    // methods below.
    Query = DM ? DM->CreateFibDataSet(this, false, false) : new TFbDataSet(this);
    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    Grid->SetOptions(Grid->Options() | dgRowSelect);
    // The field names must match the aliases in SelectSQL. ID_ENTRY gets no column, as only the
    // deletion needs it.
    for (const auto& [field, title, width] : {std::tuple{"NAME", "Наименование", 220}, std::tuple{"ID", "Код", 70},
                                              std::tuple{"NAME2", "Наименование 1", 110}, std::tuple{"NAME3", "Наименование 2", 100}}) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(field));
        column->Title().SetCaption(QString::fromUtf8(title));
        column->SetWidth(width);
    }
    Grid->SetDataSet(Query);
    layout->addWidget(Grid);
    auto* menu = new QMenu(this);
    ActionDelete = menu->addAction(QStringLiteral("Удалить"), this, [this] { ActionDeleteExecute(); });
    ActionDelete->setShortcut(Qt::Key_Delete);
    ActionDelete->setEnabled(UserHasAccess(QStringLiteral("REF:GLOSSARY:EDIT")));
    // Added to the form as well, so that the Delete key works while the popup menu is closed.
    addActions(menu->actions());
    Grid->SetPopupMenu(menu);
}

TGlossaryForm::~TGlossaryForm()
{
    if (theGlossaryForm == this)
        theGlossaryForm = nullptr;
}

QString TGlossaryForm::SelectSQL(TGlossaryTypes Kind)
{
    // Each kind has to yield the same columns for the grid, so a missing name becomes a null with
    // a type. For gtProducer name2 is a.name_country and name3 stays null.
    QString name2 = QStringLiteral("cast(null as varchar(300))");
    QString name3 = name2;
    if (Kind == gtGoods) {
        name2 = QStringLiteral("a.name_producer");
        name3 = QStringLiteral("a.name_country");
    } else if (Kind == gtProducer) {
        name2 = QStringLiteral("a.name_country");
    }
    // For gtOrg this gives id_ORGS, selected as id from ORGS_glossary and compared with :ID.
    const QString idName = GetGlossaryIDFieldName(Kind);
    // The entry's own id as ID_ENTRY: the column ID is the record's code.
    return QStringLiteral("select a.id as id_entry, a.name, a.") + idName + QStringLiteral(" as id \n,") + name2 + QStringLiteral(" as name2\n,") + name3
           + QStringLiteral(" as name3\nfrom ") + GetGlossaryName(Kind) + QStringLiteral(" a\nwhere ") + idName
           + QStringLiteral(" =  :ID\norder by a.Name");
}

void TGlossaryForm::SetGlossaryType(TGlossaryTypes Value)
{
    if (Value == FGlossaryType)
        return;
    try {
        // Closing comes first: if it raises, the kind stays as it was and the error shows as a
        // hint.
        Query->Close();
        FGlossaryType = Value;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

QString TGlossaryForm::GlossaryTypeName() const { return QString::fromLatin1(kGlossaryKindNames[FGlossaryType]); }

void TGlossaryForm::SetGlossaryTypeName(const QString& Value)
{
    bool isNumber = false;
    const int number = Value.toInt(&isNumber);
    // "1" gives gtProducer and "9" falls back to gtGoods, whereas an unknown name matches nothing
    // below and leaves the kind unchanged.
    if (isNumber) {
        SetGlossaryType(IntToGlossaryType(number));
        return;
    }
    for (int i = 0; i <= gtCountry; ++i) {
        if (Value.compare(QString::fromLatin1(kGlossaryKindNames[i]), Qt::CaseInsensitive) == 0)
            SetGlossaryType(IntToGlossaryType(i));
    }
}

void TGlossaryForm::SetID(const QString& Value)
{
    TWaitCursor wait;
    Query->Close();
    Query->SetSQL(SelectSQL(FGlossaryType));
    // A comparison with null is never true in SQL, so an empty value opens an empty list.
    Query->Query()->setParam(QStringLiteral("ID"), Value.isEmpty() ? VarNull() : QVariant(Value.toLongLong()));
    Query->Open();
    QString name;
    if (!Value.trimmed().isEmpty() && DM)
        name = GlossaryRecordName(*DM, FGlossaryType, Value.trimmed().toLongLong());
    SetCaption(QStringLiteral("Глоссарий: ") + Value + QStringLiteral(": ") + name);
    // Stored last, so a failure above leaves the previous code in FID.
    FID = Value;
}

void TGlossaryForm::ActionDeleteExecute()
{
    // A direct call does not pass through the action, so its enabled state, set from the user's
    // right, is tested here too.
    if (!ActionDelete->isEnabled() || !Query->Active() || Query->IsEmpty())
        return;
    if (GetConfirm(QStringLiteral("Вы хотите удалить строку глоссария?")) != mrOk)
        return;
    DeleteGlossaryEntry(*DM, FGlossaryType, Query->FieldByName(QStringLiteral("NAME"))->AsVariant(), FID.toLongLong(),
                        Query->FieldByName(QStringLiteral("ID_ENTRY"))->AsVariant());
    // Taken before the reload: after row 5 of 5 is deleted, qMin(5, 4) selects the new last row;
    // after row 2, the entry that moved up.
    const int row = Query->RecNo();
    try {
        SetID(FID);
        if (!Query->IsEmpty())
            Query->SetRecNo(qMin(row, Query->RecordCount()));
    } catch (...) {
        // The entry is already gone here, so a failed reload is logged and not shown as a failed
        // deletion.
        LogCurrentException(QStringLiteral("reloading the glossary window"));
    }
}
