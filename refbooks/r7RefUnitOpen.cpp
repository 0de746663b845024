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
#include "refbooks/r7IdleFetch.h"
#include "refbooks/r7RefQueryUnit.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>

namespace r7RefUnitOpen {
namespace {

// Rows the list reads before it is shown: a screen and more; the rest follow in the background.
constexpr int kRefFirstRows = 1000;

// An empty string stands for "no row" throughout: for a null, closed or empty table and for one
// without an ID column.
QString rowID(TDataSet* table)
{
    if (!table || !table->Active() || table->IsEmpty())
        return QString();
    TField* f = table->FindField(QStringLiteral("ID"));
    return f ? f->AsString() : QString();
}

// Columns that hold a secret of the organisation (a service password).
bool RefSecretColumn(const QString& name) { return name.compare(QStringLiteral("MDLP_CLIENT_SECRET"), Qt::CaseInsensitive) == 0; }

// Gives Locate and the query parameters a number where the ID is one: " 15 " becomes the integer
// 15. Text such as "A7", or a number too big for 64 bits, goes on unchanged as a string, spaces
// included.
QVariant keyValue(const QString& id)
{
    bool ok = false;
    const qint64 n = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

void bindParams(TFbQuery& query, TkmRefElement& element)
{
    // Walks the query's parameters, not the element's, so the element may hold values this select
    // doesn't use. A parameter the element doesn't know is left as it was.
    for (int i = 0; i < query.paramCount(); ++i) {
        const QString name = query.paramName(i);
        if (element.ParamExists(name))
            query.setParam(i, element.GetParam(name));
    }
}

// Looks at the column descriptions, so Open can ask before the query is executed. The alias goes
// before the column name, as in FillTable; the two must agree, or Open could show directly a
// select that FillTable would trim.
bool hasSecret(TFbQuery& query)
{
    for (const TFbColumn& column : query.columns())
        if (RefSecretColumn(column.alias.isEmpty() ? column.name : column.alias))
            return true;
    return false;
}

// Filter items whose columns the list lacks are hidden and unchecked.
void hideFilters(QMenu* popup, const QStringList& columns)
{
    for (QAction* item : popup->actions()) {
        const TRefStandardFilter* filter = FindRefStandardFilter(item->objectName());
        if (!filter)
            continue;
        // Every bracketed column must be in the list: a condition on A and B doesn't fit a list
        // that has only A. A condition with no bracketed names fits any list.
        const QStringList names = ExtractBracketedNames(filter->Condition).split(u';', Qt::SkipEmptyParts);
        bool fits = true;
        for (const QString& name : names) {
            if (!columns.contains(name.trimmed(), Qt::CaseInsensitive))
                fits = false;
        }
        if (!fits) {
            // setChecked doesn't emit triggered, the signal the menu handler is connected to, so
            // no refill starts from here. Nothing here makes a hidden item visible again.
            item->setChecked(false);
            item->setVisible(false);
        }
    }
}

} // namespace
} // namespace r7RefUnitOpen

TFbDatabase* Tr7RefForm::Database() const
{
    // Throws instead of returning null, so callers pass the result straight to a transaction and
    // let their own handler show the message.
    IDMFibInterface* dm = FindDMFibInterface();
    if (!dm || !dm->GetFibDB())
        throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMFibInterface (r7RefUnit)"));
    return dm->GetFibDB();
}

// ---- Query texts

QString Tr7RefForm::GetSQL()
{
    // PrepareQuery stores its result in FSQL, so after the first fill this returns the prepared
    // select and the next preparation starts from it. Before that the element's text is used, or
    // for a table GOODS without one "select * from GOODS a".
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
    // An empty result means the list has no detail rows, and OpenDetail then leaves the detail
    // grid alone. With master DOC and detail table ITEMS the default select ends in "where
    // a.id_DOC = :ID_MASTER".
    if (FElement->TableNameDetail().isEmpty())
        return QString();
    return QStringLiteral("select * from ") + FElement->TableNameDetail() + QStringLiteral(" a ") + QStringLiteral(" where a.id_") +
           FElement->TableName() + QStringLiteral(" = :ID_MASTER");
}

void Tr7RefForm::SetSQLDetail(const QString& Value) { FSQLDetail = Value; }

QString Tr7RefForm::GetSearchFieldName()
{
    // The alias keeps the name unambiguous when joined tables have a NAME too: alias "a" gives
    // "a.NAME".
    const QString alias = FElement->AliasName();
    return alias.isEmpty() ? QStringLiteral("NAME") : alias + QStringLiteral(".NAME");
}

// ---- Filters

void Tr7RefForm::BuildFilterMenu()
{
    // Items already in the menu under the same name, in any letter case, are kept, so calling this
    // again adds no duplicates.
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
        // The property marks items already connected. Without it a second call would connect them
        // again and one click would run the handler twice.
        if (item->property("refFilterItem").toBool())
            continue;
        item->setProperty("refFilterItem", true);
        connect(item, &QAction::triggered, this, [this, item] { FilterMenuItemClick(item); });
    }
}

void Tr7RefForm::ApplyDefaultFilters()
{
    // The owner's defaults take the place of the element's own. Names pass through
    // RefFilterSynonym before they are compared with the items' object names.
    TkmRefElement* source = FOwnerElement ? FOwnerElement.data() : FElement;
    QStringList names;
    for (const QString& name : source->GetDefaultSelectFilterActions())
        names << RefFilterSynonym(name);
    for (QAction* item : FilterPopup->actions()) {
        // Hidden items are left alone; a visible one not among the defaults is unchecked. No
        // triggered signal is emitted, so the filter button keeps its state.
        if (item->isVisible() && item->isCheckable())
            item->setChecked(names.contains(item->objectName(), Qt::CaseInsensitive));
    }
}

void Tr7RefForm::FilterMenuItemClick(QAction* Item)
{
    Q_UNUSED(Item)
    bool any = false;
    // The state is worked out from the whole menu and not from the clicked item, which is why
    // SetFilterMacros can call this with nullptr.
    for (QAction* item : FilterPopup->actions())
        any = any || (item->isVisible() && item->isChecked());
    ActionFilterButton->setChecked(any);
    // Open closes the table before it calls SetFilterMacros, so the call from there doesn't start
    // another refill.
    if (FTable && FTable->Active())
        SearchTimer->start();
}

void Tr7RefForm::SetFilterMacros()
{
    const QString sql = GetSQL();
    if (FColumns.isEmpty()) {
        // Before the first fill the columns come from the select itself.
        try {
            // The select is only described, not executed, in a short transaction of its own. The
            // columns are needed now because a filter on a missing column would make the select
            // fail; later fills use those TableAfterOpen stored.
            TFbTransaction tr(Database());
            tr.setParams(false, false, false);
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(sql);
            for (const TFbColumn& column : q.columns())
                FColumns << (column.alias.isEmpty() ? column.name : column.alias);
            scope.commit();
            r7RefUnitOpen::hideFilters(FilterPopup, FColumns);
            FilterMenuItemClick(nullptr);
        } catch (const std::exception& e) {
            // A failure here is only logged: the fill goes on with the menu as it stands, and an
            // error in the select itself comes up there.
            qWarning().noquote() << "Tr7RefForm: columns of the select:" << ExceptionMessage(e);
        }
    }
    QStringList checked;
    // The button is the main switch: with it off the checked items keep their marks but add no
    // conditions.
    if (ActionFilterButton->isChecked()) {
        for (QAction* item : FilterPopup->actions()) {
            if (item->isVisible() && item->isChecked())
                checked << item->objectName();
        }
    }
    const QString joined = RefFilterConditions(checked);
    // An empty macro is written when no condition applies; otherwise the one from the previous
    // fill would stay in force.
    FElement->SetParamMacro(QStringLiteral("p_filter"), !checked.isEmpty() && !joined.isEmpty() ? ExpandBracketFields(sql, joined) : QString());
    const QString field = GetSearchFieldName();
    const QString text = EditSubText->text();
    if (!field.isEmpty() && !text.isEmpty()) {
        // One name serves twice: the macro puts the condition into the select, the parameter
        // carries the pattern it compares with. Without search text only the macro is emptied; the
        // old parameter value does no harm, as bindParams sets just what the query names.
        FElement->SetParamMacro(QStringLiteral("sub_text"), RefSubTextMacro(field));
        FElement->SetParam(QStringLiteral("sub_text"), RefSubTextPattern(text));
    } else {
        FElement->SetParamMacro(QStringLiteral("sub_text"), QString());
    }
}

void Tr7RefForm::PrepareQuery()
{
    const QString sql = GetSQL();
    // A non-zero P_ID_CURRENT, set by RefreshRecord, asks for one record; missing or 0 means the
    // whole list.
    const bool single = FElement->ParamExists(QStringLiteral("P_ID_CURRENT")) &&
                        ::AsInt64(FElement->GetParam(QStringLiteral("P_ID_CURRENT"))) != 0;
    if (single) {
        // With alias "a" the condition is "a.ID = :P_ID_CURRENT", without one just "ID =
        // :P_ID_CURRENT". The alias matters when joined tables also have an ID.
        const QString alias = FbGetTableAlias(sql, FElement->TableName());
        FElement->SetParamMacro(QStringLiteral("P_ID_CURRENT"),
                                (alias.isEmpty() ? QString() : alias + u'.') + QStringLiteral("ID = :P_ID_CURRENT"));
    } else {
        // Emptied for the whole list, or the condition of the last refreshed record would narrow
        // it to one row.
        FElement->SetParamMacro(QStringLiteral("P_ID_CURRENT"), QString());
    }
    // The owner's filters are copied into the element first, so the loops below pass them on in
    // this same call.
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
    // A macro becomes text of the select, anything else a bound value. This runs after the macros
    // above are set, so a filter of the same name replaces them.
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
    // Entry 0 of the box adds no order expression, so the others are shifted by one: entry 3 takes
    // expression 2. A single record needs no order.
    if (!single && EditIndexFieldName->currentIndex() > 0)
        input.OrderExpression = FElement->GetOrderFieldExpression(EditIndexFieldName->currentIndex() - 1);
    const QString prepared = RefPrepareSelect(input);
    // The one-record text must not get into FSQL, or the next GetSQL would build the whole list
    // from it. FPreparedSQL takes either; Open prepares anew just before OpenQueryTable reads it.
    if (!single)
        FSQL = prepared;
    FPreparedSQL = prepared;

    // Created once and reused by later fills and refreshes. The query is built on this
    // transaction, so the transaction has to exist first.
    if (!FReadTransaction) {
        FReadTransaction = std::make_unique<TFbTransaction>(Database());
        FReadTransaction->setParams(false, false, false);
    }
    if (!FQueryDS)
        FQueryDS = std::make_unique<TFbQuery>(FReadTransaction.get());
    // An unchanged text is not set again; only the values are bound anew. Binding follows this
    // step because the parameter names come from the text.
    if (FQueryDS->sql() != prepared)
        FQueryDS->setSQL(prepared);
    r7RefUnitOpen::bindParams(*FQueryDS, *FElement);
}

// ---- Filling

bool Tr7RefForm::FillTable(TFbQuery& Query, TClientDataSet* Table, bool ShowProgress)
{
    // Expects an executed query standing on its first row, and leaves closing it to the caller.
    // The old definitions are cleared, or the columns of the new select would be added to them.
    Table->Close();
    Table->FieldDefs().Clear();
    QList<int> kept;  // secrets never reach the local table, its grid or its print
    for (int i = 0; i < Query.fieldCount(); ++i) {
        const TFbColumn& column = Query.field(i);
        if (r7RefUnitOpen::RefSecretColumn(column.alias.isEmpty() ? column.name : column.alias))
            continue;
        kept << i;
        Table->FieldDefs().Add(TFbDataSet::FieldDefOf(column));
    }
    Table->CreateDataSet();
    // Rows copied from the database are not edits, so they are kept out of the client dataset's
    // change log.
    Table->SetLogChanges(false);
    QElapsedTimer check;
    check.start();
    qint64 rows = 0;
    // With no column dropped the row goes over whole. Otherwise values are picked in the order of
    // the field definitions: if the second of four columns is secret, kept is 0, 2, 3.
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
            // Lets the window repaint and take input during a long fill. Handlers may run here and
            // call back into the window; FOpening and FOpeningDetail keep Open and OpenDetail from
            // being entered twice.
            ApplicationProcessMessages();
            if (FNeedClose) {
                // The request is used up here and the rows read so far stay in the table. It is
                // looked at only once per interval, so a short fill can end without noticing it.
                FNeedClose = false;
                return false;
            }
        }
    }
    return true;
}

void Tr7RefForm::Open()
{
    // A second call during a fill is dropped, not queued.
    if (FOpening || !FElement)
        return;
    FOpening = true;
    UpdateActions();
    bool stopped = false;
    {
        TWaitCursor wait;
        LabFetched->clear();
        FFillTook.start();
        // Must be read before the table is closed, as it is how the same record is found again
        // after the fill.
        const QString current = r7RefUnitOpen::rowID(FTable);
        // FTable may be switched to the other dataset below; this keeps hold of the one whose
        // controls were disabled.
        TDataSet* before = FTable;
        before->DisableControls();
        Grid->SetDataSet(nullptr);
        try {
            // The background reading belongs to the old cursor, so it ends first. SetFilterMacros
            // then has to come before PrepareQuery, which reads the macros it sets.
            StopLoadingRest();
            before->Close();
            SetFilterMacros();
            PrepareQuery();
            // A select with a secret column is copied without it; any other is shown as it comes.
            const bool local = r7RefUnitOpen::hasSecret(*FQueryDS);
            FTable = local ? static_cast<TDataSet*>(FLocalTable) : static_cast<TDataSet*>(FQueryTable);
            // The disabled state moves along with the switch, so each dataset gets as many enables
            // as disables.
            if (FTable != before) {
                before->EnableControls();
                FTable->DisableControls();
            }
            if (local) {
                TFbTransactionScope scope(*FReadTransaction);
                FQueryDS->execute();
                stopped = !FillTable(*FQueryDS, FLocalTable, true);
                FQueryDS->close();
                scope.commit();
            } else {
                OpenQueryTable();
            }
            // Scrolling from here on still opens no detail rows, because TableAfterScroll also
            // checks FOpening; OpenDetail is called once below, when the row is settled.
            FTable->EnableControls();
            if (!stopped) {
                // The record that was current stays so; one not among the first rows is looked for
                // among the rest as they come.
                if (current.isEmpty() || !LocateRow(current, false)) {
                    if (FTable->RecNo() != 1)
                        FTable->First();
                    if (!current.isEmpty() && FTable->CanFetchMore()) {
                        FPendingID = current;
                        // The rows up to here have just been searched. With 1000 read, the search
                        // goes on from index 1000.
                        FPendingFrom = FTable->RowCount();
                    }
                }
                OpenDetail(QString());
            }
            Grid->SetDataSet(FTable);
            SearchTimer->stop();
            ClearSearchTimer->start();
            if (!local && !stopped) {
                // Set before the background reading starts, because ShowRowsArrived does nothing
                // without it. The direct call after it finishes off a list that is already
                // complete, with its time and its commit.
                FLoadingRest = true;
                FetchRestInBackground(FQueryTable, this);
                ShowRowsArrived();
            } else {
                LabFetched->setText(QLocale().toString(FFillTook.elapsed() / 1000.0, 'f', 1) + QStringLiteral(" с."));
            }
        } catch (const std::exception& e) {
            // How deep the controls are disabled, and on which dataset, depends on where the
            // failure came, so both are brought back to zero. If both are the same one, the second
            // pass finds nothing to do.
            for (TDataSet* table : {before, FTable})
                while (table->ControlsDisabled())
                    table->EnableControls();
            if (FQueryDS)
                FQueryDS->close();
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии справочника"));
        }
    }
    FOpening = false;
}

void Tr7RefForm::OpenQueryTable()
{
    // The list has a transaction apart from FReadTransaction: it stays open while the rest of the
    // rows comes in, and RefreshRecord can meanwhile run and commit its own query.
    if (!FListTransaction) {
        FListTransaction = std::make_unique<TFbTransaction>(Database());
        FListTransaction->setParams(false, false, false);
        FQueryTable->SetTransaction(FListTransaction.get());
    }
    if (FQueryTable->SQL() != FPreparedSQL)
        FQueryTable->SetSQL(FPreparedSQL);
    r7RefUnitOpen::bindParams(*FQueryTable->Query(), *FElement);
    // The transaction is committed after each complete or stopped reading, so it has to be started
    // again for the new one.
    FListTransaction->ensureStarted();
    FQueryTable->Open();
    // Tops the table up to the first portion: if opening brought 200 rows, 800 more are asked for.
    if (FQueryTable->CanFetchMore() && FQueryTable->RecordCount() < r7RefUnitOpen::kRefFirstRows)
        FQueryTable->FetchMoreRows(r7RefUnitOpen::kRefFirstRows - FQueryTable->RecordCount());
}

void Tr7RefForm::StopLoadingRest()
{
    // The flag goes down first, so a late ShowRowsArrived returns at once. The table is closed
    // before the commit, since its cursor reads in that transaction.
    FLoadingRest = false;
    FPendingID.clear();
    FQueryTable->Close();
    if (FListTransaction && FListTransaction->inTransaction())
        FListTransaction->commit();
}

void Tr7RefForm::ShowRowsArrived()
{
    if (!FLoadingRest)
        return;
    // The table was closed in the meantime: there is nothing left to count or to look for.
    if (!FQueryTable->Active()) {
        FLoadingRest = false;
        FPendingID.clear();
        return;
    }
    if (!FPendingID.isEmpty()) {
        // Only while the user has not moved away from the first row.
        int found = -1;
        // Moving to the found row would pull the user away from a row they chose or are editing,
        // hence the tests for the first row and for browsing.
        if (FQueryTable->CurrentRow() == 0 && FQueryTable->State() == dsBrowse) {
            TField* key = FQueryTable->FindField(QStringLiteral("ID"));
            for (int r = FPendingFrom; key && r < FQueryTable->RowCount() && found < 0; ++r) {
                const TDataSet::TRowScope row(FQueryTable, r);
                if (key->AsString() == FPendingID)
                    found = r;
            }
            // The next call begins after the rows compared now. Starting at 1000 with 3000 in,
            // this pass covers 1000 to 2999 and the next starts at 3000.
            FPendingFrom = FQueryTable->RowCount();
        }
        // The search is given up when the record is found, the user has moved, or no rows are left
        // to come. It is cleared before GotoRow, so nothing is pending when the scroll events run.
        if (found >= 0 || FQueryTable->CurrentRow() != 0 || !FQueryTable->CanFetchMore())
            FPendingID.clear();
        if (found >= 0)
            FQueryTable->GotoRow(found);
    }
    // More rows are expected, so the label shows the count so far; the time taken replaces it once
    // all are in.
    if (FQueryTable->CanFetchMore() || FQueryTable->FetchingInBackground()) {
        LabFetched->setText(QLocale().toString(FQueryTable->RecordCount()));
        return;
    }
    FLoadingRest = false;
    LabFetched->setText(QLocale().toString(FFillTook.elapsed() / 1000.0, 'f', 1) + QStringLiteral(" с."));
    ClearSearchTimer->start();
    // Every row is in: the reading transaction is not held open.
    try {
        if (FListTransaction && FListTransaction->inTransaction())
            FListTransaction->commit();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии справочника"));
    }
}

bool Tr7RefForm::LocateRow(const QString& ID, bool FetchFurther)
{
    if (!FTable->Active() || ID.trimmed().isEmpty())
        return false;
    // A complete table can be searched by the dataset itself. One still being read is scanned
    // below, so that FetchFurther decides whether more rows are fetched.
    if (!FTable->CanFetchMore())
        return FTable->Locate(QStringLiteral("ID"), r7RefUnitOpen::keyValue(ID));
    TField* key = FTable->FindField(QStringLiteral("ID"));
    if (!key)
        return false;
    const QString id = ID.trimmed();
    // Near the current row first: the rows in sight are looked for most.
    const int current = std::max(0, FTable->CurrentRow());
    int found = -1;
    int searched = FTable->RowCount();
    // From the current row to the end, then from the top: at row 400 of 1000 it tries 400 to 999,
    // then 0 to 399. Row scopes read the key without making each row current.
    for (int r = current; r < searched && found < 0; ++r) {
        const TDataSet::TRowScope row(FTable, r);
        if (key->AsString() == id)
            found = r;
    }
    for (int r = 0; r < current && found < 0; ++r) {
        const TDataSet::TRowScope row(FTable, r);
        if (key->AsString() == id)
            found = r;
    }
    // Fetches 1000 rows at a time and compares only the new ones, until the ID turns up or the
    // rows run out. An ID that doesn't exist therefore reads the whole list.
    while (found < 0 && FetchFurther && FTable->CanFetchMore()) {
        FTable->FetchMoreRows(1000);
        for (int r = searched; r < FTable->RowCount() && found < 0; ++r) {
            const TDataSet::TRowScope row(FTable, r);
            if (key->AsString() == id)
                found = r;
        }
        searched = FTable->RowCount();
    }
    if (found < 0)
        return false;
    // The cursor moves only here, once the row is known; a failed scan leaves it where it was.
    FTable->GotoRow(found);
    return true;
}

void Tr7RefForm::OpenDetail(const QString& ID)
{
    if (FOpeningDetail || !FElement)
        return;
    // FillTable handles window events while it runs, and a scroll among them would start a second
    // detail fill in the same table.
    FOpeningDetail = true;
    try {
        // An empty ID means keep the place: the detail row that is current now, or the element's
        // IDDetail while the detail table is closed. It is taken before the refill closes the
        // table.
        QString target = ID;
        if (target.isEmpty())
            target = FTableDetail->Active() ? r7RefUnitOpen::rowID(FTableDetail) : FElement->IDDetail();
        // An open glossary window follows the list; none is opened by moving in it.
        if (BtnGlossary->isVisible() && BtnGlossary->isEnabled()
            && FindFormByClassName(QStringLiteral("TGlossaryForm"), nullptr, true))
            BtnGlossary->trigger();
        QString sql = GetSQLDetail();
        if (!sql.isEmpty()) {
            // A detail select may mark the place for the link to the master; for table DOC it is
            // filled with "a.id_DOC = :ID_MASTER". The finished text is stored, so later calls
            // start from it.
            if (SQLMacroBlockExists(sql, QStringLiteral("ID_MASTER")))
                sql = SetSQLMacroBlock(sql, QStringLiteral("ID_MASTER"),
                                       QStringLiteral("a.id_") + FElement->TableName() + QStringLiteral(" = :ID_MASTER"));
            SetSQLDetail(sql);
            TFbTransaction tr(Database());
            tr.setParams(false, false, false);
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(sql);
            // A detail select without this parameter is allowed and runs unbound.
            if (q.paramIndex(QStringLiteral("ID_MASTER")) >= 0)
                q.setParam(QStringLiteral("ID_MASTER"), ::AsInt64(r7RefUnitOpen::keyValue(r7RefUnitOpen::rowID(FTable))));
            q.execute();
            FTableDetail->DisableControls();
            GridDetail->SetDataSet(nullptr);
            FillTable(q, FTableDetail, false);
            // A stop request that came during the detail fill is dropped here, or it would break
            // off the next fill of the list.
            FNeedClose = false;
            FTableDetail->EnableControls();
            GridDetail->SetDataSet(FTableDetail);
            GridDetail->show();
            FindRecDetail(target);
            q.close();
            scope.commit();
        }
    } catch (const std::exception& e) {
        // The failure may have come before or after the controls were disabled, so they are
        // enabled until the count is zero.
        while (FTableDetail->ControlsDisabled())
            FTableDetail->EnableControls();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка открытия таблицы детализации"));
    }
    FOpeningDetail = false;
}

// Reads one record again and brings its row in line: changes it, adds it or removes it. An empty
// ID means the current row. Ignored while the list is being filled.
void Tr7RefForm::RefreshRecord(const QString& ID)
{
    if (!FTable || !FTable->Active() || FOpening)
        return;
    const QString id = ID.isEmpty() ? r7RefUnitOpen::rowID(FTable) : ID.trimmed();
    if (id.isEmpty())
        return;
    FTable->DisableControls();
    bool moved = false;
    try {
        // This parameter switches PrepareQuery to the one-record select. That select runs in
        // FQueryDS, so the list's own cursor isn't disturbed.
        FElement->SetParam(QStringLiteral("P_ID_CURRENT"), ::AsInt64(r7RefUnitOpen::keyValue(id)));
        PrepareQuery();
        TFbTransactionScope scope(*FReadTransaction);
        FQueryDS->execute();
        bool onRecord = r7RefUnitOpen::rowID(FTable) == id;
        // FindRec is called only when another row is current; if it finds the record, the cursor
        // has moved and the detail rows must follow.
        if (!onRecord) {
            onRecord = FindRec(id);
            moved = onRecord;
        }
        // The select no longer returns the record, so its row goes from the list. If the list
        // didn't have it either, nothing changes.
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
                // Values are matched by column name and not by position, because the local table
                // lacks the secret columns; a column with no field is skipped.
                if (TField* f = FTable->FindField(column.alias.isEmpty() ? column.name : column.alias))
                    f->SetValue(FQueryDS->value(i));
            }
            FTable->Post();
        }
        FQueryDS->close();
        scope.commit();
    } catch (const std::exception& e) {
        // A row left half edited is put back, and an appended one dropped.
        if (FTable->State() == dsEdit || FTable->State() == dsInsert)
            FTable->Cancel();
        if (FQueryDS)
            FQueryDS->close();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии справочника"));
    }
    // Done after success and failure alike: a value left here would make the next Open prepare a
    // single record instead of the list.
    FElement->SetParam(QStringLiteral("P_ID_CURRENT"), 0);
    FTable->EnableControls();
    // TableAfterScroll kept quiet while the controls were disabled, so the detail rows are opened
    // here once, for the row the table ended on.
    if (moved)
        OpenDetail(QString());
}

bool Tr7RefForm::FindRec(const QString& ID)
{
    if (!FTable)
        return false;
    // A closed list is given a chance to fill first; if it is still closed afterwards, the search
    // fails.
    if (!FTable->Active())
        SearchTimerTimer();
    if (ID.trimmed().isEmpty() || !FTable->Active())
        return false;
    // A failed search puts the cursor back by row number, or on the first row if that number is no
    // longer in range.
    const int before = FTable->RecNo();
    if (LocateRow(ID))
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
    return FTableDetail->Locate(QStringLiteral("ID"), r7RefUnitOpen::keyValue(ID));
}

// ---- Local table events

void Tr7RefForm::TableAfterOpen(TDataSet* DataSet)
{
    SetDataSetBlobDisplayFull(DataSet, true);
    // These columns spare SetFilterMacros its own query on the next fill, and filters on columns
    // the opened table lacks are hidden.
    FColumns = DataSet->FieldNames();
    r7RefUnitOpen::hideFilters(FilterPopup, FColumns);
}

void Tr7RefForm::TableAfterScroll(TDataSet* DataSet)
{
    // Moves made by code with controls disabled, or during a fill, open no detail rows; the
    // methods that make them call OpenDetail themselves where needed.
    if (!DataSet->ControlsDisabled() && !FOpening)
        OpenDetail(QString());
}

void Tr7RefForm::TableDetailAfterOpen(TDataSet* DataSet) { SetDataSetBlobDisplayFull(DataSet, true); }

bool Tr7RefForm::CurrentRowDisabled() const
{
    // With no current row the answer is "not disabled".
    if (!FTable || !FTable->Active() || FTable->IsEmpty())
        return false;
    TField* off = FTable->FindField(QStringLiteral("isDisabled"));
    if (!off)
        off = FTable->FindField(QStringLiteral("Disabled"));
    // A column that says "disabled" decides alone, even if the table also has an "enabled" one.
    if (off)
        return StrToBoolProtected(off->AsString());
    TField* on = FTable->FindField(QStringLiteral("IsEnabled"));
    if (!on)
        on = FTable->FindField(QStringLiteral("Enabled"));
    if (!on)
        on = FTable->FindField(QStringLiteral("CAN_USE"));
    // The "enabled" columns are read the other way round: a value that reads as false makes the
    // row disabled. A null value, or no such column at all, leaves it enabled.
    return on && !on->IsNull() && !StrToBoolProtected(on->AsString());
}
