/*
 * Copies rows from one dataset into another by a field map that the user edits in a dialog, or
 * just returns the edited map. The caller's function records the state of the datasets, opens
 * them, fills the form with source and destination fields, loads the remembered variant and then
 * shows the form until it succeeds or is cancelled. Each destination row holds the name of a
 * source field or a constant text, plus a hidden copy of the last loaded or saved mapping that
 * reveals changes. Variants are ini sections kept in a user folder, a shared folder or the
 * database's file store, and a suffix on the displayed name tells which. The datasets' state is
 * put back on every way out after the form has been filled.
 */
#include "grid/kmCopyTable2TableUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormSaver.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/FileTable.h"
#include "platform/tables/Table.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

// The suffix is the only record of a variant's place in the displayed name; a local variant has
// none. Tab2TabPlaceOf() cuts it off again, so the texts used for listing and for parsing must
// stay the same.
const QString Tab2TabCommonSuffix = QStringLiteral(" -(общ)");
const QString Tab2TabDatabaseSuffix = QStringLiteral(" -(база)");
const QString Tab2TabFolderName = QStringLiteral("Tab2Tab");

namespace {

const QString FieldsSection = QStringLiteral("FIELDS");
// A format of its own lets the destination grid tell a dragged source field from other dragged
// text.
const QString DragMime = QStringLiteral("application/x-kmtab2tab-field");

// Returned by reference so that SetTab2TabSharedDir() can replace the value. An empty string means
// there is no shared folder.
QString& SharedDir()
{
    static QString dir;
    return dir;
}

QString DatabaseName(const QString& Name)
{
    // Names in the store use a backslash, as does the mask in ListTab2TabVariants(): "A" becomes
    // "Tab2Tab\A.ini".
    return Tab2TabFolderName + QStringLiteral("\\") + Name + QStringLiteral(".ini");
}

// The file of a preset on disk; empty for the database.
QString DiskFile(TTab2TabPlace Place, const QString& Name)
{
    if (Place == tpDatabase)
        return QString();
    // Both getters return a path ending in a slash, or an empty string for a shared folder that
    // isn't set, so the name can be appended directly. They also create the folder.
    const QString folder = Place == tpCommon ? GetTab2TabCommonFolder() : GetTab2TabUserFolder();
    return folder.isEmpty() ? QString() : folder + Name + QStringLiteral(".ini");
}

// Old presets: plain lines without a section become ini files with section "FIELDS".
void ConvertOldPresets(const QString& Folder)
{
    const QDir dir(Folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        // Only names without a dot are old presets. This also keeps a finished "X.ini" from being
        // converted a second time.
        if (!info.suffix().isEmpty() || info.fileName().contains(u'.'))
            continue;
        // Each file has its own try block, so one that can't be read or written is logged and the
        // rest are still converted.
        try {
            TStringList lines;
            lines.LoadFromFile(info.absoluteFilePath());
            // With the header on top, the old "field=source" lines become the values of the
            // section that LoadTab2TabVariant() reads.
            lines.Insert(0, QStringLiteral("[FIELDS]"));
            lines.SaveToFile(info.absoluteFilePath() + QStringLiteral(".ini"));
            // The old file goes last: if saving throws, it is still there for the next attempt.
            QFile::remove(info.absoluteFilePath());
        } catch (...) {
            LogCurrentException(QStringLiteral("converting an old variant file"));
        }
    }
}

void ListIniFiles(const QString& Folder, const QString& Suffix, QStringList& Out)
{
    const QDir dir(Folder);
    // completeBaseName() drops just the last extension, so "a.b.ini" is listed as "a.b" and
    // DiskFile() finds it again by adding ".ini".
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files))
        Out << info.completeBaseName() + Suffix;
}

bool IsWholeNumberType(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
        return true;
    default:
        return false;
    }
}

bool IsRealNumberType(TFieldType T)
{
    return T == ftFloat || T == ftCurrency || T == ftBCD || T == ftFMTBcd || T == ftExtended || T == ftSingle;
}

bool IsDateKindType(TFieldType T)
{
    return T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp;
}

// One value into a destination field by the field's kind; an error leaves the field as it was.
void WriteValue(TField* Field, const QString& Value)
{
    // A value that can't be converted or is refused by the field must not stop the copying of the
    // row, so exceptions end here.
    try {
        const TFieldType t = Field->DataType();
        if (t == ftBoolean) {
            Field->SetAsBoolean(StrToBoolProtected(Value));
        } else if (IsRealNumberType(t)) {
            Field->SetAsFloat(StrToFloatProtected(Value, 0));
        } else if (IsDateKindType(t)) {
            // 30 December 1899 is day zero of Delphi-style date values and serves as the fallback
            // date.
            Field->SetAsDateTime(QDateTime(StrToDateProtected(Value, QDate(1899, 12, 30)), QTime(0, 0)));
        } else if (IsWholeNumberType(t)) {
            // Lets a logical value arrive in a number field: "True", "истина" and " да " give 1.
            // Other text is parsed as a number, so " 7 " gives 7, and text that isn't a whole
            // number, such as "abc", gives 0.
            const QString upper = Value.trimmed().toUpper();
            if (upper == QStringLiteral("TRUE") || upper == QStringLiteral("ИСТИНА") || upper == QStringLiteral("ДА")) {
                Field->SetValue(1);
            } else {
                bool ok = false;
                const qint64 v = Value.trimmed().toLongLong(&ok);
                Field->SetValue(ok ? v : 0);
            }
        } else {
            Field->SetAsString(Value);
        }
    } catch (...) {
        // As said above: the field keeps its value.
    }
}

// Doubles the quotes inside the value so that it stays one literal: O'Neil becomes 'O''Neil'.
QString QuotedValue(const QString& Value)
{
    QString v = Value;
    v.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("'") + v + QStringLiteral("'");
}

} // namespace

// ---- Places ------------------------------------------------------------------------------------

TTab2TabPlace Tab2TabPlaceOf(const QString& Name, QString* FileName)
{
    // Without a suffix the name is taken as a local variant and returned unchanged.
    TTab2TabPlace place = tpLocal;
    QString name = Name;
    // The suffix is searched for anywhere in the name, and the name is cut where it begins: "Счета
    // -(общ)" gives tpCommon and "Счета". The database suffix is looked for first and wins if both
    // occur.
    if (int i = int(name.indexOf(Tab2TabDatabaseSuffix)); i >= 0) {
        place = tpDatabase;
        name = name.left(i);
    } else if (int j = int(name.indexOf(Tab2TabCommonSuffix)); j >= 0) {
        place = tpCommon;
        name = name.left(j);
    }
    if (FileName)
        *FileName = name;
    return place;
}

QString SetTab2TabSharedDir(const QString& Dir)
{
    // Returns the previous folder, so a caller can put it back later.
    return std::exchange(SharedDir(), Dir);
}

QString GetTab2TabUserFolder()
{
    const QString dir = GetAppLocalDataFolder() + Tab2TabFolderName + QStringLiteral("/");
    // mkpath() also succeeds when the folder exists already, so it can run on each call.
    QDir().mkpath(dir);
    return dir;
}

QString GetTab2TabCommonFolder()
{
    // Callers must be ready for the empty result: DiskFile() passes it on and
    // ListTab2TabVariants() skips the folder.
    if (SharedDir().isEmpty())
        return QString();
    QString dir = SharedDir();
    // "D:/base" and "D:/base/" both lead to "D:/base/Tab2Tab/".
    if (!dir.endsWith(u'/'))
        dir += u'/';
    dir += Tab2TabFolderName + QStringLiteral("/");
    QDir().mkpath(dir);
    return dir;
}

void ListTab2TabVariants(TStringList& Strings)
{
    QStringList names;
    // Without a file store the database variants are left out and the folders are still listed.
    if (IDBFilesInterface* store = GetDBFilesInterface()) {
        TStringList files;
        store->DBFileList(Tab2TabFolderName + QStringLiteral("\\*.ini"), files);
        for (int i = 0; i < files.Count(); ++i)
            names << ExtractFileNameWithoutExt(store->DBFileExtractFileName(files[i])) + Tab2TabDatabaseSuffix;
    }
    if (const QString common = GetTab2TabCommonFolder(); !common.isEmpty()) {
        // Conversion comes before listing, so old presets show up in the same pass.
        ConvertOldPresets(common);
        ListIniFiles(common, Tab2TabCommonSuffix, names);
    }
    const QString user = GetTab2TabUserFolder();
    ConvertOldPresets(user);
    ListIniFiles(user, QString(), names);
    // The names are gathered apart and replace the caller's list at the end.
    Strings.Clear();
    Strings.AddStrings(names);
}

// Name is the displayed name, suffix included. List is cleared only after the variant has been
// found, so a false result leaves its contents alone.
bool LoadTab2TabVariant(TStringList* List, const QString& Name)
{
    if (Name.isEmpty() || !List)
        return false;
    QString name;
    const TTab2TabPlace place = Tab2TabPlaceOf(Name, &name);
    // The braces are needed: with round brackets this line would declare a function and not an
    // object.
    TMemIniFile ini{QString()};
    if (place == tpDatabase) {
        IDBFilesInterface* store = GetDBFilesInterface();
        if (!store || !store->DBFileExists(DatabaseName(name)))
            return false;
        store->DBFileToIni(DatabaseName(name), ini);
        List->Clear();
        ini.ReadSectionValues(FieldsSection, *List);
        return true;
    }
    const QString file = DiskFile(place, name);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    TMemIniFile disk(file);
    List->Clear();
    disk.ReadSectionValues(FieldsSection, *List);
    return true;
}

// ---- Place question ------------------------------------------------------------------------------

TkmTable2TableConfirmDirTypeForm::TkmTable2TableConfirmDirTypeForm(QWidget* AOwner)
    : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Запрос варианта полей:"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Укажите место хранения файла настроек полей:"), this);
    CheckLocal = new QRadioButton(QStringLiteral("Локальный каталог (варианты доступны только данному пользователю)"), this);
    CheckGlobal = new QRadioButton(QStringLiteral("Общий каталог (варианты доступны всем пользователям этой базы данных)"), this);
    CheckDBGlobal = new QRadioButton(
        QStringLiteral("Внутренняя файловая база (варианты доступны всем пользователям этой базы данных)"), this);
    // The three radio buttons share a parent and so exclude one another. This is the initial
    // choice; SpeedButtonSetVarClick() checks another one if the typed name carries a suffix.
    CheckLocal->setChecked(true);
    layout->addWidget(Label1);
    layout->addWidget(CheckLocal);
    layout->addWidget(CheckGlobal);
    layout->addWidget(CheckDBGlobal);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- The dialog ------------------------------------------------------------------------------------

TCopyTab2TabForm::TCopyTab2TabForm(QWidget* AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("CopyTab2TabForm"));
    setWindowTitle(QStringLiteral("Копирование таблиц  (<--)"));
    setMinimumSize(700, 400);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    LabVar = new QLabel(QStringLiteral("Вариант:"), this);
    EditVarName = new QComboBox(this);
    EditVarName->setEditable(true);
    // Stops Qt from adding typed text to the list on Enter. SpeedButtonSetVarClick() takes a name
    // missing from the list as a new variant, and that test needs the list to hold saved ones
    // only.
    EditVarName->setInsertPolicy(QComboBox::NoInsert);
    EditVarName->setToolTip(QStringLiteral("Вариант настройки\n(новые варианты просто вписываются от руки).\n"
                                           "Сохранение производится автоматически."));
    const auto tool = [this](const QString& Hint) {
        auto* b = new QToolButton(this);
        b->setToolTip(Hint);
        return b;
    };
    SpeedButtonGetVar = tool(QStringLiteral("Восстановить вариант набора полей"));
    SpeedButtonGetVar->setText(QStringLiteral("<"));
    SpeedButtonSetVar = tool(QStringLiteral("Сохранить вариант набора полей"));
    SpeedButtonSetVar->setText(QStringLiteral(">"));
    BtnFindEqual = tool(QStringLiteral("Сопоставить поля с одинаковыми наименованиями"));
    BtnFindEqual->setText(QStringLiteral("="));
    SpeedButtonDelete = tool(QStringLiteral("Удалить вариант набора данных"));
    SpeedButtonDelete->setText(QStringLiteral("x"));
    top->addWidget(LabVar);
    top->addWidget(EditVarName, 1);
    for (QToolButton* b : {SpeedButtonGetVar, SpeedButtonSetVar, BtnFindEqual, SpeedButtonDelete})
        top->addWidget(b);
    layout->addLayout(top);

    auto* howTo = new QLabel(QStringLiteral(
                              "Выделите поле приемника слева и поле источника справа и нажмите «Сопоставить» "
                              "(или Enter, или двойной щелчок), либо перетащите поле источника на поле приемника. "
                              "«Открепить» (Delete) снимает сопоставление. В колонке «Сопоставить поля:» можно "
                              "вписать и постоянное значение."),
                          this);
    howTo->setObjectName(QStringLiteral("LabHowTo"));
    howTo->setWordWrap(true);
    layout->addWidget(howTo);
    auto* mapButtons = new QHBoxLayout;
    auto* setButton = new QPushButton(QStringLiteral("<< Сопоставить"), this);
    setButton->setObjectName(QStringLiteral("BtnSet"));
    setButton->setToolTip(QStringLiteral("Сопоставить выделенные колонки (Enter)"));
    // Push buttons in a QDialog are auto-default, so a focused one would take over Enter from
    // BtnOk. Both mapping buttons switch this off.
    setButton->setAutoDefault(false);
    auto* unsetButton = new QPushButton(QStringLiteral("Открепить"), this);
    unsetButton->setObjectName(QStringLiteral("BtnUnset"));
    unsetButton->setToolTip(QStringLiteral("Открепить выделенные колонки (Delete)"));
    unsetButton->setAutoDefault(false);
    mapButtons->addWidget(setButton);
    mapButtons->addWidget(unsetButton);
    mapButtons->addStretch(1);
    layout->addLayout(mapButtons);

    auto* splitter = new QSplitter(this);
    // Column 0 shows the label and carries the field name, column 1 holds the mapping and carries
    // the field pointer. Hidden column 2 holds the mapping as last loaded, matched by name or
    // saved, for IsFieldMapChanged().
    GridDestination = new QTableWidget(0, 3, splitter);
    GridDestination->verticalHeader()->hide();
    GridDestination->horizontalHeader()->setStretchLastSection(false);
    GridDestination->setColumnHidden(2, true);
    GridDestination->setAcceptDrops(true);
    GridDestination->viewport()->setAcceptDrops(true);
    // Mouse and drop events of a table reach its viewport, while key presses reach the table
    // itself. That is why the filter is installed on both.
    GridDestination->viewport()->installEventFilter(this);
    GridDestination->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    GridSource = new QTableWidget(0, 1, right);
    GridSource->verticalHeader()->hide();
    GridSource->horizontalHeader()->setStretchLastSection(true);
    GridSource->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSource->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridSource->setContextMenuPolicy(Qt::CustomContextMenu);
    GridSource->viewport()->installEventFilter(this);
    GridSource->installEventFilter(this);
    GridDestination->installEventFilter(this);
    Memo = new QPlainTextEdit(right);
    Memo->setReadOnly(true);
    Memo->setMaximumHeight(120);
    rightLayout->addWidget(GridSource, 1);
    rightLayout->addWidget(Memo);
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Фильтр") + QStringLiteral(":"), this));
    EditFilterName = new QComboBox(this);
    bottom->addWidget(EditFilterName, 1);
    bottom->addWidget(new QLabel(QStringLiteral("="), this));
    EditFilterValue = new QComboBox(this);
    EditFilterValue->setEditable(true);
    bottom->addWidget(EditFilterValue, 1);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancel);
    layout->addLayout(bottom);

    PopupMenu = new QMenu(this);
    NSet = PopupMenu->addAction(QStringLiteral("Сопоставить выделенные колонки"));
    NDelete = PopupMenu->addAction(QStringLiteral("Открепить выделенные колонки"));
    NClearAll = PopupMenu->addAction(QStringLiteral("Очистить все"));

    RestoreDestinationTitle();
    GridSource->setHorizontalHeaderLabels({QStringLiteral("Поля в источнике")});

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(NSet, &QAction::triggered, this, [this] { NSetClick(); });
    connect(setButton, &QPushButton::clicked, this, [this] { NSetClick(); });
    connect(unsetButton, &QPushButton::clicked, this, [this] { NDeleteClick(); });
    connect(NDelete, &QAction::triggered, this, [this] { NDeleteClick(); });
    connect(NClearAll, &QAction::triggered, this, [this] { NClearAllClick(); });
    // Builds a handler tied to one grid, so the two grids can share a single menu.
    const auto popup = [this](QTableWidget* Grid) {
        return [this, Grid](const QPoint& Pos) {
            // Undoing a mapping makes sense in the destination grid alone. The menu is shared, so
            // the state has to be set before each showing.
            NDelete->setEnabled(Grid == GridDestination);
            PopupMenu->exec(Grid->viewport()->mapToGlobal(Pos));
        };
    };
    connect(GridDestination, &QWidget::customContextMenuRequested, this, popup(GridDestination));
    connect(GridSource, &QWidget::customContextMenuRequested, this, popup(GridSource));
    // Column 1 can be edited, and a double click there opens its editor to type a constant, so it
    // must not set a mapping as well.
    connect(GridDestination, &QTableWidget::cellDoubleClicked, this, [this](int, int Col) {
        if (Col != 1)
            NSetClick();
    });
    connect(GridSource, &QTableWidget::cellDoubleClicked, this, [this] { NSetClick(); });
    connect(BtnFindEqual, &QToolButton::clicked, this, [this] { BtnFindEqualClick(); });
    connect(SpeedButtonGetVar, &QToolButton::clicked, this, [this] { SpeedButtonGetVarClick(); });
    connect(SpeedButtonSetVar, &QToolButton::clicked, this, [this] { SpeedButtonSetVarClick(); });
    connect(SpeedButtonDelete, &QToolButton::clicked, this, [this] { SpeedButtonDeleteClick(); });
    // activated reports choices by the user, not changes made by code, so PreselectVariant() has
    // to load the variant itself.
    connect(EditVarName, &QComboBox::activated, this, [this] { EditVarNameChange(); });
    // Unlike activated, these two signals also fire when code changes the boxes. FillSource() and
    // EditFilterNameChange() therefore block them while filling.
    connect(EditFilterName, &QComboBox::currentIndexChanged, this, [this] { EditFilterNameChange(); });
    connect(EditFilterValue, &QComboBox::currentTextChanged, this, [this] { EditFilterValueChange(); });

    // The form now has its variants but no fields. The caller must set thsource, then call
    // FillSource() and AddDestination().
    RefillVariants(QString());
}

TCopyTab2TabForm::~TCopyTab2TabForm() = default;

void TCopyTab2TabForm::RestoreDestinationTitle()
{
    GridDestination->setHorizontalHeaderLabels(
        {QStringLiteral("Поля в приемнике"), QStringLiteral("Сопоставить поля:"), QString()});
}

void TCopyTab2TabForm::RefillVariants(const QString& Select)
{
    // While the flag is set, EditVarNameChange() doesn't load a variant.
    m_filling = true;
    TStringList names;
    ListTab2TabVariants(names);
    QStringList sorted;
    for (int i = 0; i < names.Count(); ++i)
        sorted << names[i];
    sorted.sort(Qt::CaseInsensitive);
    EditVarName->clear();
    EditVarName->addItems(sorted);
    // A name that isn't in the list gives -1 from findText(), which means no selection.
    EditVarName->setCurrentIndex(Select.isEmpty() ? -1 : EditVarName->findText(Select));
    // The box is editable, so its text has to be emptied apart from the selection.
    if (Select.isEmpty())
        EditVarName->setEditText(QString());
    m_filling = false;
}

void TCopyTab2TabForm::AddDestination(const QString& Label, TField* Field, const QString& Name)
{
    const int row = GridDestination->rowCount();
    GridDestination->insertRow(row);
    auto* label = new QTableWidgetItem(Label);
    // The label lacks the editable flag. The item of column 1 keeps Qt's default flags, which
    // allow typing a constant.
    label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The name that goes into the result of EditTab2TabFieldMap(). An explicit Name wins; without
    // one it is taken from Field.
    label->setData(Qt::UserRole, Name.isEmpty() && Field ? Field->FieldName() : Name);
    GridDestination->setItem(row, 0, label);
    auto* assigned = new QTableWidgetItem;
    // The pointer is merely stored, not owned, so the field must live as long as the form uses it.
    // It is null for rows added by EditTab2TabFieldMap().
    assigned->setData(Qt::UserRole, QVariant::fromValue<void*>(Field));
    GridDestination->setItem(row, 1, assigned);
    GridDestination->setItem(row, 2, new QTableWidgetItem);
}

void TCopyTab2TabForm::FillSource()
{
    GridSource->setRowCount(0);
    // clear() and addItem() change the current index, which would otherwise start
    // EditFilterNameChange() and reset the filter in the middle of filling.
    EditFilterName->blockSignals(true);
    EditFilterName->clear();
    // The blank first entry means "no filter"; EditFilterValueChange() relies on it being index 0.
    EditFilterName->addItem(QString());
    if (thsource) {
        for (int i = 0; i < thsource->FieldCount(); ++i) {
            const TField* f = thsource->Fields(i);
            // The grid offers visible fields of whatever kind, while the filter list offers stored
            // data fields, hidden ones included.
            if (f->Visible()) {
                const int row = GridSource->rowCount();
                GridSource->insertRow(row);
                GridSource->setItem(row, 0, new QTableWidgetItem(f->FieldName()));
            }
            if (f->FieldKind() == fkData)
                EditFilterName->addItem(f->FieldName());
        }
    }
    EditFilterName->blockSignals(false);
}

int TCopyTab2TabForm::DestinationCount() const
{
    return GridDestination->rowCount();
}

QString TCopyTab2TabForm::DestinationLabel(int Row) const
{
    // Row must be from 0 to DestinationCount() - 1. AddDestination() puts an item into each of the
    // three columns, which is why these accessors use item() without a null test.
    return GridDestination->item(Row, 0)->text();
}

QString TCopyTab2TabForm::DestinationName(int Row) const
{
    return GridDestination->item(Row, 0)->data(Qt::UserRole).toString();
}

TField* TCopyTab2TabForm::DestinationField(int Row) const
{
    return static_cast<TField*>(GridDestination->item(Row, 1)->data(Qt::UserRole).value<void*>());
}

QString TCopyTab2TabForm::Assigned(int Row) const
{
    return GridDestination->item(Row, 1)->text();
}

void TCopyTab2TabForm::SetAssigned(int Row, const QString& Source)
{
    GridDestination->item(Row, 1)->setText(Source);
}

QString TCopyTab2TabForm::VarName() const
{
    return EditVarName->currentText();
}

bool TCopyTab2TabForm::IsFieldMapChanged() const
{
    // Compares with hidden column 2. If a variant was loaded with "Name" and the row now says
    // "Code", the map counts as changed; matches made by BtnFindEqualClick() don't, since it
    // writes both columns.
    for (int row = 0; row < DestinationCount(); ++row)
        if (Assigned(row) != GridDestination->item(row, 2)->text())
            return true;
    return false;
}

void TCopyTab2TabForm::NSetClick()
{
    const int src = GridSource->currentRow();
    const int dst = GridDestination->currentRow();
    // currentRow() is -1 when a grid has no current cell, and then nothing is mapped. The current
    // rows count here, not a selection of several rows.
    if (src < 0 || dst < 0 || !GridSource->item(src, 0))
        return;
    SetAssigned(dst, GridSource->item(src, 0)->text());
}

void TCopyTab2TabForm::NDeleteClick()
{
    if (const int dst = GridDestination->currentRow(); dst >= 0)
        SetAssigned(dst, QString());
}

void TCopyTab2TabForm::NClearAllClick()
{
    // Hidden column 2 is left alone, so clearing a loaded variant counts as a change that
    // OfferSave() asks about.
    for (int row = 0; row < DestinationCount(); ++row)
        SetAssigned(row, QString());
}

void TCopyTab2TabForm::DropOn(int Row, const QString& SourceName)
{
    // A drop below the last row arrives as -1 from rowAt() and is ignored.
    if (Row < 0 || Row >= DestinationCount())
        return;
    SetAssigned(Row, SourceName);
    GridDestination->setCurrentCell(Row, 1);
}

void TCopyTab2TabForm::ShowSampleValues(const QString& SourceName)
{
    if (!thsource || !thsource->Active())
        return;
    TField* f = thsource->FindField(SourceName);
    if (!f)
        return;
    Memo->clear();
    QStringList values;
    // Bound controls would otherwise follow the row changes of the loop. The matching
    // EnableControls() below must be reached, so the loop has no early return.
    thsource->DisableControls();
    const int rows = thsource->RecordCount();
    // Stops after 10 non-empty values, so on a large source just the beginning is read, unless
    // most of the values are empty.
    for (int row = 0; row < rows && values.size() < 10; ++row) {
        TDataSet::TRowScope scope(thsource, row);
        const QString v = f->AsString();
        if (!v.isEmpty())
            values << v;
    }
    thsource->EnableControls();
    Memo->setPlainText(values.join(u'\n'));
    Memo->moveCursor(QTextCursor::Start);
}

bool TCopyTab2TabForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Enter maps the current source field to the current destination field, Delete undoes a mapping
    // (a destination cell being typed has its editor, which takes its own keys).
    if ((Watched == GridSource || Watched == GridDestination) && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Returning true keeps Enter from reaching the dialog, where the default button would
        // accept it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            NSetClick();
            return true;
        }
        if (key == Qt::Key_Delete && Watched == GridDestination) {
            NDeleteClick();
            return true;
        }
        return false;
    }
    if (Watched == GridSource->viewport()) {
        // Static, because the press and the later moves arrive in separate calls.
        static QPoint pressAt;
        if (Event->type() == QEvent::MouseButtonPress) {
            // The drag starts once the pointer has moved more than 6 pixels from here, counted as
            // horizontal plus vertical distance: 4 across and 3 down is enough, 3 and 3 is not. A
            // plain click thus stays a click.
            pressAt = static_cast<QMouseEvent*>(Event)->position().toPoint();
        } else if (Event->type() == QEvent::MouseMove
                   && (static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton)
                   && (static_cast<QMouseEvent*>(Event)->position().toPoint() - pressAt).manhattanLength() > 6) {
            // Uses the point of the press, as the pointer may have reached another row by now.
            // rowAt() gives -1 below the last row, which becomes row 0; in an empty grid item() is
            // then null and no drag starts.
            const int row = std::max(0, GridSource->rowAt(pressAt.y()));
            if (QTableWidgetItem* item = GridSource->item(row, 0)) {
                const QString name = item->text();
                ShowSampleValues(name);
                auto* mime = new QMimeData;
                // The private format is what the destination grid accepts; the plain text set next
                // to it is for targets that take ordinary text.
                mime->setData(DragMime, name.toUtf8());
                mime->setText(name);
                auto* drag = new QDrag(GridSource);
                const QFontMetrics fm(GridSource->font());
                // The text starts 23 pixels from the left, so 26 extra leaves 3 on the right. The
                // 6 extra in height are 3 above and 3 below.
                QPixmap image(fm.horizontalAdvance(name) + 26, fm.height() + 6);
                image.fill(Qt::white);
                {
                    // The inner block ends the painter before the pixmap is handed to the drag.
                    QPainter p(&image);
                    p.setFont(GridSource->font());
                    p.drawText(23, 3 + fm.ascent(), name);
                }
                drag->setPixmap(image);
                drag->setMimeData(mime);
                // Blocks until the drop or its cancellation. The drag object owns the mime data
                // from setMimeData() on, so neither is deleted here.
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
        return false;
    }
    if (Watched == GridDestination->viewport()) {
        if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
            // Drag-enter and drag-move events both derive from QDropEvent, so one cast serves the
            // two. Unless the move is accepted as well, Qt delivers no drop.
            auto* e = static_cast<QDropEvent*>(Event);
            if (e->mimeData()->hasFormat(DragMime)) {
                e->acceptProposedAction();
                return true;
            }
        } else if (Event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(Event);
            if (e->mimeData()->hasFormat(DragMime)) {
                // Only the height of the drop point matters, so a field may be dropped on either
                // visible column of a row.
                DropOn(GridDestination->rowAt(e->position().toPoint().y()),
                       QString::fromUtf8(e->mimeData()->data(DragMime)));
                e->acceptProposedAction();
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TCopyTab2TabForm::BtnFindEqualClick()
{
    // Compares the source field name with the destination's label, which may be a caption and not
    // the field name. Case is ignored, an existing mapping of a matching row is replaced, and rows
    // without a match keep theirs.
    for (int s = 0; s < GridSource->rowCount(); ++s) {
        const QTableWidgetItem* item = GridSource->item(s, 0);
        if (!item)
            continue;
        for (int row = 0; row < DestinationCount(); ++row)
            if (DestinationLabel(row).compare(item->text(), Qt::CaseInsensitive) == 0) {
                SetAssigned(row, item->text());
                // Also written to the hidden column, so matching by name alone doesn't lead to the
                // question about saving.
                GridDestination->item(row, 2)->setText(item->text());
            }
    }
}

void TCopyTab2TabForm::EditFilterNameChange()
{
    if (!thsource)
        return;
    EditFilterValue->blockSignals(true);
    EditFilterValue->clear();
    EditFilterValue->addItem(QString());
    // The filter goes off before the values are collected; otherwise the list would show just
    // those left by the previous filter.
    thsource->SetFiltered(false);
    const QString name = EditFilterName->currentText();
    if (TField* f = name.isEmpty() ? nullptr : thsource->FindField(name)) {
        thsource->DisableControls();
        QSet<QString> seen;
        QStringList values;
        const int rows = thsource->RecordCount();
        for (int row = 0; row < rows; ++row) {
            TDataSet::TRowScope scope(thsource, row);
            const QString v = f->AsString();
            // The set finds duplicates while the list keeps the order of first appearance: B, A, B
            // and an empty value give B, A.
            if (!v.isEmpty() && !seen.contains(v)) {
                seen.insert(v);
                values << v;
            }
        }
        thsource->EnableControls();
        EditFilterValue->addItems(values);
    }
    EditFilterValue->setCurrentIndex(0);
    // Signals were blocked, so EditFilterValueChange() hasn't run. That fits, as the blank value
    // is current and the filter is already off.
    EditFilterValue->blockSignals(false);
}

void TCopyTab2TabForm::EditFilterValueChange()
{
    if (!thsource)
        return;
    const QString name = EditFilterName->currentText();
    const QString value = EditFilterValue->currentText();
    // Index 0 is the blank entry and -1 means no selection; both switch the filter off, as does a
    // blank value.
    if (EditFilterName->currentIndex() <= 0 || value.trimmed().isEmpty()) {
        thsource->SetFiltered(false);
        return;
    }
    // Field Name with the value O'Neil gives [Name]='O''Neil'. The filter is set on the source
    // dataset itself, so it isn't limited to what the dialog displays.
    thsource->SetFilter(QStringLiteral("[") + name + QStringLiteral("]=") + QuotedValue(value));
    thsource->SetFiltered(true);
}

void TCopyTab2TabForm::EditVarNameChange()
{
    if (!m_filling)
        SpeedButtonGetVarClick();
}

void TCopyTab2TabForm::SpeedButtonGetVarClick()
{
    const QString name = EditVarName->currentText();
    if (name.trimmed().isEmpty()) {
        ShowNotice(QStringLiteral("Не указан набор полей"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    TStringList preset;
    // A variant that is missing or has no lines leaves the current mappings untouched.
    if (!LoadTab2TabVariant(&preset, name) || preset.Count() == 0)
        return;
    // Cleared first, so a row that the variant doesn't mention ends up without a mapping.
    for (int row = 0; row < DestinationCount(); ++row)
        SetAssigned(row, QString());
    for (int row = 0; row < DestinationCount(); ++row) {
        GridDestination->item(row, 2)->setText(QString());
        // Variants are keyed by the label, as SpeedButtonSetVarClick() writes them. After a
        // caption changes, its old line is no longer found and the row stays unmapped.
        const int i = preset.IndexOfName(DestinationLabel(row));
        const QString value = i >= 0 ? preset.ValueFromIndex(i) : QString();
        if (!value.isEmpty()) {
            SetAssigned(row, value);
            GridDestination->item(row, 2)->setText(value);
        }
    }
}

void TCopyTab2TabForm::SpeedButtonSetVarClick()
{
    const QString typed = EditVarName->currentText();
    if (typed.trimmed().isEmpty())
        return;
    try {
        QString name;
        TTab2TabPlace place = Tab2TabPlaceOf(typed, &name);
        name = name.trimmed();
        // Compared with the whole typed text, suffix included. A listed variant is overwritten in
        // its place without a question, while a new one asks where to put it.
        const bool isNew = EditVarName->findText(typed) < 0;
        IDBFilesInterface* store = GetDBFilesInterface();
        if (isNew) {
            TkmTable2TableConfirmDirTypeForm ask(this);
            (place == tpDatabase ? ask.CheckDBGlobal : place == tpCommon ? ask.CheckGlobal : ask.CheckLocal)->setChecked(true);
            // Without a file store the database can't be chosen.
            ask.CheckDBGlobal->setEnabled(store != nullptr);
            if (ShowModal(&ask) != QDialog::Accepted)
                return;
            place = ask.CheckDBGlobal->isChecked() ? tpDatabase : ask.CheckGlobal->isChecked() ? tpCommon : tpLocal;
        }
        const auto write = [this](TCustomIniFile& Ini) {
            // Erasing first removes the lines of mappings that have since been undone. Other
            // sections of the file stay.
            Ini.EraseSection(FieldsSection);
            for (int row = 0; row < DestinationCount(); ++row)
                if (!Assigned(row).isEmpty())
                    Ini.WriteString(FieldsSection, DestinationLabel(row), Assigned(row));
            // What was just written becomes the new base of comparison, so IsFieldMapChanged()
            // returns false afterwards.
            for (int row = 0; row < DestinationCount(); ++row)
                GridDestination->item(row, 2)->setText(Assigned(row));
        };
        if (place == tpDatabase && store) {
            TMemIniFile ini{QString()};
            // An existing file is read first, so that its other sections survive when the whole
            // file is stored again.
            if (store->DBFileExists(DatabaseName(name)))
                store->DBFileToIni(DatabaseName(name), ini);
            write(ini);
            store->DBFileFromIni(DatabaseName(name), ini, QDateTime::currentDateTime(), ptZLib);
        } else {
            // Reached with tpDatabase only when there is no file store; the variant then goes to
            // the user's folder.
            const QString file = DiskFile(place == tpDatabase ? tpLocal : place, name);
            if (file.isEmpty())
                return;
            TMemIniFile ini(file);
            write(ini);
            // The ini object works in memory, and this call is what writes the file.
            ini.UpdateFile();
        }
        if (isNew) {
            // Builds the name as ListTab2TabVariants() will show it: "Счета" saved in the shared
            // folder becomes "Счета -(общ)". RefillVariants() needs this exact text to select the
            // entry.
            const QString listed = name + (place == tpDatabase ? Tab2TabDatabaseSuffix
                                           : place == tpCommon ? Tab2TabCommonSuffix
                                                               : QString());
            RefillVariants(listed);
            SpeedButtonGetVarClick();
        }
        ShowNotice(QStringLiteral("Вариант сохранен"), QStringLiteral(" "), -1, nkCustom);
    } catch (...) {
        // A failed save is logged and goes no further, so the dialog stays open with its mappings.
        LogCurrentException(QStringLiteral("TCopyTab2TabForm: saving the variant"));
    }
}

void TCopyTab2TabForm::SpeedButtonDeleteClick()
{
    // The position is looked up by the full displayed name, suffix included. Text that isn't in
    // the list can't be deleted.
    const int index = EditVarName->findText(EditVarName->currentText());
    if (EditVarName->currentText().isEmpty() || index < 0) {
        ShowNotice(QStringLiteral("Не указан вариант, который требуется удалить"), QStringLiteral(" "), -1, nkCustom);
        return;
    }
    QString name;
    const TTab2TabPlace place = Tab2TabPlaceOf(EditVarName->currentText(), &name);
    name = name.trimmed();
    if (place == tpDatabase) {
        if (IDBFilesInterface* store = GetDBFilesInterface(); store && store->DBFileExists(DatabaseName(name)))
            store->DBFileDelete(DatabaseName(name));
    } else {
        const QString file = DiskFile(place, name);
        if (!file.isEmpty() && QFileInfo::exists(file))
            QFile::remove(file);
    }
    // Takes the entry out of the list without reading the variants again. The mappings in the grid
    // stay as they are.
    m_filling = true;
    EditVarName->removeItem(index);
    EditVarName->setCurrentIndex(-1);
    EditVarName->setEditText(QString());
    m_filling = false;
}

// ---- Operations ----------------------------------------------------------------------------------

namespace {

// What the copy changes on the caller's datasets, put back at the end.
struct DataSetState
{
    // Must be created before the dataset is opened or its controls are disabled, since it notes
    // the state found at that moment. There is no destructor that restores, so each way out has to
    // call Restore().
    explicit DataSetState(TDataSet* DS)
        : ds(DS), active(DS->Active()), disabled(DS->ControlsDisabled()), calc(DS->OnCalcFields)
    {
    }
    void Restore()
    {
        // The QPointer turns null if the dataset is destroyed while the dialog is open; there is
        // nothing left to restore then.
        if (!ds)
            return;
        // Enabled again only if the caller hadn't disabled the controls already, because in that
        // case the copy didn't add a disable of its own.
        if (!disabled)
            ds->EnableControls();
        ds->OnCalcFields = calc;
        // A dataset that was closed on entry is closed again, one that was open stays open.
        if (!active)
            ds->Close();
    }
    QPointer<TDataSet> ds;
    bool active;
    bool disabled;
    TDataSetNotifyEvent calc;
};

void PreselectVariant(TCopyTab2TabForm& Form, const QString& StoredVariant)
{
    if (StoredVariant.isEmpty())
        return;
    const int i = Form.EditVarName->findText(StoredVariant);
    // A remembered variant that has since been deleted or renamed is ignored, and the form starts
    // without mappings.
    if (i < 0)
        return;
    Form.EditVarName->setCurrentIndex(i);
    Form.SpeedButtonGetVarClick();
}

void OfferSave(TCopyTab2TabForm& Form)
{
    // The conditions are tested in this order, so the question appears only for a named variant
    // with real changes.
    if (!Form.VarName().trimmed().isEmpty() && Form.IsFieldMapChanged()
        && GetConfirm(QStringLiteral("Сохранить изменения в настройках полей?")) == mrOk)
        Form.SpeedButtonSetVarClick();
}

} // namespace

bool CopyTab2Tab(TDataSet* pSource, QObject* pDestination, const TStringList* Mappings, bool ClearBefore,
                 QString& StoredVariant)
{
    if (!pSource)
        throw Exception(QStringLiteral("Неподходящий источник данных"));
    TkmDBGrid* grid = qobject_cast<TkmDBGrid*>(pDestination);
    // A grid stands for its dataset. A null or unsuitable pDestination makes the casts return null
    // and ends in the exception below.
    TDataSet* d = grid ? grid->DataSet() : qobject_cast<TDataSet*>(pDestination);
    if (!d || (grid && qobject_cast<TFileTable*>(d) && static_cast<TFileTable*>(d)->ReadOnly()))
        throw Exception(QStringLiteral("Неподходящий приемник данных"));

    TCopyTab2TabForm form;
    form.thsource = pSource;
    // Taken before Open() and DisableControls(), so that Restore() leads back to what the caller
    // had.
    DataSetState sourceState(pSource), destState(d);
    bool result = false;
    try {
        // Held in an optional so that the wait cursor can be ended before the dialog appears, and
        // not just at the end of the scope.
        std::optional<TWaitCursor> wait(std::in_place);
        pSource->Open();
        d->Open();
        if (!sourceState.disabled)
            pSource->DisableControls();
        if (!destState.disabled)
            d->DisableControls();
        // Keeps the caller's calculation handler from running for the rows written here; destState
        // puts it back.
        d->OnCalcFields = nullptr;
        form.FillSource();

        // Adds one destination field as Mappings directs. A line "CODE=Код" shows the field CODE
        // under the label "Код", and a bare line "CODE" hides it. A field without a line gets its
        // title or, if that is empty, its name.
        const auto offer = [&](TField* Field, const QString& Title) {
            const QString name = Field->FieldName();
            if (Mappings) {
                const int i = Mappings->IndexOfName(name);
                if (i >= 0 && !Mappings->ValueFromIndex(i).trimmed().isEmpty()) {
                    form.AddDestination(Mappings->ValueFromIndex(i), Field);
                    return;
                }
                // Reached when there is no "name=label" line with a label. A bare line equal to
                // the name, in whatever case, leaves the field out.
                for (int k = 0; k < Mappings->Count(); ++k)
                    if ((*Mappings)[k].compare(name, Qt::CaseInsensitive) == 0)
                        return;
            }
            form.AddDestination(Title.isEmpty() ? name : Title, Field);
        };
        if (grid) {
            for (int i = 0; i < grid->Columns().Count(); ++i) {
                TkmColumn* c = grid->Columns()[i];
                // Hidden columns and columns without a stored data field can't be filled from
                // here, so they aren't offered.
                if (c->Visible() && c->Field() && c->Field()->FieldKind() == fkData)
                    offer(c->Field(), c->Title().Caption());
            }
        } else {
            for (int i = 0; i < d->FieldCount(); ++i)
                if (d->Fields(i)->FieldKind() == fkData)
                    offer(d->Fields(i), d->Fields(i)->DisplayLabel());
        }
        PreselectVariant(form, StoredVariant);
        wait.reset();
        ApplicationProcessMessages();

        // An error during copying is shown and the form opens again with its mappings intact, so
        // the user can correct them. Cancelling ends the loop with result still false.
        while (ShowModal(&form) == QDialog::Accepted) {
            try {
                TMyWait progress(QStringLiteral("Идет копирование"));
                progress.SetVisibleProgress(true);
                progress.SetProgressBarMax(100);
                if (ClearBefore) {
                    // Emptying depends on the kind of dataset: a TTable by SQL, a TClientDataSet
                    // by its own method. For other kinds ClearBefore has no effect.
                    if (auto* table = qobject_cast<TTable*>(d)) {
                        QString name = table->TableName();
                        name.replace(u'\'', QStringLiteral("''"));
                        BDEExecSQL(table->DatabaseName(), QStringLiteral("delete from '") + name + QStringLiteral("'"));
                        // The rows were deleted by a separate statement and not through the table
                        // object, so it has to be read again.
                        table->Refresh();
                    } else if (auto* cds = qobject_cast<TClientDataSet*>(d)) {
                        cds->EmptyDataSet();
                    }
                }
                struct Target
                {
                    TField* field;
                    TField* source;
                    QString text;
                };
                // Resolved once before the loop, so field names aren't searched for again for each
                // row.
                std::vector<Target> targets;
                for (int row = 0; row < form.DestinationCount(); ++row) {
                    const QString text = form.Assigned(row).trimmed();
                    TField* field = form.DestinationField(row);
                    // Text that names a source field is copied from that field. Other text leaves
                    // source null and is itself written to each row: "CODE" may be a field, while
                    // "2024" is normally a constant.
                    TField* source = text.isEmpty() ? nullptr : pSource->FindField(text);
                    // Records how the field was filled: 0 not mapped, 1 from a source field, 2
                    // with a constant. Nothing here resets it, so the tag remains after the copy.
                    if (field)
                        field->Tag = text.isEmpty() ? 0 : (source ? 1 : 2);
                    if (!text.isEmpty() && field)
                        targets.push_back({field, source, text});
                }
                // Must come before RecordCount(), so that the count covers rows not fetched yet.
                pSource->FetchAll();
                const int count = pSource->RecordCount();
                for (int row = 0; row < count; ++row) {
                    // Row 50 of 200 shows 25 percent. The 64-bit product is needed because row *
                    // 100 would overflow an int from row 21,474,837 on.
                    if (count > 0)
                        progress.SetProgressBarPos(int(qint64(row) * 100 / count));
                    d->Append();
                    {
                        // Puts the source on this row while the values are read; the scope ends
                        // before the destination row is posted.
                        TDataSet::TRowScope scope(pSource, row);
                        for (const Target& t : targets) {
                            // An empty value isn't written, so the field keeps what Append() gave
                            // it and doesn't turn into 0 or a fallback date.
                            const QString value = t.source ? t.source->AsString() : t.text;
                            if (!value.isEmpty())
                                WriteValue(t.field, value);
                        }
                    }
                    d->Post();
                }
                BDEFlush(d);
                OfferSave(form);
                // Read after OfferSave(), because saving a new variant may add a suffix to its
                // name, and the caller has to remember the full name.
                StoredVariant = form.VarName();
                result = true;
                break;
            } catch (const std::exception& e) {
                kmMessageError(QStringLiteral("Ошибка") + QStringLiteral("\n") + ExceptionMessage(e));
            }
        }
    } catch (...) {
        // Errors from opening or preparing the datasets arrive here. The state is restored before
        // the exception goes on to the caller.
        destState.Restore();
        sourceState.Restore();
        throw;
    }
    destState.Restore();
    sourceState.Restore();
    return result;
}

bool CopyTab2TabSimple(TDataSet* pSource, QObject* pDestination, const TStringList* Mappings, bool ClearBefore)
{
    // The variant starts out empty, so none is loaded, and the name chosen in the dialog is
    // dropped on return.
    QString variant;
    return CopyTab2Tab(pSource, pDestination, Mappings, ClearBefore, variant);
}

bool EditTab2TabFieldMap(TClientDataSet* Source, const TStringList* DestFields, TStringList* Result, QString& VarName,
                         QString& FilterValue, QString& FilterName)
{
    if (!Source)
        throw Exception(QStringLiteral("Неподходящий источник данных"));
    if (!DestFields || !Result)
        throw Exception(QStringLiteral("Неподходящий приемник данных"));
    // The results are emptied before the dialog, so they are empty after a cancel. VarName is left
    // alone, as it selects the variant to load.
    Result->Clear();
    FilterValue.clear();
    FilterName.clear();
    DataSetState state(Source);
    TCopyTab2TabForm form;
    form.thsource = Source;
    bool ok = false;
    try {
        Source->Open();
        if (!state.disabled)
            Source->DisableControls();
        form.FillSource();
        for (int i = 0; i < DestFields->Count(); ++i) {
            // A line "CODE=Код" gives the name CODE with the label "Код"; a plain line "CODE"
            // serves as both. The user sees the label, while the result carries the name.
            const QString name = DestFields->Names(i).isEmpty() ? (*DestFields)[i] : DestFields->Names(i);
            const QString label = DestFields->Names(i).isEmpty() ? QString() : DestFields->ValueFromIndex(i);
            form.AddDestination(label.trimmed().isEmpty() ? name : label, nullptr, name);
        }
        PreselectVariant(form, VarName);
        while (ShowModal(&form) == QDialog::Accepted) {
            try {
                // Produces one "destination=source" line per mapped row. The right side may also
                // be a constant that the user typed, and it is passed on without checking whether
                // a source field has that name.
                for (int row = 0; row < form.DestinationCount(); ++row) {
                    const QString text = form.Assigned(row).trimmed();
                    if (!text.isEmpty())
                        Result->Add(form.DestinationName(row) + QStringLiteral("=") + text);
                }
                FilterName = form.EditFilterName->currentText();
                FilterValue = form.EditFilterValue->currentText();
                OfferSave(form);
                VarName = form.VarName();
                ok = true;
                break;
            } catch (const std::exception& e) {
                kmMessageError(QStringLiteral("Ошибка") + QStringLiteral("\n") + ExceptionMessage(e));
            }
        }
    } catch (...) {
        // As in CopyTab2Tab(), the source gets its state back before the error travels on.
        state.Restore();
        throw;
    }
    state.Restore();
    return ok;
}
