// The cash window's creation steps, its settings read at creation and written at destruction,
// the storage, the discount by the hour, the rounding of a new check and the status texts.
#include "cash/CashUnit.h"

#include "cash/CashRowsGrid.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString cusSection = QStringLiteral("TCashForm");

// The shared settings of the data module's connection; nullptr without a data module.
std::unique_ptr<TMyDBIniFile> cusShared()
{
    if (!DM || !DM->FibDB())
        return nullptr;
    return std::make_unique<TMyDBIniFile>(nullptr, DM->FibDB());
}

// A date-time number as text; a text that is no number counts as 0.
double cusDateTimeNumber(const QString& Text)
{
    double v = 0;
    return TryStrToFloat(Text.trimmed(), v) ? v : 0.0;
}

void cusSetFontSize(QWidget* w, int size)
{
    if (size <= 0)
        return;
    QFont f = w->font();
    f.setPointSize(size);
    w->setFont(f);
}

} // namespace

void TCashForm::FormCreate()
{
    FCheck->ResetMarkups();
    FCheck->ResetAdvOsnov();
    if (DM)
        FReadTransaction = DM->CreateTransaction(this, false, false);
    if (auto shared = cusShared(); shared && shared->ReadInteger(QStringLiteral("gismt"), QStringLiteral("check_method"), 0) <= 0)
        SetGisMTActive(false);
    InitComboEdit<tr7RefElementOrgs>(EditAgent, QStringLiteral("FilterIsOutOrgs"), [this](TkmRefElement* el) {
        if (!FCheck->UserViborEventDisabled() && el)
            emit clientChosen(el->IDInt());
    });
    CanRefreshSumma = true;
    try {
        ReadSettings();
    } catch (...) {
        CreateHint(QStringLiteral("Ошибка: ") + CurrentExceptionMessage(), QStringLiteral(" "), 10, mtError);
    }
    emit created();
}

void TCashForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    const int delay = ini.GetRosnSummaDelay();
    if (delay < 0)
        throw Exception(QStringLiteral("Неверное значение задержки очистки суммы: %1").arg(delay));
    TimerClearSumma->setInterval(delay * 1000);
    if (delay > 0)
        TimerClearSumma->start();
    else
        TimerClearSumma->stop();
    IsVozvrat = false;
    SetIncPanelSummarySizes(ini.ReadInteger(cusSection, QStringLiteral("incpanelsummarysizes1"), 2));
    F3Alternative = ini.GetF3Alternative();
    auto shared = cusShared();
    if (shared) {
        const std::pair<QAction*, const char*> captions[] = {
            {ActionNal, "Default"},         {ActionBeznal, "BN"},         {ActionKredit, "BN1"},
            {ActionSert, "SERT"},           {ActionDiskont, "DISKONT"},   {ActionDiskont1, "DISKONT1"},
            {ActionPension, "PENSION"},     {ActionVip, "VIP"},           {ActionInsurance, "INSURANCE"},
            {ActionPreq, "PREQ"}};
        for (const auto& [action, key] : captions) {
            const QString caption = shared->GetCashBtnCaption(QString::fromLatin1(key));
            if (!caption.isEmpty())
                action->setText(caption);
        }
    }
    FCheck->ResetMarkups();
    RegisterCashGridRules(Grid);
    ConnectCashCellParams(Grid, [this] {
        TCashCellContext c;
        c.Today = Now().date();
        c.ShelfLifeDays = AppIniFile().GetColorShelfLifeDaysC();
        return c;
    });
    ApplyDiscountByHour();
    FCheck->ActiveNakladPartialDiscount =
        shared && shared->ReadBool(QStringLiteral("common"), QStringLiteral("checkpartialdiscount"), false);

    // The register switch follows another open cash window.
    TCashForm* other = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<TCashForm*>(w); f && f != this && f->isVisible())
            other = f;
    CheckNotKassa->setChecked(other ? other->CheckNotKassa->isChecked()
                                    : ini.ReadBool(cusSection, QStringLiteral("CheckNotKassa"), true));
    CheckNotCards->setChecked(CheckNotKassa->isChecked() || ini.GetRTLCreditCardScript().isEmpty());
    CheckNotKassa->setEnabled(Access(QStringLiteral("OPER:CASH_INVOICES:CASH_DISABLE")));
    SpButtonDoCash->setEnabled(CheckNotKassa->isEnabled());
    CheckNotCards->setEnabled(Access(QStringLiteral("OPER:CASH_INVOICES:CARDS_DISABLE")));
    SpButtonDoCards->setEnabled(CheckNotCards->isEnabled());

    RefreshStatus();
    FCheck->CurrStorage = ini.GetCurrentStorage();
    if (CurrStorage() == 0)
        CreateHint(QStringLiteral("Склад по-умолчанию не указан, сохранение чека будет невозможно"), QStringLiteral(" "),
                   10, mtWarning);
    ReadStorage();
    FCheck->ResetAdvOsnov();

    StdToolBtnFontSize = ToolBarTypes->font().pointSize();
    SetToolBtnSize(ini.ReadInteger(cusSection, QStringLiteral("toolbarbtnsize"), StdToolBtnFontSize));
    const int lower = ini.ReadSplitter(cusSection, QStringLiteral("thsplitter2"), 80, 30, 2000);
    SplitterBottom->setSizes({qMax(100, height() - lower), lower});
    const int gjc = ini.ReadSplitter(cusSection, QStringLiteral("splitter_gjc"), 300, 30, 4000);
    SplitterNotes->setSizes({qMax(100, width() - gjc), gjc});
    cusSetFontSize(DBStatusLabel, ini.ReadInteger(cusSection, QStringLiteral("DBStatusLabelSize"), 0));
    cusSetFontSize(MemoInfo, ini.ReadInteger(cusSection, QStringLiteral("MemoInfoFontSize"), 0));
    cusSetFontSize(MemoGoodsJoinCodes, ini.ReadInteger(cusSection, QStringLiteral("MemoGoodsJoinCodesFontSize"), 0));

    const int balances = shared ? shared->ReadInteger(QStringLiteral("common"), QStringLiteral("AutoRefreshGoodsInterval"), 5000)
                                : 0;
    TimerBalances->setInterval(qMax(0, balances));
    if (balances > 0)
        TimerBalances->start();
    else
        TimerBalances->stop();
    RefreshStatus();
    ShowSumma(false, QString());
}

void TCashForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteBool(cusSection, QStringLiteral("CheckNotKassa"), CheckNotKassa->isChecked());
    ini.WriteInteger(cusSection, QStringLiteral("incpanelsummarysizes1"), FIncPanelSummarySizes);
    ini.WriteInteger(cusSection, QStringLiteral("toolbarbtnsize"), ToolBtnFontSize());
    const QList<int> lower = SplitterBottom->sizes();
    if (lower.size() == 2)
        ini.WriteInteger(cusSection, QStringLiteral("thsplitter2"), lower.at(1));
    const QList<int> notes = SplitterNotes->sizes();
    if (notes.size() == 2)
        ini.WriteInteger(cusSection, QStringLiteral("splitter_gjc"), notes.at(1));
    ini.WriteInteger(cusSection, QStringLiteral("DBStatusLabelSize"), DBStatusLabel->font().pointSize());
    ini.WriteInteger(cusSection, QStringLiteral("MemoInfoFontSize"), MemoInfo->font().pointSize());
    ini.WriteInteger(cusSection, QStringLiteral("MemoGoodsJoinCodesFontSize"), MemoGoodsJoinCodes->font().pointSize());
}

void TCashForm::ApplyDiscountByHour()
{
    auto shared = cusShared();
    if (!shared)
        return;
    const QString common = QStringLiteral("common");
    const double start = cusDateTimeNumber(shared->ReadString(common, QStringLiteral("TimeMinmaindiscount"), QString()));
    const double end = cusDateTimeNumber(shared->ReadString(common, QStringLiteral("TimeMaxmaindiscount"), QString()));
    if (CheckNowTime(start, end, Now().time())) {
        const double percent = shared->ReadFloat(common, QStringLiteral("MainDiscountPercent"), 0);
        FCheck->ActiveNakladNacenka = -std::abs(percent);
        FCheck->ActiveNakladNacenkaIsLiveneed =
            -std::abs(shared->ReadFloat(common, QStringLiteral("MainDiscountPercentIsLiveneed"), percent));
    } else {
        FCheck->ActiveNakladNacenka = FCheck->ActiveNakladNacenkaIsLiveneed = 0;
    }
    FCheck->aCTIVENakladNacNN.clear();
}

void TCashForm::ReadStorage()
{
    FStorageName.clear();
    FCheck->iswhsstorage = 0;
    if (!DM || CurrStorage() == 0)
        return;
    const QVariant wholesale = DM->QueryValue(QStringLiteral("select is_wholesale from orgs where id = :id"), {CurrStorage()});
    FCheck->iswhsstorage = wholesale.isNull() ? 0 : wholesale.toInt();
    FCheck->pFirstNacenType = DM->Orgs().GetFirstNacenTypeFromOrg(CurrStorage());
    FCheck->pFirstPercentFormulaGNVLS = DM->Orgs().GetFirstPercentFormulaGNVLSFromOrg(CurrStorage());
    FStorageName = DM->QueryValue(QStringLiteral("select name from orgs where id =:id"), {CurrStorage()}).toString();
}

void TCashForm::ApplyRounding()
{
    auto shared = cusShared();
    const QString common = QStringLiteral("common");
    if (!shared || (shared->ReadBool(common, QStringLiteral("DisableRoundForCashPay"), false) && !ActionNal->isChecked())) {
        FCheck->CurrRovnParam = FCheck->CurrRovnParamIsLiveneed = 0;
        FCheck->CurrRovnparamUp = FCheck->CurrRovnParamUpIsLiveneed = false;
        return;
    }
    FCheck->CurrRovnParam = shared->ReadInteger(common, QStringLiteral("DefaultInvoiceRound"), -1);
    FCheck->CurrRovnparamUp = shared->ReadBool(common, QStringLiteral("DefaultInvoiceRoundUp"), false);
    FCheck->CurrRovnParamIsLiveneed = shared->ReadInteger(common, QStringLiteral("DefaultInvoiceRoundIsLiveneed"), -1);
    FCheck->CurrRovnParamUpIsLiveneed = shared->ReadBool(common, QStringLiteral("DefaultInvoiceRoundUpIsLiveneed"), false);
}

bool TCashForm::CashAutonomous() const
{
    return CheckNotKassa->isChecked();
}

bool TCashForm::CardsAutonomous() const
{
    return CheckNotCards->isChecked() || CashAutonomous() || AppIniFile().GetRTLCreditCardScript().isEmpty();
}

void TCashForm::RefreshStatus()
{
    const bool open = FCheck->IsOpen();
    if (open) {
        FStatusText = QStringLiteral("Новый чек");
        Grid->setEnabled(true);
        if (auto shared = cusShared())
            FCheck->ActiveNakladPartialDiscount =
                shared->ReadBool(QStringLiteral("common"), QStringLiteral("checkpartialdiscount"), false);
        if (!MainDS()->IsEmpty() && MainDS()->State() == dsBrowse)
            MainDS()->First();
        ActionNacenka->setEnabled(Access(QStringLiteral("OPER:CASH_INVOICES:DISCOUNTS")));
    } else {
        FStatusText.clear();
        Grid->setEnabled(false);
        ActionNacenka->setEnabled(false);
        LabSumma->clear();
    }
    BtnCashUtils->setEnabled(!CashAutonomous());
    SpButtonDoCash->setToolTip(CashAutonomous() ? QStringLiteral("Касса работает автономно либо отключена")
                                                : QStringLiteral("Касса активна!"));
    SpButtonDoCards->setToolTip(CardsAutonomous() ? QStringLiteral("Терминал оплаты картами работает автономно либо отключен")
                                                  : QStringLiteral("Терминал оплаты картами подключен"));
    ActionGISMTActive->setChecked(GisMTActive());
    BtnGisMTUTils->setToolTip(GisMTActive() ? QStringLiteral("Разрешительный режим активен")
                                            : QStringLiteral("Разрешительный режим отключен до перезагрузки"));
    if (FCheck->ActiveNakladNacenka != 0)
        LabSummaNacen->setText(QStringLiteral(" ") + FormatFloat(QStringLiteral("#.##%: "), FCheck->ActiveNakladNacenka));
    else if (FCheck->ActiveNakladNacenkaWithSummary != 0)
        LabSummaNacen->setText(QStringLiteral(" ") + FormatFloat(QStringLiteral(",0.00: "), FCheck->ActiveNakladNacenkaWithSummary));
    else
        LabSummaNacen->clear();
    SetCaption((FStatusText.isEmpty() ? QStringLiteral("Чек розницы") : FStatusText) + QStringLiteral(", Склад: ")
               + FStorageName);
    emit statusRefreshed();
}
