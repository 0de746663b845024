/*
 * Turns the barcode form into a question that blocks its caller. ShowModalWith puts the code into
 * the edit and runs a nested event loop while the window is visible; the buttons and keys go
 * through closeWith, which stores the result in MR and hides the window, and that ends the loop.
 * The form outlives the hiding, so Code can be read afterwards.
 */
#include "invoices_in/BarCodeDialogUnit.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

TBarCodeDialogForm::TBarCodeDialogForm(QWidget* Owner) : TBarCodeForm(Owner)
{
    setObjectName(QStringLiteral("BarCodeDialogForm"));
    SetCaption(QStringLiteral("Редактор штрих-кода"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    SpButtonDo = new QToolButton(this);
    SpButtonDo->setObjectName(QStringLiteral("SpButtonDo"));
    SpButtonDo->setText(QStringLiteral("Выбрать"));
    SpButtonDo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (auto* tools = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
        tools->insertWidget(tools->count() - 1, SpButtonDo);
    connect(SpButtonDo, &QToolButton::clicked, this, [this] { closeWith(QDialog::Accepted); });
    // "Выход" cancels before it closes.
    disconnect(BtnExit, &QToolButton::clicked, nullptr, nullptr);
    connect(BtnExit, &QToolButton::clicked, this, [this] { closeWith(QDialog::Rejected); });
}

int TBarCodeDialogForm::ShowModalWith(const QString& Code)
{
    EditBAR->setText(Code);
    // Reset before showing, so a window closed without closeWith answers Rejected and not the
    // result of an earlier call.
    MR = QDialog::Rejected;
    setWindowModality(Qt::ApplicationModal);
    show();
    // An event handled in the loop may destroy the form; the guarded pointer then turns null and
    // is tested before any member is read.
    QPointer<TBarCodeDialogForm> self(this);
    QEventLoop loop;
    while (self && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return self ? MR : int(QDialog::Rejected);
}

QString TBarCodeDialogForm::Code() const
{
    return EditBAR->text();
}

void TBarCodeDialogForm::closeWith(int Result)
{
    MR = Result;
    hide();
}

void TBarCodeDialogForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        closeWith(QDialog::Rejected);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        closeWith(QDialog::Accepted);
        return;
    }
    TBarCodeForm::keyPressEvent(e);
}
