// The permissive mode in the cash window: the switch, the row menu's mark query, the host check
// at start, and the registration of the whole.
#include "marking/GisMTCashSale.h"
#include "cash/CashFeatureOrder.h"
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTMarkQuery.h"

#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/DataSet.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QMenu>

namespace {

// A refusal needs a user object that lacks the right; where no user interface is found, the switch
// stays open.
bool mayToggle()
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || !user || user->GetAccess(QStringLiteral("OPER:CASH_INVOICES:GISMT_DISABLE"));
}

// The feature object is a child of the form and the context of both connections, so the lambdas
// with their raw form pointer are dropped when the form goes. The query action belongs to the
// feature in turn.
QObject* createGisMTFeature(TCashForm& Form)
{
    auto* feature = new QObject(&Form);
    feature->setObjectName(QStringLiteral("CashGisMTFeature"));
    TCashForm* form = &Form;
    QObject::connect(Form.ActionGISMTActive, &QAction::triggered, feature, [form] { ActionGISMTActiveExecute(*form); });
    auto* query = new QAction(QStringLiteral("Проверить параметры марки в ГИС МТ"), feature);
    query->setObjectName(QStringLiteral("NGISMT_CHECK_QUERY"));
    QObject::connect(query, &QAction::triggered, feature, [form] { NGISMT_CHECK_QUERYClick(*form); });
    // The menu is looked up by object name. Without it the query action is attached to the form
    // itself.
    if (auto* menu = Form.findChild<QMenu*>(QStringLiteral("PopupMenuNakl"))) {
        menu->addSeparator();
        menu->addAction(Form.ActionGISMTActive);
        menu->addAction(query);
    } else {
        Form.addAction(query);
    }
    return feature;
}

} // namespace

void CheckGisMTHostsOnStart(QObject* Sender)
{
    // A sender of another type, or null, gives a null form, and the token is then asked for
    // storage 0.
    auto* form = qobject_cast<TCashForm*>(Sender);
    try {
        // Declared inside the try block, so the wait object is already destroyed when the handler
        // writes the log.
        const TMyWait wait(QStringLiteral("Идет проверка серверов Гис МТ"));
        const QString token = TGisMTCashUtils::GetToken(form ? form->CurrStorage() : 0);
        TGisMTCashUtils::CheckHosts(token, true, false);
    } catch (const std::exception& e) {
        // A start-up check that fails leaves the host list as it was; the sale checks again.
        SaveToLog(QStringLiteral("GISMT_CASH"), QStringLiteral("CheckGisMTHostsOnStart: ") + GisMTErrorText(e));
    }
}

void ActionGISMTActiveExecute(TCashForm& Form)
{
    if (!mayToggle()) {
        CreateHintW(QStringLiteral("Операция включения/отключения разрешительного режима запрещена данному пользователю"),
                    QStringLiteral("Запрещено!"), 5);
    } else if (TCashForm::GisMTActive()) {
        TCashForm::SetGisMTActive(false);
    } else {
        // Switching on needs a check method above 0 in the settings. With method 0, or without the
        // data module or its settings, false is set and the mode stays off.
        const bool method = DM && DM->Ini() && TMyDBIniFile(nullptr, *DM->Ini()).GetGISMT_CHECK_METHOD() > 0;
        TCashForm::SetGisMTActive(method);
    }
    Form.RefreshStatus();
}

void NGISMT_CHECK_QUERYClick(TCashForm& Form)
{
    TDataSet* rows = Form.TaThis();
    // A missing, closed or empty dataset reads as an empty mark and ends in the hint below.
    const QString mark =
        rows && rows->Active() && !rows->IsEmpty() ? rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString() : QString();
    if (mark.isEmpty()) {
        CreateHintW(QStringLiteral("Не указана марка"));
        return;
    }
    ShowGisMTQueryMark(mark, Form.CurrStorage());
}

// The members are built before this body runs, so the checks are registered before the form
// feature is.
TGisMTCashSaleRegistration::TGisMTCashSaleRegistration()
{
    TCashForm::SetHostsCheckOnStart(&CheckGisMTHostsOnStart);
    RegisterCashFormFeature(CashFeatureOrder::GisMTSale, createGisMTFeature);
}

// Takes the registrations back in reverse order; the feature is named by the same order value and
// function it was registered with.
TGisMTCashSaleRegistration::~TGisMTCashSaleRegistration()
{
    UnregisterCashFormFeature(CashFeatureOrder::GisMTSale, createGisMTFeature);
    TCashForm::SetHostsCheckOnStart(nullptr);
}
