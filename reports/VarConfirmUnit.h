// The print-manager dialog of the QuickReport runner: its variants, printer and copies; and the
// dialog of the preview windows' style.
#ifndef REPORTS_VARCONFIRMUNIT_H
#define REPORTS_VARCONFIRMUNIT_H

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TQRCompositeReport;
class TQuickRep;

// The dialog's results.
namespace VarCommand {
inline constexpr int Print = 1;
inline constexpr int Cancel = 2;
inline constexpr int Editor = 4;
inline constexpr int Preview = 6;
} // namespace VarCommand

class TVarConfirmForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVarConfirmForm(QWidget* Parent = nullptr);

    int GetCount() const;
    QTreeWidgetItem* AddVariant(const QString& Text);
    QTreeWidgetItem* Selected() const;
    void Select(QTreeWidgetItem* Node);

    // The report that the runner prints; with "на 1 листе" the composite report runs it as many
    // times as the copies say, without page breaks between them.
    QPointer<TQuickRep> thRep;
    TQRCompositeReport* QRCompositeReport = nullptr;
    void QRCompositeReportAddReports();

    // The runner's file of a variant kept on disk, for deleting it.
    std::function<QString(const QString& Variant)> VariantFileName;

    QTreeWidget* EditCurrentVariant = nullptr;
    QComboBox* ListPrinters = nullptr;
    QSpinBox* SpinEditCount = nullptr;
    QCheckBox* CheckInOnePaper = nullptr;
    QPushButton* BitBtnPrint = nullptr;
    QPushButton* BitBtnPreview = nullptr;
    QPushButton* BitBtnEdit = nullptr;
    QPushButton* BitBtnNo = nullptr;
    QPushButton* BtnStyle = nullptr;

    QMenu* PopupMenu = nullptr;
    QAction* NPreview = nullptr;
    QAction* NPrint = nullptr;
    QAction* NEdit = nullptr;
    QAction* NDelete = nullptr;
    QAction* NCreateQR = nullptr;

    void NDeleteClick();
    void BtnStyleClick();
};

class TVarFormStyleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVarFormStyleForm(QWidget* Parent = nullptr);

    // EditStyle's items: 0 "Обычное окно", 1 "Внутри главного окна".
    int ItemIndex() const;
    void SetItemIndex(int Index);

    QButtonGroup* EditStyle = nullptr;
    QRadioButton* ItemNormal = nullptr;
    QRadioButton* ItemMDI = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // REPORTS_VARCONFIRMUNIT_H
