// The list window's fill, single-record refresh, detail rows, filters and query preparation.
#include "refbooks/r7RefUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSelectParser.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RefQueryUnit.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>

namespace {

QString refOpenRowID(TDataSet* table)
{
    if (!table || !table->Active() || table->IsEmpty())
        return QString();
    TField* f = table->FindField(QStringLiteral("ID"));
    return f ? f->AsString() : QString();
}

// Columns that hold a secret of the organisation (a service password).
bool RefSecretColumn(const QString& name) { return name.compare(QStringLiteral("MDLP_CLIENT_SECRET"), Qt::CaseInsensitive) == 0; }

QVariant refOpenKey(const QString& id)
{
    bool ok = false;
    const qint64 n = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

// Filter items whose columns the list lacks are hidden and unchecked.
void refOpenHideFilters(QMenu* popup, const QStringList& columns)
{
    for (QAction* item : popup->actions()) {
        const TRefStandardFilter* filter = FindRefStandardFilter(item->objectName());
        if (!filter)
            continue;
        const QStringList names = ExtractBracketedNames(filter->Condition).split(u';', Qt::SkipEmptyParts);
        bool fits = true;
        for (const QString& name : names) {
            if (!columns.contains(name.trimmed(), Qt::CaseInsensitive))
                fits = false;
        }
        if (!fits) {
            item->setChecked(false);
            item->setVisible(false);
        }
    }
}

} // namespace

TFbDatabase* Tr7RefForm::Database() const
{
    IDMFibInterface* dm = FindDMFibInterface();
    if (!dm || !dm->GetFibDB())
        throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMFibInterface (r7RefUnit)"));
    return dm->GetFibDB();
}

// ---- Query texts

QString Tr7RefForm::GetSQL()
{
    if (!FSQL.isEmpty())
        return FSQL;
    const QString sql = FElement->SQLText();
    return sql.isEmpty() ? QStringLiteral("select * from ") + FElement->TableName() + QStringLiteral(" a") : sql;
}

void Tr7RefForm::SetSQL(const QString& Value) { FSQL = Value; }

QString Tr7RefForm::GetSQLDetail()
{
    if (!FSQLDetail.isEmpty())
        return FSQLDetail;
    const QString sql = FElement->SQLTextDetail();
    if (!sql.isEmpty())
        return sql;
    if (FElement->TableNameDetail().isEmpty())
        return QString();
    return QStringLiteral("select * from ") + FElement->TableNameDetail() + QStringLiteral(" a ") + QStringLiteral(" where a.id_") +
           FElement->TableName() + QStringLiteral(" = :ID_MASTER");
}

void Tr7RefForm::SetSQLDetail(const QString& Value) { FSQLDetail = Value; }

QString Tr7RefForm::GetSearchFieldName()
{
    const QString alias = FElement->AliasName();
    return alias.isEmpty() ? QStringLiteral("NAME") : alias + QStringLiteral(".NAME");
}

// ---- Filters

void Tr7RefForm::BuildFilterMenu()
{
    for (const TRefStandardFilter& filter : RefStandardFilters()) {
        bool held = false;
        for (QAction* item : FilterPopup->actions())
            held = held || item->objectName().compare(filter.Name, Qt::CaseInsensitive) == 0;
        if (held)
            continue;
        QAction* item = FilterPopup->addAction(filter.Caption);
        item->setObjectName(filter.Name);
        item->setCheckable(true);
    }
    for (QAction* item : FilterPopup->actions()) {
        if (item->property("refFilterItem").toBool())
            continue;
        item->setProperty("refFilterItem", true);
        connect(item, &QAction::triggered, this, [this, item] { FilterMenuItemClick(item); });
    }
}

void Tr7RefForm::ApplyDefaultFilters()
{
    TkmRefElement* source = FOwnerElement ? FOwnerElement.data() : FElement;
    QStringList names;
    for (const QString& name : source->GetDefaultSelectFilterActions())
        names << RefFilterSynonym(name);
    for (QAction* item : FilterPopup->actions()) {
        if (item->isVisible() && item->isCheckable())
            item->setChecked(names.contains(item->objectName(), Qt::CaseInsensitive));
    }
}

void Tr7RefForm::FilterMenuItemClick(QAction* Item)
{
    Q_UNUSED(Item)
    bool any = false;
    for (QAction* item : FilterPopup->actions())
        any = any || (item->isVisible() && item->isChecked());
    ActionFilterButton->setChecked(any);
    if (FTable && FTable->Active())
        SearchTimer->start();
}

void Tr7RefForm::SetFilterMacros()
{
    const QString sql = GetSQL();
    if (FColumns.isEmpty()) {
        // Before the first fill the columns come from the select itself.
        try {
            TFbTransaction tr(Database());
            tr.setParams(false, false, false);
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(sql);
            for (const TFbColumn& column : q.columns())
                FColumns << (column.alias.isEmpty() ? column.name : column.alias);
            scope.commit();
            refOpenHideFilters(FilterPopup, FColumns);
            FilterMenuItemClick(nullptr);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Tr7RefForm: columns of the select:" << ExceptionMessage(e);
        }
    }
    QStringList checked;
    if (ActionFilterButton->isChecked()) {
        for (QAction* item : FilterPopup->actions()) {
            if (item->isVisible() && item->isChecked())
                checked << item->objectName();
        }
    }
    const QString joined = RefFilterConditions(checked);
    FElement->SetParamMacro(QStringLiteral("p_filter"), !checked.isEmpty() && !joined.isEmpty() ? ExpandBracketFields(sql, joined) : QString());
    const QString field = GetSearchFieldName();
    const QString text = EditSubText->text();
    if (!field.isEmpty() && !text.isEmpty()) {
        FElement->SetParamMacro(QStringLiteral("sub_text"), RefSubTextMacro(field));
        FElement->SetParam(QStringLiteral("sub_text"), RefSubTextPattern(text));
    } else {
        FElement->SetParamMacro(QStringLiteral("sub_text"), QString());
    }
}

void Tr7RefForm::PrepareQuery()
{
    const QString sql = GetSQL();
    const bool single = FElement->ParamExists(QStringLiteral("P_ID_CURRENT")) &&
                        ::AsInt64(FElement->GetParam(QStringLiteral("P_ID_CURRENT"))) != 0;
    if (single) {
        const QString alias = FbGetTableAlias(sql, FElement->TableName());
        FElement->SetParamMacro(QStringLiteral("P_ID_CURRENT"),
                                (alias.isEmpty() ? QString() : alias + u'.') + QStringLiteral("ID = :P_ID_CURRENT"));
    } else {
        FElement->SetParamMacro(QStringLiteral("P_ID_CURRENT"), QString());
    }
    if (FOwnerElement) {
        for (int i = 0; i < FOwnerElement->GetFilterParamCount(); ++i) {
            const TFilterParam p = FOwnerElement->GetFilterParam(i);
            FElement->SetFilterParam(p.Name, p.Value, p.IsMacro);
        }
        for (int i = 0; i < FOwnerElement->GetFilterParamCountDetail(); ++i) {
            const TFilterParam p = FOwnerElement->GetFilterParamDetail(i);
            FElement->SetFilterParamDetail(p.Name, p.Value, p.IsMacro);
        }
    }
    auto passFilter = [this](const TFilterParam& p) {
        if (p.IsMacro)
            FElement->SetParamMacro(p.Name, ::AsString(p.Value));
        else
            FElement->SetParam(p.Name, p.Value);
    };
    for (int i = 0; i < FElement->GetFilterParamCount(); ++i)
        passFilter(FElement->GetFilterParam(i));
    for (int i = 0; i < FElement->GetFilterParamCountDetail(); ++i)
        passFilter(FElement->GetFilterParamDetail(i));

    TRefPrepareInput input;
    input.SQL = sql;
    for (const QString& name : FElement->GetParamMacroNames())
        input.Macros.append({name, FElement->GetParamMacro(name)});
    input.SingleRecord = single;
    if (!single && EditIndexFieldName->currentIndex() > 0)
        input.OrderExpression = FElement->GetOrderFieldExpression(EditIndexFieldName->currentIndex() - 1);
    const QString prepared = RefPrepareSelect(input);
    if (!single)
        FSQL = prepared;
    FPreparedSQL = prepared;

    if (!FReadTransaction) {
        FReadTransaction = std::make_unique<TFbTransaction>(Database());
        FReadTransaction->setParams(false, false, false);
    }
    if (!FQueryDS)
        FQueryDS = std::make_unique<TFbQuery>(FReadTransaction.get());
    if (FQueryDS->sql() != prepared)
        FQueryDS->setSQL(prepared);
    for (int i = 0; i < FQueryDS->paramCount(); ++i) {
        const QString name = FQueryDS->paramName(i);
        if (FElement->ParamExists(name))
            FQueryDS->setParam(i, FElement->GetParam(name));
    }
}

// ---- Filling

bool Tr7RefForm::FillTable(TFbQuery& Query, TClientDataSet* Table, bool ShowProgress)
{
    Table->Close();
    Table->FieldDefs().Clear();
    QList<int> kept;  // secrets never reach the local table, its grid or its print
    for (int i = 0; i < Query.fieldCount(); ++i) {
        const TFbColumn& column = Query.field(i);
        if (RefSecretColumn(column.alias.isEmpty() ? column.name : column.alias))
            continue;
        kept << i;
        Table->FieldDefs().Add(TFbDataSet::FieldDefOf(column));
    }
    Table->CreateDataSet();
    Table->SetLogChanges(false);
    QElapsedTimer check;
    check.start();
    qint64 rows = 0;
    const bool all = kept.size() == Query.fieldCount();
    while (!Query.eof()) {
        if (all) {
            Table->AppendRecord(Query.row());
        } else {
            QVariantList row;
            for (int i : kept)
                row << Query.value(i);
            Table->AppendRecord(row);
        }
        ++rows;
        Query.next();
        if (check.elapsed() >= FFillCheckInterval) {
            check.restart();
            if (ShowProgress)
                LabFetched->setText(QLocale().toString(rows));
            ApplicationProcessMessages();
            if (FNeedClose) {
                FNeedClose = false;
                return false;
            }
        }
    }
    return true;
}

void Tr7RefForm::Open()
{
    if (FOpening || !FElement)
        return;
    FOpening = true;
    UpdateActions();
    bool stopped = false;
    {
        TWaitCursor wait;
        LabFetched->clear();
        QElapsedTimer took;
        took.start();
        const QString current = refOpenRowID(FTable);
        FTable->DisableControls();
        Grid->SetDataSet(nullptr);
        try {
            FTable->Close();
            SetFilterMacros();
            PrepareQuery();
            TFbTransactionScope scope(*FReadTransaction);
            FQueryDS->execute();
            stopped = !FillTable(*FQueryDS, FTable, true);
            FQueryDS->close();
            scope.commit();
            FTable->EnableControls();
            if (!stopped) {
                if (current.isEmpty() || !FTable->Locate(QStringLiteral("ID"), refOpenKey(current))) {
                    if (FTable->RecNo() != 1)
                        FTable->First();
                }
                OpenDetail(QString());
            }
            Grid->SetDataSet(FTable);
            LabFetched->setText(QLocale().toString(took.elapsed() / 1000.0, 'f', 1) + QStringLiteral(" с."));
            SearchTimer->stop();
            ClearSearchTimer->start();
        } catch (const std::exception& e) {
            while (FTable->ControlsDisabled())
                FTable->EnableControls();
            if (FQueryDS)
                FQueryDS->close();
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии справочника"));
        }
    }
    FOpening = false;
}

void Tr7RefForm::OpenDetail(const QString& ID)
{
    if (FOpeningDetail || !FElement)
        return;
    FOpeningDetail = true;
    try {
        QString target = ID;
        if (target.isEmpty())
            target = FTableDetail->Active() ? refOpenRowID(FTableDetail) : FElement->IDDetail();
        // An open glossary window follows the list; none is opened by moving in it.
        if (BtnGlossary->isVisible() && BtnGlossary->isEnabled()
            && FindFormByClassName(QStringLiteral("TGlossaryForm"), nullptr, true))
            BtnGlossary->trigger();
        QString sql = GetSQLDetail();
        if (!sql.isEmpty()) {
            if (SQLMacroBlockExists(sql, QStringLiteral("ID_MASTER")))
                sql = SetSQLMacroBlock(sql, QStringLiteral("ID_MASTER"),
                                       QStringLiteral("a.id_") + FElement->TableName() + QStringLiteral(" = :ID_MASTER"));
            SetSQLDetail(sql);
            TFbTransaction tr(Database());
            tr.setParams(false, false, false);
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(sql);
            if (q.paramIndex(QStringLiteral("ID_MASTER")) >= 0)
                q.setParam(QStringLiteral("ID_MASTER"), ::AsInt64(refOpenKey(refOpenRowID(FTable))));
            q.execute();
            FTableDetail->DisableControls();
            GridDetail->SetDataSet(nullptr);
            FillTable(q, FTableDetail, false);
            FNeedClose = false;
            FTableDetail->EnableControls();
            GridDetail->SetDataSet(FTableDetail);
            GridDetail->show();
            FindRecDetail(target);
            q.close();
            scope.commit();
        }
    } catch (const std::exception& e) {
        while (FTableDetail->ControlsDisabled())
            FTableDetail->EnableControls();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка открытия таблицы детализации"));
    }
    FOpeningDetail = false;
}

void Tr7RefForm::RefreshRecord(const QString& ID)
{
    if (!FTable || !FTable->Active() || FOpening)
        return;
    const QString id = ID.isEmpty() ? refOpenRowID(FTable) : ID.trimmed();
    if (id.isEmpty())
        return;
    FTable->DisableControls();
    bool moved = false;
    try {
        FElement->SetParam(QStringLiteral("P_ID_CURRENT"), ::AsInt64(refOpenKey(id)));
        PrepareQuery();
        TFbTransactionScope scope(*FReadTransaction);
        FQueryDS->execute();
        bool onRecord = refOpenRowID(FTable) == id;
        if (!onRecord) {
            onRecord = FindRec(id);
            moved = onRecord;
        }
        if (FQueryDS->eof()) {
            if (onRecord) {
                FTable->Delete();
                moved = true;
            }
        } else {
            if (onRecord) {
                FTable->Edit();
            } else {
                FTable->Append();
                moved = true;
            }
            for (int i = 0; i < FQueryDS->fieldCount(); ++i) {
                const TFbColumn& column = FQueryDS->field(i);
                if (TField* f = FTable->FindField(column.alias.isEmpty() ? column.name : column.alias))
                    f->SetValue(FQueryDS->value(i));
            }
            FTable->Post();
        }
        FQueryDS->close();
        scope.commit();
    } catch (const std::exception& e) {
        if (FTable->State() == dsEdit || FTable->State() == dsInsert)
            FTable->Cancel();
        if (FQueryDS)
            FQueryDS->close();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии справочника"));
    }
    FElement->SetParam(QStringLiteral("P_ID_CURRENT"), 0);
    FTable->EnableControls();
    if (moved)
        OpenDetail(QString());
}

bool Tr7RefForm::FindRec(const QString& ID)
{
    if (!FTable)
        return false;
    if (!FTable->Active())
        SearchTimerTimer();
    if (ID.trimmed().isEmpty() || !FTable->Active())
        return false;
    const int before = FTable->RecNo();
    if (FTable->Locate(QStringLiteral("ID"), refOpenKey(ID)))
        return true;
    if (before >= 1 && before <= FTable->RecordCount())
        FTable->SetRecNo(before);
    else
        FTable->First();
    return false;
}

bool Tr7RefForm::FindRecDetail(const QString& ID)
{
    if (!FTableDetail || !FTableDetail->Active() || ID.trimmed().isEmpty())
        return false;
    return FTableDetail->Locate(QStringLiteral("ID"), refOpenKey(ID));
}

// ---- Local table events

void Tr7RefForm::TableAfterOpen(TDataSet* DataSet)
{
    SetDataSetBlobDisplayFull(DataSet, true);
    FColumns = DataSet->FieldNames();
    refOpenHideFilters(FilterPopup, FColumns);
}

void Tr7RefForm::TableAfterScroll(TDataSet* DataSet)
{
    if (!DataSet->ControlsDisabled() && !FOpening)
        OpenDetail(QString());
}

void Tr7RefForm::TableDetailAfterOpen(TDataSet* DataSet) { SetDataSetBlobDisplayFull(DataSet, true); }

bool Tr7RefForm::CurrentRowDisabled() const
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty())
        return false;
    TField* off = FTable->FindField(QStringLiteral("isDisabled"));
    if (!off)
        off = FTable->FindField(QStringLiteral("Disabled"));
    if (off)
        return StrToBoolProtected(off->AsString());
    TField* on = FTable->FindField(QStringLiteral("IsEnabled"));
    if (!on)
        on = FTable->FindField(QStringLiteral("Enabled"));
    if (!on)
        on = FTable->FindField(QStringLiteral("CAN_USE"));
    return on && !on->IsNull() && !StrToBoolProtected(on->AsString());
}
