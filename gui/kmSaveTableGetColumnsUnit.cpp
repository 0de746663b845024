/*
 * Saves the rows of a grid or dataset to a file or the clipboard, with a chooser for the columns,
 * their order and captions. SaveGridToFile settles the file name, gives the form its source and
 * driver flags and calls FormShow, which builds one row per column; only then can BtnOkClick work,
 * which picks a writer by extension. Writers that create a table hand it to WriteTable for the
 * copying. Grid rows and m_sources run in parallel, so a reordering has to move both. Column
 * choices go to variant files, the last path and filter to the settings.
 */
#include "gui/kmSaveTableGetColumnsUnit.h"

#include "core/Exception.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmDBExport.h"
#include "gui/Forms.h"
#include "gui/SaveToClipboardColumnsEditParamsUnit.h"
#include "gui/kmDBGridInterface.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmSeeDocUnit.h"
#include "gui/kmSeeTableUnit.h"
#include "gui/kmTableSaverReadVarColumnsUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {

// The text of a mark cell is the row's state: SetRowMarked writes it, RowMarked and the delegate
// compare with it. The mark is not recorded anywhere else in the form.
const QString Mark = QStringLiteral(" v");
constexpr int RowSourceRole = Qt::UserRole + 1;

struct FilterDef
{
    const char16_t* Text;
    const char16_t* Masks;
};
// The order is part of the stored settings: the 1-based position is kept under the ".filter" key,
// and SaveGridToFile tests it for 4 (FoxPro), 5 (built-in DBF), 7 (text through BDE) and 9 (Excel
// through OLE). A new entry belongs at the end, or those numbers must move with it.
const FilterDef Filters[] = {
    {u"Все форматы (*.*)", u"*.*"},
    {u"Файл Paradox -BDE (.db)", u"*.db"},
    {u"Файл DBase -BDE (.dbf)", u"*.dbf"},
    {u"Файл FoxPro -BDE (.dbf)", u"*.dbf"},
    {u"Файл DBF -встроенный драйвер TDBF (.dbf)", u"*.dbf"},
    {u"Текстовый файл-таблица (.txt)", u"*.txt"},
    {u"Текстовый файл-таблица -BDE-драйвер (.txt)", u"*.txt"},
    {u"Файл Excel -встроенный драйвер (.xls,.xlsx)", u"*.xls;*.xlsx"},
    {u"Файл Excel -OLE(с помощью самого MS Excel) (.xls,*.xlsx)", u"*.xls;*.xlsx"},
    {u"Файл MS Word (-OLE (с помощью MS Word) (.doc)", u"*.doc"},
    {u"Файл CSV (.csv)", u"*.csv"},
    {u"Файл XML -драйвер TClientDataset (.xml)", u"*.xml"},
    {u"Файл TClientDataset (.cds)", u"*.cds"},
};

// Qt's dialogs read the patterns from the last parentheses of a filter.
QStringList QtFilters()
{
    QStringList result;
    // The texts carry parentheses of their own, so the masks go into a further pair:
    // "*.xls;*.xlsx" is appended as " (*.xls *.xlsx)". SaveGridToFile finds the chosen filter
    // again by this full string, so the strings have to differ.
    for (const FilterDef& f : Filters)
        result << QString::fromUtf16(f.Text) + QStringLiteral(" (")
                      + QString::fromUtf16(f.Masks).replace(u';', u' ') + QStringLiteral(")");
    return result;
}

// The store of the ".filter" and ".dir" keys: the process-wide settings, else "TableSaver.ini".
struct DirsStore
{
    DirsStore()
    {
        // Ini is a plain pointer in both cases. Own is set only for the fallback file, and that is
        // how the destructor knows there is something to write back.
        if (TkmIniFile* ini = DefaultIniFile()) {
            Ini = ini;
        } else {
            Own = std::make_unique<TMemIniFile>(GetAppLocalDataFolder() + QStringLiteral("TableSaver.ini"));
            Ini = Own.get();
        }
    }
    ~DirsStore()
    {
        if (Own) {
            // The values sit in memory until UpdateFile. An exception must not leave a destructor,
            // where it would end the program, so a failed write is only logged.
            try {
                Own->UpdateFile();
            } catch (...) {
                LogCurrentException(QStringLiteral("saving the folders of saved tables"));
            }
        }
    }
    TCustomIniFile* Ini = nullptr;
    std::unique_ptr<TMemIniFile> Own;
};
const QString DirsSection = QStringLiteral("TableSaverDirs");

bool OldVariantsConverted = false;

// Once a process: "*.mem" variant files become "*.ini" (an existing ".ini" wins).
void ConvertOldVariants()
{
    if (OldVariantsConverted)
        return;
    OldVariantsConverted = true;
    const QDir dir(TableSaverFolder());
    for (const QString& name : dir.entryList({QStringLiteral("*.mem")}, QDir::Files)) {
        const QString mem = dir.filePath(name);
        const QString ini = dir.filePath(ExtractFileNameWithoutExt(name) + QStringLiteral(".ini"));
        if (QFileInfo::exists(ini))
            QFile::remove(mem);
        else
            QFile::rename(mem, ini);
    }
}

// The sunken box of the mark column, with a dot when the row is marked.
class TMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base paint is not called, so neither the mark's text nor the selection colour shows
        // in this column. White right and bottom edges drawn over the grey frame give the sunken
        // look.
        const QRect r = option.rect.adjusted(1, 1, -2, -2);
        p->save();
        p->fillRect(r, option.palette.color(QPalette::Base));
        p->setPen(Qt::gray);
        p->drawRect(r.adjusted(1, 1, -1, -1));
        p->setPen(QColor(Qt::lightGray));
        p->drawRect(r);
        p->setPen(Qt::white);
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomRight());
        if (index.data().toString() == Mark) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(Qt::black);
            p->setPen(Qt::black);
            p->drawEllipse(r.center(), 3, 3);
        }
        p->restore();
    }
};

QString RtfText(const QString& Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += u'\\';
            out += c;
        } else if (u == u'\t' || u == u'\r' || u == u'\n') {
            out += u' ';
        } else if (u < 0x80) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(qint16(u));
        }
    }
    return out;
}

// The caption of a field-list entry (its field name when it has none).
QString EntryCaption(const QString& Entry)
{
    const QString caption = FieldListItemPart(Entry, true);
    return caption.isEmpty() ? FieldListItemPart(Entry, false) : caption;
}

// Chooses the type a field gets in the new table. An auto-increment field becomes a plain integer,
// so the copied numbers are stored as data. Where a type turns into ftFloat, Size is set to 0, as
// the old value belonged to the other type; ftLargeint turned into ftBCD keeps its Size.
TFieldType TableFieldType(TFieldType Type, bool Dbf, bool Bde, int& Size)
{
    switch (Type) {
    case ftAutoInc:
        return ftInteger;
    case ftCurrency:
        if (Dbf) {
            Size = 0;
            return ftFloat;
        }
        return Type;
    case ftBCD:
        if (Dbf || Bde) {
            Size = 0;
            return ftFloat;
        }
        return Type;
    case ftLargeint:
        return Bde ? ftBCD : Type;
    case ftTime:
        return Dbf || Bde ? ftDateTime : Type;
    default:
        return Type;
    }
}

} // namespace

// ---- Names and folders ------------------------------------------------------------------------

QString TableSaverFolder()
{
    const QString dir = GetAppLocalDataFolder() + QStringLiteral("TableSaver/");
    QDir().mkpath(dir);
    return dir;
}

// Gives the key under which a source's path, filter, delimiter and variant file are kept. A grid
// DBGrid1 on a form of class TOrdersForm gives "TOrdersForm.DBGrid1", so renaming the class or the
// grid loses sight of its saved settings. Without a form the direct parent's class is used.
// Sources that end up as "Default" share one entry.
QString TableSaverName(QObject* Source, const QString& SaverName)
{
    if (!SaverName.isEmpty())
        return SaverName;
    QString name;
    if (Source) {
        name = Source->objectName();
        const QObject* owner = OwnerForm(Source->parent());
        if (!owner)
            owner = Source->parent();
        if (owner)
            name = QString::fromLatin1(owner->metaObject()->className()) + QStringLiteral(".") + name;
    }
    return name.isEmpty() ? QStringLiteral("Default") : name;
}

// ---- The chooser ------------------------------------------------------------------------------

TSaveTableGetColumnsForm::TSaveTableGetColumnsForm(QWidget* AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("SaveTableGetColumnsForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedWidth(420);
    setMinimumHeight(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);

    auto* body = new QHBoxLayout;
    FormGrid = new QTableWidget(0, 2, this);
    FormGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("Заголовок колонки")});
    FormGrid->horizontalHeader()->resizeSection(0, 16);
    FormGrid->horizontalHeader()->setStretchLastSection(true);
    FormGrid->verticalHeader()->hide();
    FormGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FormGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FormGrid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    FormGrid->setItemDelegateForColumn(0, new TMarkDelegate(FormGrid));
    FormGrid->setMouseTracking(true);
    FormGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(FormGrid, 1);
    auto* arrows = new QVBoxLayout;
    SpeedButtonUp = new QToolButton(this);
    SpeedButtonUp->setArrowType(Qt::UpArrow);
    SpeedButtonUp->setToolTip(QStringLiteral("Переместить выше (поставить колонку левее)"));
    SpeedButtonDown = new QToolButton(this);
    SpeedButtonDown->setArrowType(Qt::DownArrow);
    SpeedButtonDown->setToolTip(QStringLiteral("Переместить ниже (поставить колонку правее)"));
    arrows->addStretch();
    arrows->addWidget(SpeedButtonUp);
    arrows->addWidget(SpeedButtonDown);
    arrows->addStretch();
    body->addLayout(arrows);
    layout->addLayout(body, 1);

    auto* options = new QHBoxLayout;
    CheckShowResult = new QCheckBox(QStringLiteral("Показать результирующую таблицу"), this);
    CheckShowResult->setChecked(true);
    EditVersion = new QSpinBox(this);
    EditVersion->setRange(-1, 100);
    LabVersion = new QLabel(QStringLiteral("- версия таблицы"), this);
    CheckUseBDEDriver = new QCheckBox(this);
    CheckUseBDEDriver->hide();
    options->addWidget(CheckShowResult, 1);
    options->addWidget(EditVersion);
    options->addWidget(LabVersion);
    layout->addLayout(options);

    auto* buttons = new QHBoxLayout;
    SpeedButtonRestore = new QToolButton(this);
    SpeedButtonRestore->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    SpeedButtonRestore->setToolTip(QStringLiteral("Загрузить настройки"));
    SpeedButtonSave = new QToolButton(this);
    SpeedButtonSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButtonSave->setToolTip(QStringLiteral("Сохранить настройки"));
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    SpeedButtonCancel = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addWidget(SpeedButtonRestore);
    buttons->addWidget(SpeedButtonSave);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(SpeedButtonCancel);
    layout->addLayout(buttons);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->addWidget(new QLabel(StatusBar));
    StatusBar->addWidget(new QLabel(StatusBar), 1);
    layout->addWidget(StatusBar);

    PopupMenu = new QMenu(this);
    NPlus = PopupMenu->addAction(QStringLiteral("Пометить все"));
    NMinus = PopupMenu->addAction(QStringLiteral("Снять все пометки"));
    Table = new TTable(this);

    setWindowTitle(QStringLiteral("Сохранить колонки:"));

    // One click toggles in the mark column, but two are needed on the caption, where a single
    // click selects the row and a click on a selected one starts editing.
    connect(FormGrid, &QTableWidget::cellClicked, this, [this](int Row, int Col) {
        if (Col == 0)
            SetRowMarked(Row, !RowMarked(Row));
    });
    connect(FormGrid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Col) {
        if (Col == 1)
            SetRowMarked(Row, !RowMarked(Row));
    });
    connect(FormGrid, &QTableWidget::cellEntered, this, [this](int Row, int) { ShowRowHint(Row); });
    connect(FormGrid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) { ShowRowHint(Row); });
    connect(FormGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { PopupMenu->exec(FormGrid->viewport()->mapToGlobal(Pos)); });
    connect(NPlus, &QAction::triggered, this, [this] { SetAllMarks(true); });
    connect(NMinus, &QAction::triggered, this, [this] { SetAllMarks(false); });
    connect(SpeedButtonUp, &QToolButton::clicked, this, [this] { SpeedButtonUpClick(); });
    connect(SpeedButtonDown, &QToolButton::clicked, this, [this] { SpeedButtonDownClick(); });
    connect(SpeedButtonSave, &QToolButton::clicked, this, [this] { SpeedButtonSaveClick(); });
    connect(SpeedButtonRestore, &QToolButton::clicked, this, [this] { SpeedButtonRestoreClick(); });
    connect(SpeedButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // OnOk, when set, replaces saving altogether; SaveGridToClipboard uses it to accept the choice
    // and do its own work. Otherwise the dialog closes only after BtnOkClick reports success, so a
    // failed save leaves the choices on screen.
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (OnOk) {
            OnOk();
            return;
        }
        if (BtnOkClick())
            accept();
    });
}

TSaveTableGetColumnsForm::~TSaveTableGetColumnsForm() = default;

int TSaveTableGetColumnsForm::RowCount() const
{
    return FormGrid->rowCount();
}

bool TSaveTableGetColumnsForm::RowMarked(int Row) const
{
    const QTableWidgetItem* item = FormGrid->item(Row, 0);
    return item && item->text() == Mark;
}

void TSaveTableGetColumnsForm::SetRowMarked(int Row, bool Marked)
{
    if (QTableWidgetItem* item = FormGrid->item(Row, 0))
        item->setText(Marked ? Mark : QString());
    if (QTableWidgetItem* caption = FormGrid->item(Row, 1))
        caption->setForeground(Marked ? FormGrid->palette().color(QPalette::Text) : QColor(Qt::gray));
}

QString TSaveTableGetColumnsForm::RowCaption(int Row) const
{
    const QTableWidgetItem* item = FormGrid->item(Row, 1);
    return item ? item->text() : QString();
}

void TSaveTableGetColumnsForm::SetRowCaption(int Row, const QString& Caption)
{
    if (QTableWidgetItem* item = FormGrid->item(Row, 1))
        item->setText(Caption);
}

// Column at 0 or above means a grid column, whose field is asked from the grid on each call; -1
// means the dataset field in Field. The result is null for a row out of range or when the grid
// gives no field, so callers test it or take their rows from ConsideredRows.
TField* TSaveTableGetColumnsForm::GetRowField(int Row) const
{
    if (Row < 0 || Row >= int(m_sources.size()))
        return nullptr;
    const RowSource& s = m_sources[size_t(Row)];
    if (s.Column >= 0)
        return Grid && s.Column < Grid->GridColumnCount() ? Grid->GridColumnField(s.Column) : nullptr;
    return s.Field;
}

QString TSaveTableGetColumnsForm::GetRowFieldName(int Row) const
{
    const TField* f = GetRowField(Row);
    return f ? f->FieldName() : QString();
}

void TSaveTableGetColumnsForm::AddRow(const RowSource& Source, bool Marked, const QString& Caption)
{
    const int row = FormGrid->rowCount();
    FormGrid->insertRow(row);
    auto* mark = new QTableWidgetItem;
    // No editable flag, because typing into this cell would change the text that RowMarked
    // compares.
    mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    FormGrid->setItem(row, 0, mark);
    FormGrid->setItem(row, 1, new QTableWidgetItem(Caption));
    m_sources.push_back(Source);
    SetRowMarked(row, Marked);
}

// Swaps contents and leaves the cell items in place. Marks and captions are read before the first
// write, since A is overwritten before B is set. The entry of m_sources moves too, or GetRowField
// would pair a caption with another column's field.
void TSaveTableGetColumnsForm::SwapRows(int A, int B)
{
    const bool markA = RowMarked(A), markB = RowMarked(B);
    const QString capA = RowCaption(A), capB = RowCaption(B);
    std::swap(m_sources[size_t(A)], m_sources[size_t(B)]);
    SetRowMarked(A, markB);
    SetRowMarked(B, markA);
    SetRowCaption(A, capB);
    SetRowCaption(B, capA);
}

void TSaveTableGetColumnsForm::ShowRowHint(int Row)
{
    if (Row < 0 || Row >= RowCount())
        return;
    const RowSource& s = m_sources[size_t(Row)];
    const QList<QLabel*> labels = StatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (labels.size() < 2)
        return;
    QLabel* panel = labels.at(1);
    if (s.Column >= 0 && Grid)
        panel->setText(QStringLiteral("Колонка") + QStringLiteral(" : ") + Grid->GridColumnTitle(s.Column));
    else if (s.Field)
        panel->setText(QStringLiteral("Поле") + QStringLiteral(" : ") + s.Field->FieldName());
}

// Builds the rows anew from the source, all marked, with the grid's titles or the field names. The
// grid wins when both sources are set, and its hidden columns are left out. Earlier marks, order
// and captions are lost, so a variant has to be applied afterwards.
void TSaveTableGetColumnsForm::FormShow()
{
    FormGrid->setRowCount(0);
    m_sources.clear();
    if (Grid) {
        for (int i = 0; i < Grid->GridColumnCount(); ++i)
            if (Grid->GridColumnVisible(i))
                AddRow({i, nullptr}, true, Grid->GridColumnTitle(i));
    } else if (ThData) {
        for (int i = 0; i < ThData->FieldCount(); ++i)
            AddRow({-1, ThData->Fields(i)}, true, ThData->Fields(i)->FieldName());
    }
    const QString ext = ExtractFileExt(m_tableName).toUpper();
    const bool known = ext.isEmpty() || ext == QStringLiteral(".") || ext == QStringLiteral(".DB")
                       || ext == QStringLiteral(".DBF");
    // A .DBF name starts at 0, which TableLevel reports as no choice, and WriteDbf then takes 7. A
    // .DB name or one without an extension starts at 5. For other extensions the control is hidden
    // and holds -1.
    EditVersion->setValue(ext == QStringLiteral(".DBF") ? 0 : (known ? 5 : -1));
    EditVersion->setVisible(known);
    LabVersion->setVisible(known);
    const QList<QLabel*> labels = StatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (labels.size() > 1)
        labels.at(1)->setText(QStringLiteral(" ") + m_tableName);
}

// Entries have the form "FIELD=Caption", or just the field when the caption is empty. A marked row
// without a field still adds its caption; ConsideredRows, which the file writers use, drops such a
// row.
void TSaveTableGetColumnsForm::GetCheckedColumns(TStringList& List) const
{
    List.Clear();
    for (int row = 0; row < RowCount(); ++row) {
        if (!RowMarked(row))
            continue;
        const QString field = GetRowFieldName(row);
        const QString caption = RowCaption(row);
        if (!field.isEmpty())
            List.Add(caption.isEmpty() ? field : field + QStringLiteral("=") + caption);
        else if (!caption.isEmpty())
            List.Add(caption);
    }
}

QList<int> TSaveTableGetColumnsForm::ConsideredRows() const
{
    QList<int> rows;
    for (int row = 0; row < RowCount(); ++row)
        if (RowMarked(row) && GetRowField(row))
            rows << row;
    return rows;
}

void TSaveTableGetColumnsForm::SetAllMarks(bool Marked)
{
    for (int row = 0; row < RowCount(); ++row)
        SetRowMarked(row, Marked);
}

void TSaveTableGetColumnsForm::SpeedButtonUpClick()
{
    const int row = FormGrid->currentRow();
    if (row <= 0)
        return;
    SwapRows(row, row - 1);
    FormGrid->setCurrentCell(row - 1, FormGrid->currentColumn());
}

void TSaveTableGetColumnsForm::SpeedButtonDownClick()
{
    const int row = FormGrid->currentRow();
    if (row < 0 || row >= RowCount() - 1)
        return;
    SwapRows(row, row + 1);
    FormGrid->setCurrentCell(row + 1, FormGrid->currentColumn());
}

// ---- Variants ---------------------------------------------------------------------------------

namespace {
// VariantKey(1, "Field") gives "Column001Field". Rows count from 1 in the file and from 0 in the
// grid.
QString VariantKey(int Row, const char* Item)
{
    return QStringLiteral("Column") + QStringLiteral("%1").arg(Row, 3, 10, QChar(u'0')) + QString::fromLatin1(Item);
}
} // namespace

// Writes field, mark and title for each row in the present order, which is how the order is kept.
// A failure is only logged, so a table already written by BtnOkClick is not reported as failed.
void TSaveTableGetColumnsForm::SaveVar(const QString& FileName)
{
    try {
        QDir().mkpath(QFileInfo(FileName).absolutePath());
        TStringList lines;
        for (int row = 0; row < RowCount(); ++row) {
            lines.Add(VariantKey(row + 1, "Field") + QStringLiteral("=") + GetRowFieldName(row));
            lines.Add(VariantKey(row + 1, "Visible") + QStringLiteral("=") + (RowMarked(row) ? u'1' : u'0'));
            lines.Add(VariantKey(row + 1, "Title") + QStringLiteral("=") + RowCaption(row));
        }
        lines.SaveToFile(FileName);
    } catch (...) {
        LogCurrentException(QStringLiteral("TSaveTableGetColumnsForm::SaveVar"));
    }
}

// Puts the rows into the variant's order by swapping. With A, B, C on screen and a variant listing
// C then A, step 1 finds C in row 2 and swaps it to row 0, giving C, B, A; step 2 looks from row 1
// on, finds A and gives C, A, B. Starting the search at the target keeps rows already placed where
// they are. B is not in the variant and keeps its mark and caption; variant fields that the source
// does not have are skipped.
void TSaveTableGetColumnsForm::RestoreVar(const QString& FileName)
{
    TStringList lines;
    if (QFileInfo::exists(FileName)) {
        try {
            lines.LoadFromFile(FileName);
        } catch (...) {
            // An unreadable variant file counts as empty.
            lines.Clear();
        }
    }
    for (int n = 1;; ++n) {
        const QString field = lines.Values(VariantKey(n, "Field"));
        // The numbers run without gaps, so the first one without a field name ends the list. A
        // Visible value that is not an integer ends it too.
        if (field.isEmpty())
            break;
        bool ok = false;
        const int visible = lines.Values(VariantKey(n, "Visible")).trimmed().toInt(&ok);
        if (!ok)
            break;
        const QString title = lines.Values(VariantKey(n, "Title"));
        const int target = n - 1;
        if (target >= RowCount())
            continue;
        for (int row = target; row < RowCount(); ++row) {
            if (GetRowFieldName(row) != field)
                continue;
            // Mark and title are set before the swap, which then carries them to the target row.
            SetRowMarked(row, visible != 0);
            SetRowCaption(row, title);
            if (row != target)
                SwapRows(row, target);
            break;
        }
    }
}

void TSaveTableGetColumnsForm::SpeedButtonSaveClick()
{
    TTableSaverReadVarColumnsForm dialog(this);
    dialog.EditVar->setEditable(true);
    dialog.CheckList(SaverFileName);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QString file = dialog.Result();
    if (!file.isEmpty())
        SaveVar(file);
}

void TSaveTableGetColumnsForm::SpeedButtonRestoreClick()
{
    TTableSaverReadVarColumnsForm dialog(this);
    dialog.EditVar->setEditable(false);
    dialog.CheckList(SaverFileName);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QString file = dialog.Result();
    // The rows go back to the source's columns in their order, keeping what they hold.
    FormShow();
    // RestoreVar only rearranges rows that are already there, so FormShow has to come first.
    RestoreVar(file);
}

// ---- Saving -----------------------------------------------------------------------------------

int TSaveTableGetColumnsForm::TableLevel() const
{
    // isVisibleTo asks whether the control would show once the form does. isVisible would be false
    // in a save without the dialog, when the form has not been shown at all. The result 0 means
    // that no level was chosen and leaves it to the writer.
    return EditVersion->isVisibleTo(const_cast<TSaveTableGetColumnsForm*>(this)) && EditVersion->value() > 0
               ? EditVersion->value()
               : 0;
}

// Returns true only when a writer ran through. An unknown extension, a closed table or an
// exception from a writer ends in a message box and false, which keeps the chooser open or, in
// SaveGridToFile without a dialog, opens it.
bool TSaveTableGetColumnsForm::BtnOkClick()
{
    TDataSet* data = ThData;
    // A dataset whose controls were already disabled is left that way; only the DisableControls
    // made here is undone at the end.
    const bool wasDisabled = data && data->ControlsDisabled();
    if (data && !wasDisabled)
        data->DisableControls();
    ApplicationProcessMessages();
    bool done = false;
    {
        TMyWait wait(QStringLiteral("Идет сохранение таблицы..."));
        // Lends the wait window to WriteTable for its progress. The window is a local of this
        // block, so m_wait is set back to null before the block ends, in the error branch as well.
        m_wait = &wait;
        try {
            Table->Close();
            Table->FieldDefs().Clear();
            const QString ext = ExtractFileExt(m_tableName).toUpper();
            TStringList fields;
            GetCheckedColumns(fields);
            // Only the rows with a field go to a file.
            TStringList considered;
            for (int row : ConsideredRows()) {
                const QString caption = RowCaption(row);
                considered.Add(caption.isEmpty() ? GetRowFieldName(row)
                                                 : GetRowFieldName(row) + QStringLiteral("=") + caption);
            }
            if (!data || !data->Active())
                throw Exception(QStringLiteral("Таблица не открыта."));
            bool known = true;
            // The order of the tests counts. A .DBF name goes to the built-in writer only with
            // UseNativeDBF and otherwise falls to the BDE branch; .TXT goes to BDE only with
            // UseTXTBDE and otherwise to the plain text branch. A name without an extension is
            // written as DBF.
            if (ext.isEmpty() || ext == QStringLiteral(".") || (ext == QStringLiteral(".DBF") && UseNativeDBF)) {
                WriteDbf();
            } else if (ext == QStringLiteral(".DB") || ext == QStringLiteral(".DBF")
                       || (ext == QStringLiteral(".TXT") && UseTXTBDE)) {
                WriteBDE(ext);
            } else if (ext == QStringLiteral(".TXT")) {
                SaveDatasetToTxt(m_tableName, data, &considered, false, QString(), true, &wait);
                if (CheckShowResult->isChecked()) {
                    auto* doc = new TSeeDocForm();
                    doc->show();
                    doc->SetFileName(m_tableName);
                    doc->SpButtonOpenClick();
                }
            } else if (ext == QStringLiteral(".CSV")) {
                SaveDatasetToTxt(m_tableName, data, &considered, false, QString(), false, nullptr);
                if (CheckShowResult->isChecked())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_tableName).absoluteFilePath()));
            } else if (ext == QStringLiteral(".XLS") || ext == QStringLiteral(".XLSX")) {
                SaveDatasetToExcel(m_tableName, data, &considered, &wait, CheckShowResult->isChecked(), false,
                                   UseXLSOle);
            } else if (ext == QStringLiteral(".DOC")) {
                WriteWord();
            } else if (ext == QStringLiteral(".XML") || ext == QStringLiteral(".CDS")) {
                WriteClientDataSet(ext);
            } else {
                known = false;
                m_wait = nullptr;
            }
            if (!known) {
                kmMessageError(QStringLiteral("Не знаю способов сохранить в таблице указанного формата")
                               + QStringLiteral(": ") + ExtractFileExt(m_tableName));
            } else {
                // The variant is stored only after a successful write. By then WriteTable may have
                // put the table's own field names into the captions, and those are what is stored.
                if (!SaverFileName.isEmpty())
                    SaveVar(SaverFileName);
                done = true;
            }
        } catch (const std::exception& e) {
            m_wait = nullptr;
            kmMessageError(QStringLiteral("Не могу сохранить данные") + QStringLiteral("\r\r") + QStringLiteral("Сообщение")
                           + QStringLiteral(": ") + ExceptionMessage(e));
        }
        m_wait = nullptr;
    }
    if (data && !wasDisabled)
        data->EnableControls();
    ApplicationProcessMessages();
    return done;
}

// Target must be open, with its fields in the order of ConsideredRows: captions are first replaced
// by position, then looked up by name to pair source and target. The chooser's captions change for
// good here, so they still show the table's names if a later step fails.
void TSaveTableGetColumnsForm::WriteTable(TDataSet& Target, const QString& Ext)
{
    Q_UNUSED(Ext);
    TDataSet* data = ThData;
    const QList<int> rows = ConsideredRows();
    // The driver may shorten or alter the names: the rows take the names the table got.
    for (int i = 0; i < rows.size() && i < Target.FieldCount(); ++i)
        SetRowCaption(rows[i], Target.Fields(i)->FieldName());
    std::vector<std::pair<TField*, TField*>> pairs;
    for (int row : rows)
        if (TField* target = Target.FindField(RowCaption(row)))
            pairs.emplace_back(GetRowField(row), target);
    // FetchAll comes before RecordCount, so that the count covers the whole table and not just the
    // rows loaded so far.
    data->FetchAll();
    const int count = data->RecordCount();
    if (m_wait) {
        m_wait->SetVisibleProgress(true);
        m_wait->SetProgressBarMax(100);
        m_wait->SetProgressBarPos(0);
    }
    for (int row = 0; row < count; ++row) {
        // Row 500 of 2000 shows 25. The product is taken in 64 bits, as row * 100 passes the int
        // range from row 21,474,837 on.
        if (m_wait && count > 0)
            m_wait->SetProgressBarPos(int(qint64(row) * 100 / count));
        Target.Append();
        {
            TDataSet::TRowScope scope(data, row);
            // Values travel as strings, so source and target types may differ. A null source field
            // is not written, which leaves the target's field as Append made it.
            for (const auto& [source, target] : pairs)
                if (!source->IsNull())
                    target->SetAsString(source->AsString());
        }
        Target.Post();
    }
}

namespace {
// Field names as the table kind takes them: dBASE keeps at most 10 characters (a shortened name
// that repeats another gets a number at its end).
QString TableFieldName(const QString& Caption, int MaxLength, const QStringList& Taken)
{
    QString name = Caption.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("F");
    if (MaxLength > 0)
        name = name.left(MaxLength);
    const auto taken = [&Taken](const QString& n) { return Taken.contains(n, Qt::CaseInsensitive); };
    // With a limit of 10, "Description 1" becomes "Descriptio". "Description 2" would be cut to
    // the same, so it is cut to 9 and numbered: "Descripti1". From the tenth try on the suffix has
    // two digits and 8 characters remain. The comparison ignores case. A limit of 0 means no
    // cutting.
    for (int i = 1; taken(name); ++i) {
        const QString suffix = QString::number(i);
        name = (MaxLength > 0 ? Caption.trimmed().left(MaxLength - int(suffix.size())) : Caption.trimmed()) + suffix;
    }
    return name;
}

// Adds one definition per row in the order given, which WriteTable needs for its match by
// position. The list of names used so far lets TableFieldName keep the next one different.
void BuildFieldDefs(TFieldDefs& Defs, const QList<std::pair<QString, TField*>>& Rows, bool Dbf, bool Bde,
                    int MaxNameLength)
{
    Defs.Clear();
    QStringList names;
    for (const auto& [caption, field] : Rows) {
        int size = field->Size();
        const TFieldType type = TableFieldType(field->DataType(), Dbf, Bde, size);
        names << TableFieldName(caption, MaxNameLength, names);
        Defs.Add(names.last(), type, size, false);
    }
}
} // namespace

void TSaveTableGetColumnsForm::WriteDbf()
{
    QList<std::pair<QString, TField*>> defs;
    for (int row : ConsideredRows())
        defs << std::pair{RowCaption(row), GetRowField(row)};
    TDbf dbf;
    dbf.SetTableName(m_tableName.endsWith(u'.') ? m_tableName.chopped(1) : m_tableName);
    dbf.SetLanguageID(38);
    const int level = TableLevel();
    dbf.SetTableLevel(level > 0 ? level : 7);
    BuildFieldDefs(dbf.FieldDefs(), defs, true, false, 10);
    dbf.CreateTable();
    dbf.Open();
    WriteTable(dbf, QStringLiteral(".DBF"));
    const QString file = dbf.FullFileName();
    dbf.Close();
    if (CheckShowResult->isChecked()) {
        auto* view = new TSeeTableForm();
        if (!view->SetTable(file))
            delete view;
    }
}

void TSaveTableGetColumnsForm::WriteBDE(const QString& Ext)
{
    QList<std::pair<QString, TField*>> defs;
    for (int row : ConsideredRows())
        defs << std::pair{RowCaption(row), GetRowField(row)};
    Table->SetDatabaseName(QString());
    Table->SetTableName(m_tableName);
    if (Ext == QStringLiteral(".DB"))
        Table->SetTableType(ttParadox);
    else if (Ext == QStringLiteral(".DBF"))
        Table->SetTableType(UseFoxPro ? ttFoxPro : ttDBase);
    else
        Table->SetTableType(ttASCII);
    const int level = TableLevel();
    if (level > 0)
        Table->SetTableLevel(level);
    // Names are cut to 10 characters for .DBF and 25 for Paradox; 0 leaves text tables without a
    // limit.
    BuildFieldDefs(Table->FieldDefs(), defs, false, true,
                   Ext == QStringLiteral(".DBF") ? 10 : (Ext == QStringLiteral(".DB") ? 25 : 0));
    Table->CreateTable();
    Table->Open();
    // Table outlives this call, so it is closed on failure too; the exception goes on to
    // BtnOkClick, which reports it.
    try {
        WriteTable(*Table, Ext);
        BDEFlush(Table);
    } catch (...) {
        Table->Close();
        throw;
    }
    const QString file = Table->FullFileName();
    Table->Close();
    if (CheckShowResult->isChecked()) {
        auto* view = new TSeeTableForm();
        if (!view->SetTable(file))
            delete view;
    }
}

void TSaveTableGetColumnsForm::WriteClientDataSet(const QString& Ext)
{
    TClientDataSet cds;
    for (int row : ConsideredRows()) {
        const TField* f = GetRowField(row);
        cds.FieldDefs().Add(RowCaption(row), f->DataType() == ftAutoInc ? ftInteger : f->DataType(), f->Size(), false);
    }
    cds.CreateDataSet();
    // With the change log on, each appended row would be kept as a pending insert and saved with
    // that status.
    cds.SetLogChanges(false);
    WriteTable(cds, Ext);
    cds.SaveToFile(m_tableName, Ext == QStringLiteral(".XML") ? dfXML : dfBinary);
    if (CheckShowResult->isChecked()) {
        auto* view = new TSeeTableForm();
        if (!view->SetTable(m_tableName))
            delete view;
    }
}

void TSaveTableGetColumnsForm::WriteWord()
{
    TStringList fields;
    for (int row : ConsideredRows())
        fields.Add(GetRowFieldName(row) + QStringLiteral("=") + RowCaption(row));
    SaveDatasetToRTF(m_tableName, ThData, fields);
    if (CheckShowResult->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_tableName).absoluteFilePath()));
}

// Writes one bordered table as an RTF document, with the captions in bold in the first row. An
// entry whose field is not found keeps its column and gets empty cells. RtfText leaves only ASCII,
// so toLatin1 loses nothing.
void SaveDatasetToRTF(const QString& FileName, TDataSet* Dataset, const TStringList& Fields)
{
    std::vector<TField*> fields;
    QStringList captions;
    for (int i = 0; i < Fields.Count(); ++i) {
        fields.push_back(Dataset->FindField(FieldListItemPart(Fields[i], false)));
        captions << EntryCaption(Fields[i]);
    }
    const int n = int(fields.size());
    // Widths are in twips. Four columns get 9600 / 4 = 2400 each, with right edges at 2400, 4800,
    // 7200 and 9600. Twenty would get 480, so the minimum of 600 applies and the table grows to
    // 12000. Without columns the division is avoided.
    const int width = n > 0 ? std::max(600, 9600 / n) : 9600;
    // RTF has no table-wide layout: each row repeats the full cell definitions, so this string is
    // put before the caption row and before each data row.
    QString rowStart = QStringLiteral("\\trowd\\trgaph60\\trleft0");
    for (int i = 1; i <= n; ++i)
        rowStart += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(i * width);
    rowStart += u'\n';
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                                 "\\uc1\\pard\\plain\\f0\\fs20\n");
    out += rowStart;
    for (const QString& c : captions)
        out += QStringLiteral("\\pard\\intbl\\b ") + RtfText(c) + QStringLiteral("\\b0\\cell\n");
    out += QStringLiteral("\\row\n");
    Dataset->FetchAll();
    const int count = Dataset->RecordCount();
    for (int row = 0; row < count; ++row) {
        TDataSet::TRowScope scope(Dataset, row);
        out += rowStart;
        for (TField* f : fields)
            out += QStringLiteral("\\pard\\intbl ") + (f ? RtfText(f->AsString()) : QString()) + QStringLiteral("\\cell\n");
        out += QStringLiteral("\\row\n");
    }
    out += QStringLiteral("\\pard\n}\n");
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure leaves
    // an existing file as it was. An error during write makes commit fail.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не удалось создать файл %1").arg(FileName));
    file.write(out.toLatin1());
    if (!file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл %1").arg(FileName));
}

// ---- Entry points -----------------------------------------------------------------------------

void SaveGridToFile(QObject* Source, const QString& SaverName, const QString& FileName, bool WithDialog)
{
    IkmDataGrid* grid = DataGridOf(Source);
    TDataSet* data = grid ? grid->GridDataSet() : qobject_cast<TDataSet*>(Source);
    const QString saver = TableSaverName(Source, SaverName);

    QStringList filters = QtFilters();
    // Its destructor writes the fallback file, so each return below saves what was set by then.
    // Cancelling the file dialog returns before anything is set.
    DirsStore store;
    int filterIndex = store.Ini->ReadInteger(DirsSection, saver + QStringLiteral(".filter"), 1);
    QString fileName = store.Ini->ReadString(DirsSection, saver + QStringLiteral(".dir"), QString());

    ConvertOldVariants();
    const QString variantFile = TableSaverFolder() + saver + QStringLiteral(".ini");

    if (!FileName.isEmpty())
        fileName = FileName;
    // A name passed in replaces the remembered one. Without it the file dialog opens even if
    // WithDialog is false, and the remembered path only preselects a file there.
    if (WithDialog || FileName.isEmpty()) {
        QFileDialog dialog(nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(QStringLiteral("DBF"));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters.at(filterIndex - 1));
        if (!fileName.isEmpty()) {
            dialog.setDirectory(QFileInfo(fileName).absolutePath());
            dialog.selectFile(fileName);
        }
        if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        fileName = dialog.selectedFiles().constFirst();
        // Kept 1-based, as the position in Filters. indexOf gives -1 for no match, which becomes 0
        // and then 1, the entry for all formats.
        filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (filterIndex < 1)
            filterIndex = 1;
    }
    store.Ini->WriteInteger(DirsSection, saver + QStringLiteral(".filter"), filterIndex);
    store.Ini->WriteString(DirsSection, saver + QStringLiteral(".dir"), fileName);

    if (!data || !data->Active()) {
        kmMessage(QStringLiteral("Таблица не открыта."), QStringLiteral("!"));
        return;
    }
    if (!grid) {
        kmMessage(QStringLiteral("Не определена сетка."), QStringLiteral("!"));
        return;
    }
    if (fileName.trimmed().isEmpty()) {
        kmMessage(QStringLiteral("Не указано, где сохранять таблицу!"), QStringLiteral("!"));
        return;
    }

    TSaveTableGetColumnsForm form;
    // The extension alone does not tell the drivers apart, as three filters share .dbf, so these
    // flags carry the choice to BtnOkClick and the writers. The numbers are positions in Filters;
    // when no file dialog was shown, the remembered one decides.
    form.UseXLSOle = filterIndex == 9;
    form.UseFoxPro = filterIndex == 4;
    form.UseNativeDBF = filterIndex == 5;
    form.UseTXTBDE = filterIndex == 7;
    form.Grid = grid;
    form.ThData = data;
    form.SaverFileName = variantFile;
    form.SetTableName(fileName);
    if (!WithDialog)
        form.CheckShowResult->setChecked(false);
    ApplicationProcessMessages();
    form.FormShow();
    if (WithDialog) {
        ShowModal(&form);
        return;
    }
    // Without the dialog every column goes at once; a failure opens the chooser.
    if (!form.BtnOkClick())
        ShowModal(&form);
}

void SaveGridToClipboard(QObject* Source)
{
    IkmDataGrid* grid = DataGridOf(Source);
    TDataSet* data = grid ? grid->GridDataSet() : qobject_cast<TDataSet*>(Source);
    if (!grid && !data) {
        ShowNotice(QStringLiteral("Не назначен или неправильно назначен компонент для сохранения в буфере обмена"),
                   QStringLiteral(" "), -1, nkError);
        return;
    }
    const QString saver = TableSaverName(Source, QString());
    TMemIniFile ini(GetAppLocalDataFolder() + QStringLiteral("TableSaver.ini"));
    QString delimiter = ini.ReadString(saver, QStringLiteral("delimiter"), QString());
    TSaveToClipboardColumnsEditParamsForm params;
    // A tab could not be seen in the edit field, so it is shown as empty, and an empty field is
    // turned into a tab further down. Another delimiter, say a semicolon, is shown as it is.
    params.EditDelimiter->setText(delimiter == QStringLiteral("\t") ? QString() : delimiter);
    if (ShowModal(&params) != QDialog::Accepted)
        return;
    delimiter = params.EditDelimiter->text();
    ini.WriteString(saver, QStringLiteral("delimiter"), delimiter);
    try {
        ini.UpdateFile();
    } catch (...) {
        LogCurrentException(QStringLiteral("saving the delimiter of saved tables"));
    }
    if (delimiter.isEmpty())
        delimiter = QStringLiteral("\t");

    TSaveTableGetColumnsForm form;
    // The button only closes the dialog, and the rows are read from the form afterwards. The
    // lambda holds a reference to form, which is valid because form itself owns the lambda.
    form.OnOk = [&form] { form.accept(); };
    form.Grid = grid;
    form.ThData = data;
    form.CheckShowResult->setChecked(false);
    form.CheckShowResult->setEnabled(false);
    form.CheckUseBDEDriver->setEnabled(false);
    form.EditVersion->setEnabled(false);
    form.LabVersion->setEnabled(false);
    form.FormShow();
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    if (!data || !data->Active()) {
        kmMessage(QStringLiteral("Таблица не открыта."), QStringLiteral("!"));
        return;
    }
    TStringList fields;
    form.GetCheckedColumns(fields);
    QString text;
    {
        TMyWait wait(QStringLiteral("Идет сохранение таблицы"));
        text = SaveDatasetToString(data, &fields, false, delimiter, true, &wait);
    }
    QApplication::clipboard()->setText(text);
    ShowNotice(QStringLiteral("Таблица сохранена в буфере обмена"), QStringLiteral("Буфер обмена"), 5, nkCustom);
}
