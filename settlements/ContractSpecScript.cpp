/*
 * Offers eight price lookups to scripts and serves them all through one handler. The constructor
 * puts each declaration together from a head, the shared parameters and a result type; CallMethod
 * takes the called name apart to choose the side, the kind of lookup and the kind of result. A
 * function added to the table therefore also has to fit the name pattern in CallMethod.
 */
#include "settlements/ContractSpecScript.h"

#include "datamodule/DBMainUnit.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"
#include "settlements/ContractSpecPrice.h"

#include <QDate>
#include <QRegularExpression>

using namespace fsargs;

namespace contractSpecScript {
namespace {

// Closes the parenthesis that each head opens. The order matters: CallMethod reads these as
// parameters 1 to 3, after the contract or counterparty id at 0.
const QString args = QStringLiteral("ID_GOODS :int64; ID_PRODUCERS :int64; BARCODE :string)");

} // namespace
} // namespace contractSpecScript

TFunctions_ContractSpec::TFunctions_ContractSpec(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TFunctions_ContractSpec::CallMethod);
    const QString category = QStringLiteral("Ostrel");
    const struct { const char* head; const char* result; const char* description; } items[] = {
        {"function GetOutPriceFromSpecByContract(ID_CONTRACT: int64; ", " :Currency",
         "Находим цену в спецификации с покупателями для контракта ID_CONTRACT"},
        {"function GetInPriceFromSpecByContract(ID_CONTRACT: int64; ", " :Currency",
         "Находим цену в спецификации с поставщиками для контракта ID_CONTRACT"},
        {"function GetOutPriceIDFromSpecByContract(ID_CONTRACT: int64; ", " :int64",
         "Находим ID строки спецификации с покупателями для контракта ID_CONTRACT"},
        {"function GetInPriceIDFromSpecByContract(ID_CONTRACT: int64; ", " :int64",
         "Находим ID строки спецификации с поставщиками для контракта ID_CONTRACT"},
        {"function GetOutPriceFromSpecByOrg(ID_ORGS :int64; ", " :currency",
         "Находим цену во всех активных договорах для покупателя ID_ORGS"},
        {"function GetInPriceFromSpecByOrg(ID_ORGS :int64; ", " :currency",
         "Находим цену во всех активных договорах для поставщика ID_ORGS"},
        {"function GetOutPriceIDFromSpecByOrg(ID_ORGS :int64; ", " :int64",
         "Находим ID строки спецификации во всех активных договорах для покупателя ID_ORGS"},
        {"function GetInPriceIDFromSpecByOrg(ID_ORGS :int64; ", " :int64",
         "Находим ID строки спецификации во всех активных договорах для поставщика ID_ORGS"},
    };
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.head) + contractSpecScript::args + QString::fromUtf8(item.result), call, category,
                           QString::fromUtf8(item.description));
}

QVariant TFunctions_ContractSpec::CallMethod(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& P)
{
    // GET<IN|OUT>PRICE[ID]FROMSPECBY<CONTRACT|ORG>
    static const QRegularExpression name(QStringLiteral("^GET(IN|OUT)PRICE(ID)?FROMSPECBY(CONTRACT|ORG)$"));
    // The pattern is case-sensitive, so the name has to arrive in upper case.
    // GETOUTPRICEIDFROMSPECBYORG, for example, captures OUT, ID and ORG: the client side, a line
    // id as the result, and a search across the counterparty's contracts.
    const QRegularExpressionMatch m = name.match(M);
    // An unknown name or an absent data module gives the script a null value, not an exception.
    if (!m.hasMatch() || !DM)
        return QVariant::fromValue(nullptr);
    const TContractSide side = m.captured(1) == u"OUT" ? TContractSide::Out : TContractSide::In;
    const TSpecPriceAnswer a =
        m.captured(3) == u"CONTRACT"
            ? GetPriceFromSpecByContract(DM->FibDB(), side, Int64(P, 0), Int64(P, 1), Int64(P, 2), Str(P, 3))
            : GetPriceFromSpecByOrg(DM->FibDB(), side, Int64(P, 0), Int64(P, 1), Int64(P, 2), Str(P, 3),
                                    QDate::currentDate());
    // The id is 0 when no line matched, so the ID functions let a script tell a missing line from
    // a found one.
    if (!m.captured(2).isEmpty())
        return QVariant::fromValue<qint64>(a.id);
    return QVariant::fromValue(a.price);
}
