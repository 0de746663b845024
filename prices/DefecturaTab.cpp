/*
 * Shows the defectura in a grid and drives the work on it: imports, registration, filters,
 * clearing, printing and the automatic order. The handlers hand the work to a TExtDefectura and
 * afterwards mostly reopen it, which writes the file, recounts the totals and sets the filter
 * again. Long operations disable the toolbar and grid, and the disabled grid also keeps the scroll
 * handler from moving the window's price list. During an import a frame object lends the store a
 * matcher and flags, and takes them back at the end.
 */
#include "prices/DefecturaTab.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitScripts.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DisabledByDesign.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/AutoPreqUnit.h"
#include "prices/DefectUnit.h"
#include "prices/DefecturaStore.h"
#include "prices/IMultiPriceReports.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/PreqTyped.h"
#include "prices/PricePickerUnit.h"
#include "prices/PriceTableReaders.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/SelectGoodsGroupsUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace defecturaTab {
namespace {

const QString section = QStringLiteral("TMultiPriceUIForm");

// Field name and caption, in the order of the grid's columns. CreateColumns treats name and preq
// specially by comparing these exact lower-case spellings.
const char* const columns[][2] = {
    {"id_goods_ox", "Код Ostex"}, {"code", "Код собств. справочника"}, {"name", "Наименование"},
    {"barcode", "Штрихкод"}, {"price", "Цена"}, {"Demand", "Требуется"}, {"preq", "Заказано"},
    {"Balance", "Остаток"}, {"Sales_Rate", "Ск.продаж"}, {"min_balance", "Мин.кол-во"},
    {"trade_days", "Торг. дней"}, {"trade_count", "Будет продано"}, {"trade_need", "Дефектура расчет."},
    {"trade_min_balance_need", "Дефектура по мин. кол-ву"}, {"checked_dt", "Обработано"}, {"id_prices", "ID прайса"},
    {"no_auto_preq", "Искл."}, {"not_reg_count", "Похожих незарег."},
};

// The import frame: the matcher and the flags live for one import.
class TImportFrame
{
public:
    // Borrows both pointers, so the defectura and the panel must outlive the frame. From here on
    // posts run the normalising and matching stages of BeforePost; the disabled panel keeps the
    // user from starting something else on it meanwhile.
    TImportFrame(TExtDefectura* Defect, QWidget* Panel, bool UseExternalCodes) : FDefect(Defect), FPanel(Panel)
    {
        FDefect->FAutoRegExtDefect = new TR7Register(Panel);
        FDefect->FAutoRegExtDefect->NoDialog = true;
        FDefect->FCheckNormFieldsExtDefect = true;
        FDefect->FUseExternalCodes = UseExternalCodes;
        FPanel->setEnabled(false);
    }
    // Runs on return and on exception alike, so later posts go back to the short checks. The
    // pointer is set to null because BeforePost uses it as the switch for matching.
    ~TImportFrame()
    {
        FPanel->setEnabled(true);
        FDefect->FCheckNormFieldsExtDefect = false;
        FDefect->FUseExternalCodes = false;
        delete FDefect->FAutoRegExtDefect;
        FDefect->FAutoRegExtDefect = nullptr;
    }

private:
    TExtDefectura* FDefect;
    QWidget* FPanel;
};

// The auto-order's window side: typed orders, the picker and the wait window.
class TPanelAutoPreqHost : public IAutoPreqHost
{
public:
    TPanelAutoPreqHost(TMultiPriceUIForm* Window, TExtDefectPanel* Panel, TMyWait& Wait)
        : FWindow(Window), FPanel(Panel), FWait(Wait)
    {
        // One picker serves the whole run instead of a new form for each row; the host deletes it.
        // The wait window is held by reference and must outlive the host.
        FPicker = new TPreqGetGoodsForm(Window);
    }
    ~TPanelAutoPreqHost() { delete FPicker; }

    // What is typed for the given branch on the price row current in MainDS. Gives 0 when the
    // orders are not open, the row has none or the branch has no field.
    qint64 TypedQuantity(qint64 Branch) override
    {
        TClientDataSet* typed = FWindow->Preq()->cdsMultiPricePreq();
        const QVariant id = FWindow->MainDS()->FieldByName(QStringLiteral("ID"))->AsVariant();
        if (!typed->Active() || !typed->Locate(QStringLiteral("ID"), id))
            return 0;
        TField* f = typed->FindField(TPreqTyped::GetPreqFieldName(Branch));
        return f ? f->AsLargeInt() : 0;
    }
    void AddTypedQuantity(qint64 Branch, qint64 Quantity) override { FWindow->Preq()->AddPReqToCDS(Branch, Quantity, true); }
    int ShowPriceListPicker(const QString& Comment) override { return FPanel->ShowPriceListPicker(Comment, FPicker); }
    // Returns whether a stop was asked for. The texts are touched just when they change or are
    // given, so an empty AdvancedText leaves the earlier one on display.
    bool Progress(const QString& Text, const QString& AdvancedText) override
    {
        if (FWait.Text() != Text)
            FWait.SetText(Text);
        if (!AdvancedText.isEmpty())
            FWait.SetAdvancedText(AdvancedText);
        return FWait.CheckStop();
    }

private:
    TMultiPriceUIForm* FWindow;
    TExtDefectPanel* FPanel;
    TMyWait& FWait;
    TPreqGetGoodsForm* FPicker = nullptr;
};

} // namespace
} // namespace defecturaTab

// The dataset is still closed here: the grid is bound to it now and fills when a refresh or an
// import opens it.
TExtDefectPanel::TExtDefectPanel(TMultiPriceUIForm* Window) : QWidget(Window), FWindow(Window)
{
    setObjectName(QStringLiteral("PanelExtDefectura"));
    FDefect = new TExtDefectura(this);
    // The chosen groups survive restarts: read here, written back in the destructor.
    FFilterExtDefectGoodsGroups = AppIniFile().ReadString(defecturaTab::section, QStringLiteral("FilterExtDefectGoodsGroups"), QString());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(ToolBar);
    const auto act = [this](const char* name, const char* caption) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        // Adding the action to the panel itself, not just to a toolbar or menu, lets its shortcut
        // work inside the panel.
        addAction(a);
        return a;
    };
    ActionRefreshExtDefectura = act("ActionRefreshExtDefectura", "Открыть/обновить дефектуру");
    ActionSendToDefect = act("ActionSendToDefect", "Сохранить в дефектуре для поставщиков");
    ActionSendToDefect->setShortcut(QKeySequence(Qt::Key_F9));
    // F9 then works while the focus is in the panel or a child of it and leaves the rest of the
    // window alone.
    ActionSendToDefect->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActionNoAutoPreqFilter = act("ActionNoAutoPreqFilter", "Отфильтровать товары, с заказом <> требуемому");
    ActionNoAutoPreqFilter->setCheckable(true);
    ActionFilterExtDefectGoodsGroups = act("ActionFilterExtDefectGoodsGroups", "Фильтровать дефектуру по товарным группам");
    ActionFilterExtDefectGoodsGroups->setCheckable(true);
    ActionClearDefect = act("ActionClearDefect", "Очистить дефектуру");
    ActionClearPreqField = act("ActionClearPreqField", "Очистить поле \"заказано\"");
    ActionPrintExtDefectura = act("ActionPrintExtDefectura", "Печать");

    ActionRefreshExtDefectura->setIconText(QStringLiteral("Открыть"));
    ToolBar->addAction(ActionRefreshExtDefectura);
    auto* importMenu = new QMenu(QStringLiteral("Импорт"), this);
    importMenu->addAction(QStringLiteral("Импорт файла в формате Ostrel"), this, [this] { NImportOstrelClick(0); });
    importMenu->addAction(QStringLiteral("Импорт из стандартного каталога Ostrel"), this, [this] { ImportOstrelFolderDefectura(false); });
    importMenu->addAction(QStringLiteral("Импорт из внешнего файла"), this, [this] { NImportOstrelClick(1); });
    importMenu->addAction(QStringLiteral("Импорт с помощью скрипта"), this, [this] { NImportOstrelClick(2); });
    auto* regMenu = new QMenu(QStringLiteral("Регистрация"), this);
    regMenu->addAction(QStringLiteral("Регистрация товаров"), this, [this] { NRegOnlyGoodsClick(0); });
    regMenu->addAction(QStringLiteral("Регистрация производителей"), this, [this] { NRegOnlyGoodsClick(1); });
    regMenu->addAction(QStringLiteral("Регистрация пары товар/производитель"), this, [this] { NRegOnlyGoodsClick(2); });
    SetDisabledByDesign(regMenu->addAction(QStringLiteral("Перерегистрация всех кодов")),
                        QStringLiteral("Перерегистрация всех кодов в этой версии программы не выполняется"));
    regMenu->addAction(QStringLiteral("Анализ незарегистированных строк с похожими наименованиями"), this, &TExtDefectPanel::N31Click);
    regMenu->addAction(QStringLiteral("Регистрация строк прайс-листов с похожими наименованиями товаров"), this,
                       [this] { NRegPricesClick(false); });
    regMenu->addAction(QStringLiteral("Регистрация строк прайс-листов с похожими наименованиями товаров (пара товар-производитель)"),
                       this, [this] { NRegPricesClick(true); });
    for (QMenu* m : {importMenu, regMenu}) {
        auto* b = new QToolButton(ToolBar);
        b->setText(m->title());
        b->setMenu(m);
        b->setPopupMode(QToolButton::InstantPopup);
        ToolBar->addWidget(b);
    }
    ToolBar->addAction(FWindow->ActionAutoPreq);
    ActionNoAutoPreqFilter->setIconText(QStringLiteral("Фильтр"));
    ToolBar->addAction(ActionNoAutoPreqFilter);
    ActionFilterExtDefectGoodsGroups->setIconText(QStringLiteral("Группы"));
    ToolBar->addAction(ActionFilterExtDefectGoodsGroups);
    ToolBar->addAction(ActionClearDefect);
    ToolBar->addAction(ActionClearPreqField);
    ToolBar->addAction(ActionPrintExtDefectura);
    ToolBar->addAction(QStringLiteral("Настройки"), this, &TExtDefectPanel::ToolButton7Click);

    GridExtDefectura1 = new TkmDBGrid(this);
    GridExtDefectura1->setObjectName(QStringLiteral("GridExtDefectura1"));
    GridExtDefectura1->SetReadOnly(true);
    GridExtDefectura1->SetDataSet(FDefect->CDSExtDefect());
    CreateColumns();
    // Reads the dataset's current record, so it relies on the grid having placed it on the row
    // being drawn. When one of the three fields is missing, or the colour is none, the grid's own
    // background stays.
    GridExtDefectura1->OnGetCellParams = [this](QObject*, TField*, TGridFont&, TColor& Background, bool Highlight) {
        TClientDataSet* d = FDefect->CDSExtDefect();
        if (!d->Active() || d->IsEmpty())
            return;
        TField* checked = d->FindField(QStringLiteral("CHECKED_DT"));
        TField* demand = d->FindField(QStringLiteral("DEMAND"));
        TField* preq = d->FindField(QStringLiteral("PREQ"));
        if (!checked || !demand || !preq)
            return;
        const TColor c = MultiPriceCells::DefecturaBackground(!checked->IsNull(), demand->AsFloat(), preq->AsFloat(),
                                                              Highlight, FWindow->Colors.NoAutoPreqDefectura);
        if (!IsColorNone(c))
            Background = c;
    };
    root->addWidget(GridExtDefectura1, 1);
    auto* gridMenu = new QMenu(GridExtDefectura1);
    QAction* noAuto = gridMenu->addAction(QStringLiteral("Добавить код в список исключенных из автозаявки (либо удалить) "),
                                          this, &TExtDefectPanel::NCheckNoAutoPreqClick);
    noAuto->setShortcut(QKeySequence(Qt::Key_F2));
    gridMenu->addAction(QStringLiteral("Вывести все позиции прайс-листа с параметрами данного товара"), this,
                        [this] { ShowPriceListPicker(QString()); });
    gridMenu->addAction(QStringLiteral("Показать все позиции прайс-листа с незарегистрированными похожими наименованиями"),
                        this, [this] { ShowPriceListPicker(QString(), nullptr, true); });
    gridMenu->addAction(ActionSendToDefect);
    GridExtDefectura1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridExtDefectura1, &QWidget::customContextMenuRequested, this,
            [this, gridMenu](const QPoint& p) { gridMenu->popup(GridExtDefectura1->viewport()->mapToGlobal(p)); });

    auto* totals = new QHBoxLayout;
    LabRecNo = new QLabel(this);
    LabCNT = new QLabel(this);
    LabSummaNeed = new QLabel(this);
    LabCNTWithoutPreq = new QLabel(this);
    LabSummaWithoutPreq = new QLabel(this);
    LabSummaPreq = new QLabel(this);
    for (QLabel* l : {LabRecNo, LabCNT, LabSummaNeed, LabCNTWithoutPreq, LabSummaWithoutPreq, LabSummaPreq})
        totals->addWidget(l);
    totals->addStretch();
    root->addLayout(totals);

    // Keeps the window's price list on the goods of the current defectura row.
    FDefect->CDSExtDefect()->AfterScroll = [this](TDataSet*) { CDSExtDefectAfterScroll(); };
    connect(ActionRefreshExtDefectura, &QAction::triggered, this, &TExtDefectPanel::ActionRefreshExtDefecturaExecute);
    connect(ActionSendToDefect, &QAction::triggered, this, &TExtDefectPanel::ActionSendToDefectExecute);
    connect(ActionNoAutoPreqFilter, &QAction::triggered, this, &TExtDefectPanel::ApplyExtDefectFilter);
    connect(ActionFilterExtDefectGoodsGroups, &QAction::triggered, this, &TExtDefectPanel::ActionFilterExtDefectGoodsGroupsExecute);
    connect(ActionClearDefect, &QAction::triggered, this, &TExtDefectPanel::ActionClearDefectExecute);
    connect(ActionClearPreqField, &QAction::triggered, this, &TExtDefectPanel::ActionClearPreqFieldExecute);
    connect(ActionPrintExtDefectura, &QAction::triggered, this, &TExtDefectPanel::ActionPrintExtDefecturaExecute);
    // A double click on the exclusion column toggles the mark; on another column it opens the
    // price picker for the row. An index beyond the columns counts as another column.
    connect(GridExtDefectura1, &TkmDBGrid::doubleClicked, this, [this](const QModelIndex& index) {
        TkmColumn* c = index.column() < GridExtDefectura1->Columns().Count() ? GridExtDefectura1->Columns()[index.column()] : nullptr;
        if (c && c->FieldName().compare(QLatin1String("no_auto_preq"), Qt::CaseInsensitive) == 0)
            NCheckNoAutoPreqClick();
        else
            ShowPriceListPicker(QString());
    });
}

TExtDefectPanel::~TExtDefectPanel()
{
    AppIniFile().WriteString(defecturaTab::section, QStringLiteral("FilterExtDefectGoodsGroups"), FFilterExtDefectGoodsGroups);
}

void TExtDefectPanel::CreateColumns()
{
    for (const auto& c : defecturaTab::columns) {
        TkmColumn* column = GridExtDefectura1->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c[0]));
        column->Title().SetCaption(QString::fromUtf8(c[1]));
        column->SetWidth(QLatin1String(c[0]) == QLatin1String("name") ? 260 : 80);
        if (QLatin1String(c[0]) == QLatin1String("preq")) {
            TGridFont font = column->Font();
            font.Bold = true;
            column->SetFont(font);
        }
    }
}

// Does more than grey out: CDSExtDefectAfterScroll tests the grid's enabled state, so walks
// through the defectura made between the two calls do not drag the price list along.
void TExtDefectPanel::SetControlsEnabled(bool Value)
{
    ToolBar->setEnabled(Value);
    GridExtDefectura1->setEnabled(Value);
}

// The sums are those taken by the last Open, so edits show up after a refresh. A closed defectura
// shows 0 records.
void TExtDefectPanel::ShowTotals()
{
    const TExtDefectura::TTotals t = FDefect->Totals();
    const auto money = [](double v) { return QString::number(v, 'f', 2); };
    LabRecNo->setText(QStringLiteral("Записей: %1").arg(FDefect->Active() ? FDefect->CDSExtDefect()->RecordCount() : 0));
    LabCNT->setText(QStringLiteral("Заказано: %1").arg(t.Preq));
    LabSummaNeed->setText(QStringLiteral("Требуется ~: ") + money(t.SummaNeed));
    LabCNTWithoutPreq->setText(QStringLiteral("Не заказано: %1").arg(t.WithoutPreq));
    LabSummaWithoutPreq->setText(QStringLiteral("Не заказано ~: ") + money(t.SummaWithoutPreq));
    LabSummaPreq->setText(QStringLiteral("Заказ: ") + money(t.SummaPreq));
}

// The common last step of imports, registration and clearing. Open closes an open defectura first,
// so pending changes reach the file, then reloads it, and the filter is set again. The controls
// and totals are restored after a failure too, since the exception ends in the handler.
void TExtDefectPanel::ActionRefreshExtDefecturaExecute()
{
    SetControlsEnabled(false);
    try {
        FDefect->Open();
        ApplyExtDefectFilter();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при открытии дефектуры"));
    }
    ShowTotals();
    SetControlsEnabled(true);
}

// Finds the price row that fits the current defectura row, by the most exact key it has: the price
// row's ID, else the goods code, else the OX code, else the first word of the name. A key that is
// present but not found does not fall through to the next.
void TExtDefectPanel::CDSExtDefectAfterScroll()
{
    TClientDataSet* d = FDefect->CDSExtDefect();
    TDataSet* main = FWindow->MainDS();
    // Stays out of the way of bulk walks (grid or controls disabled) and of a price list that is
    // still opening or has rows left to fetch.
    if (!GridExtDefectura1->isEnabled() || d->ControlsDisabled() || d->IsEmpty() || FWindow->Opening() || !main->Active()
        || main->CanFetchMore())
        return;
    const auto value = [d](const char* name) {
        TField* f = d->FindField(QString::fromLatin1(name));
        return f && !f->IsNull() ? f->AsVariant() : QVariant();
    };
    main->DisableControls();
    if (const QVariant id = value("ID_PRICES"); id.isValid())
        main->Locate(QStringLiteral("ID"), id);
    else if (const QVariant goods = value("ID_GOODS"); goods.isValid())
        main->Locate(QStringLiteral("ID_GOODS"), goods);
    else if (const QVariant ox = value("ID_GOODS_OX"); ox.isValid())
        main->Locate(QStringLiteral("ID_GOODS_OX"), ox);
    else {
        // Splits at blanks and line breaks and skips empty parts: "  Аспирин 500 мг" gives
        // "Аспирин", which is then matched as the start of NAME regardless of case.
        const QString word = d->FieldByName(QStringLiteral("NAME"))->AsString().section(
            QRegularExpression(QStringLiteral("[ \\t\\r\\n]")), 0, 0, QString::SectionSkipEmpty);
        if (!word.isEmpty())
            main->Locate(QStringLiteral("NAME"), word, TLocateOptions(loCaseInsensitive | loPartialKey));
    }
    main->EnableControls();
}

// True just when the rows were taken in; an empty name or a failure gives false, the failure with
// a hint. The wait window lives inside the try block, so it is gone before the hint appears.
bool TExtDefectPanel::ImportDefecturaFromOstrelFile(const QString& FileName)
{
    if (FileName.isEmpty())
        return false;
    try {
        TMyWait wait(QStringLiteral("Идет копирование данных"), this);
        FDefect->ImportDefecturaFromOstrelFile(FileName, &wait);
        return true;
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
    }
    return false;
}

// Kind 0 reads a family file, 1 a table through the registered readers, 2 runs the integration
// script. The frame covers the three, so the rows they post are normalised and matched; early
// returns undo it.
void TExtDefectPanel::NImportOstrelClick(int Kind)
{
    // External codes are switched on at once for the family file; the script states its own choice
    // further down.
    defecturaTab::TImportFrame frame(FDefect, this, Kind == 0);
    if (Kind == 0) {
        TAppIniFile& ini = AppIniFile();
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), ini.ReadString(defecturaTab::section, QStringLiteral("import_def_dir"), QString()),
            QStringLiteral("Заявки в формате Ostrel (*.zip *.cds *.ZIP *.CDS);;Все файлы (*)"));
        if (file.isEmpty())
            return;
        // Remembered before the import, so the dialog opens here again even if the file is
        // refused.
        ini.WriteString(defecturaTab::section, QStringLiteral("import_def_dir"), QFileInfo(file).absolutePath());
        if (ImportDefecturaFromOstrelFile(file)) {
            CreateHint(QStringLiteral("Дефектура принята"));
            ActionRefreshExtDefecturaExecute();
        }
        return;
    }
    if (Kind == 1) {
        // The readers come from a registry and may be absent; then the user is told and the
        // defectura is not touched.
        IPriceTableReaders* readers = Registered<IPriceTableReaders>();
        if (!readers) {
            CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
            return;
        }
        try {
            TClientDataSet table;
            QString variant = QStringLiteral("Импорт дефектуры");
            if (!readers->ReadTable(&table, variant, QStringLiteral("Импорт дефектуры")))
                return;
            TStringList fields;
            for (const char* f : {"CODE=Код товара в собственном справочнике", "NAME=Наименование товара",
                                  "NAME_PRODUCER=Наименование производителя", "NAME_COUNTRY=Наименование страны производителя",
                                  "barcode=Штрихкод", "Price=Цена", "DEMAND=Требуемое кол-во", "PREQ=", "Balance=Остаток",
                                  "sales_rate=Скорость продаж", "avg_price=Ср.Цена", "min_balance=Миним. кол-во",
                                  "ABC=ABC-группа", "NDS=НДС", "trade_days=Торговых дней", "trade_count=Будет продано",
                                  "trade_need=Дефектура расчет.", "trade_min_balance_need=Дефектура по мин. кол-ву", "ID=",
                                  "ID_GOODS=", "NAME_NORM=", "ID_PRODUCERS=", "NAME_NORM_PRODUCER=", "NAME_NORM_COUNTRY=",
                                  "ID_PRICES=", "CHECKED_DT=", "REGDT="})
                fields.Add(QString::fromUtf8(f));
            if (!FDefect->Active())
                FDefect->Open();
            QString stored = AppIniFile().ReadString(defecturaTab::section, QStringLiteral("import_storedvar"), QString());
            // The variable stored goes in with the last saved value and is written back only when
            // the copy succeeds, so a cancelled one keeps the old setting.
            if (CopyTab2Tab(&table, FDefect->CDSExtDefect(), &fields, false, stored)) {
                AppIniFile().WriteString(defecturaTab::section, QStringLiteral("import_storedvar"), stored);
                ActionRefreshExtDefecturaExecute();
                CreateHintI(QStringLiteral("Дефектура принята"));
            }
        } catch (const Exception& e) {
            CreateHintE(e.message(), QStringLiteral("Ошибка"));
        }
        return;
    }
    const QString scriptName = TMyDBIniFile(nullptr, *DM->Ini()).GetIntegrationExtDefectScript();
    if (scriptName.trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Не определен скрипт импорта, процедура остановлена"), QStringLiteral("Ошибка выполнения скрипта"));
        return;
    }
    try {
        IDMScripts* engine = Registered<IDMScripts>();
        // Thrown into the handler below, so that a missing engine is shown like an error of the
        // script itself.
        if (!engine)
            throw Exception(QStringLiteral("Скрипты в этой сборке программы недоступны: ") + scriptName);
        const std::unique_ptr<IDMScript> script = engine->LoadScript(scriptName);
        // The script reports its own compile errors; at this point the defectura has not been
        // handed to it yet.
        if (!script->Compile()) {
            script->HintErrorStr();
            return;
        }
        // The script works on the live dataset, so it must be open with its fields before it is
        // handed over, and the posts it makes run BeforePost.
        if (!FDefect->Active())
            FDefect->Open();
        // The defectura itself, as an object of the script.
        script->SetVariable(QStringLiteral("DATASET"), QVariant::fromValue<QObject*>(FDefect->CDSExtDefect()));
        // Read between compiling and running: the flag has to be in force when Execute starts
        // posting rows.
        FDefect->FUseExternalCodes = script->GetVariable(QStringLiteral("UseExternalCodes")).toBool();
        script->Execute();
        ActionRefreshExtDefecturaExecute();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка скрипта"));
    }
}

// Takes the newest zip of the family folder, after a question when Ask is set. A hidden panel or a
// folder without zips ends the call silently.
void TExtDefectPanel::ImportOstrelFolderDefectura(bool Ask)
{
    if (!isVisible())
        return;
    const QString file = TExtDefectura::NewestOstrelFile(TExtDefectura::GetOstrelPreqFolderName());
    if (file.isEmpty())
        return;
    // Asked before the frame is made, so a refusal changes neither flags nor panel. An answer
    // other than 1 counts as a refusal.
    if (Ask && AskConfirm(QStringLiteral("Обновился файл заявки:\r") + file + QStringLiteral("\r\rПринять?")) != 1)
        return;
    defecturaTab::TImportFrame frame(FDefect, this, true);
    // A failed import returns before the clean-up, so the file stays in the folder for another
    // try.
    if (!ImportDefecturaFromOstrelFile(file))
        return;
    TExtDefectura::RemoveImportedOstrelFiles(file);
    ActionRefreshExtDefecturaExecute();
    FDefect->CDSExtDefect()->First();
    CreateHint(QStringLiteral("Дефектура принята"));
}

// Registers from the current row to the last, then reopens the defectura, which brings it back to
// the first row. A closed defectura is left closed.
void TExtDefectPanel::NRegOnlyGoodsClick(int Kind)
{
    if (!FDefect->Active())
        return;
    // The stop callback processes messages, so the user could start another action of the panel in
    // the middle of the walk; the disabled controls prevent it.
    SetControlsEnabled(false);
    try {
        TR7Register reg(this);
        TMyWait wait(QStringLiteral("Идет проверка кодов справочников"), this, nullptr, true);
        int taken = 0;
        // Called after a row is done. Messages are pumped so that the wait window can repaint and
        // take the stop click.
        const auto [t, changed] = FDefect->RegisterRows(Kind, reg, [&] {
            ApplicationProcessMessages();
            if (wait.CheckStop()) {
                CreateHintI(QStringLiteral("Операция остановлена."));
                return true;
            }
            return false;
        });
        taken = t;
        wait.SetAdvancedText(QStringLiteral("Не зарегистрировано %1 позиций,  изменено %2").arg(taken).arg(changed));
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
    }
    // Outside the try block, so the controls come back and the defectura is reopened after a
    // failure as well.
    SetControlsEnabled(true);
    ActionRefreshExtDefecturaExecute();
}

// Counts unregistered price rows with similar names for the rows of the defectura. An exception
// ends the method without the summary or a refresh; a stop still shows the total reached so far.
void TExtDefectPanel::N31Click()
{
    if (!FDefect->Active())
        return;
    int total = 0;
    try {
        TMyWait wait(QStringLiteral("Идет анализ данных в прайс-листах с похожими наименованиями"), this, nullptr, true);
        total = FDefect->AnalyzeSimilarNames([&] { return wait.CheckStop(); });
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
        return;
    }
    QString text = QStringLiteral("Найдено всего %1 незарегистрированных похожих наименований товаров в прайс-листах.").arg(total);
    if (TkmColumn* c = GridExtDefectura1->Columns().FindColumnByFieldName(QStringLiteral("not_reg_count")))
        text += QStringLiteral(" Данные по каждой строке - в колонке \"") + c->Title().Caption() + QStringLiteral("\"");
    CreateHintI(text, QStringLiteral("Анализ незарегистрированных похожих товаров"), 20);
    ActionRefreshExtDefecturaExecute();
}

// With Pair the producer and country go into the match as well as the goods name. The defectura
// rows just supply the name stems, from the current row on; the codes are sought for price rows,
// and the number matched is not shown.
void TExtDefectPanel::NRegPricesClick(bool Pair)
{
    if (!FDefect->Active())
        return;
    SetControlsEnabled(false);
    try {
        TR7Register reg(this);
        TMyWait wait(QStringLiteral("Идет регистрация товаров в прайс-листах с похожими наименованиями"), this, nullptr, true);
        FDefect->RegisterSimilarPriceRows(Pair, reg, [&] {
            ApplicationProcessMessages();
            if (wait.CheckStop()) {
                CreateHintI(QStringLiteral("Операция остановлена."));
                return true;
            }
            return false;
        });
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
    }
    SetControlsEnabled(true);
    ActionRefreshExtDefecturaExecute();
}

// Works on the current row, from the grid menu or a double click on the exclusion column. A false
// result carries its reason in warning.
void TExtDefectPanel::NCheckNoAutoPreqClick()
{
    QString warning;
    try {
        if (!FDefect->ToggleNoAutoPreq(&warning))
            CreateHintW(warning);
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
    }
}

// The action is checkable, so Qt has already switched it when this runs. Switching on asks for
// groups, reads their goods, marks the rows and filters by the mark; switching off just drops the
// group part of the filter.
void TExtDefectPanel::ActionFilterExtDefectGoodsGroupsExecute()
{
    if (!FDefect->Active()) {
        ActionFilterExtDefectGoodsGroups->setChecked(false);
        CreateHintW(QStringLiteral("Дефектура не открыта"));
        return;
    }
    if (!ActionFilterExtDefectGoodsGroups->isChecked()) {
        ApplyExtDefectFilter();
        return;
    }
    QString condition;
    // A false result empties the stored groups, and that text later decides whether the action
    // stays checked.
    if (!SelectGoodsGroups(QStringLiteral("g.ID"), QStringLiteral("g.CODE"), FFilterExtDefectGoodsGroups,
                           QStringLiteral("Выберите товарные группы для фильтрации дефектуры"), condition))
        FFilterExtDefectGoodsGroups.clear();
    // Without a condition no query is run: GoodsOfGroupsSQL needs one after its "where".
    if (!condition.isEmpty()) {
        try {
            TMyWait wait(QStringLiteral("Идет проверка групп для товаров"), this, nullptr, true);
            QSet<qint64> goods;
            const auto rows = DM->ReadQuery(TExtDefectura::GoodsOfGroupsSQL(condition));
            for (rows->First(); !rows->Eof(); rows->Next())
                goods.insert(rows->Fields(0)->AsLargeInt());
            // A stop leaves the marks as they were and empties the groups, so rows are not
            // filtered by old marks.
            if (wait.CheckStop())
                FFilterExtDefectGoodsGroups.clear();
            else
                FDefect->MarkFilterGroup(goods);
        } catch (const Exception& e) {
            CreateHintE(e.message(), QStringLiteral("Ошибка"));
            FFilterExtDefectGoodsGroups.clear();
        }
    }
    ActionFilterExtDefectGoodsGroups->setChecked(!FFilterExtDefectGoodsGroups.isEmpty());
    ApplyExtDefectFilter();
}

// Passes on the state of the two checkable actions; the group part counts just when groups are
// chosen as well. A closed defectura is left alone, as the next opening applies the filter.
void TExtDefectPanel::ApplyExtDefectFilter()
{
    if (!FDefect->Active())
        return;
    QStringList notices;
    FDefect->ApplyExtDefectFilter(ActionNoAutoPreqFilter->isChecked(),
                                  ActionFilterExtDefectGoodsGroups->isChecked() && !FFilterExtDefectGoodsGroups.isEmpty(),
                                  &notices);
    for (const QString& n : std::as_const(notices))
        CreateHint(n);
}

void TExtDefectPanel::ActionClearDefectExecute()
{
    if (AskConfirm(QStringLiteral("Очистить файл дефектуры?")) != 1)
        return;
    // Close writes the dataset to its file, so it has to come before the removal; the other way
    // round the file would be back. The refresh then finds no file and creates an empty defectura.
    FDefect->Close();
    QFile::remove(TExtDefectura::GetExtDefectFileName());
    ActionRefreshExtDefecturaExecute();
}

void TExtDefectPanel::ActionClearPreqFieldExecute()
{
    if (!FDefect->Active()) {
        CreateHintW(QStringLiteral("Дефектура не открыта"));
        return;
    }
    if (FDefect->CDSExtDefect()->IsEmpty()) {
        CreateHintW(QStringLiteral("Дефектура пуста"));
        return;
    }
    if (AskConfirm(QStringLiteral("Очистить колонку \"заказано\"?")) != 1)
        return;
    {
        // The inner block closes the wait window before the reopening starts.
        TMyWait wait(QStringLiteral("Идет очистка поля \"заказано\""), this);
        FDefect->ClearPreqField();
    }
    ActionRefreshExtDefecturaExecute();
}

void TExtDefectPanel::ActionPrintExtDefecturaExecute()
{
    IMultiPriceReports* reports = Registered<IMultiPriceReports>();
    if (!reports) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return;
    }
    reports->ExecuteReportGroup(this, QStringLiteral("Дефектура"), FDefect->CDSExtDefect());
}

void TExtDefectPanel::ToolButton7Click()
{
    TExtDefectParamsForm form(this);
    form.SetOptions(FWindow->ExtDefectOptions);
    if (form.exec() != QDialog::Accepted)
        return;
    FWindow->ExtDefectOptions = form.Options();
    if (FDefect->Active())
        ActionRefreshExtDefecturaExecute();
}

// Copies one row, the current one, into a new supplier defectura record dated today; the defectura
// shown here is not changed.
void TExtDefectPanel::ActionSendToDefectExecute()
{
    TClientDataSet* d = FDefect->CDSExtDefect();
    if (!FDefect->Active()) {
        CreateHintW(QStringLiteral("Дефектура не открыта"));
        return;
    }
    if (d->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица с дефектурой пуста"));
        return;
    }
    try {
        tr7RefElementDefect element(this);
        element.ClearValues();
        element.SetValue(QStringLiteral("id_GOODS"), d->FieldByName(QStringLiteral("ID_GOODS"))->AsVariant());
        element.SetValue(QStringLiteral("name"), d->FieldByName(QStringLiteral("NAME"))->AsVariant());
        element.SetValue(QStringLiteral("date_doc"), QDate::currentDate());
        // The defectura of the family has no average price: its own price stands in.
        TField* price = d->FindField(QStringLiteral("avg_price"));
        element.SetValue(QStringLiteral("price"), (price ? price : d->FieldByName(QStringLiteral("PRICE")))->AsVariant());
        const double demand = d->FieldByName(QStringLiteral("DEMAND"))->AsFloat();
        // A zero demand leaves the quantity unset instead of storing 0.
        if (demand != 0)
            element.SetValue(QStringLiteral("quantity"), demand);
        element.Insert();
        CreateHint(d->FieldByName(QStringLiteral("NAME"))->AsString() + QStringLiteral(" - добавлен в дефектуру для поставщиков"));
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
    }
}

// Opens the price picker for the current row and returns its dialog result. A Form passed in is
// reused and stays with the caller, as in the automatic order; otherwise one is made for this call
// and destroyed at its end. Rejected is returned without a dialog when there is no row to show.
int TExtDefectPanel::ShowPriceListPicker(const QString& Comment, TPreqGetGoodsForm* Form, bool SimilarMode)
{
    TClientDataSet* d = FDefect->CDSExtDefect();
    if (!FDefect->Active() || d->IsEmpty())
        return QDialog::Rejected;
    std::unique_ptr<TPreqGetGoodsForm> own;
    TPreqGetGoodsForm* picker = Form;
    if (!picker) {
        own = std::make_unique<TPreqGetGoodsForm>(FWindow);
        picker = own.get();
    }
    if (SimilarMode) {
        picker->NoSaveParams = true;
        picker->SetSearchMode(2);
        picker->CheckNotRegGoods->setChecked(true);
    }
    const auto text = [d](const char* name) { return d->FieldByName(QString::fromLatin1(name))->AsString(); };
    picker->PreqComment = Comment;
    picker->CurrentIDGoods = d->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    picker->CurrentIDProducers = d->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt();
    picker->SetCurrentNameGoods(TFindCodeForm::GetFirstWordStem(text("NAME")));
    // What is still to be ordered, never below 0: demand 7.6 rounds to 8 and with 3 ordered gives
    // 5; demand 2 with 5 ordered gives 0.
    picker->NeedAmount = int(std::max<qint64>(0, std::llround(d->FieldByName(QStringLiteral("DEMAND"))->AsFloat())
                                                      - d->FieldByName(QStringLiteral("PREQ"))->AsLargeInt()));
    picker->NameGoods = text("NAME");
    picker->NameProducer = text("NAME_PRODUCER");
    picker->NameCountry = text("NAME_COUNTRY");
    picker->DemandRow = d;
    picker->OpenData();
    return picker->exec();
}

// Distributes the defectura over the price list as typed orders for one branch: refresh, choice of
// branch, the run, then saving the orders and reopening both tables. Cancelling the branch dialog
// or declining the question ends it before the controls are locked.
void TExtDefectPanel::ActionAutoPReqExecute()
{
    ActionRefreshExtDefecturaExecute();
    TClientDataSet* d = FDefect->CDSExtDefect();
    if (!FDefect->Active() || d->IsEmpty()) {
        CreateHintW(QStringLiteral("Автоматическая заявка возможна только при наличии расcчитанной дефектуры!"),
                    QStringLiteral("Автозаявка"));
        return;
    }
    TDataSet* main = FWindow->MainDS();
    if (!main->Active())
        return;
    const int recNo = d->RecNo();
    const QList<qint64> branches = FWindow->BranchesList();
    // With {5} the branch is 5, with no branches 0. With {5, 9} the dialog decides, and its index
    // 1 gives 9, which needs the dialog to list the branches in the order passed.
    qint64 branch = branches.value(0, 0);
    if (branches.size() >= 2) {
        TGetBranchForm form(this);
        form.AddBranches(branches);
        if (form.exec() != QDialog::Accepted)
            return;
        branch = branches.value(form.EditBranch->currentIndex(), 0);
    } else if (AskConfirm(QStringLiteral("Выбрать товары из дефектуры автоматически по сводному прайс-листу?")) != 1)
        return;

    SetControlsEnabled(false);
    FWindow->GridMain3->setEnabled(false);
    TPreqTyped* preq = FWindow->Preq();
    // Held for the run and released after the catch, so a failed run does not leave the check off.
    preq->FCheckPreqDTDisabled = true;
    bool complete = false;
    int found = 0, skipped = 0;
    try {
        TMyWait wait(QStringLiteral("Идет распределение заявки"), this, nullptr, true);
        // Declared after wait, whose reference it holds, so it is destroyed first.
        defecturaTab::TPanelAutoPreqHost host(FWindow, this, wait);
        TAutoPreq run(d, main, host, FWindow->ExtDefectOptions, AppIniFile().GetColorShelfLifeDaysC());
        complete = run.Run(branch);
        found = run.Found();
        skipped = run.Skipped();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Автозаявка"));
    }
    // A run that broke off in the middle of an edit may leave the row in edit state; it is settled
    // before the orders are saved.
    d->CheckBrowseMode();
    preq->FCheckPreqDTDisabled = false;
    preq->SaveTypedOrders();
    FWindow->GridMain3->setEnabled(true);
    SetControlsEnabled(true);
    if (!FWindow->Opening())
        FWindow->ReOpenMultiPrice();
    ActionRefreshExtDefecturaExecute();
    d->SetRecNo(recNo);
    // The flag stays false after an exception, so the counts are shown just for a run that
    // reported itself finished.
    if (complete)
        CreateHintI(QStringLiteral("Процедура распределения завершена\rНайдено: %1  пропущено: %2").arg(found).arg(skipped));
}
