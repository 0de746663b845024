// The barcode window: draws a linear barcode from typed or scanned digits in one of ten
// symbologies, copies it to the clipboard, saves it as a bitmap, prints it through the report
// manager with the print form TBarCodeReport. Its settings live in "barcode_form1.ini" of the
// local files' folder. Other barcode dialogs derive from it.
#ifndef REFBOOKS_BARCODEUNIT_H
#define REFBOOKS_BARCODEUNIT_H

#include "gui/Forms.h"
#include "platform/report/BarCodeDraw.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QToolButton;

class TBarCodeForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBarCodeForm(QWidget* Owner = nullptr);
    ~TBarCodeForm() override;

    static QString SettingsFileName();

    // A scanned code goes into EditBAR; the scan is consumed.
    bool BarCodeScanned(const QString& Code);
    // The drawn picture (null when the code cannot be drawn).
    QImage Picture() const { return FPicture; }
    TBarCodeOptions Options() const;

    void BtnClipboardClick();
    // Saves the picture to the file as BMP; false when there is no picture or the write fails.
    bool SavePicture(const QString& FileName) const;
    void BtnSaveClick();
    void BtnPrintClick();
    void BtnFontClick();

    QToolButton* BtnClipboard = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* BtnPrint = nullptr;
    QToolButton* SpButtonpANELTop = nullptr;
    QToolButton* BtnFont = nullptr;
    QToolButton* BtnExit = nullptr;
    QLineEdit* EditBAR = nullptr;
    QComboBox* EditType = nullptr;
    QLineEdit* EditDopBar = nullptr;
    QWidget* PanelTop = nullptr;
    QCheckBox* AddCheckChar = nullptr;
    QCheckBox* CheckBearerBars = nullptr;
    QCheckBox* ShowCode = nullptr;
    QCheckBox* ShowQuardChars = nullptr;
    QCheckBox* TallQuardBars = nullptr;
    QRadioButton* ButtonA = nullptr;
    QRadioButton* ButtonB = nullptr;
    QDoubleSpinBox* SpaceRatio = nullptr;
    QDoubleSpinBox* EditWidth = nullptr;
    QCheckBox* FirstNULL = nullptr;
    QCheckBox* CheckFormat = nullptr;
    QCheckBox* ControlCheck = nullptr;
    QCheckBox* CheckFormatEdit = nullptr;
    QWidget* PanelImage = nullptr;
    QLabel* Image = nullptr;
    QSlider* EditHeightImage = nullptr;
    QSlider* EditWidthImage = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ReadSettings();
    void WriteSettings();
    // The code from EditBAR (format control, padding, check digit), then the picture.
    void ApplyCode();
    // The symbology and the options; runs ApplyCode first.
    void ApplyType();
    void ApplySliders();
    void CenterImage();
    void Repaint();

    QFont FBarFont;
    QString FCode;
    QImage FPicture;
    bool FChanging = false;
};

#endif // REFBOOKS_BARCODEUNIT_H
