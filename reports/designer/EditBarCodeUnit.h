// "Редактор штрих-кодов": the modal editor of a barcode printable. The caller copies the edited
// barcode into EditBarcode, calls CheckButtons, runs the dialog and copies EditBarcode back on OK.
#ifndef REPORTS_DESIGNER_EDITBARCODEUNIT_H
#define REPORTS_DESIGNER_EDITBARCODEUNIT_H

#include "platform/report/REBarCodeUnit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TkmColorBox;

class TEditBarCodeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEditBarCodeForm(QWidget* parent = nullptr);

    // The preview: every control changes it at once.
    TREBarcode EditBarcode;
    // Fills the controls from EditBarcode.
    void CheckButtons();

    // The expression builder behind the buttons beside the two expressions: true and the new text
    // when the user confirms. Set by the designer; by default a line of text to type.
    using TExpressionBuilder = std::function<bool(QWidget* Parent, const QString& Caption, QString& Expression)>;
    static void SetExpressionBuilder(TExpressionBuilder Builder);

    QLineEdit* EditValue = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLineEdit* EditSupplementalvalue = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QComboBox* EditType = nullptr;
    QRadioButton* ButtonA = nullptr;
    QRadioButton* ButtonB = nullptr;
    TkmColorBox* EditColor = nullptr;
    TkmColorBox* EditBarColor = nullptr;
    QPushButton* BtnFont = nullptr;
    QDoubleSpinBox* EditSpaceRatio = nullptr;
    QDoubleSpinBox* EditWidth = nullptr;
    QCheckBox* CheckFormat = nullptr;
    QCheckBox* CheckNullBefore = nullptr;
    QCheckBox* CheckShowCode = nullptr;
    QCheckBox* CheckShowGuardChars = nullptr;
    QCheckBox* CheckTallGuardBars = nullptr;
    QCheckBox* CheckBearerBars = nullptr;
    QCheckBox* CheckAddCheckChar = nullptr;
    QLabel* PreviewImage = nullptr;

private:
    void changed();
    void buildExpression(QLineEdit* Edit);
    void showPreview();
    bool m_filling = false;
};

#endif // REPORTS_DESIGNER_EDITBARCODEUNIT_H
