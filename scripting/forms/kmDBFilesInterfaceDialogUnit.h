// The browser of the file store kept in the database: the stored names shown as a tree of virtual
// folders ("\" separates them) with sizes, dates and file counts, and the commands that put local
// files and folders into the store, copy, rename, delete and export stored files. A window of its
// own (an MDI child in an MDI main window), or the selection dialog SelectDBFile.
#ifndef SCRIPTING_FORMS_KMDBFILESINTERFACEDIALOGUNIT_H
#define SCRIPTING_FORMS_KMDBFILESINTERFACEDIALOGUNIT_H

#include "core/TStringList.h"
#include "gui/Forms.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class IDBFilesInterface;
class QAction;
class QDialog;
class QPushButton;
class QRadioButton;
class TToolBar;
class TkmFormSaver;
struct TDBFileInfoREC;

// The data of one tree node. A folder sums the sizes and counts the files below it and keeps their
// latest dates.
struct TFilePropREC
{
    QString Filename;    // the full stored name; a folder's path without a trailing "\"
    QString DisplayName; // the last part of the name
    QString TypeName;
    bool IsFile = false;
    qint64 Filesize = 0;
    qint64 Realsize = 0;
    QDateTime DT;
    QDateTime REGDT;
    int ImageIndex = -1;
    int FilesCNT = 0;
};

// A node of the tree: its data, and its children by exact name for building.
class TDBFileNode : public QTreeWidgetItem
{
public:
    TFilePropREC Data;
    QHash<QString, TDBFileNode*> ChildByName;

    QVariant data(int column, int role) const override;
    // Folders before files in either direction; then by the sort column.
    bool operator<(const QTreeWidgetItem& other) const override;
};

// The kind shown for a stored name ("Скрипт PAS", the upper-cased extension ...).
QString DBFileTypeName(const QString& FileName);

class TkmDBFilesInterfaceDialogForm : public TForm
{
    Q_OBJECT
public:
    // A window of its own (owned by the application when Owner is nullptr). Raises when the
    // application offers no file store.
    explicit TkmDBFilesInterfaceDialogForm(QWidget* Owner = nullptr);
    ~TkmDBFilesInterfaceDialogForm() override;

    // The selection dialog: the chosen stored name (file or folder), empty when none was chosen.
    static bool SelectDBFile(const QString& StartFolder, QString& FileName);

    bool IsDialog() const { return FIsDialog; }

    // Reloads the tree from the store and selects CurrentFilename (the focused node's when empty).
    void InitRoot(const QString& CurrentFilename = QString());
    // The first node in tree order of that name (letters a to z compared without case).
    TDBFileNode* FindNode(const QString& FileName) const;
    // The node of the name, made with the folders of its path when missing; Info gives a file's
    // sizes and dates (asked from the store when nullptr). An empty name: nullptr (the root).
    TDBFileNode* AddFileNode(const QString& Name, bool IsFile, const TDBFileInfoREC* Info = nullptr);
    // The stored names of the file, or of every file below the folder, depth first.
    void CollectNodeFiles(QTreeWidgetItem* Node, QStringList& List) const;
    // The folder the add and create commands put their files into: "" (the top) or "path\".
    QString TargetFolder() const;
    // The dialog of the folder import: whether it was accepted, and its first choice.
    static bool GetDBFilesImportParams(bool& CreateFolder);

    QTreeWidget* Tree = nullptr;
    TToolBar* ToolBar1 = nullptr;
    QWidget* PanelBottom = nullptr;
    QPushButton* BtnSelect = nullptr;
    QPushButton* BtnNoSelect = nullptr;
    QPushButton* BtnClose = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionCreateDir = nullptr;
    QAction* ActionAddFiles = nullptr;
    QAction* ActionAddDir = nullptr;
    QAction* ActionCopy = nullptr;
    QAction* ActionRename = nullptr;
    QAction* ActionDeleteFiles = nullptr;
    QAction* ActionExport = nullptr;

    void ActionCreateDirExecute();
    void ActionAddFilesExecute();
    void ActionAddDirExecute();
    void ActionCopyExecute();
    void ActionRenameExecute();
    void ActionDeleteFilesExecute();
    void ActionExportExecute();

private:
    TkmDBFilesInterfaceDialogForm(QWidget* Owner, bool AsDialog);
    void FormCreate();
    void FormDestroy();
    void BuildControls();
    void FocusNode(QTreeWidgetItem* Node);
    TDBFileNode* SelectedNode() const;
    QString LastLoadedFile() const;
    void SetLastLoadedFile(const QString& FileName);
    // The chosen local folder ("" when none) of the folder-choice dialog.
    QString ChooseFolder(const QString& Title, const QString& Start);

    IDBFilesInterface* DBFiles = nullptr;
    TStringList FCacheExt;
    QList<QIcon> FImages;
    QHash<QString, TDBFileNode*> FTopByName;
    TkmFormSaver* FormSaver = nullptr;
    bool FIsDialog = false;
    QDialog* FDialog = nullptr;
};

// The dialog of GetDBFilesImportParams.
class TGetDBFilesInterfaceDialogImportParamsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetDBFilesInterfaceDialogImportParamsForm(QWidget* Parent = nullptr);
    QRadioButton* RadioCreateFolder = nullptr;
    QRadioButton* RadioToRoot = nullptr;
    QPushButton* BtnAccept = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // SCRIPTING_FORMS_KMDBFILESINTERFACEDIALOGUNIT_H
