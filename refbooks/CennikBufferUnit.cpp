/*
 * Collects goods rows of invoices in an in-memory list and prints price tags, shelf cards or
 * barcode labels for the marked ones. AddID reads one joined row from the database into TaNN,
 * which the grid shows and where the user sets marks and order. A print action passes CDSBC to the
 * report manager; it is filled from TaNN only when the report asks for data, either as a filtered
 * copy or as one record per line of labels. TaNN stays closed until the first AddID, so the
 * methods that use it check IsOpen first.
 */
#include "refbooks/CennikBufferUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUtilsDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/RefBooksReports.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The form deletes itself on closing, and QPointer then turns null, so GetCennikBufferForm can
// tell that a new form is needed. A plain pointer would dangle.
QPointer<TCennikBufferForm> CennikBufferForm;

const QString CennikSection = QStringLiteral("TCennikBufferForm");

// The rows of the buffer joined from these tables under "<column>_<alias>".
const char* const CennikJoinedTables[][2] = {
    {"IN_INVOICES", "ii"},         {"GOODS", "goods"},           {"DOC_REASONS", "dr"},
    {"CARDS", "cards"},            {"IN_INVOICES_ROWS", "iir_SUP"}, {"IN_INVOICES", "ii_SUP"},
    {"DOC_REASONS", "dr_SUP"},     {"GOODS_ATTRIBUTES", "ga"},   {"GOODS_ATTRIBUTES", "ga_storage"},
};

// A missing or null value counts as 0; a missing, null or zero denominator counts as 1, so the
// division is always defined. A value of 5 with a denominator of 2 gives 2.5.
double CennikRatio(TDataSet* Data, const char* Value, const char* Denominator)
{
    TField* v = Data->FindField(QString::fromLatin1(Value));
    TField* d = Data->FindField(QString::fromLatin1(Denominator));
    if (!v || v->IsNull())
        return 0;
    const double dnmr = d && !d->IsNull() && d->AsFloat() != 0 ? d->AsFloat() : 1;
    return v->AsFloat() / dnmr;
}

} // namespace

// The query returns at most the one invoice row given by :id, widened with columns from its joined
// tables. The invoice and the goods are inner joins, so without them no row comes back; the card,
// its own invoice row and the attributes are left joins and may be null. Pow10AsDecimal goes as
// the last argument into both quantity strings.
QString CennikBatchSQL(bool Pow10AsDecimal)
{
    QString sql = QStringLiteral("select IIR.*");
    // The second entry of each pair serves as the table alias and as the column suffix, so it must
    // match an alias in the from part below. Some tables occur twice, and the suffix keeps their
    // columns apart: BOX_GA and BOX_GA_STORAGE, which ApplySort relies on, both come from
    // GOODS_ATTRIBUTES.
    for (const auto& table : CennikJoinedTables)
        sql += u',' + DM->GetFieldsSQL(QString::fromLatin1(table[0]), QString::fromLatin1(table[1]),
                                       QString::fromLatin1(table[1]), false);
    const QString p = Pow10AsDecimal ? QStringLiteral("1") : QStringLiteral("0");
    // IsChecked is selected as the constant 1, so each row enters the list marked for printing.
    // The two joins of goods_attributes differ in the storage: ga takes the attributes without
    // one, ga_storage those of the invoice's own storage. The join on 1=1 keeps the row even when
    // get_balances returns nothing.
    sql += QStringLiteral(
               ",BAL.*"
               ",(select name from orgs where id = ii.id_storage) as name_storage"
               ",(select name from orgs where id = ii.id_orgs) as name_orgs"
               ",(select name from orgs where id = ii_SUP.id_orgs) as name_orgs_SUP"
               ",(select name from orgs where id = ii.id_orgs_source_of_finance) as name_source_of_finance"
               ",(select name from orgs where id = ii_SUP.id_orgs_source_of_finance) as name_source_of_finance_SUP"
               ",GET_RATIONAL_NORM_STRING(IIR.QUANTITY,IIR.QUANTITY_DNMR,1,") +
           p + QStringLiteral(") as QUANTITY_STRING,GET_RATIONAL_NORM_STRING(BAL.BALANCE,BAL.BALANCE_DNMR,1,") + p +
           QStringLiteral(
               ") as BALANCE_STRING"
               ", cast(1 as smallint) as IsChecked"
               ",(select name from producers where id = cards.id_producers) as name_producer"
               ",(select c.name from countries c join producers p on c.id=p.id_countries  where p.id = "
               "cards.id_producers) as name_country"
               " from IN_INVOICES II"
               " join IN_INVOICES_ROWS IIR  on iir.id_in_invoices = ii.id"
               " join goods on goods.id = iir.id_goods"
               " left join doc_reasons dr on dr.id = ii.id_doc_reasons"
               " left join CARDS on Cards.ID = IIR.ID_CARDS"
               " left join IN_INVOICES_ROWS IIR_SUP on IIR_SUP.ID = Cards.ID_IN_INVOICES_ROWS "
               " left join IN_INVOICES II_SUP on II_SUP.ID = iir_SUP.ID_IN_INVOICES"
               " left join doc_reasons DR_SUP on dr_SUP.id = ii_SUP.id_doc_reasons"
               " left join goods_attributes ga on ga.id_goods = iir.id_goods and ga.id_storage is null"
               " left join goods_attributes ga_storage on ga_storage.id_goods = iir.id_goods and ga_storage.id_storage "
               "= ii.id_storage"
               " left join get_balances(iir.id) bal on 1=1"
               " where iir.id = :id");
    return sql;
}

// Rebuilds Destination with the columns of Source and writes one record for each printed line of
// labels, not for each label; the print form is expected to repeat the barcode PerRow times
// across. Rows are taken in the current order of Source, so the sorting chosen in the form carries
// over to the labels. Source returns to its former position at the end.
void BuildBarcodeLabels(TDataSet* Source, TClientDataSet* Destination, int PerRow, bool ByBalance,
                        bool SkipDefaultBarcodes)
{
    Destination->Close();
    Destination->ClearFields();
    Destination->FieldDefs().Clear();
    CopyFieldDefs(Destination, Source);
    Destination->CreateDataSet();
    Destination->SetLogChanges(false);
    // A value of 0 would divide by zero below, and a negative one would give a meaningless number
    // of lines.
    PerRow = qMax(1, PerRow);
    const TBookmark bookmark = Source->GetBookmark();
    Source->DisableControls();
    for (Source->First(); !Source->Eof(); Source->Next()) {
        // Without such a column each row counts as marked, so the function also works on a dataset
        // that has no marks.
        TField* checked = Source->FindField(QStringLiteral("ISCHECKED"));
        if (checked && checked->AsInteger() != 1)
            continue;
        TField* card = Source->FindField(QStringLiteral("BARCODE_CARDS"));
        // A card barcode of "0" excludes the row, while a null one does not.
        if (card && !card->IsNull() && card->AsString().trimmed() == QLatin1String("0"))
            continue;
        TField* goods = Source->FindField(QStringLiteral("BARCODE_GOODS"));
        // With SkipDefaultBarcodes set, a row whose goods have a barcode of their own gets no
        // labels.
        if (SkipDefaultBarcodes && goods && !goods->IsNull())
            continue;
        const double count = ByBalance ? CennikRatio(Source, "BALANCE", "BALANCE_DNMR")
                                       : CennikRatio(Source, "QUANTITY", "QUANTITY_DNMR");
        // Fractions are rounded to the nearest whole label, halves upwards: 2.5 gives 3 labels,
        // 0.4 gives none. Zero and negative quantities or balances are left out by the next check.
        const qint64 n = std::llround(count);
        if (n <= 0)
            continue;
        // Rounds up to full lines: 7 labels at 3 per line give (7 + 2) / 3 = 3 lines, so 9 labels
        // are printed. A partly used line is filled, never dropped.
        const qint64 lines = qMax<qint64>(1, (n + PerRow - 1) / PerRow);
        for (qint64 i = 0; i < lines; ++i) {
            Destination->Append();
            for (int f = 0; f < Source->FieldCount(); ++f) {
                TField* from = Source->Fields(f);
                // A freshly appended record is null in all its fields, so null values need no
                // copying.
                if (from->IsNull())
                    continue;
                if (TField* to = Destination->FindField(from->FieldName()))
                    to->SetValue(from->AsVariant());
            }
            Destination->Post();
        }
    }
    if (Source->BookmarkValid(bookmark))
        Source->GotoBookmark(bookmark);
    Source->EnableControls();
    Destination->First();
}

// Each caller gets the same form as long as it is open, so rows added from different places gather
// in one list. It has no owner and is freed by its own closing, which also discards the list;
// callers should ask again rather than keep the pointer.
TCennikBufferForm* GetCennikBufferForm()
{
    if (!CennikBufferForm)
        CennikBufferForm = new TCennikBufferForm(nullptr);
    return CennikBufferForm;
}

TCennikBufferForm::TCennikBufferForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("CennikBufferForm"));
    SetCaption(QStringLiteral("Список ценников на печать"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 500);
    TaNN = new TClientDataSet(this);
    TaNN->setObjectName(QStringLiteral("TaNN"));
    CDSBC = new TClientDataSet(this);
    CDSBC->setObjectName(QStringLiteral("CDSBC"));
    SavedList = new TClientDataSet(this);
    SavedList->setObjectName(QStringLiteral("SavedList"));

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    ActionPriceTag = tools->addAction(QStringLiteral("Ценник"));
    ActionPriceTag->setShortcut(Qt::Key_F5);
    ActionShelfCard = tools->addAction(QStringLiteral("Стеллажка"));
    ActionShelfCard->setShortcut(Qt::Key_F6);
    ActionBarcode = tools->addAction(QStringLiteral("Штрихкод"));
    ActionBarcode->setShortcut(Qt::Key_F7);
    ActionSaveVariant = tools->addAction(QStringLiteral("Сохранить вариант цен"));
    ActionClear = tools->addAction(QStringLiteral("Очистить"));
    main->addWidget(tools);
    auto* options = new QHBoxLayout;
    CheckSortIndex = new QComboBox(this);
    CheckSortIndex->addItems({QStringLiteral("Как поместили"), QStringLiteral("Наименование"),
                              QStringLiteral("Ящики, наименование")});
    EditBarcodesToStr = new QSpinBox(this);
    EditBarcodesToStr->setRange(1, 100);
    EditPrintKolOrOstat = new QComboBox(this);
    EditPrintKolOrOstat->addItems({QStringLiteral("Количество"), QStringLiteral("Остаток")});
    options->addWidget(new QLabel(QStringLiteral("Сортировка:"), this));
    options->addWidget(CheckSortIndex);
    options->addWidget(new QLabel(QStringLiteral("Штрихкодов в строке:"), this));
    options->addWidget(EditBarcodesToStr);
    options->addWidget(EditPrintKolOrOstat);
    options->addStretch();
    main->addLayout(options);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    main->addWidget(Grid, 1);
    PopupMenu = new QMenu(this);
    QAction* del = PopupMenu->addAction(QStringLiteral("Удалить "));
    del->setShortcut(Qt::Key_Delete);
    QAction* all = PopupMenu->addAction(QStringLiteral("Все отметить"));
    QAction* none = PopupMenu->addAction(QStringLiteral("Снять все отметки"));
    Grid->SetPopupMenu(PopupMenu);
    Grid->OnDblClick = [this](QObject*) { ToggleChecked(); };
    // A click into the mark column that was current already toggles the mark too.
    const auto markColumn = [this] {
        TkmColumn* c = Grid->SelectedField();
        return c && c->FieldName().compare(QLatin1String("ISCHECKED"), Qt::CaseInsensitive) == 0;
    };
    // The press only records whether the mark column was already selected; the toggle waits for
    // the release and needs the same column again. Moving into the column with a first click thus
    // changes no mark, and neither does a press that ends in another column.
    Grid->OnMouseDown = [this, markColumn](QObject*, QMouseEvent* e) {
        FPressedOnMark = e->button() == Qt::LeftButton && markColumn();
    };
    Grid->OnMouseUp = [this, markColumn](QObject*, QMouseEvent*) {
        if (FPressedOnMark && markColumn())
            ToggleChecked();
        FPressedOnMark = false;
    };
    // Unmarked rows are drawn in grey. The check for an open dataset is needed because the grid
    // may ask for cell parameters before the first AddID.
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& AFont, TColor&, bool) {
        if (TField* f = TaNN->Active() ? TaNN->FindField(QStringLiteral("ISCHECKED")) : nullptr; f && f->AsInteger() != 1)
            AFont.Color = 0x808080;
    };
    connect(del, &QAction::triggered, this, [this] {
        if (IsOpen() && !TaNN->IsEmpty())
            TaNN->Delete();
    });
    connect(all, &QAction::triggered, this, [this] { SetAllChecked(1); });
    connect(none, &QAction::triggered, this, [this] { SetAllChecked(0); });
    // The last argument selects the data: false gives the report a copy of the marked rows, true
    // the expanded label lines.
    connect(ActionPriceTag, &QAction::triggered, this, [this] { ActionPrintExecute(QStringLiteral("Ценники"), false); });
    connect(ActionShelfCard, &QAction::triggered, this,
            [this] { ActionPrintExecute(QStringLiteral("Стеллажные карты"), false); });
    connect(ActionBarcode, &QAction::triggered, this, [this] { ActionPrintExecute(QStringLiteral("Штрихкоды"), true); });
    connect(ActionSaveVariant, &QAction::triggered, this, [this] { ActionSaveVariantExecute(); });
    connect(ActionClear, &QAction::triggered, this, [this] { Clear(); });
    connect(CheckSortIndex, &QComboBox::currentIndexChanged, this, [this] { ApplySort(); });

    // The sort box is connected by now, so loading its index can call ApplySort; TaNN is still
    // closed, and the call returns without effect. AddID applies the loaded order once the list
    // opens.
    ReadSettings();
    OpenSavedList();
}

TCennikBufferForm::~TCennikBufferForm()
{
    // Runs while the spin box and the combo boxes still exist; they are deleted only after this
    // body.
    WriteSettings();
}

QString TCennikBufferForm::SavedListFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("SavedGoodsPrint.cds");
}

// Values from the ini are limited to what the controls offer: at least one barcode per line, with
// the spin box itself capping at 100, and valid indexes for both lists. NoPrintDefaultBarcodes has
// no control in this form; it goes from the ini to BuildBarcodeData and is written back on
// closing.
void TCennikBufferForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    EditBarcodesToStr->setValue(qMax(1, ini.ReadInteger(CennikSection, QStringLiteral("barcodestostr"), 1)));
    EditPrintKolOrOstat->setCurrentIndex(qBound(0, ini.ReadInteger(CennikSection, QStringLiteral("printkolorostat"), 0), 1));
    NoPrintDefaultBarcodes = ini.ReadBool(CennikSection, QStringLiteral("NoPrintDefaultBarcodes"), false);
    CheckSortIndex->setCurrentIndex(qBound(0, ini.ReadInteger(CennikSection, QStringLiteral("SortIndex"), 0), 2));
}

void TCennikBufferForm::WriteSettings()
{
    // The destructor calls this, so an exception must not leave it. A failure goes to the log
    // only, since the window is already closing.
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteInteger(CennikSection, QStringLiteral("barcodestostr"), EditBarcodesToStr->value());
        ini.WriteInteger(CennikSection, QStringLiteral("printkolorostat"), EditPrintKolOrOstat->currentIndex());
        ini.WriteBool(CennikSection, QStringLiteral("NoPrintDefaultBarcodes"), NoPrintDefaultBarcodes);
        ini.WriteInteger(CennikSection, QStringLiteral("SortIndex"), CheckSortIndex->currentIndex());
    } catch (const std::exception& e) {
        qWarning().noquote() << "TCennikBufferForm: the settings were not saved:" << ExceptionMessage(e);
    }
}

// Loads the list from its file, or creates an empty table when there is no file or it cannot be
// read. If creating fails too, SavedList stays closed and ActionSaveVariantExecute tries again
// later.
void TCennikBufferForm::OpenSavedList()
{
    const QString file = SavedListFileName();
    if (QFile::exists(file)) {
        try {
            SavedList->LoadFromFile(file);
            SavedList->SetLogChanges(false);
            return;
        } catch (const std::exception& e) {
            // The unreadable file is deleted, so the same error does not return at each start;
            // whatever it held is lost. Control then falls through to creating the table.
            QFile::remove(file);
            CreateHintE(QStringLiteral("Сообщение: ") + ExceptionMessage(e),
                        QStringLiteral("Ошибка при открытии файла списка распечатанных ценников"), 30);
        }
    }
    try {
        SavedList->Close();
        SavedList->FieldDefs().Clear();
        SavedList->FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        SavedList->FieldDefs().Add(QStringLiteral("ID_Storage"), ftLargeint);
        SavedList->FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
        SavedList->FieldDefs().Add(QStringLiteral("LastDate"), ftDate);
        SavedList->CreateDataSet();
        SavedList->AddIndex(QStringLiteral("IDX_ID_STORAGE"), QStringLiteral("id;id_storage"));
        SavedList->SetLogChanges(false);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу создать таблицу!"));
    }
}

bool TCennikBufferForm::IsOpen() const
{
    return TaNN->Active();
}

// ID is a row of an incoming invoice, or, with IsInInvoice false, a row of an outgoing one, which
// is first traced back to its incoming row. Both queries share one transaction. The method does
// not look whether the row is already listed, and database errors pass to the caller.
void TCennikBufferForm::AddID(qint64 ID, bool IsInInvoice)
{
    TFbTransaction tr(DM->FibDB());
    tr.setParams(false, false, true);
    TFbTransactionScope scope(tr);
    qint64 row = ID;
    if (!IsInInvoice)
        row = FIBQueryValue(QStringLiteral("select id_in_invoices_rows from out_invoices_rows where id=:id"), {ID}, &tr)
                  .toLongLong();
    TClientDataSet batch;
    FIBReadQuery(&batch, CennikBatchSQL(AppIniFile().GetPow10AsDecimal()), {row}, &tr);
    // The batch is held in memory by now, so the transaction can end before the list and the grid
    // are touched.
    scope.commit();
    // The first batch gives TaNN its columns as well as its data; later ones are appended to that
    // structure. The grid is attached last, when the display format and the order are already set.
    if (!TaNN->Active()) {
        ReadDataSet(TaNN, &batch);
        TaNN->SetLogChanges(false);
        // The sections of the format stand for positive, negative and zero values: a mark of 1
        // shows as V and a mark of 0 as a blank.
        if (TField* f = TaNN->FindField(QStringLiteral("ISCHECKED")))
            f->SetDisplayFormat(QStringLiteral("V; ; ;"));
        ApplySort();
        Grid->SetDataSet(TaNN);
    } else {
        TableAppend(TaNN, &batch);
    }
}

void TCennikBufferForm::ToggleChecked()
{
    if (!IsOpen() || TaNN->IsEmpty())
        return;
    TField* f = TaNN->FieldByName(QStringLiteral("ISCHECKED"));
    TaNN->Edit();
    // Swaps the two states: 1 - 1 = 0 and 1 - 0 = 1.
    f->SetAsInteger(1 - f->AsInteger());
    TaNN->Post();
}

void TCennikBufferForm::SetAllChecked(int Value)
{
    if (!IsOpen())
        return;
    const TBookmark bookmark = TaNN->GetBookmark();
    TaNN->DisableControls();
    // Posting inside the loop is sound because none of the orders in ApplySort uses ISCHECKED, so
    // a changed row keeps its place and no row is skipped or met twice. With the controls disabled
    // the grid does not follow the cursor.
    for (TaNN->First(); !TaNN->Eof(); TaNN->Next()) {
        TaNN->Edit();
        TaNN->FieldByName(QStringLiteral("ISCHECKED"))->SetAsInteger(Value);
        TaNN->Post();
    }
    if (TaNN->BookmarkValid(bookmark))
        TaNN->GotoBookmark(bookmark);
    TaNN->EnableControls();
}

// Only the rows go; the dataset stays open with its columns, order and grid link. IsOpen therefore
// remains true, and the next AddID takes the append branch.
void TCennikBufferForm::Clear()
{
    if (IsOpen())
        TaNN->EmptyDataSet();
}

// Index 0 gives an empty field list, which means the order in which rows were added. Columns
// absent from the list are left out, as sorting by an unknown field would fail: without
// BOX_GA_STORAGE the third order becomes BOX_GA;NAME_GOODS.
void TCennikBufferForm::ApplySort()
{
    if (!IsOpen())
        return;
    static const QString orders[] = {QString(), QStringLiteral("NAME_GOODS"),
                                     QStringLiteral("BOX_GA_STORAGE;BOX_GA;NAME_GOODS")};
    const QString order = orders[qBound(0, CheckSortIndex->currentIndex(), 2)];
    QStringList present;
    for (const QString& f : order.split(u';', Qt::SkipEmptyParts))
        if (TaNN->FindField(f))
            present << f;
    TaNN->SetIndexFieldNames(present.join(u';'));
}

// CDSBC gets a copy of the whole list, and the filter then hides the unmarked rows. The report
// moves through this copy, so the user's position in the grid is not affected.
void TCennikBufferForm::BuildCheckedData()
{
    CDSBC->Close();
    ReadDataSet(CDSBC, TaNN);
    CDSBC->SetFilter(QStringLiteral("ischecked=1"));
    CDSBC->SetFiltered(true);
    CDSBC->First();
}

// CDSBC is shared with BuildCheckedData, whose filter is ischecked=1. The label lines are copied
// from rows marked 1, so that filter would hide none of them.
void TCennikBufferForm::BuildBarcodeData()
{
    BuildBarcodeLabels(TaNN, CDSBC, EditBarcodesToStr->value(), EditPrintKolOrOstat->currentIndex() == 1,
                       NoPrintDefaultBarcodes);
}

// Both conditions are checked before a report is started, each with its own hint. CDSBC is handed
// over before it has current data; each request for data rebuilds it, so the marks, quantities and
// options in force at that moment are printed.
void TCennikBufferForm::ActionPrintExecute(const QString& ReportGroup, bool Barcodes)
{
    if (!IsOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    IRefBooksReports* reports = Registered<IRefBooksReports>();
    if (!reports) {
        CreateHintW(QStringLiteral("Отчёты в этой сборке программы недоступны: ") + ReportGroup);
        return;
    }
    TRefBookReport report;
    report.GroupName = ReportGroup;
    report.DataSet = CDSBC;
    // CDSBC is built when the report asks for its data.
    report.OnNeedData = [this, Barcodes](QObject*) { Barcodes ? BuildBarcodeData() : BuildCheckedData(); };
    reports->ExecuteReport(this, report);
}

void TCennikBufferForm::ActionSaveVariantExecute()
{
    if (!SavedList->Active())
        OpenSavedList();
    if (!IsOpen())
        return;
    try {
        TMyWait wait(QStringLiteral("Идет сохранение информации!"), this, nullptr, false);
        wait.SetProgressBounds(0, 100);
        // An empty list has a record count of 0; qMax keeps the divisor of the percentage at 1 or
        // more. The position is a whole percentage: the third of 8 rows gives 3 * 100 / 8 = 37.
        const int count = qMax(1, TaNN->RecordCount());
        int position = 0;
        const TBookmark bookmark = TaNN->GetBookmark();
        TaNN->DisableControls();
        for (TaNN->First(); !TaNN->Eof(); TaNN->Next())
            wait.SetProgressBarPosition(++position * 100 / count);
        if (TaNN->BookmarkValid(bookmark))
            TaNN->GotoBookmark(bookmark);
        TaNN->EnableControls();
        // The folder may not exist yet, and SaveToFile needs it; a failure in either the walk or
        // the write ends in the hint below.
        QDir().mkpath(GetAppLocalDataFolder());
        SavedList->SaveToFile(SavedListFileName());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу обратиться к списку сохраненных кодов!"));
    }
}
