// The designer's small dialogs: report properties, the save confirmation, the name of a new
// variant, the new name of the variant, the list of dataset fields, a text to type, and the
// expression builder of report expressions.
#ifndef REPORTS_DESIGNER_EDITFORMUNIT_H
#define REPORTS_DESIGNER_EDITFORMUNIT_H

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TRepoEdit;
class TRepoEditDesigner;
struct TQRPage;
struct TQRPrinterSettings;

class TEditReportPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditReportPropertiesForm(QWidget* Parent = nullptr);
    TQRPrinterSettings* ThPrinterSettings = nullptr;
    TQRPage* ThPage = nullptr;
    TRepoEdit* ThRepEdit = nullptr;
    TRepoEditDesigner* Designer = nullptr;

    QComboBox *EditOutputBin, *EditUnits, *EditPaperSize, *EditOrientation;
    QCheckBox *EditDuplex, *EditPrintIfEmpty, *EditRuler, *EditFirstPageHeader, *EditLastPageFooter;
    QSpinBox *EditColumns, *EditColumnSpace, *EditLength, *EditWidth, *EditTop, *EditLeft, *EditRight, *EditBottom;
    QPushButton *BitBtnOk, *BitBtnCancel, *BitBtnDefault;

    // Fills the controls (done on show); false after an error box.
    bool FormShow();
    void BitBtnOkClick();
    void BitBtnDefaultClick();

protected:
    void showEvent(QShowEvent* e) override;
};

// Buttons only: 1 "Сохранить здесь", 2 "Отмена", 4 "Новый вариант".
class TSaveVarConfirmForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSaveVarConfirmForm(QWidget* Parent = nullptr);
    QPushButton *BitBtnOk, *BitBtnCancel, *BitBtnNew;
};

// A name to type: "Введите имя нового варианта:" or "Выбор имени:".
class TNewVariantForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewVariantForm(QWidget* Parent = nullptr, bool Rename = false);
    QLineEdit* EditName;
};

class TGetNameForm : public TNewVariantForm
{
    Q_OBJECT
public:
    explicit TGetNameForm(QWidget* Parent = nullptr) : TNewVariantForm(Parent, true) {}
};

class TreFieldsListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TreFieldsListForm(QWidget* Parent = nullptr);
    QListWidget* List;
    QPushButton* BitBtnOk;
};

class TGetMemoTextForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetMemoTextForm(QWidget* Parent = nullptr);
    QPlainTextEdit* Memo;
};

// The expression builder: the datasets' fields, the report variables and the function library,
// each double-clicked into the expression. True and the expression when confirmed.
bool QRExpressionBuilder(QWidget* Parent, const QString& Heading, const QStringList& Fields,
                         const QStringList& Variables, QString& Expression);

#endif // REPORTS_DESIGNER_EDITFORMUNIT_H
