/*
 * Shows the note of one goods item in a memo and writes it back on request. SetThisID loads the
 * text and Save stores it under the same FID; the side panel with its button is the sign of
 * unsaved text, shown by an edit and hidden after a load or a save. The constructor leaves
 * GoodsInfoForm alone, so the code that creates the window has to assign it.
 */
#include "refbooks/r7GoodsInfoUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "refbooks/r7GoodsInfoNote.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TTovarInfoForm> GoodsInfoForm;

TTovarInfoForm::TTovarInfoForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("TovarInfoForm"));
    SetCaption(QStringLiteral("О товаре.."));
    SetBorderStyle(bsSizeToolWin);
    SetFormStyle(fsStayOnTop);
    setAttribute(Qt::WA_DeleteOnClose);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    SpeedButtonSave = new QToolButton(Panel);
    SpeedButtonSave->setObjectName(QStringLiteral("SpeedButtonSave"));
    SpeedButtonSave->setText(QStringLiteral("Сохранить"));
    auto* side = new QVBoxLayout(Panel);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(SpeedButtonSave);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Memo, 1);
    layout->addWidget(Panel);
    SpeedButtonSave->setEnabled(false);
    Panel->setVisible(false);
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        // Memo also emits textChanged when SetThisID clears or fills it; the flag keeps that from
        // counting as an edit.
        if (FLoading)
            return;
        SpeedButtonSave->setEnabled(true);
        Panel->setVisible(true);
    });
    connect(SpeedButtonSave, &QToolButton::clicked, this, &TTovarInfoForm::Save);
    resize(360, 220);
}

TTovarInfoForm::~TTovarInfoForm()
{
    // The comparison keeps a window that goes late from clearing the reference to a newer one.
    if (GoodsInfoForm == this)
        GoodsInfoForm = nullptr;
}

void TTovarInfoForm::SetThisID(qint64 ID)
{
    if (ID == FID)
        return;
    FID = ID;
    FLoading = true;
    try {
        Memo->clear();
        if (ID != 0 && DM)
            Memo->setPlainText(ReadGoodsInfo(*DM, ID));
    } catch (...) {
        // The flag has to come down on this path too, or later typing would no longer enable the
        // save button.
        FLoading = false;
        throw;
    }
    FLoading = false;
    SpeedButtonSave->setEnabled(false);
    Panel->setVisible(false);
}

void TTovarInfoForm::Save()
{
    // 0 stands for no goods item: SetThisID loads nothing for it and nothing is saved.
    if (FID == 0)
        return;
    if (!UserHasAccess(QStringLiteral("REF:GOODS:EDIT")))
        throw Exception(QStringLiteral("Нет прав на редактирование справочника товаров"));
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (r7GoodsInfoUnit)"));
    SaveGoodsInfo(*DM, FID, Memo->toPlainText());
    SpeedButtonSave->setEnabled(false);
    Panel->setVisible(false);
}
