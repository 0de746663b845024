// "Data Dictionary": the tables of a local-table alias with their fields and indexes. Opened from
// the local table editor (MyTaSeeUnit.h). The indexes of a dBASE table are the tags of its
// production index file (the table's name with ".MDX"); those of a Paradox table its primary key.
#ifndef GRID_DDFORM_H
#define GRID_DDFORM_H

#include "gui/Forms.h"
#include "platform/dataset/DBTypes.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QTabWidget;
class QWidget;

struct FieldRec
{
    QString Name;
    int FType = 0;  // ordinal of TFieldType
    int LENGTH = 0;
    int Precision = 0;
};

struct IndexRec
{
    QString Name;  // "*" for an index without a name
    TIndexOptions Options;
    QString Fields;
    QString Expression;
};

// What the list holds for each table.
struct TRecTAbleAttrib
{
    QString FullName;
    QList<FieldRec> Fields;
    QList<IndexRec> Indexes;
};

// The fields of an index: the table's fields named in its expression, in order, joined by ",",
// each followed by "(UPPER)" when "UPPER" stands just before it; DefFields when none is named.
QString DDIndexFields(const QString& Expression, const QStringList& FieldNames, const QString& DefFields);
// The type name of a field type ordinal ("String" ... "Guid"); empty beyond them.
QString DDFieldTypeName(int FType);
// " Ключевой" for a primary index followed by " Уникальный" for a unique one.
QString DDIndexOptionsText(TIndexOptions Options);
// The tags of a dBASE production index file (name, options, expression; no fields yet); none when
// the file is missing. Throws for a file that is no production index.
QList<IndexRec> ReadMdxTags(const QString& MdxFileName);

class TMakeDDForm : public TForm
{
    Q_OBJECT
public:
    explicit TMakeDDForm(QWidget* Owner = nullptr);
    ~TMakeDDForm() override;

    QComboBox* EditAlias = nullptr;
    QCheckBox* CheckShowSystem = nullptr;
    QWidget* PanelLeft = nullptr;
    QListWidget* ListBox = nullptr;
    QLabel* LabCount = nullptr;
    QWidget* PanelRight = nullptr;
    QTabWidget* Pages = nullptr;
    QTableWidget* GridFields = nullptr;
    QTableWidget* GridIndexes = nullptr;

    // Lists the alias's tables with their fields and indexes.
    void EditAliasChange();
    // Shows the selected table in the two grids.
    void ListBoxClick();
    const QList<TRecTAbleAttrib>& Tables() const { return FTables; }

private:
    // Reads one table's fields and indexes into Rec; throws on an unreadable table.
    void ReadTable(const QString& Folder, TRecTAbleAttrib& Rec);
    QString IniFileName() const;

    QList<TRecTAbleAttrib> FTables;
};

#endif // GRID_DDFORM_H
