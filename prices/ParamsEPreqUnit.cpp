/*
 * Edits one supplier's internet-order parameters in a modal dialog and stores them through
 * TEPreqEngine. ShowParamsEPreq runs the whole cycle: it builds the form, loads the values for the
 * id, and saves them only if the dialog was accepted. TEPreqOrgParamsForm is a window that never
 * shows itself: being given an id starts the same cycle, after which it disposes of itself.
 */
#include "prices/ParamsEPreqUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "prices/EPreqEngineUnit.h"
#include "prices/EditPReqUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the controls only. The values come from LoadParams, which must be called before the
// dialog is shown, or accepting it would store blank fields.
TParamsEPreqForm::TParamsEPreqForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ParamsEPreqForm"));
    setWindowTitle(QStringLiteral("Параметры взаимодействия с интернет-заявками "));
    auto* form = new QFormLayout;
    EditScriptName = new QLineEdit(this);
    EditScriptName->setObjectName(QStringLiteral("EditScriptName"));
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    auto* scriptRow = new QHBoxLayout;
    scriptRow->addWidget(EditScriptName, 1);
    scriptRow->addWidget(browse);
    form->addRow(QStringLiteral("- скрипт"), scriptRow);
    EditDocReasons = new QLineEdit(this);
    EditDocReasons->setObjectName(QStringLiteral("EditDocReasons"));
    form->addRow(QStringLiteral("Список оснований приходных накладных:"), EditDocReasons);
    EditFirstDate = NewPReqDateEdit(this, "EditFirstDate");
    form->addRow(QStringLiteral("Дата первых анализируемых заказов:"), EditFirstDate);
    CheckAutoExportInCash = new QCheckBox(
        QStringLiteral("Отправлять информацию об отгрузке заказа покупателю сразу при сохранении чека розницы"), this);
    CheckAutoExportInCash->setObjectName(QStringLiteral("CheckAutoExportInCash"));
    form->addRow(QString(), CheckAutoExportInCash);
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A cancelled file choice returns an empty name, and the script typed before stays.
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), EditScriptName->text(),
                                                          QStringLiteral("ScriptFiles (*.pas);;All files (*.*)"));
        if (!name.isEmpty())
            EditScriptName->setText(name);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TParamsEPreqForm::LoadParams(qint64 ID_ORG)
{
    TDM& dm = *DM;
    EditScriptName->setText(TEPreqEngine::GetParamScriptName(dm, ID_ORG));
    EditDocReasons->setText(TEPreqEngine::GetParamDocReasons(dm, ID_ORG));
    SetPReqDate(EditFirstDate, TEPreqEngine::GetParamFirstDate(dm, ID_ORG));
    CheckAutoExportInCash->setChecked(TEPreqEngine::GetParamAutoExportInCash(dm, ID_ORG));
}

// Each value is stored by its own call, so an error in one of them leaves the later ones undone.
void TParamsEPreqForm::SaveParams(qint64 ID_ORG)
{
    TDM& dm = *DM;
    TEPreqEngine::SetParamScriptName(dm, ID_ORG, EditScriptName->text());
    TEPreqEngine::SetParamDocReasons(dm, ID_ORG, EditDocReasons->text());
    TEPreqEngine::SetParamFirstDate(dm, ID_ORG, PReqDate(EditFirstDate));
    TEPreqEngine::SetParamAutoExportInCash(dm, ID_ORG, CheckAutoExportInCash->isChecked());
}

bool ShowParamsEPreq(qint64 ID_ORG, QWidget* Owner)
{
    TParamsEPreqForm form(Owner);
    form.LoadParams(ID_ORG);
    // Rejecting the dialog leaves the stored parameters as they were.
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    form.SaveParams(ID_ORG);
    return true;
}

TEPreqOrgParamsForm::TEPreqOrgParamsForm(QWidget* Owner) : TForm(Owner)
{
    // The window itself stays off the screen; the user sees just the dialog that SetActiveID
    // opens.
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TEPreqOrgParamsForm::SetActiveID(qint64 ID)
{
    // The id is kept first, so GetActiveID already returns it while the dialog is open.
    FID = ID;
    try {
        ShowParamsEPreq(ID, Owner());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    // Reached after acceptance, cancelling and an error alike. The deletion waits for the event
    // loop, so the caller can still use the window just after this call.
    deleteLater();
}
