/*
 * Shows what the scanner delivers while the window is open. Showing it restarts the scanner with
 * raw data on, and closing it restarts the scanner with raw data off, so the two steps must stay
 * paired. In between, the receiver's callbacks fill the boxes: raw data goes to MemoRaw as text
 * and to MemoHex as bytes, a recognised code to MemoCode. The combo box is read at each delivery,
 * so a new choice leaves text already shown as it is.
 */
#include "settings_ui/ScanerTestUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmScanerDRV.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The label and box are created without a parent; adding them to Column, already installed on the
// window, gives them one.
QPlainTextEdit* testBox(QVBoxLayout* Column, const QString& Caption, int Stretch)
{
    auto* box = new QPlainTextEdit;
    box->setReadOnly(true);
    auto* label = new QLabel(Caption);
    label->setBuddy(box);
    Column->addWidget(label);
    Column->addWidget(box, Stretch);
    return box;
}

// textCursor() returns a copy, so the moved cursor has to be set back on the box.
void moveToEnd(QPlainTextEdit* Box)
{
    QTextCursor cursor = Box->textCursor();
    cursor.movePosition(QTextCursor::End);
    Box->setTextCursor(cursor);
}

// The bytes of a text in the ANSI code page as two hexadecimal digits each, separated by blanks.
QString hexBytes(const QString& Text)
{
    QStringList bytes;
    // The cast to quint8 keeps bytes above 127 from turning negative where char is signed: 0xC0
    // gives "C0". A text "A" plus carriage return gives "41 0D".
    for (const char b : StringToAnsi(Text))
        bytes << QStringLiteral("%1").arg(int(quint8(b)), 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(u' ');
}

} // namespace

TScanerTestForm::TScanerTestForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ScanerTestForm"));
    setWindowTitle(QStringLiteral("Проверка работы сканера"));
    resize(560, 460);
    auto* column = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Очистить"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("Очистить данные в тестовых окнах"));
    connect(Button1, &QPushButton::clicked, this, &TScanerTestForm::Button1Click);
    ComboNonPrintable = new QComboBox;
    ComboNonPrintable->setObjectName(QStringLiteral("ComboNonPrintable"));
    // The item order is the Mode of RenderText, since the current index is passed to it unchanged.
    ComboNonPrintable->addItems(
        {QStringLiteral("Не интерпретировать"), QStringLiteral("<HEX-код>"), QStringLiteral("<10-чный код>")});
    ComboNonPrintable->setCurrentIndex(0);
    auto* comboCaption = new QLabel(QStringLiteral("-отображение непечатаемых символов"));
    comboCaption->setBuddy(ComboNonPrintable);
    top->addWidget(Button1);
    top->addSpacing(12);
    top->addWidget(ComboNonPrintable);
    top->addWidget(comboCaption);
    top->addStretch(1);
    column->addLayout(top);

    MemoRaw = testBox(column, QStringLiteral("Получены данные:"), 2);
    MemoRaw->setObjectName(QStringLiteral("MemoRaw"));
    MemoHex = testBox(column, QStringLiteral("HEX:"), 2);
    MemoHex->setObjectName(QStringLiteral("MemoHex"));
    MemoCode = testBox(column, QStringLiteral("Код:"), 1);
    MemoCode->setObjectName(QStringLiteral("MemoCode"));

    Receiver = new TkmBarCodeScanerReceiver(this);
    Receiver->OnScannerEvent = [this](QObject* Sender, QString& Code) { ReceiverScannerEvent(Sender, Code); };
    Receiver->OnScannerEventRawdata = [this](QObject* Sender, QString& Data) { ReceiverScannerEventRawdata(Sender, Data); };
}

QString TScanerTestForm::RenderText(const QString& Text, int Mode)
{
    // Any other mode, including -1 for an empty selection, returns the text untouched.
    if (Mode != 1 && Mode != 2)
        return Text;
    QString out;
    for (const QChar c : Text) {
        if (c.unicode() > 31) {
            out += c;
            continue;
        }
        out += u'<';
        const int code = c.unicode();
        // Escape (27) becomes "<1B>" in mode 1 and "<27>" in mode 2.
        out += Mode == 1 ? QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper() : QString::number(code);
        out += u'>';
    }
    return out;
}

void TScanerTestForm::switchRawData(bool On)
{
    TkmBarCodeScaner* scaner = TkmBarCodeScanerReceiver::BarCodeScaner();
    if (!scaner)
        return;
    // The flag is changed only while the scanner is off; afterwards it is active whatever On was.
    scaner->SetActive(false);
    scaner->SetNeedSendRawData(On);
    scaner->SetActive(true);
}

void TScanerTestForm::FormShow()
{
    try {
        switchRawData(true);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
}

void TScanerTestForm::FormClose()
{
    try {
        switchRawData(false);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при закрытии формы"));
    }
}

void TScanerTestForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and must not restart the scanner.
    if (!Event->spontaneous())
        FormShow();
}

void TScanerTestForm::done(int Result)
{
    // Must precede QDialog::done, which hides the window; a dialog not visible skips the restart.
    if (isVisible())
        FormClose();
    QDialog::done(Result);
}

void TScanerTestForm::Button1Click()
{
    MemoRaw->clear();
    MemoHex->clear();
    MemoCode->clear();
}

void TScanerTestForm::ReceiverScannerEvent(QObject*, QString& ScanCode)
{
    MemoCode->appendPlainText(RenderText(ScanCode, ComboNonPrintable->currentIndex()));
    // Nothing else takes the code.
    ScanCode.clear();
}

void TScanerTestForm::ReceiverScannerEventRawdata(QObject*, QString& RawData)
{
    // insertPlainText writes at the cursor and replaces a selection, so a click in the box would
    // otherwise misplace the data.
    moveToEnd(MemoRaw);
    MemoRaw->insertPlainText(RenderText(RawData, ComboNonPrintable->currentIndex()));
    moveToEnd(MemoRaw);
    TkmBarCodeScaner* scaner = TkmBarCodeScanerReceiver::BarCodeScaner();
    // Each delivery from a COM scanner starts a new line of bytes; other types continue the
    // current line after a blank.
    if (scaner && scaner->ScanerType() == TScanerType::stCom) {
        MemoHex->appendPlainText(hexBytes(RawData));
    } else if (!RawData.isEmpty()) {
        moveToEnd(MemoHex);
        MemoHex->insertPlainText(u' ' + hexBytes(RawData));
    }
    moveToEnd(MemoHex);
}
