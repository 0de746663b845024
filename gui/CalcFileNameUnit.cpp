/*
 * Builds a small modal dialog in code that asks for the path of a calculator program. The text in
 * FileEdit is the result: it can be typed or filled by the browse button, and the caller reads it
 * after the dialog is accepted.
 */
#include "gui/CalcFileNameUnit.h"

#include "gui/Forms.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TCalcFileNameForm::TCalcFileNameForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CalcFileNameForm"));
    setWindowTitle(QStringLiteral("Ошибка вызова программы"));
    auto* layout = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Калькулятор не вызывается!\nПопробуйте указать имя программы-калькулятора:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1, 0, 0, 1, 3);
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    layout->addWidget(FileEdit, 1, 0, 1, 2);
    FileEditButton = new QToolButton(this);
    FileEditButton->setText(QStringLiteral("..."));
    layout->addWidget(FileEditButton, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    BitBtnOk->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons, 2, 0, 1, 3);
    resize(447, 79);
    // Accepting does not check the path, so an empty or wrong name also closes the dialog with
    // Accepted.
    connect(BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(FileEditButton, &QToolButton::clicked, this, &TCalcFileNameForm::FileEditButtonClick);
}

void TCalcFileNameForm::FileEditButtonClick()
{
    QFileDialog dialog(this);
    dialog.setNameFilters({QStringLiteral("Программы (*.exe)"), QStringLiteral("Все файлы (*)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Starts from the name already entered, so browsing can continue from it.
    dialog.selectFile(FileEdit->text());
    // Cancelling keeps the typed text. The list is tested before first(), which must not be called
    // on an empty one.
    if (ShowModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FileEdit->setText(dialog.selectedFiles().first());
}
