// The report choice window of the report manager: the variant tree over the three kinds, printer,
// copies and the commands; and its preview style dialog.
#ifndef REPORTS_KMREPOMANAGERFORMUNIT_H
#define REPORTS_KMREPOMANAGERFORMUNIT_H

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TRepoManager;

// The choice window's results.
namespace RepoCommand {
inline constexpr int Cancel = 2;
inline constexpr int Editor = 200;
inline constexpr int Print = 201;
inline constexpr int Preview = 202;
inline constexpr int Export = 203;
inline constexpr int ConvertQR2FR = 210;
inline constexpr int NewQR = 250;
inline constexpr int NewXLS = 251;
inline constexpr int NewFR = 252;
} // namespace RepoCommand

// The printers of the system, as the choice windows list them after "По умолчанию".
QStringList SystemPrinterNames();
// Fills a printer list: "По умолчанию" and every printer; the first entry selected.
void FillPrinterList(QComboBox* List);
// Places a new window of a class below the other open ones of that class, shifted by a small
// caption's height each; true when it moved the window.
bool CascadeOverOpenWindows(QWidget* Window, const char* ClassName);

// The part both print dialogs share: the caption, the variant list, the printer, the copies,
// "на 1 листе" and the style button, added to the dialog's layout.
struct TRepoChoiceControls
{
    QTreeWidget* Variants = nullptr;
    QComboBox* Printers = nullptr;
    QSpinBox* Count = nullptr;
    QCheckBox* InOnePaper = nullptr;
    QPushButton* Style = nullptr;
};
TRepoChoiceControls BuildRepoChoiceControls(QDialog* Dialog, QVBoxLayout* Layout);

class TkmRepoManagerForm : public QDialog
{
    Q_OBJECT
public:
    explicit TkmRepoManagerForm(TRepoManager* Manager, QWidget* Parent = nullptr);

    int GetCount() const;

    // A variant node: its text, the kind's image and 1 when kept in the database file store.
    QTreeWidgetItem* AddVariant(const QString& Text, int ImageIndex, int Data);
    static int NodeImage(const QTreeWidgetItem* Node);
    static int NodeData(const QTreeWidgetItem* Node);
    QTreeWidgetItem* Selected() const;
    void Select(QTreeWidgetItem* Node);
    int NodeCount() const;
    QTreeWidgetItem* Node(int Index) const;

    QTreeWidget* EditCurrentVariant = nullptr;
    QComboBox* ListPrinters = nullptr;
    QSpinBox* SpinEditCount = nullptr;
    QCheckBox* CheckInOnePaper = nullptr;
    QPushButton* BitBtnPrint = nullptr;
    QPushButton* BitBtnPreview = nullptr;
    QPushButton* BitBtnExport = nullptr;
    QPushButton* BitBtnEdit = nullptr;
    QPushButton* BitBtnNo = nullptr;
    QPushButton* BtnStyle = nullptr;

    QMenu* kmPopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* NEdit = nullptr;
    QAction* NDelete = nullptr;
    QAction* NCloneReport = nullptr;
    QAction* NConverterQR2FR = nullptr;
    QAction* NCreateFR = nullptr;
    QAction* NCreateXLS = nullptr;
    QAction* NCreateQR = nullptr;

    // The popup's enabling by the selected node (run before the menu shows).
    void kmPopupMenu1Popup();
    void NDeleteClick();
    void NCloneReportClick();
    void BtnStyleClick();

private:
    TRepoManager* FManager;
};

class TRepoManagerFormStyleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRepoManagerFormStyleForm(QWidget* Parent = nullptr);

    QRadioButton* RBSTD = nullptr;
    QRadioButton* RBMDI = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // REPORTS_KMREPOMANAGERFORMUNIT_H
