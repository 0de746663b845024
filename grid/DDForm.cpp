/*
 * Shows the structure of the local tables behind an alias and holds the readers this needs.
 * Choosing an alias makes EditAliasChange list the tables in its folder and pass each one to
 * ReadTable, which takes the fields from the opened table and the indexes from the dBASE tag file
 * or the Paradox key. The results go into FTables in the same order as the rows of ListBox, and
 * ListBoxClick uses the selected row number to fill both grids. The splitter position is read from
 * an ini file in the constructor and written back in the destructor.
 */
#include "grid/DDForm.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmBDE.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/tables/ParadoxFile.h"
#include "platform/tables/TableTypes.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int DDDefaultPanelWidth = 220;

// Reads a little-endian number; bytes 02 01 00 00 give 258. The casts to quint8 keep bytes from
// 0x80 up from being sign-extended. The caller must make sure that four bytes exist at this
// position.
quint32 ddLe32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

// A NUL-terminated text of at most Length bytes.
QString ddText(const QByteArray& b, int at, int Length)
{
    // A text that fills its whole field has no terminator, so the full slice is then taken.
    const QByteArray raw = b.mid(at, Length);
    const int end = raw.indexOf('\0');
    return QString::fromLatin1(end < 0 ? raw : raw.left(end)).trimmed();
}

// Fills the grid: the rows of Cells, or one empty row; only column 1 may be edited.
void ddFillGrid(QTableWidget* Grid, const QList<QStringList>& Cells)
{
    Grid->clearContents();
    Grid->setRowCount(qMax(1, int(Cells.size())));
    for (int r = 0; r < Grid->rowCount(); ++r)
        for (int c = 0; c < Grid->columnCount(); ++c) {
            // QStringList::value returns an empty string past the end, so a short row gives blank
            // cells instead of an out-of-range access.
            auto* item = new QTableWidgetItem(r < Cells.size() ? Cells[r].value(c) : QString());
            if (c != 1)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The grid takes ownership of the item and deletes it on the next clear or
            // replacement.
            Grid->setItem(r, c, item);
        }
    Grid->resizeColumnsToContents();
}

QTableWidget* ddGrid(QWidget* Parent, const char* Name, const QStringList& Header)
{
    auto* g = new QTableWidget(1, int(Header.size()), Parent);
    g->setObjectName(QLatin1String(Name));
    g->setHorizontalHeaderLabels(Header);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    return g;
}

} // namespace

// Walks the expression one identifier at a time, cutting off what it has read. With the fields
// NAME and CITY, "UPPER(NAME)+CITY" first meets UPPER, which is no field and sets the flag, then
// NAME, which takes the mark and clears the flag, then CITY: the result is "NAME(UPPER),CITY". A
// field keeps the spelling of the expression, since the comparison ignores case.
QString DDIndexFields(const QString& Expression, const QStringList& FieldNames, const QString& DefFields)
{
    QStringList fields;
    bool upper = false;
    QString rest = Expression;
    for (;;) {
        const PositionRecord id = GetFirstIdentifier(rest);
        if (id.Position < 1)
            break;
        // dBASE names hold "_" too: the identifier runs on over it.
        int end = id.Position - 1 + int(id.Text.size());
        // Position counts from 1 while QString counts from 0, hence the - 1 above and in the cut
        // below. For a field ITEM_NO this loop carries the name on past the underscore, so that it
        // can match the table's field name.
        while (end < rest.size() && (rest[end].isLetterOrNumber() || rest[end] == u'_'))
            ++end;
        const QString name = rest.mid(id.Position - 1, end - (id.Position - 1));
        rest = rest.mid(end);
        if (FieldNames.contains(name, Qt::CaseInsensitive)) {
            fields << name + (upper ? QStringLiteral("(UPPER)") : QString());
            upper = false;
        } else {
            // Any other word that is no field clears the flag again, so in "UPPER(TRIM(NAME))" the
            // field NAME gets no mark.
            upper = name.compare(QStringLiteral("UPPER"), Qt::CaseInsensitive) == 0;
        }
    }
    return fields.isEmpty() ? DefFields : fields.join(u',');
}

QString DDFieldTypeName(int FType)
{
    // The position in this list is the type ordinal minus 1, so the order must follow TFieldType:
    // 1 gives "String" and 35 gives "Guid". Adding a name means raising the upper bound in the
    // return line too.
    static const char* const names[] = {
        "String", "Smallint", "Integer", "WORD", "Boolean", "Float", "Currency", "BCD", "DATE", "TIME", "DATETIME",
        "BYTE", "VarBytes", "AutoInc", "BLOB", "MEMO", "Graphic", "FmtMemo", "Paradox Ole", "DBase Ole",
        "Typed Bynary", "Cursor", "Fixed Char", "WideString", "LargeInt", "ADT", "ARRAY", "REFERENCE", "DataSet",
        "OraBlob", "OraClob", "Variant", "InterFace", "IDispatch", "Guid"};
    return FType >= 1 && FType <= 35 ? QString::fromLatin1(names[FType - 1]) : QString();
}

QString DDIndexOptionsText(TIndexOptions Options)
{
    // Descending order and the expression flag, which ReadMdxTags also sets, add no text here.
    QString text;
    if (Options.testFlag(ixPrimary))
        text += QStringLiteral(" Ключевой");
    if (Options.testFlag(ixUnique))
        text += QStringLiteral(" Уникальный");
    return text;
}

// The production index: a 544-byte header (byte 0 the version 2, bytes 28-29 the tags in use),
// then the tag table of 32-byte entries (bytes 0-3 the page of the tag's header, 4-14 its name);
// a tag header (at page x 512) has its key format at byte 8 (0x08 descending), the unique flag at
// byte 23 and the key expression from byte 24 (220 bytes at most).
QList<IndexRec> ReadMdxTags(const QString& MdxFileName)
{
    QList<IndexRec> tags;
    QFile f(MdxFileName);
    if (!f.exists())
        return tags;
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть индексный файл ") + MdxFileName + QStringLiteral(": ") + f.errorString());
    const QByteArray b = f.readAll();
    // The size test stands first so that byte 0, and the tag count read below, are known to exist.
    if (b.size() < 544 || quint8(b[0]) != 2)
        throw Exception(QStringLiteral("Файл ") + MdxFileName + QStringLiteral(" не является индексным файлом dBASE"));
    const int count = int(quint8(b[28]) | quint8(b[29]) << 8);
    for (int i = 0; i < count; ++i) {
        // Tag 0 has its entry at 544 and tag 1 at 576. The end of the entry is compared with the
        // file size before any of its bytes are read, since the tag count comes from the file
        // itself.
        const int entry = 544 + i * 32;
        if (entry + 32 > b.size())
            throw Exception(QStringLiteral("Индексный файл ") + MdxFileName + QStringLiteral(" поврежден"));
        // The page number is a full 32-bit value from the file, so the product is formed in 64
        // bits; in 32 bits a large page could wrap round to a small offset and pass the test
        // below. Page 4 gives offset 2048.
        const qint64 header = qint64(ddLe32(b, entry)) * 512;
        // Measured to the end of the key expression, which also covers the format byte at 8 and
        // the unique flag at 23.
        if (header + 24 + 220 > b.size())
            throw Exception(QStringLiteral("Индексный файл ") + MdxFileName + QStringLiteral(" поврежден"));
        IndexRec tag;
        tag.Name = ddText(b, entry + 4, 11);
        tag.Expression = ddText(b, int(header) + 24, 220);
        if (quint8(b[int(header) + 8]) & 0x08)
            tag.Options |= ixDescending;
        if (b[int(header) + 23] != 0)
            tag.Options |= ixUnique;
        // Set for every tag, because a dBASE tag is described by its key expression. Fields stays
        // empty here and is worked out in ReadTable, which knows the table's field names.
        tag.Options |= ixExpression;
        tags << tag;
    }
    return tags;
}

// Builds the widgets first, then fills the alias list and restores the splitter, and connects the
// signals last, so that none of this setup starts an analysis.
TMakeDDForm::TMakeDDForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MakeDDForm"));
    // The form deletes itself when closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Data Dictionary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Рабочая область:"), this));
    EditAlias = new QComboBox(this);
    EditAlias->setObjectName(QStringLiteral("EditAlias"));
    EditAlias->setEditable(true);
    EditAlias->setMinimumWidth(200);
    EditAlias->setInsertPolicy(QComboBox::NoInsert);
    top->addWidget(EditAlias);
    CheckShowSystem = new QCheckBox(QStringLiteral("Показывать системные данные"), this);
    top->addWidget(CheckShowSystem);
    top->addStretch(1);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter"));
    PanelLeft = new QWidget(split);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    ListBox = new QListWidget(PanelLeft);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    LabCount = new QLabel(QStringLiteral("Кол-во:"), PanelLeft);
    left->addWidget(ListBox, 1);
    left->addWidget(LabCount);
    PanelRight = new QWidget(split);
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    Pages = new QTabWidget(PanelRight);
    GridFields = ddGrid(Pages, "GridFields",
                        {QStringLiteral("Наименование"), QStringLiteral("ТИП"), QStringLiteral("Ширина"), QStringLiteral("п/запятой")});
    GridIndexes = ddGrid(Pages, "GridIndexes",
                         {QStringLiteral("Наименование"), QStringLiteral("Опции"), QStringLiteral("Поля"), QStringLiteral("Выражение")});
    Pages->addTab(GridFields, QStringLiteral("Поля"));
    Pages->addTab(GridIndexes, QStringLiteral("Индексы"));
    right->addWidget(Pages);
    split->addWidget(PanelLeft);
    split->addWidget(PanelRight);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    resize(760, 480);
    (new TkmFormSaver(this))->SetDefaultSize(true);

    // FormCreate
    EditAlias->addItems(TSession::Default()->AliasNames());
    // Filling an empty combo box selects its first entry; this takes the selection back, so the
    // form opens with no alias chosen.
    EditAlias->setCurrentIndex(-1);
    int width = DDDefaultPanelWidth;
    try {
        TMemIniFile ini(IniFileName());
        width = ini.ReadInteger(QStringLiteral("TMakeDDForm"), QStringLiteral("Splitter"), DDDefaultPanelWidth);
    } catch (const std::exception& e) {
        // An unreadable settings file costs nothing but the saved width: the default stays and the
        // form still opens.
        qWarning().noquote() << "TMakeDDForm: ddform.ini:" << ExceptionMessage(e);
    }
    split->setSizes({width, qMax(100, width * 2)});
    Pages->setCurrentIndex(0);
    // With nothing selected yet, this disables the right panel and gives each grid its single
    // blank row.
    ListBoxClick();

    // A chosen alias, or one typed and entered, is analysed (not every key typed, nor a text left
    // behind when the focus goes).
    connect(EditAlias, &QComboBox::currentIndexChanged, this, [this] { EditAliasChange(); });
    connect(EditAlias->lineEdit(), &QLineEdit::returnPressed, this, [this] { EditAliasChange(); });
    connect(CheckShowSystem, &QCheckBox::clicked, this, [this] { EditAliasChange(); });
    connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { ListBoxClick(); });
}

TMakeDDForm::~TMakeDDForm()
{
    // The alias edit commits its text when it loses the focus while the window goes.
    EditAlias->disconnect(this);
    EditAlias->lineEdit()->disconnect(this);
    try {
        TMemIniFile ini(IniFileName());
        ini.WriteInteger(QStringLiteral("TMakeDDForm"), QStringLiteral("Splitter"), PanelLeft->width());
        ini.UpdateFile();
    } catch (const std::exception& e) {
        // The exception has to end here, since one that leaves a destructor terminates the
        // program.
        qWarning().noquote() << "TMakeDDForm: ddform.ini:" << ExceptionMessage(e);
    }
}

QString TMakeDDForm::IniFileName() const { return GetAppLocalDataFolder() + QStringLiteral("ddform.ini"); }

// Fills Rec step by step, fields before indexes, because the field names are needed to resolve the
// index expressions. When an index file cannot be read, the exception leaves the fields already
// stored in Rec. Values are appended, so Rec must come in with empty lists.
void TMakeDDForm::ReadTable(const QString& Folder, TRecTAbleAttrib& Rec)
{
    const QString file = QDir(Folder).filePath(Rec.FullName);
    const TTableType type = TableTypeOfFileName(Rec.FullName);
    TTable table;
    table.SetDatabaseName(Folder);
    table.SetTableName(Rec.FullName);
    table.SetReadOnly(true);
    table.Open();
    const TFieldDefs& defs = table.FieldDefs();
    QStringList names;
    for (int i = 0; i < defs.Count(); ++i) {
        Rec.Fields << FieldRec{defs[i].Name, int(defs[i].DataType), defs[i].Size, defs[i].Precision};
        names << defs[i].Name;
    }
    table.Close();
    QList<IndexRec> indexes;
    if (type == ttDBase || type == ttFoxPro) {
        const QFileInfo info(file);
        // The directory is searched without regard to case, because the table and its index file
        // may differ in letter case on a case-sensitive file system.
        const QString wanted = info.completeBaseName() + QStringLiteral(".MDX");
        for (const QString& e : info.dir().entryList(QDir::Files))
            if (e.compare(wanted, Qt::CaseInsensitive) == 0)
                indexes = ReadMdxTags(info.dir().filePath(e));
    } else if (type == ttParadox) {
        // A Paradox primary key is made of the table's leading fields, so a count is enough: 2
        // with the fields ID, DAY and QTY gives "ID;DAY".
        const int keys = TParadoxFile::ReadInfo(file).PrimaryKeyFields;
        if (keys > 0)
            indexes << IndexRec{QString(), ixPrimary | ixUnique, names.mid(0, keys).join(u';'), QString()};
    }
    for (IndexRec& index : indexes) {
        if (index.Name.isEmpty())
            index.Name = QStringLiteral("*");
        // A Paradox key has no expression, so DDIndexFields hands back the Fields set above; for a
        // dBASE tag they are derived from its expression.
        index.Fields = DDIndexFields(index.Expression, names, index.Fields);
        Rec.Indexes << index;
    }
}

void TMakeDDForm::EditAliasChange()
{
    // FTables and ListBox are emptied and refilled together: row n of the list must be the table
    // at index n, which ListBoxClick relies on.
    FTables.clear();
    ListBox->clear();
    ListBox->setUpdatesEnabled(false);
    {
        // The inner block limits the life of the wait object, which is gone before the count and
        // the grids are refreshed.
        TMyWait wait(QStringLiteral("Идет анализ таблиц в каталоге"), this, nullptr, true);
        const QString alias = EditAlias->currentText().trimmed();
        QStringList names;
        QString folder;
        if (!alias.isEmpty()) {
            try {
                folder = TSession::Default()->DatabaseFolder(alias);
                for (const QString& name : TSession::Default()->GetTableNames(alias, QStringLiteral("*")))
                    if (TableTypeOfFileName(name) != ttDefault)
                        names << name;
            } catch (const std::exception& e) {
                // When the alias cannot be resolved or its tables cannot be listed, names is still
                // empty, so the hint is followed by an empty list.
                CreateHintE(ExceptionMessage(e));
            }
        }
        names.sort(Qt::CaseInsensitive);
        for (const QString& name : std::as_const(names)) {
            // Stopping keeps the tables read so far; the count below then tells how many that are.
            if (wait.Stopped())
                break;
            TRecTAbleAttrib rec;
            rec.FullName = name;
            try {
                ReadTable(folder, rec);
            } catch (const std::exception& e) {
                CreateHintE(QStringLiteral("Ошибка при чтении таблицы: ") + name + QStringLiteral("\r\r") + ExceptionMessage(e) +
                            QStringLiteral("\r\rПродолжить?"));
            }
            // Reached after a failed read too: the table stays in the list with whatever ReadTable
            // had stored, which also keeps the two lists in step.
            FTables << rec;
            ListBox->addItem(name);
        }
    }
    LabCount->setText(QStringLiteral("Кол-во: ") + QString::number(ListBox->count()));
    ListBox->setUpdatesEnabled(true);
    // The refilled list has no selection, so this clears what the grids showed for the previous
    // alias.
    ListBoxClick();
}

void TMakeDDForm::ListBoxClick()
{
    const QList<QListWidgetItem*> selected = ListBox->selectedItems();
    // The row number serves as the index into FTables; -1 stands for no selection and leads to the
    // blank grids below.
    const int row = selected.isEmpty() ? -1 : ListBox->row(selected.first());
    PanelRight->setEnabled(row >= 0 && row < FTables.size());
    if (!PanelRight->isEnabled()) {
        ddFillGrid(GridFields, {});
        ddFillGrid(GridIndexes, {});
        return;
    }
    const TRecTAbleAttrib& rec = FTables[row];
    QList<QStringList> fields;
    for (const FieldRec& f : rec.Fields)
        fields << QStringList{f.Name, DDFieldTypeName(f.FType), QString::number(f.LENGTH), QString::number(f.Precision)};
    ddFillGrid(GridFields, fields);
    QList<QStringList> indexes;
    for (const IndexRec& i : rec.Indexes)
        indexes << QStringList{i.Name, DDIndexOptionsText(i.Options), QString(i.Fields).replace(u';', u','), i.Expression};
    ddFillGrid(GridIndexes, indexes);
}
