/*
 * Shows the goods that share one synonym group and lets a user with the right add goods to it or
 * take them out. SetThisNN drives the window: it looks up the group of a goods ID, keeps ID, name
 * and group number in fields, and reloads Query, which feeds the grid. Both actions change the
 * database through AddBadSeriesSynonyms or RemoveBadSeriesSynonym and then call SetThisNN again
 * with the same ID, so the display comes from the database and not from local edits. Until
 * SetThisNN is first called, no goods is set and Query is closed.
 */
#include "registers/BadSeriesSearchSynonyms.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "registers/BadSeriesSearch.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

// QPointer turns null by itself when the window is destroyed, so closing it needs no cleanup here
// and the next ShowSynonimsBrak makes a new one.
QPointer<TSynonimsBrakForm> SynonimsBrakForm;

// Throws instead of returning a flag, so a caller stops at its first line, before a dialog opens
// or data changes. SetThisNN does not call it: viewing a group needs no right here.
void CheckSynonymsAccess()
{
    if (!UserHasAccess(QStringLiteral("REF:BADSERIES")))
        throw Exception(QStringLiteral("Нет доступа к изменению справочника забракованных серий"));
}

} // namespace

TSynonimsBrakForm::TSynonimsBrakForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("SynonimsBrakForm"));
    SetCaption(QStringLiteral("Синонимы к коду"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing destroys the form and with it FThisNN and the loaded rows, so a pointer from
    // Existing() must not be kept across a close.
    setAttribute(Qt::WA_DeleteOnClose);
    SynonimsBrakForm = this;

    auto* main = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    ActionADD = new QAction(QStringLiteral("Добавить код в данную группу"), this);
    ActionADD->setObjectName(QStringLiteral("ActionADD"));
    ActionADD->setShortcut(QKeySequence(Qt::Key_Insert));
    ActionDELETE = new QAction(QStringLiteral("Убрать код из данной группы"), this);
    ActionDELETE->setObjectName(QStringLiteral("ActionDELETE"));
    ActionDELETE->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* a : {ActionADD, ActionDELETE}) {
        // The shortcut works while this window is active; the action has to be added to the form
        // itself for that, the tool button being just a second way to trigger it.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        auto* button = new QToolButton(this);
        button->setDefaultAction(a);
        button->setToolTip(a->text());
        tools->addWidget(button);
    }
    tools->addStretch(1);
    main->addLayout(tools);
    // Qt does not support exceptions leaving a slot, so both handlers catch everything, log it and
    // show the text as a hint. Code that calls the Execute methods directly gets the exception.
    connect(ActionADD, &QAction::triggered, this, [this] {
        try {
            ActionADDExecute();
        } catch (...) {
            LogCurrentException(QStringLiteral("BadSeries"));
            CreateHintE(CurrentExceptionMessage());
        }
    });
    connect(ActionDELETE, &QAction::triggered, this, [this] {
        try {
            ActionDELETEExecute();
        } catch (...) {
            LogCurrentException(QStringLiteral("BadSeries"));
            CreateHintE(CurrentExceptionMessage());
        }
    });

    Query = new TClientDataSet(this);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetDataSet(Query);
    AddGridColumn(Grid, QStringLiteral("NAME"), QStringLiteral("Наименование"), 0, 0);
    AddGridColumn(Grid, QStringLiteral("PRICE"), QStringLiteral("Цена"), 0, 1);
    AddGridColumn(Grid, QStringLiteral("ID"), QStringLiteral("Код"), 0, 2);
    // Runs at paint time against the current FThisNN. Rows of other goods take the configured
    // colour and the goods itself keeps the default one; highlighted cells are left alone. IDs are
    // compared as text, so "0123" would not match a row with ID 123.
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& AFont, TColor&, bool Highlight) {
        const TField* id = Query->Active() ? Query->FindField(QStringLiteral("ID")) : nullptr;
        if (!Highlight && id && id->AsString() != FThisNN)
            AFont.Color = AppIniFile().GetColorNullcode();
    };
    main->addWidget(Grid, 1);
}

TSynonimsBrakForm* TSynonimsBrakForm::Existing()
{
    return SynonimsBrakForm;
}

void TSynonimsBrakForm::SetThisNN(const QString& Value)
{
    const TWaitCursor wait(this);
    FThisNN = Value;
    const std::unique_ptr<TkmRefElement> goods(CreateRefElement(&Tr7RefElementGoods::staticMetaObject, nullptr));
    goods->SetID(Value);
    // An empty or unknown ID resets group and name, so nothing of the previous goods lingers in
    // the caption or in a later add.
    if (!Value.isEmpty() && goods->IsValidID()) {
        FThisGroup = std::llround(goods->AsFloat(QStringLiteral("ID_GROUP_BAD_SERIES")));
        FThisName = goods->AsString(QStringLiteral("NAME"));
    } else {
        FThisGroup = 0;
        FThisName.clear();
    }
    Query->Close();
    if (DM)
        DM->ReadQuery(Query, QStringLiteral("select *\nfrom GOODS a where a.ID_GROUP_bad_series=:id_group order by a.NAME"),
                      {QStringLiteral("id_group")}, {FThisGroup});
    SetCaption(QStringLiteral("Синонимы к: ") + FThisName + QStringLiteral(" (") + Value + QLatin1Char(')'));
}

void TSynonimsBrakForm::ActionADDExecute()
{
    CheckSynonymsAccess();
    if (!DM || FThisNN.isEmpty())
        return;
    // Controls stay off until the method ends, so the grid does not follow the close and reopen of
    // Query in SetThisNN. The guard turns them on again on a cancelled dialog and on exceptions
    // too.
    Query->DisableControls();
    struct TEnable
    {
        TClientDataSet* T;
        ~TEnable() { T->EnableControls(); }
    } enable{Query};
    const std::unique_ptr<TkmRefElement> goods(CreateRefElement(&Tr7RefElementGoods::staticMetaObject, nullptr));
    if (!goods->SelectDialog())
        return;
    QList<qint64> ids;
    for (qint64 i = 0; i < goods->MultiSelectIDCount(); ++i)
        ids.append(goods->GetMultiSelectID(i).toLongLong());
    // A plain choice without multi-selection leaves the list empty; the single ID is then taken,
    // unless it is 0, meaning nothing chosen.
    if (ids.isEmpty() && goods->IDInt() != 0)
        ids.append(goods->IDInt());
    FThisGroup = AddBadSeriesSynonyms(*DM, FThisGroup, FThisNN.toLongLong(), ids);
    SetThisNN(FThisNN);
}

// Acts on the current row of Query, which is the row selected in the grid and may be the goods
// FThisNN itself. The ID is enough for the removal; the group number is not passed.
void TSynonimsBrakForm::ActionDELETEExecute()
{
    CheckSynonymsAccess();
    if (!DM || !Query->Active() || Query->IsEmpty())
        return;
    const TField* id = Query->FindField(QStringLiteral("ID"));
    if (!id || id->IsNull())
        return;
    RemoveBadSeriesSynonym(*DM, id->AsLargeInt());
    SetThisNN(FThisNN);
}

// An existing window is shown as it is, with its goods unchanged. Failures are logged and reported
// as false, so callers need no try block.
bool ShowSynonimsBrak()
{
    try {
        TSynonimsBrakForm* form = SynonimsBrakForm ? SynonimsBrakForm.data() : new TSynonimsBrakForm(nullptr);
        form->show();
        return true;
    } catch (...) {
        LogCurrentException(QStringLiteral("BadSeries"));
        return false;
    }
}
