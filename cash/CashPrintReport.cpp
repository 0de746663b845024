// "Печать" of the cash window: the open check as a report of the group "Чек розницы", with the
// check's texts, basis, storage, received sum, percents, buyer and prescription as report
// variables. Nothing goes to the register and nothing is stored.
#include "cash/CashPrint.h"

#include "cash/CashCheck.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "reports/RepoManagerUnit.h"

#include <QDateEdit>
#include <QLineEdit>

void PrintCashAsReport(TCashForm& Form)
{
    TCashCheck& check = *Form.Check();
    if (!check.IsOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(Form);
    const qint64 basis = pay ? pay->Modes().GetOsnov() : 0;
    TRepoManager manager(&Form);
    manager.GroupName = QStringLiteral("Чек розницы");
    manager.SetDataSet(check.TaThis());
    const TCashCheckInputs& in = check.Inputs;
    const std::pair<const char*, QVariant> values[] = {
        {"VARADDINFO", in.AddInfo},
        {"VARINFOPREQ", in.InfoPreq},
        {"VAREMAIL", in.EMail},
        {"VAROSNOV", basis},
        {"VARID_DOC_REASONS", basis},
        {"VARSTORAGE", Form.CurrStorage()},
        {"VARCURRENCYSUMM", in.Paid.toDouble()},
        {"VARDiscount", check.ActiveNakladNacenka},
        {"VARDiscountWithSummary", check.ActiveNakladNacenkaWithSummary},
        {"VARDiscountIsLiveNeed", check.ActiveNakladNacenkaIsLiveneed},
        {"VARDiscountMG", check.ActiveNakladNacenkaMG},
        {"VARDiscountMGIsLiveNeed", check.ActiveNakladNacenkaMGIsLiveneed},
        {"VARDiscountIsLiveNeedMG", check.ActiveNakladNacenkaMGIsLiveneed},
        {"VARClientName", in.ClientName},
        {"VARClientID", pay ? pay->Modes().ClientId : 0},
        {"VarReceptSeria", in.ReceptSeria},
        {"VarReceptNumber", in.ReceptNumber},
        {"VarReceptDate", in.ReceptDate}};
    for (const auto& [name, value] : values)
        manager.SetVariable(QString::fromLatin1(name), value);
    manager.Execute(0);
}
