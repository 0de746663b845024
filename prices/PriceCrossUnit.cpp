/*
 * Shows a cross comparison of supplier price lists in a window with a data grid and tabs of
 * settings. ActionOpenExecute collects the choices from the tabs, has BuildPricesCrossQuery fill
 * CDS, and lets RebuildColumns give the grid a price and a percent column per price list. From
 * then on the grid calls back for colours, title sorting and type-ahead search, which work on CDS
 * directly. Because the query pumps events while it runs, FOpening blocks a second opening and the
 * closing of the window. The choices are restored in the constructor and saved in the destructor.
 */
#include "prices/PriceCrossUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "grid/GetGridColorsUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/IMultiPriceReports.h"
#include "prices/PriceCrossQuery.h"
#include "refbooks/r7GridTypeAhead.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace priceCrossUnit {
namespace {

const QString section = QStringLiteral("TPricesCrossForm");

// Characters that extend the type-ahead text; a key press giving another character clears it.
bool isSearchChar(QChar c) { return c.isLetterOrNumber() || QStringLiteral(" \"+,-=`").contains(c); }

// Black counts as "not chosen" just like no colour, so picking black for the best price leaves the
// cell as it was.
bool noColor(TColor c) { return IsColorNone(c) || c == clBlack; }

} // namespace
} // namespace priceCrossUnit

// The controls are created before anything is restored, since the settings and the tree helpers
// write into them. An error while loading is shown and the window still opens, possibly without
// one or both tree helpers, which is why later code tests them for null.
TPricesCrossForm::TPricesCrossForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("PricesCrossForm"));
    // Closing deletes the form, and with that runs the destructor that saves the settings.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Кросс-отчет по прайс-листам"));
    SetFormStyle(fsMDIChild);
    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    cdsgoodsgroupscats = new TClientDataSet(this);
    CreateControls();
    try {
        if (DM)
            DM->ReadQuery(cdsgoodsgroupscats, QStringLiteral("select id,name from goods_groups_cat"));
        ReadSettings();
        FTreeOrgHelper = new TTreeViewHelperPricesHeaders(TreeOrg);
        FTreeOrgHelper->RestoreGrid();
        FTreeOrgHelper->UseNull = false;
        // The checks are restored after the list is generated, because they belong to its nodes.
        // The goods-group tree below follows the same order.
        FTreeOrgHelper->GenerateList();
        FTreeOrgHelper->RestoreCheckedList();
        FTreeOrgHelper->SetCountHeaderName(QStringLiteral("Строк"));
        FTreeOrgHelper->SetDTHeaderName(QStringLiteral("Изменено"));
        // Descending by the row count unless the user's order was kept.
        TreeOrg->SortDirection = Qt::DescendingOrder;
        FTreeOrgHelper->InitSorting();
        // A negative column means that no sorting was kept. Column 1 is the row count "Строк"
        // among the header labels set in CreateControls.
        if (TreeOrg->SortColumn < 0) {
            TreeOrg->SortDirection = Qt::DescendingOrder;
            TreeOrg->SetSortColumn(1);
        }
        FTreeGoodsGroupsHelper = new TTreeViewHelperGoodsGroups(TreeCodeGroup);
        FTreeGoodsGroupsHelper->RestoreGrid();
        FTreeGoodsGroupsHelper->GenerateList();
        FTreeGoodsGroupsHelper->RestoreCheckedList();
        FTreeGoodsGroupsHelper->SetColorHeaderName(QStringLiteral("Цвет"));
        FTreeGoodsGroupsHelper->RestoreColorField();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии кросс-отчета"));
    }
}

// The settings and tree states are written while the child widgets still exist: Qt deletes them in
// the base class destructor, after this body. A helper is null when the constructor failed before
// creating it.
TPricesCrossForm::~TPricesCrossForm()
{
    try {
        WriteSettings();
        if (FTreeOrgHelper) {
            FTreeOrgHelper->SaveGrid();
            FTreeOrgHelper->SaveCheckedList();
            FTreeOrgHelper->SaveSorting();
        }
        if (FTreeGoodsGroupsHelper) {
            FTreeGoodsGroupsHelper->SaveColorField();
            FTreeGoodsGroupsHelper->SaveGrid();
            FTreeGoodsGroupsHelper->SaveCheckedList();
        }
    } catch (...) {
        // A window being destroyed cannot report; the settings stay as they were.
    }
}

// Builds the toolbar and the five tabs. The order of the tabs matters, since other code selects
// them by number: 0 is the data, 1 the settings.
void TPricesCrossForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionOpen = toolbar->addAction(QStringLiteral("Открыть"), this, &TPricesCrossForm::ActionOpenExecute);
    ActionOpen->setObjectName(QStringLiteral("ActionOpen"));
    ActionOpen->setToolTip(QStringLiteral("Открыть/обновить данные"));
    ActionPrint = toolbar->addAction(QStringLiteral("Печать"), this, &TPricesCrossForm::ActionPrintExecute);
    ActionPrint->setObjectName(QStringLiteral("ActionPrint"));
    layout->addWidget(toolbar);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    auto* dataPage = new QWidget(PageControl);
    auto* dataLayout = new QVBoxLayout(dataPage);
    Grid = new TkmDBGrid(dataPage);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    // Title clicks have to be enabled in the options for the sort handler set below to be of use.
    Grid->SetOptions(Grid->Options() | dgTitleClick);
    // "Price" and "Percent_Plus" are templates and not fields of the query, whose columns carry an
    // id, such as price7. RebuildColumns binds them to the first price list and copies them for
    // the rest.
    const std::pair<const char*, const char*> columns[] = {
        {"name", "Наименование"},          {"name_producer", "Производитель"}, {"name_country", "Страна"},
        {"code_group", "Группа"},          {"code_group_name", "Наименование группы"},
        {"Price", "Цена"},                 {"Percent_Plus", "%+"},
    };
    for (const auto& [field, caption] : columns) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(field));
        c->Title().SetCaption(QString::fromUtf8(caption));
        c->SetWidth(Grid->fontMetrics().averageCharWidth() * (QByteArray(field) == "name" ? 40 : 12));
    }
    // The templates are kept as pointers because RebuildColumns changes their field names, after
    // which a search by name would not find them.
    ColumnPrice = Grid->Columns().FindColumnByFieldName(QStringLiteral("Price"));
    ColumnPercent_Plus = Grid->Columns().FindColumnByFieldName(QStringLiteral("Percent_Plus"));
    ColumnPrice->SetAlignment(taRightJustify);
    ColumnPercent_Plus->SetAlignment(taRightJustify);
    ColumnPercent_Plus->SetWidth(Grid->fontMetrics().averageCharWidth() * 6);
    dataLayout->addWidget(Grid, 1);
    BufferText = new QLabel(dataPage);
    BufferText->setObjectName(QStringLiteral("BufferText"));
    dataLayout->addWidget(BufferText);
    PageControl->addTab(dataPage, QStringLiteral("Данные"));
    // The handler is asked per cell, so the colours follow the current settings without reopening
    // the data.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool) {
        GetCellParams(Field, AFont, Background);
    };
    Grid->OnTitleClick = [this](TkmColumn* Column) { TitleClick(Column); };
    InstallGridKeyHandler(Grid, this, [this](QEvent* e) { return GridKeyEvent(e); });

    auto* settings = new QWidget(PageControl);
    auto* settingsForm = new QFormLayout(settings);
    EditSort = new QComboBox(settings);
    EditSort->setObjectName(QStringLiteral("EditSort"));
    // The item's index goes to the query unchanged as its sort mode, so the order of the items
    // must match: 0 by name, 1 by group code and name.
    EditSort->addItems({QStringLiteral("Наименование"), QStringLiteral("Код группы,Наименование")});
    settingsForm->addRow(QStringLiteral("Сортировка:"), EditSort);
    EditDetailByProducer = new QCheckBox(QStringLiteral("Детализация по производителям"), settings);
    EditDetailByProducer->setObjectName(QStringLiteral("EditDetailByProducer"));
    EditDetailByProducer->setToolTip(QStringLiteral("Каждый отдельный производительно отдельной строкой. "));
    settingsForm->addRow(EditDetailByProducer);
    PageControl->addTab(settings, QStringLiteral("Настройки"));

    TreeOrg = new TVirtualStringTree(PageControl);
    TreeOrg->setObjectName(QStringLiteral("TreeOrg"));
    TreeOrg->setHeaderLabels({QStringLiteral("Организация"), QStringLiteral("Строк"), QStringLiteral("Изменено")});
    PageControl->addTab(TreeOrg, QStringLiteral("Поставщики"));

    auto* goodsPage = new QWidget(PageControl);
    auto* goodsLayout = new QVBoxLayout(goodsPage);
    auto* nameForm = new QFormLayout;
    EditName = new QLineEdit(goodsPage);
    EditName->setObjectName(QStringLiteral("EditName"));
    nameForm->addRow(QStringLiteral("Фильтрация по наименованию:"), EditName);
    goodsLayout->addLayout(nameForm);
    TreeCodeGroup = new TVirtualStringTree(goodsPage);
    TreeCodeGroup->setObjectName(QStringLiteral("TreeCodeGroup"));
    TreeCodeGroup->setHeaderLabels({QStringLiteral("Наименование группы"), QStringLiteral("Цвет")});
    goodsLayout->addWidget(TreeCodeGroup, 1);
    PageControl->addTab(goodsPage, QStringLiteral("Фильтрация товаров"));

    auto* misc = new QWidget(PageControl);
    auto* miscForm = new QFormLayout(misc);
    miscForm->addRow(new QLabel(QStringLiteral("Лучшая цена:"), misc));
    CheckMinPriceBold = new QCheckBox(QStringLiteral("Выделить жирным шрифтом"), misc);
    CheckMinPriceBold->setObjectName(QStringLiteral("CheckMinPriceBold"));
    miscForm->addRow(CheckMinPriceBold);
    EditMinPriceColor = new TGridColorBox(misc);
    EditMinPriceColor->setObjectName(QStringLiteral("EditMinPriceColor"));
    miscForm->addRow(QStringLiteral("Цветом:"), EditMinPriceColor);
    EditMinPriceBackground = new TGridColorBox(misc);
    EditMinPriceBackground->setObjectName(QStringLiteral("EditMinPriceBackground"));
    miscForm->addRow(QStringLiteral("Фоном:"), EditMinPriceBackground);
    PageControl->addTab(misc, QStringLiteral("Разное"));
    // The best price settings are read while cells are painted, so a change needs a repaint and no
    // new query.
    for (QComboBox* box : {EditMinPriceColor, EditMinPriceBackground})
        connect(box, &QComboBox::currentIndexChanged, Grid->viewport(), qOverload<>(&QWidget::update));
    connect(CheckMinPriceBold, &QCheckBox::toggled, Grid->viewport(), qOverload<>(&QWidget::update));

    // No data is open yet, so the window starts on the settings; opening the data switches to tab
    // 0.
    PageControl->setCurrentIndex(1);
}

TColor TPricesCrossForm::MinPriceColor() const { return EditMinPriceColor->Selected(); }
TColor TPricesCrossForm::MinPriceBackground() const { return EditMinPriceBackground->Selected(); }

void TPricesCrossForm::SetMinPriceColors(TColor Font, TColor Background)
{
    EditMinPriceColor->SetSelected(Font);
    EditMinPriceBackground->SetSelected(Background);
}

void TPricesCrossForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    // The box has two items, so a stored number outside 0 to 1 is brought into range: 5 becomes 1
    // and -1 becomes 0.
    EditSort->setCurrentIndex(std::clamp(ini.ReadInteger(priceCrossUnit::section, QStringLiteral("editsort"), 0), 0, 1));
    EditDetailByProducer->setChecked(ini.ReadBool(priceCrossUnit::section, QStringLiteral("detailbyproducer"), false));
    CheckMinPriceBold->setChecked(ini.ReadBool(priceCrossUnit::section, QStringLiteral("minpricebold"), true));
    // By default the best price is marked by bold type alone, with no colours.
    SetMinPriceColors(TColor(ini.ReadInteger(priceCrossUnit::section, QStringLiteral("minpricecolor"), clNone)),
                      TColor(ini.ReadInteger(priceCrossUnit::section, QStringLiteral("minpricebackground"), clNone)));
}

// The keys and their value types must match those in ReadSettings, or a choice is lost at the next
// start.
void TPricesCrossForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(priceCrossUnit::section, QStringLiteral("editsort"), EditSort->currentIndex());
    ini.WriteBool(priceCrossUnit::section, QStringLiteral("detailbyproducer"), EditDetailByProducer->isChecked());
    ini.WriteBool(priceCrossUnit::section, QStringLiteral("minpricebold"), CheckMinPriceBold->isChecked());
    ini.WriteInteger(priceCrossUnit::section, QStringLiteral("minpricecolor"), MinPriceColor());
    ini.WriteInteger(priceCrossUnit::section, QStringLiteral("minpricebackground"), MinPriceBackground());
}

// Closes the old result, runs the query with the current choices and binds the grid to the new
// one. Exceptions are caught inside, so the clean-up at the end runs on failure as well.
void TPricesCrossForm::ActionOpenExecute()
{
    // The query pumps events, so this action can be triggered again before the first call has
    // returned.
    if (FOpening)
        return;
    // Reset on leaving the function by whichever way; closeEvent reads the same flag.
    TScopedValue<bool> opening(FOpening, true);
    // Remembers which controls were disabled before, so that the matching emRestore call at the
    // end does not enable those too.
    SetChildControlsEnabled(this, emRememberDisable, true);
    // Declared outside the try block, so the checked groups outlive the query that is handed their
    // address.
    TIDArray groups;
    try {
        TMyWaitOpening wait(QStringLiteral("Сбор данных.."));
        TControlsOff off(CDS);
        CDS->Close();
        // The title sort starts anew: its field may be gone.
        FSortField = nullptr;
        // The index is deselected before it is deleted. It may be built on a column such as
        // PRICE7, which the next result lacks if price list 7 is no longer checked.
        CDS->SetIndexName(QString());
        if (CDS->GetIndexNames().contains(QStringLiteral("CROSSSORT"), Qt::CaseInsensitive))
            CDS->DeleteIndex(QStringLiteral("CROSSSORT"));
        // Without the helper or without a check the list is empty, and BuildPricesCrossQuery
        // answers with the warning caught below.
        const QList<qint64> priceLists = FTreeOrgHelper ? FTreeOrgHelper->GetCheckedIDsArr() : QList<qint64>();
        if (FTreeGoodsGroupsHelper)
            FTreeGoodsGroupsHelper->GenCheckedArrays(&groups);
        // The grid is detached while the fields of CDS are replaced, so it does not work with
        // columns of the old result in between.
        Grid->SetDataSet(nullptr);
        // The result is not tested here: after a failed query the state of CDS decides whether
        // formats and columns are set up.
        BuildPricesCrossQuery(*DM, CDS, priceLists, &groups, true, &wait, EditDetailByProducer->isChecked(), EditName->text(),
                              EditSort->currentIndex());
        Grid->SetDataSet(CDS);
        if (CDS->Active()) {
            for (int i = 0; i < CDS->FieldCount(); ++i) {
                TField* f = CDS->Fields(i);
                const QString name = f->FieldName().toUpper();
                // The column names end in price list ids that differ from run to run, so the
                // formats are assigned by prefix.
                if (name.startsWith(QStringLiteral("PRICE")))
                    f->SetDisplayFormat(QStringLiteral(",0.00;;;"));
                else if (name.startsWith(QStringLiteral("PERCENT_PLUS")))
                    f->SetDisplayFormat(QStringLiteral("#.#;;;"));
            }
            RebuildColumns();
        }
        PageControl->setCurrentIndex(0);
    } catch (const EPricesCrossWarning& e) {
        CreateHintW(e.message());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    // An exception skips the attaching above, so the grid gets its dataset back here if that is
    // open. After the warning about missing suppliers CDS is closed and the grid stays without
    // one.
    if (!Grid->DataSet() && CDS->Active())
        Grid->SetDataSet(CDS);
    SetChildControlsEnabled(this, emRestore, true);
}

// Fits the grid to the fields of the new result. With fields for price lists 7 and 9 the two
// template columns take price7 and percent_plus7, and two added columns take price9 and
// percent_plus9. Whatever the user set on the templates, such as width, is kept and passed on to
// the copies.
void TPricesCrossForm::RebuildColumns()
{
    TkmDBGridColumns& cols = Grid->Columns();
    cols.BeginUpdate();
    const bool detail = EditDetailByProducer->isChecked();
    for (const char* f : {"name_producer", "name_country"})
        if (TkmColumn* c = cols.FindColumnByFieldName(QString::fromLatin1(f)))
            c->SetVisible(detail);
    // Walks backwards because deleting a column shifts those behind it. The templates are
    // recognised by pointer, since after an earlier opening their own field names begin with the
    // same prefixes.
    for (int i = cols.Count() - 1; i >= 0; --i) {
        TkmColumn* c = cols[i];
        if (c == ColumnPrice || c == ColumnPercent_Plus)
            continue;
        const QString name = c->FieldName().toUpper();
        if (name.startsWith(QStringLiteral("PRICE")) || name.startsWith(QStringLiteral("PERCENT_PLUS")))
            cols.Delete(i);
    }
    // Cleared first so that a template does not stay bound to a field of the previous result when
    // no price list takes it.
    ColumnPrice->SetFieldName(QString());
    ColumnPercent_Plus->SetFieldName(QString());
    bool priceUsed = false, percentUsed = false;
    QHash<qint64, QString> titles;
    // Gives the price list's code, or the supplier's name when the code is blank. The loop below
    // asks up to four times per id, so the answer is cached, an empty one included; that saves
    // repeated database queries.
    const auto title = [&titles](qint64 id) {
        if (auto it = titles.constFind(id); it != titles.constEnd())
            return *it;
        QString t = DM ? DM->QueryValue(QStringLiteral("select code from prices_headers where id = :id"), {id}).toString().trimmed()
                       : QString();
        if (t.isEmpty() && DM)
            t = DM->QueryValue(QStringLiteral("select o.name from orgs o join prices_headers ph on ph.id_orgs=o.id where ph.id = :id"),
                               {id})
                    .toString();
        titles.insert(id, t);
        return t;
    };
    // The first call per template uses the template itself, later ones add a column with its look.
    // Used is the caller's flag, one for prices and one for percents.
    const auto place = [&cols](TkmColumn* Template, bool& Used, const QString& Field, const QString& Caption) {
        TkmColumn* c = Template;
        if (Used) {
            c = cols.Add();
            c->SetWidth(Template->Width());
            c->SetAlignment(Template->Alignment());
            c->SetReadOnly(Template->ReadOnly());
            c->Title().SetAlignment(Template->Title().Alignment());
            if (Template->Title().FontAssigned())
                c->Title().SetFont(Template->Title().Font());
        }
        Used = true;
        c->SetFieldName(Field);
        c->Title().SetCaption(Caption);
    };
    for (int i = 0; i < CDS->FieldCount(); ++i) {
        TField* f = CDS->Fields(i);
        const QString name = f->FieldName().toUpper();
        bool ok = false;
        if (name.startsWith(QStringLiteral("PRICE"))) {
            // What follows the 5 letters of "PRICE" must be a number: "PRICE7" gives 7, while a
            // name without digits fails the conversion and is passed over. A price list without a
            // title gets no column either.
            const qint64 id = name.mid(5).toLongLong(&ok);
            // Price and percent share the text before "|", so both columns of a price list carry
            // the same title.
            if (ok && id != 0 && !title(id).isEmpty())
                place(ColumnPrice, priceUsed, f->FieldName(), title(id) + QStringLiteral("|Цена"));
        } else if (name.startsWith(QStringLiteral("PERCENT_PLUS"))) {
            // 12 is the length of "PERCENT_PLUS", so "PERCENT_PLUS7" gives 7.
            const qint64 id = name.mid(12).toLongLong(&ok);
            if (ok && id != 0 && !title(id).isEmpty())
                place(ColumnPercent_Plus, percentUsed, f->FieldName(), title(id) + QStringLiteral("|%+"));
        }
    }
    cols.EndUpdate();
}

// Finds the goods-group colours for the current row of CDS. Font and background are looked for
// independently and a colour already found is not replaced, so the two can come from different
// groups. The group of the goods code has priority, then the categories in the order of their
// dataset.
void TPricesCrossForm::GroupColors(TColor& Font, TColor& Background) const
{
    if (!FTreeGoodsGroupsHelper)
        return;
    // Climbs from a node towards the root until both colours are known. If a group sets a
    // background alone and its parent sets both, the background comes from the group and the font
    // from the parent.
    const auto walk = [&](TTreeNode* node) {
        for (; node && (IsColorNone(Font) || IsColorNone(Background)); node = static_cast<TTreeNode*>(node->parent())) {
            if (IsColorNone(Background))
                Background = node->Data.Color;
            if (IsColorNone(Font))
                Font = node->Data.FontColor;
        }
    };
    if (TField* code = CDS->FindField(QStringLiteral("CODE_GROUP")))
        walk(FTreeGoodsGroupsHelper->FindNode(0, 0, code->AsString()));
    if (!cdsgoodsgroupscats->Active())
        return;
    // Moves the record position of the category dataset, where record numbers start at 1. The loop
    // stops as soon as both colours are found, as this runs for each painted cell.
    for (int r = 0; r < cdsgoodsgroupscats->RecordCount() && (IsColorNone(Font) || IsColorNone(Background)); ++r) {
        cdsgoodsgroupscats->SetRecNo(r + 1);
        const qint64 cat = cdsgoodsgroupscats->Fields(0)->AsLargeInt();
        // The field holds the id of the goods' group in this category and is null when there is
        // none.
        if (TField* g = CDS->FindField(QStringLiteral("CODE_GROUP") + QString::number(cat)); g && !g->IsNull())
            walk(FTreeGoodsGroupsHelper->FindNode(cat, g->AsLargeInt(), QString()));
    }
}

// Applies the group colours first and the best price marking after them, so the marking wins in a
// cell that has both.
void TPricesCrossForm::GetCellParams(TField* Field, TGridFont& AFont, TColor& Background)
{
    if (!Field || !CDS->Active())
        return;
    TColor font = clNone, back = clNone;
    GroupColors(font, back);
    if (!IsColorNone(back))
        Background = back;
    if (!IsColorNone(font))
        AFont.Color = font;
    const bool bold = CheckMinPriceBold->isChecked();
    const TColor minFont = MinPriceColor(), minBack = MinPriceBackground();
    // With no marking chosen the field lookups below can be spared.
    if (!bold && priceCrossUnit::noColor(minFont) && priceCrossUnit::noColor(minBack))
        return;
    const QString name = Field->FieldName().toUpper();
    if (!name.startsWith(QStringLiteral("PRICE")) || Field->AsFloat() <= 0)
        return;
    // The part after "PRICE" is the price list id, which leads from price7 to percent_plus7.
    // ComputePercents leaves 0 beside the lowest price, so 0 marks the best one: of 100, 100 and
    // 110 both cells with 100 are marked. A price without a rival is marked too.
    TField* percent = CDS->FindField(QStringLiteral("PERCENT_PLUS") + name.mid(5));
    if (!percent || percent->AsFloat() > 0)
        return;
    if (bold)
        AFont.Bold = true;
    if (!priceCrossUnit::noColor(minFont))
        AFont.Color = minFont;
    if (!priceCrossUnit::noColor(minBack))
        Background = minBack;
}

// Sorts by the clicked column through an index on CDS: ascending at first, then the other way with
// each further click on the same title. A click on another column starts again with ascending.
void TPricesCrossForm::TitleClick(TkmColumn* Column)
{
    if (!Column || !CDS->Active())
        return;
    // A template column that got no price list has an empty field name, so there may be no field
    // to sort by.
    TField* field = CDS->FindField(Column->FieldName());
    if (!field)
        return;
    // Fields are compared by pointer, which is why ActionOpenExecute clears FSortField before the
    // field objects are replaced.
    FSortFieldDir = field == FSortField ? !FSortFieldDir : false;
    FSortField = field;
    const QString index = QStringLiteral("CROSSSORT");
    // The direction is part of the index definition, so the index is built anew on each click
    // under the same name.
    CDS->SetIndexName(QString());
    if (CDS->GetIndexNames().contains(index, Qt::CaseInsensitive))
        CDS->DeleteIndex(index);
    // The last argument names the descending fields; left empty, the index is ascending.
    CDS->AddIndex(index, field->FieldName(), {}, FSortFieldDir ? field->FieldName() : QString());
    CDS->SetIndexName(index);
}

// Type-ahead search by the start of the goods name. Returns true for a key it has used up and
// false for one left to the grid.
bool TPricesCrossForm::GridKeyEvent(QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(Event);
    const QString text = key->text();
    if (Event->type() == QEvent::KeyRelease) {
        // The release handler gets the buffer itself and may change it, so the label is refreshed
        // afterwards.
        GridTypeAheadKeyRelease(key, FBuffer);
        BufferText->setText(FBuffer);
        return false;
    }
    if (!CDS->Active())
        return false;
    TField* name = CDS->FindField(QStringLiteral("NAME"));
    // A text as long as the name field can hold takes no further characters, since no longer name
    // could match.
    if (!name || (name->Size() > 0 && FBuffer.size() >= name->Size()))
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return true;
    // Keys that give no single search character, such as the arrows, end the search and still do
    // their usual work in the grid.
    if (text.size() != 1 || !priceCrossUnit::isSearchChar(text.at(0))) {
        FBuffer.clear();
        BufferText->setText(FBuffer);
        return false;
    }
    FBuffer += text;
    BufferText->setText(FBuffer);
    const QString wanted = FBuffer.toUpper();
    // If the current row still fits the longer text the cursor stays, so typing on does not jump
    // to an earlier match.
    if (name->AsString().toUpper().startsWith(wanted))
        return true;
    // The search starts from the first row and reads the name through the moving cursor, so the
    // position is remembered. Both sides are compared in upper case.
    const int current = CDS->RecNo();
    TControlsOff off(CDS);
    // Record numbers start at 1, so 0 can stand for "not found".
    int found = 0;
    for (CDS->First(); !CDS->Eof(); CDS->Next())
        if (name->AsString().toUpper().startsWith(wanted)) {
            found = CDS->RecNo();
            break;
        }
    // Without a match the cursor returns to where it was, while the typed text stays in the
    // buffer.
    CDS->SetRecNo(found ? found : current);
    return true;
}

void TPricesCrossForm::closeEvent(QCloseEvent* Event)
{
    // The query's wait runs inside this window's handler: the window stays until it ends.
    if (FOpening) {
        // An accepted close would delete the form, and ActionOpenExecute would return from its
        // wait into a destroyed object.
        Event->ignore();
        return;
    }
    TForm::closeEvent(Event);
}

// Hands the open result to the report module, which reads CDS itself, so a sorting chosen by title
// click is active at that moment.
void TPricesCrossForm::ActionPrintExecute()
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // The report module is found through a registry, and a program that has not registered one
    // gets a message instead of a report.
    IMultiPriceReports* reports = Registered<IMultiPriceReports>();
    if (!reports) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return;
    }
    reports->ExecuteReportGroup(this, QStringLiteral("Кросс-отчет по прайс-листам"), CDS);
}
