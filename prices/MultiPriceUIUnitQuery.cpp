// The multi-price window's query: options from the controls, the background thread, its
// completion and the branches' order columns.
#include "prices/MultiPriceUIUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/PreqTyped.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7IdleFetch.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Rows the query's thread fetches before the window shows them: as many as the grid's screen can
// show, whatever the window's size is yet; the rest come in the background.
int firstRows(const TkmDBGrid* Grid)
{
    // The smaller of the two row heights is taken, because lower rows mean more of them on the
    // screen. With heights 20 and 18 on a screen 1080 high the result is 1080 / 18 + 1 = 61. The
    // lower limit of 1 keeps the division from meeting a zero.
    int rowHeight = Grid->GetSTDdefaultRowHeight();
    if (Grid->DefaultRowHeight() > 0)
        rowHeight = std::min(rowHeight, Grid->DefaultRowHeight());
    rowHeight = std::max(rowHeight, 1);
    const QScreen* screen = Grid->screen();
    const int height = std::max(screen ? screen->geometry().height() : 0, Grid->height());
    return height / rowHeight + 1;
}

// Reads a whole-number bound. Empty text and text such as "12.5" fail the conversion and give no
// bound at all, which is not the same as a bound of 0.
std::optional<int> intBound(const QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<qint64> sumBound(const QLineEdit* e)
{
    bool ok = false;
    const double v = e->text().trimmed().replace(u',', u'.').toDouble(&ok);
    // A bound beyond money's range is no bound, as text that is no number.
    return ok ? CheckedRound<qint64>(v * 100) : std::nullopt;
}

} // namespace

// Copies the controls' state into one structure, so the SQL is composed from a fixed set of
// values. An element that is not chosen gives id 0, and a bound that is no number stays unset.
TMultiPriceQueryOptions TMultiPriceUIForm::QueryOptions()
{
    TMultiPriceQueryOptions o;
    o.DefaultSort = EditDefaultSort->currentIndex();
    o.SearchText = EditSubText->text();
    o.ServerSearch = btnFilter1->isChecked();
    o.NameStyle = CheckStyle->currentIndex();
    o.MaxPercent = EditMaxPercent->value();
    o.OneSubscr = FOneSubscrElement ? FOneSubscrElement->IDInt() : 0;
    o.OneSubscrMaxPercent = EditOneSubscrMaxPercent->value();
    o.PercentBase = EditPercentBase->currentIndex();
    o.SubstrOneSubscrBadPercent = CheckSubstrOneSubscrBadPercent->isChecked();
    o.SubstrOneSubscrSelf = CheckSubstrOneSubscrSelf->isChecked();
    o.DoLastPreqPrice = EditDoLastPreqPrice->isChecked();
    o.OrgGroup = FOrgGroupElement ? FOrgGroupElement->IDInt() : 0;
    o.GroupPercentBase = EditGroupPercentBase->currentIndex();
    o.FilterGroupMinPrices = CheckFilterGroupMinPrices->isChecked();
    o.FilterGroupMinPercent = intBound(EditFilterGroupMinPercent);
    o.FilterGroupMaxPercent = intBound(EditFilterGroupMaxPercent);
    o.FilterGroupMinSummary = sumBound(EditFilterGroupMinSummary);
    o.FilterGroupMaxSummary = sumBound(EditFilterGroupMaxSummary);
    o.FilterGroupNoPrices = CheckFilterGroupNoPrices->isChecked();
    o.FilterGroupNoID_Goods = CheckFilterGroupNoID_Goods->isChecked();
    o.FilterGroupByABS = EditFilterGroupByABS->isChecked();
    // The ids come from the dataset's first field, and the walk leaves its cursor at the end. An
    // inactive dataset adds nothing.
    if (CDSGoodsGroupsCats->Active())
        for (CDSGoodsGroupsCats->First(); !CDSGoodsGroupsCats->Eof(); CDSGoodsGroupsCats->Next())
            o.GoodsGroupsCats << CDSGoodsGroupsCats->Fields(0)->AsLargeInt();
    return o;
}

// Runs the query again with the current options. CheckPrevious is true and Confirm is false, so
// the typed order is restored without a question. Nothing happens while no result is open.
void TMultiPriceUIForm::ReOpenMultiPrice()
{
    if (FMainDS->Active())
        OpenMultiPrice(true, false);
}

// Composes the query and hands it to a thread; MultiPriceQueryDone finishes the work when the
// thread ends. CheckPrevious asks for the saved typed order to be restored, Confirm for the user
// to be asked before it is continued. Both travel as thread parameters. An error while composing
// undoes the preparations here and leaves FThread empty.
void TMultiPriceUIForm::OpenMultiPrice(bool CheckPrevious, bool Confirm)
{
    // One query runs at a time: FThread is set just before the start and cleared by
    // MultiPriceQueryDone, and a call in between is ignored.
    if (FThread)
        return;
    FMainDS->DisableControls();
    GridMain3->SetDataSet(nullptr);
    SetChildControlsEnabled(this, emRememberDisable, true);
    auto* thread = new TDBThread(*DM, true, enFibPlus);
    try {
        TMultiPriceQueryOptions o = QueryOptions();
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Сбор данных..")));
        thread->SetFreeWaitForm(true);
        thread->SetReturnData(FMainDS);
        thread->SetFirstRows(firstRows(GridMain3));
        thread->SetParam(QStringLiteral("CheckPrevious"), CheckPrevious);
        thread->SetParam(QStringLiteral("Confirm"), Confirm);
        thread->SetParam(QStringLiteral("StartTC"), GetTickCount64());
        OldPREQField.clear();
        ActionFilterMNN->setChecked(false);
        FFilterMNN.clear();
        FFilterBadseries.clear();
        FBadSeries.clear();
        if (NFilterBadSeries)
            NFilterBadSeries->setChecked(false);
        // The checked price lists: none or all means every usable one.
        if (FTreeOrgHelper && FTreeOrgHelper->HasChecked() && !FTreeOrgHelper->CheckedAll())
            o.PriceListCondition = FTreeOrgHelper->GenCheckedSQL(QStringLiteral("ph.id"), &thread->IDArr());
        if (FTreeGoodsGroupsHelper)
            o.GoodsGroupCondition =
                FTreeGoodsGroupsHelper->GenCheckedSQL(QStringLiteral("tx.id"), QStringLiteral("tx.code"), &thread->IDArr());
        thread->SetSQLText(MultiPriceQuery::ComposeSQL(o));
        thread->SetParam(QStringLiteral("P1"), 0);
        // The parameter is set only when the options filter by name. FServerFilterUsed keeps the
        // text of that filter, or empty text when there is none.
        if (o.UsesNameFilter())
            thread->SetParam(QStringLiteral("FILTER_NAME"), MultiPriceQuery::FilterNameValue(o.SearchText));
        FServerFilterUsed = o.UsesNameFilter() ? o.SearchText : QString();
        // These fields are not in the query's result. TPreqTyped::CalcRow fills the two sums and
        // the branches' quantities, so the order fields must be named by GetPreqFieldName, as the
        // columns and the typed order are.
        thread->AddField(QStringLiteral("BADSERIES"), ftString, 500, fkCalculated);
        thread->AddField(QStringLiteral("SUMM"), ftFloat, 0, fkCalculated);
        thread->AddField(QStringLiteral("SUMM_DISCOUNT"), ftFloat, 0, fkCalculated);
        for (const qint64 b : FPreq->BranchesList)
            thread->AddField(TPreqTyped::GetPreqFieldName(b), ftInteger, 0, fkCalculated);
        // Done at the first opening only, and before CreateBranchColumns, which takes over the
        // width that the order column has at that moment.
        if (!FRestoredOnce) {
            FRestoredOnce = true;
            GridMain3->SetSaverEnabled(true);
        }
        CreateBranchColumns();
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
        thread->OnTerminate = [this](QObject*) { MultiPriceQueryDone(); };
        // The rows go only once the statement stands.
        FLoadingRest = false;
        FMainDS->Close();
        FMainDS->SetFilter(QString());
        FMainDS->SetFiltered(false);
        // The former result's reading ends with its transaction; the thread starts the next one.
        if (TFbTransaction* tr = FMainDS->Transaction(); tr && tr->inTransaction())
            tr->commit();
    } catch (const std::exception& e) {
        thread->SetFreeOnTerminate(false);
        delete thread;
        // The controls come back after a composing error too.
        SetChildControlsEnabled(this, emRestore, true);
        FMainDS->EnableControls();
        // If the error came before the Close above, the former result is still open and returns to
        // the grid.
        if (FMainDS->Active())
            GridMain3->SetDataSet(FMainDS);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по сводному прайс-листу"));
        return;
    }
    FThread = thread;
    thread->Start();
}

// Finishes what OpenMultiPrice began: gives the controls back, attaches the result, restores or
// recreates the typed order, sets the formats and starts reading the remaining rows. A stopped or
// failed query ends early, with the controls back but the grid left without a dataset.
void TMultiPriceUIForm::MultiPriceQueryDone()
{
    TDBThread* thread = FThread;
    FThread = nullptr;
    SetChildControlsEnabled(this, emRestore, true);
    if (!thread)
        return;
    try {
        // The time runs from OpenMultiPrice and is written in seconds with three decimals: 2345 ms
        // gives 2.345.
        SaveToLog(QStringLiteral("CheckTimes"),
                  QString::fromLatin1(metaObject()->className()) + QStringLiteral(": ")
                      + QString::number((GetTickCount64() - thread->GetParam(QStringLiteral("StartTC")).toLongLong()) / 1000.0,
                                        'f', 3)
                      + QStringLiteral("с."));
        const bool stopped = thread->Terminated() || thread->FatalException();
        if (stopped)
            FMainDS->Close();
        // Balances the DisableControls in OpenMultiPrice. It stands before the early return
        // because a stopped query needs it too.
        FMainDS->EnableControls();
        if (stopped || !thread->ExceptionMessage().isEmpty() || !FMainDS->Active())
            return;
        GridMain3->SetDataSet(FMainDS);
        const bool checkPrevious = thread->GetParam(QStringLiteral("CheckPrevious")).toBool();
        const bool confirm = thread->GetParam(QStringLiteral("Confirm")).toBool();
        // RestoreTypedOrders returns false when the saved file is absent or damaged, and then an
        // empty order is created. Without CheckPrevious it is not called at all, and
        // RecreateTypedOrders removes the saved file. Both take their fields from the open result,
        // so they come after the check for an active dataset.
        if (!checkPrevious || !FPreq->RestoreTypedOrders(confirm))
            FPreq->RecreateTypedOrders();
        SetSumLblCaption();
        for (const qint64 b : FPreq->BranchesList)
            if (TField* f = FMainDS->FindField(TPreqTyped::GetPreqFieldName(b)))
                f->OnGetText = [](TField* Sender, QString& Text, bool) {
                    Text = Sender->AsLargeInt() < 1 ? QString() : QString::number(Sender->AsLargeInt());
                };
        {
            // The formats reach the grid once, not once for each field.
            FMainDS->DisableControls();
            struct TControlsBack
            {
                TDataSet* DataSet;
                ~TControlsBack() { DataSet->EnableControls(); }
            } controlsBack{FMainDS};
            // The name patterns go first; SUMM_DISCOUNT and percent_price_group, whose names fit
            // them as well, get their own formats afterwards.
            SetFieldsDisplayFormat(FMainDS, QStringLiteral(",0.00;; ;"), QStringLiteral("%PRICE%"), false, true);
            SetFieldsDisplayFormat(FMainDS, QStringLiteral("0.#"), QStringLiteral("%PERCENT%"), false, true);
            SetFieldsDisplayFormat(FMainDS, QStringLiteral(",0.00;; ;"), QStringLiteral("%SUMM%"), false, true);
            SetFieldsDisplayFormat(FMainDS, QStringLiteral(",0.00"), QStringLiteral("SUMM_DISCOUNT"), false, true);
            SetFieldsDisplayFormat(FMainDS, QStringLiteral("0.#;; ;"), QStringLiteral("percent_price_group"), false, true);
            for (const char* f : {"ISLIVENEED", "ISLIVENEED_ORIGINAL"})
                if (TField* field = FMainDS->FindField(QString::fromLatin1(f)))
                    field->SetDisplayFormat(QStringLiteral("ЖВ; ; ; ;"));
            if (TField* field = FMainDS->FindField(QStringLiteral("ISMARKING")))
                field->SetDisplayFormat(QStringLiteral("М; ; ; ;"));
            // The discounted price is left empty when it is null or, with the option checked, when
            // it is within 0.0001 of PRICE: 10.00 against 10.00 is hidden, 9.50 against 10.00 is
            // shown. The option is read at each call, not stored here.
            if (TField* pd = FMainDS->FindField(QStringLiteral("PRICE_DISCOUNT")))
                pd->OnGetText = [this](TField* Sender, QString& Text, bool) {
                    const double price = FMainDS->FieldByName(QStringLiteral("PRICE"))->AsFloat();
                    if (Sender->IsNull() || (CheckHideDiscountPriceIfEqual->isChecked() && std::abs(Sender->AsFloat() - price) <= 0.0001))
                        Text.clear();
                    else
                        Text = QLocale().toString(Sender->AsFloat(), 'f', 2);
                };
        }
        ApplyMultiPriceFilter();
        FMainDS->First();
        // Selects the first branch's order column. For an empty list value(0) gives 0, which
        // stands for the plain order field.
        for (int i = 0; i < GridMain3->Columns().Count(); ++i)
            if (GridMain3->Columns()[i]->FieldName().compare(TPreqTyped::GetPreqFieldName(FPreq->BranchesList.value(0)),
                                                              Qt::CaseInsensitive)
                == 0)
                GridMain3->SetSelectedIndex(i);
        PageControl->setCurrentIndex(0);
        GridMain3->setFocus();
        // The first screen stands; the rest of the rows follow in the background.
        FLoadingRest = true;
        // The flag goes up before this call because ShowRowsArrived and MultiPriceRestArrived do
        // nothing without it.
        FetchRestInBackground(FMainDS, this);
        ShowRowsArrived();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по сводному прайс-листу"));
    }
}

// Shows the count so far, with an ellipsis, while rows are still coming. When nothing is left to
// fetch it passes control to MultiPriceRestArrived. A result closed meanwhile just ends the
// loading.
void TMultiPriceUIForm::ShowRowsArrived()
{
    if (!FLoadingRest)
        return;
    if (!FMainDS->Active()) {
        FLoadingRest = false;
        return;
    }
    // Fetched on idle (a result the reader cannot take) the end shows as no more rows to fetch.
    if (!FMainDS->CanFetchMore() && !FMainDS->FetchingInBackground()) {
        MultiPriceRestArrived();
        return;
    }
    LabRecords->setText(QString::number(FMainDS->RecordCount()) + QStringLiteral("…"));
}

// Ends the loading once. A repeated call finds the flag down, a late one the result closed, an
// early one rows still to fetch, and each of them returns without effect.
void TMultiPriceUIForm::MultiPriceRestArrived()
{
    if (!FLoadingRest || !FMainDS->Active() || FMainDS->CanFetchMore())
        return;
    FLoadingRest = false;
    try {
        LabRecords->setText(QString::number(FMainDS->RecordCount()));
        SetSumLblCaption();
        GridMain3->viewport()->update();
        // Every row is in: the reading transaction is not held open.
        if (TFbTransaction* tr = FMainDS->Transaction(); tr && tr->inTransaction())
            tr->commit();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по сводному прайс-листу"));
    }
}

void TMultiPriceUIForm::DeleteBranchColumns()
{
    // Goes from the last column to the first because a deletion shifts the later indexes: going
    // forward, the column after a deleted one would be skipped.
    for (int i = GridMain3->Columns().Count() - 1; i >= 0; --i)
        if (GridMain3->Columns()[i]->FieldName().startsWith(QLatin1String("PREQ_FLD"), Qt::CaseInsensitive))
            GridMain3->Columns().Delete(i);
}

// Rebuilds the order columns from FPreq->BranchesList, so a changed list shows at the next
// opening. The old columns are deleted first, or they would stand twice.
void TMultiPriceUIForm::CreateBranchColumns()
{
    // The columns reach the grid's view once, not once for each change.
    struct TLayoutScope
    {
        TkmDBGrid* Grid;
        explicit TLayoutScope(TkmDBGrid* g) : Grid(g) { Grid->StartLayout(); }
        ~TLayoutScope() { Grid->StopLayout(); }
    } layout(GridMain3);
    // The saved width of the first order column survives their recreation.
    for (int i = 0; i < GridMain3->Columns().Count(); ++i)
        if (GridMain3->Columns()[i]->FieldName().startsWith(QLatin1String("PREQ_FLD"), Qt::CaseInsensitive)) {
            // Must be read before the deletion below. Only the first order column counts, and its
            // width goes to all the new ones.
            FPreqWidth = GridMain3->Columns()[i]->Width();
            break;
        }
    DeleteBranchColumns();
    for (int i = 0; i < FPreq->BranchesList.size(); ++i) {
        const qint64 branch = FPreq->BranchesList[i];
        // Inserting at i puts the order columns at the front of the grid, in the order of the
        // list.
        TkmColumn* column = GridMain3->Columns().Insert(i);
        column->SetFieldName(TPreqTyped::GetPreqFieldName(branch));
        column->SetAlignment(taCenter);
        column->SetReadOnly(true);
        TGridFont font = column->Font();
        font.Bold = true;
        column->SetFont(font);
        column->Title().SetAlignment(taCenter);
        QString title = QStringLiteral("Заказ");
        // Branch 0 keeps the plain title. Each other branch costs one query, which takes the short
        // name, or the full name where the short one is null.
        if (branch != 0 && DM)
            title += u' ' + DM->QueryValue(QStringLiteral("select coalesce(smallname,name) from orgs where id =:id"), {branch})
                                .toString();
        column->Title().SetCaption(title);
        column->SetWidth(FPreqWidth > 0 ? FPreqWidth : 60);
    }
}
