/*
 * Shows a text file in a plain editor and saves, deletes or prints it. EditName names the file:
 * opening, saving and clearing read it afresh through FileName(), and the browse button only fills
 * it in. Opening also records in m_encoding and m_bom how the file was stored, and saving uses
 * both, so they describe the file opened last even if the name has changed since. The window
 * position is restored in the constructor and saved in the destructor.
 */
#include "gui/kmSeeDocUnit.h"

#include "core/kmStringUtilsWords.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmMessageUnit.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

TSeeDocForm::TSeeDocForm(QWidget* AOwner)
    : TForm(AOwner)
{
    setObjectName(QStringLiteral("SeeDocForm"));
    SetPosition(poDefault);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(28);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 0, 2, 0);
    const auto button = [this](QStyle::StandardPixmap Icon) {
        auto* b = new QToolButton(Panel1);
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(Icon));
        return b;
    };
    SpButtonOpen = button(QStyle::SP_DialogOpenButton);
    SpeedButtonClear = button(QStyle::SP_DialogResetButton);
    SpeedButtonSave = button(QStyle::SP_DialogSaveButton);
    SpButtonPrint = button(QStyle::SP_FileIcon);
    LabelFile = new QLabel(Panel1);
    EditName = new QLineEdit(Panel1);
    SpeedButton3 = button(QStyle::SP_DirOpenIcon);
    for (QWidget* w : std::initializer_list<QWidget*>{SpButtonOpen, SpeedButtonClear, SpeedButtonSave, SpButtonPrint,
                                                      LabelFile})
        top->addWidget(w);
    top->addWidget(EditName, 1);
    top->addWidget(SpeedButton3);
    layout->addWidget(Panel1);

    Editor = new QPlainTextEdit(this);
    QFont font(QStringLiteral("Tahoma"));
    Editor->setFont(font);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    Editor->setTabChangesFocus(false);
    Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Editor, 1);
    StatusBar1 = new QStatusBar(this);
    layout->addWidget(StatusBar1);

    connect(SpButtonOpen, &QToolButton::clicked, this, [this] { SpButtonOpenClick(); });
    connect(SpeedButtonClear, &QToolButton::clicked, this, [this] { SpeedButtonClearClick(); });
    connect(SpeedButtonSave, &QToolButton::clicked, this, [this] { SpeedButtonSaveClick(); });
    connect(SpButtonPrint, &QToolButton::clicked, this, [this] { SpButtonPrintClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    // FormCreate
    AdjustMDIChildStyle(this);
    SetCaption(QStringLiteral("  Просмотр документа"));
    LabelFile->setText(QStringLiteral("Файл"));
    SpButtonOpen->setToolTip(QStringLiteral("Открыть"));
    SpeedButtonClear->setToolTip(QStringLiteral("Очистить"));
    SpeedButtonSave->setToolTip(QStringLiteral("Сохранить"));
    SpButtonPrint->setToolTip(QStringLiteral("Печать"));
    RestoreFormPosition(this, false, true, QString(), true, false);
}

TSeeDocForm::~TSeeDocForm()
{
    SaveFormPosition(this);
}

void TSeeDocForm::closeEvent(QCloseEvent* e)
{
    TForm::closeEvent(e);
    // The base handler may refuse the close, and then the form must live on. deleteLater() puts
    // off the deletion until this event has been handled.
    if (e->isAccepted())
        deleteLater();
}

QString TSeeDocForm::FileName() const
{
    return UnquoteString(EditName->text());
}

void TSeeDocForm::SetFileName(const QString& Value)
{
    EditName->setText(Value);
}

void TSeeDocForm::SpButtonOpenClick()
{
    const QString name = FileName();
    // A folder or a missing path stops here, with the editor and the remembered encoding
    // untouched.
    if (!QFileInfo(name).isFile()) {
        kmMessageError(QStringLiteral("Не найден файл ") + QStringLiteral(" ") + name + QStringLiteral("\r")
                       + QStringLiteral("Проверьте правильность указанного пути!"));
        return;
    }
    TStringList lines;
    lines.LoadFromFile(name);
    m_encoding = lines.Encoding();
    // Taken before the UTF-8 check below, so a file recognised only by its content keeps m_bom
    // false and is saved without a mark it never had.
    m_bom = m_encoding != TEncoding::ANSI;
    QString text = lines.Text();
    if (m_encoding == TEncoding::ANSI) {
        // The program's logs and most text on this system are UTF-8 without a byte order mark.
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString decoded = utf8.decode(bytes);
            // Plain ASCII decodes to the same text both ways and stays ANSI. The bytes D0 96 give
            // one character as UTF-8 but two as Latin-1, so such a file is taken as UTF-8; an
            // invalid sequence sets hasError() and leaves the text as first loaded.
            if (!utf8.hasError() && decoded != QString::fromLatin1(bytes)) {
                lines.SetText(decoded);
                text = lines.Text();
                m_encoding = TEncoding::UTF8;
            }
        }
    }
    // Drops one final line break, so the editor does not end in an extra empty line: "a\r\nb\r\n"
    // is shown as two lines.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    Editor->setPlainText(text);
    Editor->moveCursor(QTextCursor::End);
    if (isVisible())
        repaint();
}

void TSeeDocForm::SpeedButtonSaveClick()
{
    const QString name = FileName();
    // Asked before the empty check below, so removing an existing file by saving no text needs the
    // same consent as replacing it.
    if (QFileInfo::exists(name) && GetConfirm(QStringLiteral("Заменить существующий файл?")) != mrOk)
        return;
    if (Editor->toPlainText().isEmpty()) {
        QFile::remove(name);
        return;
    }
    TStringList lines;
    lines.SetText(Editor->toPlainText());
    // If no file has been opened in this window, the defaults apply: ANSI without a mark.
    lines.SetWriteBOM(m_bom);
    lines.SaveToFile(name, m_encoding);
}

void TSeeDocForm::SpeedButtonClearClick()
{
    // One answer covers both steps, emptying the editor and deleting the file named in EditName.
    if (GetConfirm(QStringLiteral("Очистить файл?")) != mrOk)
        return;
    Editor->clear();
    const QString name = FileName();
    if (QFileInfo::exists(name))
        QFile::remove(name);
}

void TSeeDocForm::SpButtonPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    PrintTo(printer);
}

void TSeeDocForm::PrintTo(QPrinter& Printer)
{
    QPainter p(&Printer);
    const QFontMetrics fm(p.font());
    const QString heading = QStringLiteral("Печать файла") + QStringLiteral(": ") + FileName();
    p.drawText(10, 10 + fm.ascent(), heading);
    // The heading's top is at 10 and the text starts 13 below it: with a line height of 15, the
    // first line's top is at 38 and the next at 56. drawText() expects a baseline, hence the added
    // ascent.
    int y = 10 + fm.height() + 13;
    for (QTextBlock b = Editor->document()->begin(); b.isValid(); b = b.next()) {
        p.drawText(10, y + fm.ascent(), b.text());
        y += fm.height() + 3;
    }
}

void TSeeDocForm::SpeedButton3Click()
{
    QFileDialog dialog(this, QString(), EditName->text(), QStringLiteral("*.*"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Only the name changes; the file is read when SpButtonOpenClick() runs.
    if (ShowModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EditName->setText(dialog.selectedFiles().constFirst());
}
