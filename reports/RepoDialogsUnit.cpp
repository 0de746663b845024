/*
 * Builds two small name dialogs in code and offers GetXLSRepoName, which runs one of them until it
 * has an answer. Both dialogs get their buttons from addDialogButtons, so they close with the same
 * results, and callers read the entered values from the public fields after the dialog closes.
 */
#include "reports/RepoDialogsUnit.h"

#include "core/Application.h"
#include "gui/Forms.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "ОК"/"Принять" and "Отмена" closing with 1 and 2.
void addDialogButtons(QDialog* Dialog, QVBoxLayout* Layout, const QString& OkText, QPushButton*& Ok,
                      QPushButton*& Cancel)
{
    // The stretch comes first and pushes both buttons to the right edge.
    auto* row = new QHBoxLayout;
    row->addStretch();
    Ok = new QPushButton(OkText, Dialog);
    // The default button is pressed by Enter in the name field.
    Ok->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Отмена"), Dialog);
    row->addWidget(Ok);
    row->addWidget(Cancel);
    Layout->addLayout(row);
    // 1 equals QDialog::Accepted. Cancel gives 2 while Escape gives QDialog's 0, so callers should
    // test for 1 and not for one particular cancel value.
    QObject::connect(Ok, &QPushButton::clicked, Dialog, [Dialog] { Dialog->done(1); });
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, [Dialog] { Dialog->done(2); });
}

} // namespace

TSaveDialogForm::TSaveDialogForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Сохранение отчета"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Укажите имя:"), this));
    EditName = new QLineEdit(this);
    EditName->setToolTip(QStringLiteral("Имя варианта участвует в названии файла, хранящего этот вариант,\n"
                                        "поэтому не должно содержать запрещенных с точки зрения наименования\n"
                                        "файла символов, таких как '?', '!', '*' и др."));
    layout->addWidget(EditName);
    CheckUseCompression = new QCheckBox(QStringLiteral("Использовать сжатие файла"), this);
    // Compression is on unless the user clears the box.
    CheckUseCompression->setChecked(true);
    CheckUseCompression->setToolTip(QStringLiteral("Сжатие файла используется для уменьшения дискового пространства,\n"
                                                   "занимаемого отчетами. Отключение этой опции даст возможность\n"
                                                   "изучать и редактировать содержимое файла настроек, сохраняемого\n"
                                                   " в XML-формате."));
    layout->addWidget(CheckUseCompression);
    addDialogButtons(this, layout, QStringLiteral("ОК"), BtnOk, BtnCancel);
}

TGetXLSRepoNameDialogForm::TGetXLSRepoNameDialogForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Выбор имени отчета"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Укажите имя отчета:"), this));
    EditName = new QLineEdit(this);
    layout->addWidget(EditName);
    addDialogButtons(this, layout, QStringLiteral("Принять"), BtnOk, BtnCancel);
}

QString GetXLSRepoName()
{
    ApplicationProcessMessages();
    for (;;) {
        // A new dialog is made for each round, so confirming an empty name simply opens it again.
        // Cancel, Escape and closing the window all leave the loop with an empty string. The name
        // is returned as typed, without trimming.
        TGetXLSRepoNameDialogForm dialog;
        if (ShowModal(&dialog) != 1)
            return QString();
        const QString name = dialog.EditName->text();
        if (!name.isEmpty())
            return name;
    }
}
