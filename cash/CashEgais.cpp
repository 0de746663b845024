/*
 * Connects a check to the EGAIS module: decides whether a cheque must be sent, sends the sale or
 * its return through the registered sender, and prints the answer with a script. The answer is
 * kept in a structure of its own, and the print-out reads it from the check's inputs, so it must
 * be stored there before printing. Sending reports failure by returning false, after showing and
 * logging the text, while the print-out throws.
 */
#include "cash/CashEgais.h"

#include "cash/CashCloseResult.h"
#include "cash/CashDevice.h"
#include "cash/CashGisMT.h"
#include "cash/CashCheck.h"
#include "cash/CashHooks.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/DataSet.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QRegularExpression>
#include <QSet>

namespace cashEgais {
namespace {

// Blank entries vanish, blanks around an entry are trimmed and repeats collapse, so "1; 2,,2"
// gives the set of "1" and "2".
QSet<QString> entries(const QString& List)
{
    QSet<QString> r;
    for (const QString& s : List.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            r.insert(s.trimmed());
    return r;
}

// False without the settings file, so no cheque is then considered necessary.
bool rtl(TDM& Dm)
{
    return Dm.Ini() && TMyDBIniFile(nullptr, *Dm.Ini()).GetEgaisRTL();
}

// A missing sender is reported through ResultText like a failed sending, so callers have one
// failure path.
bool sendCheque(TCashCheck& Check, bool IsReturn, TCashEgaisCheque& Cheque)
{
    ICashEgaisCheques* sender = Registered<ICashEgaisCheques>();
    if (!sender) {
        Cheque.ResultText = QStringLiteral("Ошибка: модуль ЕГАИС не подключен");
        return false;
    }
    return sender->SendCheque(Check.TaThis(), IsReturn, Check.CurrStorage, Cheque);
}

} // namespace
} // namespace cashEgais

// Counts check rows, not units: one row with quantity 5 adds 1. A closed dataset gives 0.
int GoodsEgaisCnt(TDM& Dm, TCashCheck& Check, bool WithBeer)
{
    TDataSet* rows = Check.TaThis();
    if (!rows || !rows->Active())
        return 0;
    TField* goods = rows->FieldByName(QStringLiteral("ID_GOODS"));
    int count = 0;
    // Walks by row index with a scope per row; the goods field is looked up once and read again
    // inside each scope.
    for (int row = 0; row < rows->RowCount(); ++row) {
        const TDataSet::TRowScope at(rows, row);
        const qint64 id = goods->AsLargeInt();
        if (Dm.Marks().IDGOODSInFilterEGAIS(id) || (WithBeer && Dm.Marks().IDGOODSInFilterEGAISBEER(id)))
            ++count;
    }
    return count;
}

// Takes the first device group whose list shares an entry with the filter: "1;2" matches the
// filter "2,5" through "2". An empty filter shares nothing with any group and gives -1.
int GetEgaisDeviceNumber(TDM& Dm)
{
    if (!Dm.Ini())
        return -1;
    const QSet<QString> filter = cashEgais::entries(TMyDBIniFile(nullptr, *Dm.Ini()).GetFilterNNEgais());
    TAppIniFile& ini = AppIniFile();
    const int groups = ini.CashDeviceGroupCount();
    for (int i = 0; i < groups; ++i)
        if (cashEgais::entries(ini.GetCashCheckDeviceGroup(i)).intersects(filter))
            return ini.GetcashDeviceGroup(i);
    return -1;
}

// Does nothing when the check runs with KassaOff or no script file is set. Compile and run errors
// are thrown to the caller.
void EgaisPrintBarcode(TDM& Dm, TCashCheck& Check, const QVariant& MainDevice)
{
    const QString file = AppIniFile().GetEgaisQRPrintScript();
    if (Check.Inputs.KassaOff || file.trimmed().isEmpty())
        return;
    const TCashEgaisAnswer& egais = Check.Inputs.Egais;
    const QString str = QStringLiteral("string"), integer = QStringLiteral("integer");
    // One list of name, type and value feeds the names given to the kept script, the declarations
    // before compiling and the values set after it, so a new variable is added only here.
    const QList<std::tuple<QString, QString, QVariant>> vars{
        {QStringLiteral("VarDevice"), QStringLiteral("variant"), MainDevice},
        {QStringLiteral("VARDeviceNumber"), integer, GetEgaisDeviceNumber(Dm)},
        {QStringLiteral("VAREgaisSign"), str, egais.Sign},
        {QStringLiteral("VarEgaisChequeData"), str, egais.ChequeData},
        {QStringLiteral("VAREgaisURL"), str, egais.URL},
        {QStringLiteral("VARID_STorage"), integer, Check.CurrStorage},
        {QStringLiteral("VARCashSerialNumber"), str, egais.CashSerialNumber},
        {QStringLiteral("VARCashSession"), str, egais.CashSession},
        {QStringLiteral("VARDateTime"), QStringLiteral("tdatetime"), egais.DT},
        {QStringLiteral("VARNumberDoc"), integer, egais.CashNumberDoc}};
    QStringList names{QStringLiteral("Dataset")};
    for (const auto& v : vars)
        names << std::get<0>(v);
    // The kept object loads the file again for each print-out, with the check rows as Dataset.
    TMyFastScript* script = GetCashHookScript(TCashHook::EgaisQRPrint, file, names);
    // Clears what the kept object still holds from the previous print-out before the file is
    // loaded again.
    script->Clear();
    script->LoadFromFile(file);
    script->AddObject(QStringLiteral("Dataset"), Check.TaThis());
    // Declared with their types before Compile, so that the script's text can refer to them.
    for (const auto& [name, type, value] : vars)
        script->SetVariable(name, type, value);
    if (!script->Compile())
        script->RaiseErrorStr();
    // The values again on the compiled program (a kept object may hold the last print-out's).
    for (const auto& [name, type, value] : vars)
        script->SetVariable(name, value);
    script->Execute();
    if (!script->ErrorMsg.isEmpty())
        throw Exception(script->ErrorMsg);
}

// The setting is tested first, so rows are not counted when it is off. Beer alone does not call
// for a cheque here.
bool CashEgaisChequeNeeded(TDM& Dm, TCashCheck& Check)
{
    return cashEgais::rtl(Dm) && GoodsEgaisCnt(Dm, Check, false) > 0;
}

// On success Cheque is left as the sender filled it; on failure its ResultText goes both to the
// notices and to the cash log.
bool CashEgaisSendSale(TCashCheck& Check, TCashEgaisCheque& Cheque, QList<TCashNotice>* Notices)
{
    if (cashEgais::sendCheque(Check, false, Cheque))
        return true;
    CashTell(Notices, Cheque.ResultText, QStringLiteral("Ошибка при работе с модулем ЕГАИС (сохранение чека)"), 10, mtError);
    SaveCashLogAdd(QStringLiteral("Ошибка при работе с модулем ЕГАИС (сохранение чека): ") + Cheque.ResultText);
    return false;
}

bool CashEgaisSendReturn(TCashCheck& Check, const TCashEgaisCheque& Sale, QList<TCashNotice>* Notices)
{
    // Only what identifies the sale is copied: register, shift, number and time. The sender writes
    // its answer into this local cheque, so Sale keeps the data of the original sending.
    TCashEgaisCheque back;
    back.Kassa = Sale.Kassa;
    back.Shift = Sale.Shift;
    back.Number = Sale.Number;
    back.ChequeTime = Sale.ChequeTime;
    if (cashEgais::sendCheque(Check, true, back))
        return true;
    CashTell(Notices, back.ResultText, QStringLiteral("Ошибка при работе с модулем ЕГАИС"), 10, mtError);
    SaveCashLogAdd(QStringLiteral("Ошибка при работе с модулем ЕГАИС (отмена чека(1)): ") + back.ResultText);
    return false;
}

// The two structures name the same things differently: Kassa becomes CashSerialNumber, Shift
// becomes CashSession and Number becomes CashNumberDoc. ResultText is not kept.
void CashEgaisKeepAnswer(TCashEgaisAnswer& Answer, const TCashEgaisCheque& Cheque)
{
    Answer.Sign = Cheque.Sign;
    Answer.URL = Cheque.Url;
    Answer.DT = Cheque.ChequeTime;
    Answer.CashNumberDoc = Cheque.Number;
    Answer.CashSerialNumber = Cheque.Kassa;
    Answer.CashSession = Cheque.Shift;
    Answer.ChequeData = Cheque.ChequeData;
}

void CashEgaisClearAnswer(TCashEgaisAnswer& Answer)
{
    // Assigning a fresh object resets every field, including any added later that a field-by-field
    // reset would miss.
    Answer = TCashEgaisAnswer();
}
