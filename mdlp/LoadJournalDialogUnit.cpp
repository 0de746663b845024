/*
 * Builds a small dialog of fixed size in which one of two ways of reading is picked. The choice
 * stays in the radio buttons, so a caller looks at them after the dialog is accepted.
 */
#include "mdlp/LoadJournalDialogUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TLoadJournalDialogForm::TLoadJournalDialogForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("LoadJournalDialogForm"));
    setWindowTitle(QStringLiteral("Запрос параметров чтения:"));
    // Keeps the dialog above other windows, with a thin fixed frame on Windows and no "?" button
    // in the title.
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
                   & ~Qt::WindowContextHelpButtonHint);
    CheckAll = new QRadioButton(QStringLiteral("Проверить все документы на сервере \n(только наличие и параметры документов)"), this);
    CheckAll->setObjectName(QStringLiteral("CheckAll"));
    // The quicker check is the default. Radio buttons of one parent exclude each other in Qt, so
    // no button group is needed.
    CheckAll->setChecked(true);
    CheckAllWithReloadDocs =
        new QRadioButton(QStringLiteral("Перечитать все документы целиком\n(вычитка документов может занять много времени)"), this);
    CheckAllWithReloadDocs->setObjectName(QStringLiteral("CheckAllWithReloadDocs"));
    LabelNote = new QLabel(QStringLiteral("* процедуру можно остановить закрытием окна ожидания без потери данных.\n"
                                          "То, что обработано, будет сохранено.\n"
                                          "Документы вычитываются по порядку от самых свежих к самым старым."),
                           this);
    ButtonOK = new QPushButton(QStringLiteral("Принять"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(CheckAll);
    main->addWidget(CheckAllWithReloadDocs);
    main->addSpacing(8);
    main->addWidget(LabelNote);
    main->addStretch();
    main->addLayout(buttons);
    adjustSize();
    // Comes after the layout is filled, since sizeHint() measures the texts; a label changed later
    // would not widen the window.
    setFixedSize(sizeHint());
}
