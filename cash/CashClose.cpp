// Closing a check: validation, printing, storing the printed part and the next check.
#include "cash/CashClose.h"

#include "cash/CashCloseSteps.h"
#include "cash/CashCloseStore.h"
#include "cash/CashDevice.h"
#include "cash/CashEgais.h"
#include "cash/CashGisMT.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashPrint.h"
#include "cash/CashPrintState.h"
#include "cash/CashReserveJournal.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashSession.h"
#include "cash/CashSounds.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbDatabase.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>

namespace {

// Ends the close without a message of its own (the step showed one).
struct TCloseStop
{
};

void closeStop(const QString& Log)
{
    if (!Log.isEmpty())
        SaveCashLogAdd(Log);
    throw TCloseStop();
}

void closeError(const QString& Text, const QString& Header, int Sec, const QString& Log)
{
    CreateHint(Text, Header, Sec, mtError);
    closeStop(Log);
}

int closePayType(TTypeClose Type)
{
    switch (Type) {
    case TTypeClose::tcNal: return 1;
    case TTypeClose::tcKredit: return 2;
    case TTypeClose::tcBeznal: return 3;
    case TTypeClose::tcSert: return 4;
    }
    return 0;
}

int closeClientType(TClientMode Mode)
{
    switch (Mode) {
    case TClientMode::cmNone: return 0;
    case TClientMode::cmDiskont: return 1;
    case TClientMode::cmDiskont1: return 2;
    case TClientMode::cmPension: return 3;
    case TClientMode::cmVIP: return 4;
    case TClientMode::cmInsurance: return 5;
    case TClientMode::cmPreq: return 6;
    }
    return 0;
}

// A connection of its own for storing, as the current user.
std::unique_ptr<TFbDatabase> closeConnection()
{
    TDBLoginParams login;
    if (!GetDataModuleLoginParams(login))
        throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(login.DatabaseName);
    db->setUserName(login.UserName);
    db->setPassword(login.Password);
    db->setRole(login.Role);
    if (!login.CharSet.isEmpty())
        db->setCharSet(login.CharSet);
    db->setSqlDialect(3);
    db->connect();
    if (login.IDDBUsers != 0)
        FibSetContextParams(db.get(), TFBContextSpace::csSession, QStringLiteral("ID_DB_USERS"),
                            QString::number(login.IDDBUsers));
    return db;
}

} // namespace

TCashCloser::TCashCloser(TCashForm& Form) : QObject(&Form), F(Form)
{
    setObjectName(QStringLiteral("CashCloser"));
    F.SetCheckCloser(this);
    // A closed check takes its sale header with it.
    connect(&F, &TCashForm::checkClosed, this, [this] { TCashSaleHeader::Delete(HeaderFileName()); });
    connect(&F, &TCashForm::created, this, [this] {
        try {
            StoreInterrupted();
        } catch (const std::exception& e) {
            CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении чека розницы!"), -1, mtError);
            SaveCashLogAdd(QStringLiteral("Save: Общая ошибка при сохранении чека розницы: ") + ExceptionMessage(e));
        }
    });
}

TCashCloser::~TCashCloser()
{
    FStoreCache.reset();
    F.SetCheckCloser(nullptr);
}

TCashCloser* TCashCloser::Of(const TCashForm& Form)
{
    return Form.findChild<TCashCloser*>(QStringLiteral("CashCloser"), Qt::FindDirectChildrenOnly);
}

TFbDatabase& TCashCloser::StoreDB()
{
    if (!FStoreDB || !FStoreDB->connected()) {
        FStoreCache.reset();
        FStoreDB = closeConnection();
        FStoreCache = std::make_unique<TCashStoreCache>(*FStoreDB);
    }
    return *FStoreDB;
}

QString TCashCloser::HeaderFileName() const
{
    return TCashSaleHeader::FileNameFor(F.Session()->FileName());
}

TCashSaleHeader TCashCloser::MakeHeader() const
{
    TCashSaleHeader h;
    TCashDocParams& p = h.Params;
    TCashCheck& check = *F.Check();
    p.STORAGE = F.CurrStorage();
    if (TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(F)) {
        const TCashModes& modes = pay->Modes();
        p.DOCREASON = modes.GetOsnov();
        p.PAYTYPE = closePayType(modes.PayType);
        p.CLIENTTYPE = closeClientType(modes.Mode);
    }
    const TkmRefElement* client = GetElement(F.EditAgent, false);
    p.ID_ORG_TO = client ? client->IDInt() : 0;
    p.NAME_ORG_TO = F.EditAgent ? F.EditAgent->text() : QString();
    p.MARGINPERCENT = check.ActiveNakladNacenka;
    p.MARGINWITHSUMMARY = check.ActiveNakladNacenkaWithSummary;
    p.ADDINFO = F.EditAddInfo->text();
    p.INFOPREQ = F.EditInfoPreq->text();
    p.EMAIL = F.EditEMail->text();
    p.EGAISSIGN = F.FEgaisSign;
    p.EGAISURL = F.FEgaisURL;
    p.EGAISCHEQUEDATA = F.FEgaisChequeDAta;
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user)
        p.ID_DB_USER = user->GetID();
    p.DSC_CP_T_ID_GENERATED = check.FDSC_CP_T_ID_GENERATED;
    p.DSC_CP_GUID_GENERATED = check.FDSC_CP_GUID_GENERATED;
    p.DSC_CP_ID_USED = check.FDSC_CP_ID_USED;
    p.RECEPT_SERIA = F.EditReceptSeria->text().trimmed();
    p.RECEPT_NUMBER = F.EditReceptNumber->text().trimmed();
    if (F.PanelRecept->isVisible())
        p.RECEPT_DATE = F.EditReceptDate->date();
    p.ID_PAYMENT = check.FID_Payment;
    h.Divided = check.FCurrDivideCash;
    TMyDBIniFile shared(nullptr, DM->FibDB());
    h.DisabledFixOsn = GetIsDisabledFixOsn(shared, F);
    return h;
}

void TCashCloser::WriteJournal(int Level, bool Raise)
{
    if (AppIniFile().GetCheckRosnJournal() != Level)
        return;
    const QString header = QStringLiteral("Резервный журнал (%1)").arg(Level);
    // Level 3 is written as a part of storing.
    const QString prefix = Level == 3 ? QStringLiteral("Save:") : QString();
    SaveCashLogAdd(Level == 3 ? QStringLiteral("Save:резервный журнал (3)") : header);
    try {
        TCashCheck& check = *F.Check();
        WriteRosnJournal(RosnJournalRecordsOfRows(*check.TaThis(), F.CurrStorage(), 0, check.ActiveNakladNacenka,
                                                  check.ActiveNakladNacenkaWithSummary));
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), header, 10, mtError);
        SaveCashLogAdd(prefix + ExceptionMessage(e));
        if (Raise)
            throw TCloseStop();
    }
}

bool TCashCloser::Validate()
{
    TCashCheck& check = *F.Check();
    TClientDataSet* rows = check.TaThis();
    TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(F);
    SaveCashLogAdd(QStringLiteral("Проверка скидок"));
    if (pay && !pay->Pricing().CheckDiscountAllowed(true, true, check.FDSC_CP_ID_USED, DM->FibDB()))
        closeStop(QStringLiteral("Проверка скидок не пройдена"));
    SaveCashLogAdd(QStringLiteral("Проверка модификаторов"));
    if (pay && !pay->CheckModificatorsEnabled(true))
        closeStop(QStringLiteral("Проверка модификаторов не пройдена"));
    if (F.PanelRecept->isVisible()) {
        const auto recept = [](bool Missing, const QString& Text) {
            if (Missing) {
                CreateHint(Text, QStringLiteral(" "), -1, mtWarning);
                closeStop(Text);
            }
        };
        recept(F.EditReceptSeria->text().trimmed().isEmpty(), QStringLiteral("Не указана серия в обязательном рецепте"));
        recept(F.EditReceptNumber->text().trimmed().isEmpty(), QStringLiteral("Не указан номер в обязательном рецепте"));
        recept(!F.EditReceptDate->date().isValid(), QStringLiteral("Не указана дата в обязательном рецепте"));
    }
    if (!F.EditInfoPreq->text().isEmpty() && check.FDSC_CP_ID_USED != 0) {
        const QString t = QStringLiteral("Нельзя использовать купон на скидку для заявок");
        CreateHint(t, QStringLiteral(" "), -1, mtWarning);
        closeStop(t);
    }
    if (F.CurrStorage() == 0)
        closeError(QStringLiteral("Склад по-умолчанию не указан, сохранение чека будет невозможно"),
                   QStringLiteral("Ошибка сохранения"), 10, QStringLiteral("Склад по-умолчанию не указан"));

    SaveCashLogAdd(QStringLiteral("Проверка атрибутов"));
    rows->First();
    while (!rows->Eof()) {
        const TField* goods = rows->FieldByName(QStringLiteral("ID_GOODS"));
        const TField* quantity = rows->FieldByName(QStringLiteral("QUANTITY"));
        const bool noGoods = goods->IsNull() || goods->AsLargeInt() == 0;
        const bool noQuantity = quantity->IsNull() || quantity->AsLargeInt() == 0;
        if (noGoods && noQuantity) {
            rows->Delete();
            continue;
        }
        if (noGoods) {
            CreateHint(QStringLiteral("Удалите из чека строки с неверными кодами товара! Возможно, пустые строки?"),
                       QStringLiteral(" "), -1, mtError);
            closeStop(QStringLiteral("Некоторые позиции в чеке имеют неверный код товара! Возможно, пустые строки?"));
        }
        if (noQuantity) {
            CreateHint(QStringLiteral("Удалите из чека строки с нулевыми количествами! Пустое количество или пустые строки"),
                       QStringLiteral(" "), -1, mtError);
            closeStop(QStringLiteral("Некоторые позиции в чеке имеют неверное количество! Пустое количество или пустые строки?"));
        }
        if (rows->FieldByName(QStringLiteral("NeedMark"))->AsBoolean() &&
            rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString().isEmpty() &&
            rows->FieldByName(QStringLiteral("MARKS_SGTIN"))->AsString().isEmpty()) {
            const QString t = QStringLiteral("Не на все позиции введены марки!");
            CreateHint(t, QStringLiteral(" "), -1, mtError);
            closeStop(t);
        }
        rows->Next();
    }
    rows->First();
    if (rows->RecordCount() == 0)
        closeStop(QStringLiteral("Чек пуст!"));
    TCashRowFillFeature* fill = TCashRowFillFeature::Of(F);
    if (fill && !fill->Fill().CheckOstat())
        closeStop(QString());

    const Currency paid = F.PaidSum();
    if (paid == Currency() && F.ActionSert && F.ActionSert->isChecked())
        closeError(QStringLiteral("Сумма \"получено\" не указана, операция остановлена"), QStringLiteral(" "), 5,
                   QStringLiteral("Сумма \"получено\" не указано"));
    TMyDBIniFile shared(nullptr, DM->FibDB());
    FTotal = F.ShowSummaWithNalog(FDiscount, true, QString());
    if (paid > Currency() && paid < FTotal) {
        if (!CashCloseShortPayment(F, shared, paid, FTotal))
            closeStop(QString());
        // The divided rows go to the unsaved-check file before anything is printed.
        check.SaveCheckToTempFile();
    }
    if (!CashCloseMessages(F, shared))
        closeStop(QString());
    if (fill) {
        for (int i = 0; i < rows->RowCount(); ++i) {
            QString info, name;
            {
                const TDataSet::TRowScope row(rows, i);
                info = rows->FieldByName(QStringLiteral("info_preq"))->AsString();
                name = rows->FieldByName(QStringLiteral("NAME"))->AsString();
            }
            if (!fill->Fill().CheckInfoPreq(info, name, true))
                closeStop(QStringLiteral("Остановлено по проверкам заявок"));
        }
    }
    return true;
}

bool TCashCloser::CloseCheck()
{
    if (FClosing || !F.ActionNew->isEnabled() || !F.Check()->IsOpen())
        return false;
    FClosing = true;
    F.ActionNew->setEnabled(false);
    if (F.Grid)
        F.Grid->setEnabled(false);
    TCashCheck& check = *F.Check();
    check.FDSC_CP_GUID_GENERATED.clear();
    check.FDSC_CP_T_ID_GENERATED = 0;
    bool stored = false;
    try {
        SaveCashLogAdd(QStringLiteral("Старт"));
        TClientDataSet* rows = check.TaThis();
        if (rows->State() == dsEdit || rows->State() == dsInsert)
            rows->Post();
        Validate();
        SaveCashLogAdd(QStringLiteral("Проверка разрешительного режима"));
        if (!CashCheckGisMTMarks(F, false))
            closeStop(QStringLiteral("Остановлено по проверке разрешительного режима"));
        CashEgaisClearAnswer(F);
        F.FEgaisChequeDAta.clear();
        {
            TMyDBIniFile shared(nullptr, DM->FibDB());
            if (!CashCloseAlcoholHours(F, shared))
                closeStop(QString());
        }
        TCashSaleHeader header = MakeHeader();
        CashCloseIssueCoupon(F, FTotal, header.Params.DOCREASON);
        header.Params.DSC_CP_T_ID_GENERATED = check.FDSC_CP_T_ID_GENERATED;
        header.Params.DSC_CP_GUID_GENERATED = check.FDSC_CP_GUID_GENERATED;
        WriteJournal(5, true);
        header.Save(HeaderFileName());
        const bool autonomous = F.CashAutonomous();
        // The EGAIS cheque of a check with alcohol goes before the print, with the register's numbers.
        TCashEgaisCheque egais;
        const bool withEgais = CashEgaisChequeNeeded(F);
        if (withEgais) {
            egais.ChequeTime = QDateTime::currentDateTime();
            TCashAnswer numbers;
            if (!GetCashSerialNumberAndSession(autonomous, numbers))
                closeError(QStringLiteral("Не получены номер кассы и смены"),
                           QStringLiteral("Ошибка при работе с модулем ЕГАИС (номер сессии)"), 10,
                           QStringLiteral("Ошибка при работе с модулем ЕГАИС (номер сессии): "));
            egais.Kassa = numbers.SerialNumber;
            egais.Shift = numbers.Session;
            egais.Number = numbers.NumberDoc;
            if (!CashEgaisSendSale(F, egais))
                closeStop(QStringLiteral("Чек ЕГАИС не сохранен"));
            // The answer is stored with the sale, also by a store after a restart.
            header.Params.EGAISSIGN = egais.Sign;
            header.Params.EGAISURL = egais.Url;
            header.Params.EGAISCHEQUEDATA = egais.ChequeData;
            header.Save(HeaderFileName());
        }
        if (!autonomous) {
            SaveCashLogAdd(QStringLiteral("Печать чека"));
            ICashCheckPrinter* printer = Registered<ICashCheckPrinter>();
            if (!printer || !printer->PrintCash(F)) {
                SaveCashLogAdd(QStringLiteral("Печать чека завершилась ошибкой"));
                if (withEgais)
                    CashEgaisSendReturn(F, egais);
                closeStop(QStringLiteral("Печать чека завершилась ошибкой"));
            }
            SaveCashLogAdd(QStringLiteral("Печать чека завершена успешно."));
        }
        if (withEgais) {
            CashEgaisKeepAnswer(F, egais);
            if (!autonomous && !egais.Url.isEmpty()) {
                try {
                    EgaisPrintBarcode(F, GetMainCashDevice());
                } catch (const std::exception& e) {
                    CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при печати QR-чека"), 10, mtWarning);
                    SaveCashLogAdd(QStringLiteral("Ошибка:") + ExceptionMessage(e));
                }
            }
        }
        if (!autonomous)
            CashClosePrintCoupon(F);
        WriteJournal(4, false);
        SaveCashLogAdd(QStringLiteral("Сохранение в базе"));
        stored = StorePrinted(header, autonomous);
        if (!stored)
            SaveCashLogAdd(QStringLiteral("Не сохранено"));
    } catch (const TCloseStop&) {
        // The step has shown and logged why.
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении чека"), -1, mtError);
        SaveCashLogAdd(QStringLiteral("Ошибка при сохранении чека: ") + ExceptionMessage(e));
    }
    F.ActionNew->setEnabled(true);
    if (F.Grid) {
        F.Grid->setEnabled(true);
        F.Grid->setFocus();
    }
    check.FDSC_CP_GUID_GENERATED.clear();
    check.FDSC_CP_T_ID_GENERATED = 0;
    check.FDSC_CP_ID_USED = 0;
    FClosing = false;
    // The notices of the time of day: the discount in force and the alcohol sale hours.
    if (DM)
        DM->Discounts().CheckSkidkiChanges();
    if (TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(F))
        pay->CheckEgaisTradeTime();
    return stored;
}

bool TCashCloser::StorePrinted(const TCashSaleHeader& Header, bool AllRows)
{
    TCashCheck& check = *F.Check();
    const TCashPrintState state = CashPrintStateOf(F);
    TMyDBIniFile shared(nullptr, DM->FibDB());
    TCashStoreOptions options;
    options.CheckGuid = CashCheckGuid(F);
    options.EgaisRtl = shared.GetEgaisRTL();
    options.RosnJournal = AppIniFile().GetCheckRosnJournal();
    TCashPrintedStore r;
    try {
        ++F.FInvoiceSaving;
        SaveCashLogAdd(QStringLiteral("Save:Старт"));
        WriteJournal(3, false);
        r = StorePrintedRows(StoreDB(), check, Header, state, AllRows, shared.GetRosnDivideByOsn(), options,
                             FStoreCache.get());
        --F.FInvoiceSaving;
    } catch (const std::exception& e) {
        --F.FInvoiceSaving;
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении чека розницы!"), -1, mtError);
        SaveCashLogAdd(QStringLiteral("Save: Общая ошибка при сохранении чека розницы: ") + ExceptionMessage(e));
        return false;
    }
    if (r.Nothing)
        return false;
    if (!r.Stored.Invoices.isEmpty())
        check.FID_INVOICE = r.Stored.Invoices.last();
    if (!DM->Stock().SetGoodsBalances({}, r.Stored.Invoices, true, nullptr))
        CreateHint(QStringLiteral("Не все остатки были изменены. Они изменятся позже."), QStringLiteral(" "), -1, mtWarning);
    QueueRefreshBalancesGoods();
    SaveCashLogAdd(QStringLiteral("Save:Завершено"));
    if (r.Rows.size() < check.RowCount()) {
        // Groups the register did not print stay open for the next close, as a sale of their own.
        DeleteCheckRows(check, r.Rows);
        TCashPrintState rest = CashPrintStateOf(F);
        for (const TCashGroupState& g : rest.PrintedGroups())
            rest.Remove(g.Basis, g.TaxType, g.Rows);
        rest.CheckGuid.clear();
        rest.Save(CashPrintStateFileName(F));
        CreateHint(QStringLiteral("Напечатанная часть чека сохранена, остальное осталось в чеке"), QStringLiteral(" "), 10,
                   mtWarning);
        return false;
    }
    CashCloseAfterStore(F, Header, FTotal, FDiscount);
    SaveCashLogAdd(QStringLiteral("Финиш"));
    CashSpeakCheckStored(F, FTotal);
    NewCheck();
    return true;
}

void TCashCloser::NewCheck()
{
    F.StopRestoreCashSession = false;
    F.Session()->Delete();
    F.CloseNaklad();
    TCashCheck& check = *F.Check();
    F.FEgaisSign.clear();
    F.FEgaisURL.clear();
    F.FEgaisChequeDAta.clear();
    check.ResetMarkups();
    check.ResetAdvOsnov();
    check.FCAshMessagesAutoChecked = false;
    check.FID_IN_INVOICE = 0;
    check.FID_INVOICE = 0;
    check.FCurrDivideCash = false;
    check.FID_Payment = 0;
    check.FSummary_Payment = Currency();
    check.FSummary_Payment_Balance = Currency();
    check.FIsPrepayment = false;
    F.ApplyBaseDiscount();
    const TScopedValue<bool> noOffer(F.StopRestoreCashSession, true);
    F.OpenNaklad();
}

bool TCashCloser::StoreInterrupted()
{
    TCashSaleHeader header;
    if (!TCashSaleHeader::Load(HeaderFileName(), header))
        return false;
    TCashPrintState state = CashPrintStateOf(F);
    if (state.PrintedGroups().isEmpty())
        return false;
    SaveCashLogAdd(QStringLiteral("Сохранение напечатанного чека прошлой сессии"));
    TCashCheck rows;
    F.Session()->Restore(rows);
    TMyDBIniFile shared(nullptr, DM->FibDB());
    TCashStoreOptions options;
    options.CheckGuid = state.CheckGuid;
    options.EgaisRtl = shared.GetEgaisRTL();
    options.RosnJournal = AppIniFile().GetCheckRosnJournal();
    const TCashPrintedStore r = StorePrintedRows(StoreDB(), rows, header, state, false, shared.GetRosnDivideByOsn(), options,
                                                 FStoreCache.get());
    if (r.Nothing)
        return false;
    DM->Stock().SetGoodsBalances({}, r.Stored.Invoices, true, nullptr);
    DeleteCheckRows(rows, r.Rows);
    if (rows.RowCount() == 0) {
        F.Session()->Delete();
        ClearCashPrintState(F);
        TCashSaleHeader::Delete(HeaderFileName());
    } else {
        // The rest is offered by the next new check, with the kept card receipt.
        F.Session()->Save(rows.TaThis());
        for (const TCashGroupState& g : state.PrintedGroups())
            state.Remove(g.Basis, g.TaxType, g.Rows);
        state.CheckGuid.clear();
        state.Save(CashPrintStateFileName(F));
    }
    SaveCashLogAdd(QStringLiteral("Save:Завершено"));
    return true;
}

void RegisterCashCloseFeature()
{
    static const bool registered = [] {
        RegisterCashFormFeature(960, [](TCashForm& Form) -> QObject* {
            if (!DM || !DM->FibDB())
                return nullptr;
            return new TCashCloser(Form);
        });
        return true;
    }();
    Q_UNUSED(registered);
}
