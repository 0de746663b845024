/*
 * Builds a window around a text memo with a save and a close button, and writes the memo's text to
 * a file the user picks. The constructor lays out the widgets and connects both buttons; the text
 * has to be put in from outside through the public Memo. Saving takes the memo as it stands at
 * that moment, with the user's edits, because the memo is not made read-only.
 */
#include "gui/ShowLogUnit1.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "gui/kmFormSaver.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TShowLogForm1::TShowLogForm1(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ShowLogForm1"));
    // close() ends in deletion, so the form must be created with new, and a pointer kept to it is
    // dead after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Результат:"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Сохранить"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Закрыть"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    layout->addWidget(Panel1);
    resize(635, 300);
    kmFormSaver1 = new TkmFormSaver(this);
    kmFormSaver1->SetCheckMDI(true);
    kmFormSaver1->SetDefaultSize(true);
    connect(Button1, &QPushButton::clicked, this, &TShowLogForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TShowLogForm1::Button2Click);
}

void TShowLogForm1::Button1Click()
{
    QFileDialog SaveDialog(this, QStringLiteral("Сохранить в файле"));
    SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog.setNameFilters({QStringLiteral("Текстовые файлы (*.txt *.TXT)"), QStringLiteral("Все файлы (*)")});
    SaveDialog.setDefaultSuffix(QStringLiteral("TXT"));
    if (ShowModal(&SaveDialog) != QDialog::Accepted || SaveDialog.selectedFiles().isEmpty())
        return;
    QFile file(SaveDialog.selectedFiles().first());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл ") + file.fileName());
    // toPlainText separates lines with \n alone and the file is opened without QIODevice::Text, so
    // the line ends are converted here. The last line gets one too: "a\nb" is written as
    // "a\r\nb\r\n", while an empty memo leaves a file of zero bytes.
    QString text = Memo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!text.isEmpty())
        text += QLatin1String("\r\n");
    file.write(StringToAnsi(text));
}

void TShowLogForm1::Button2Click()
{
    close();
}
