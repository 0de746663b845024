// The scanner test window: what the workstation's scanner delivers, as recognised codes, as raw
// data and as the bytes of that data, with non-printable characters shown as the user chooses.
#ifndef SETTINGS_UI_SCANERTESTUNIT_H
#define SETTINGS_UI_SCANERTESTUNIT_H

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class TkmBarCodeScanerReceiver;

class TScanerTestForm : public QDialog
{
    Q_OBJECT
public:
    explicit TScanerTestForm(QWidget* Parent = nullptr);

    // How non-printable characters (codes below 32) show: 0 as they are, 1 "<HH>" (the character's
    // byte in the ANSI code page), 2 "<decimal code>".
    static QString RenderText(const QString& Text, int Mode);

    // The scanner is switched on again with its raw data on (show) or off (close).
    void FormShow();
    void FormClose();
    // "Очистить": empties the three boxes.
    void Button1Click();
    void ReceiverScannerEvent(QObject* Sender, QString& ScanCode);
    void ReceiverScannerEventRawdata(QObject* Sender, QString& RawData);

    QPushButton* Button1 = nullptr;
    QPlainTextEdit* MemoRaw = nullptr;  // "Получены данные:"
    QPlainTextEdit* MemoHex = nullptr;  // "HEX:"
    QPlainTextEdit* MemoCode = nullptr; // "Код:"
    QComboBox* ComboNonPrintable = nullptr;
    TkmBarCodeScanerReceiver* Receiver = nullptr;

    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void switchRawData(bool On);
};

#endif // SETTINGS_UI_SCANERTESTUNIT_H
