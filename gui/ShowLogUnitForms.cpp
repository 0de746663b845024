/*
 * Shows a block of text in a non-modal window that stays on top. ShowLogText takes a window that
 * is already there or creates one, then sets the caption and replaces the text. Closing deletes
 * the window, so no pointer to it is kept here.
 */
#include "gui/ShowLogUnitForms.h"

#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TShowLogForm::TShowLogForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ShowLogForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("?"));
    SetBorderStyle(bsSizeToolWin);
    SetFormStyle(fsStayOnTop);
    SetPosition(poDesigned);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MemoText = new QPlainTextEdit(this);
    MemoText->setObjectName(QStringLiteral("MemoText"));
    layout->addWidget(MemoText);
    resize(600, 400);
    kmFormSaver1 = new TkmFormSaver(this);
}

void ShowLogText(const QString& Text, const QString& Caption, bool Reuse)
{
    TShowLogForm* form = Reuse ? FindFormByClass<TShowLogForm>(nullptr, true) : nullptr;
    if (!form)
        form = new TShowLogForm(nullptr);
    // An empty Caption leaves what is there: "?" in a new window, the earlier caption in a reused
    // one.
    if (!Caption.isEmpty())
        form->SetCaption(Caption);
    form->MemoText->setPlainText(Text);
    form->show();
}
