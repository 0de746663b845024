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
#include "core/TStringList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <climits>

namespace cashUnitSettings {
namespace {

const QString section = QStringLiteral("TCashForm");

// The shared settings through the data module's cached store; nullptr without a data module.
std::unique_ptr<TMyDBIniFile> sharedOf(TDM* Dm)
{
    if (!Dm || !Dm->FibDB())
        return nullptr;
    return std::make_unique<TMyDBIniFile>(nullptr, *Dm->Ini());
}

// A date-time number as text, with either decimal separator; a text that is no number counts as 0.
double dateTimeNumber(const QString& Text)
{
    // A comma is turned into a point first, so 45000,5 and 45000.5 both give 45000.5. CheckNowTime
    // takes a 0 as no limit on that side of the window.
    bool ok = false;
    const double v = QString(Text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0.0;
}

void setFontSize(QWidget* w, int size)
{
    // Callers pass 0 when no size was saved, and QFont::pointSize gives -1 for a font set in
    // pixels; both leave the font as it is.
    if (size <= 0)
        return;
    QFont f = w->font();
    f.setPointSize(size);
    w->setFont(f);
}

// Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023; the alpha is dropped. The result is
// a number for the ini file: QColor would read it as a QRgb with red and blue swapped.
QRgb colorToInt(const QColor& c)
{
    // Colours are kept as the platform keeps them: red in the low byte.
    return QRgb(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The reverse of colorToInt: 33023 is 0x80FF, so red is 0xFF, green 0x80 and blue 0. Higher bits
// are ignored and the colour is opaque.
QColor intToColor(int v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

} // namespace
} // namespace cashUnitSettings

// A failure in ReadSettings becomes a hint and creation goes on, so the settings it had not
// reached keep their earlier values. The hosts check and the created signal follow in either case.
void TCashForm::FormCreate()
{
    FCheck->ResetMarkups();
    FCheck->ResetAdvOsnov();
    TDM* dm = Dm();
    if (dm)
        FReadTransaction = dm->CreateTransaction(this, false, false);
    if (dm && dm->FibDB() && dm->Ini() && TMyDBIniFile(nullptr, *dm->Ini()).GetGISMT_CHECK_METHOD() <= 0)
        SetGisMTActive(false);
    // ReadClientInput runs before the test, so the input is taken over even while the event is
    // disabled. The signal also needs a non-null element.
    InitComboEdit<tr7RefElementOrgs>(EditAgent, QStringLiteral("FilterIsOutOrgs"), [this](TkmRefElement* el) {
        ReadClientInput();
        if (!FCheck->UserViborEventDisabled() && el)
            emit clientChosen(el->IDInt());
    });
    CanRefreshSumma = true;
    try {
        ReadSettings();
    } catch (...) {
        CreateHint(QStringLiteral("Ошибка: ") + CurrentExceptionMessage(), QStringLiteral(" "), 10, mtError);
    }
    QueueHostsCheckOnStart();
    emit created();
}

void TCashForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    const int delay = ini.GetRosnSummaDelay();
    // A negative delay ends the reading before any other setting is applied.
    if (delay < 0)
        throw Exception(QStringLiteral("Неверное значение задержки очистки суммы: %1").arg(delay));
    // The setting is in seconds, the timer counts milliseconds: 5 becomes 5000. With 0 the timer
    // must be stopped, because a running Qt timer with a zero interval fires on each pass of the
    // event loop.
    TimerClearSumma->setInterval(delay * 1000);
    if (delay > 0)
        TimerClearSumma->start();
    else
        TimerClearSumma->stop();
    DeskState.IsVozvrat = false;
    SetIncPanelSummarySizes(ini.ReadInteger(cashUnitSettings::section, QStringLiteral("incpanelsummarysizes1"), 2));
    F3Alternative = ini.GetF3Alternative();
    auto shared = cashUnitSettings::sharedOf(Dm());
    if (shared) {
        // An empty caption keeps the action's own text. This has to come before
        // CheckPayTypeActions, which copies the texts into DeskState.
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
    FCheck->ActiveNakladPartialDiscount = shared && shared->GetCheckPartialDiscount();

    // The register switch follows another open cash window.
    TCashForm* other = nullptr;
    // The loop does not stop at a match, so with several visible cash windows the last one in the
    // list counts.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<TCashForm*>(w); f && f != this && f->isVisible())
            other = f;
    CheckNotKassa->setChecked(other ? other->CheckNotKassa->isChecked()
                                    : ini.ReadBool(cashUnitSettings::section, QStringLiteral("CheckNotKassa"), true));
    // Cards go off together with the register, and also when no card script is set, so the
    // register switch must have its value by now.
    CheckNotCards->setChecked(CheckNotKassa->isChecked() || ini.GetRTLCreditCardScript().isEmpty());
    CheckNotKassa->setEnabled(Access(QStringLiteral("OPER:CASH_INVOICES:CASH_DISABLE")));
    SpButtonDoCash->setEnabled(CheckNotKassa->isEnabled());
    CheckNotCards->setEnabled(Access(QStringLiteral("OPER:CASH_INVOICES:CARDS_DISABLE")));
    SpButtonDoCards->setEnabled(CheckNotCards->isEnabled());
    ReadColors();

    RefreshStatus();
    FCheck->CurrStorage = ini.GetCurrentStorage();
    if (CurrStorage() == 0)
        CreateHint(QStringLiteral("Склад по-умолчанию не указан, сохранение чека будет невозможно"), QStringLiteral(" "),
                   10, mtWarning);
    ReadStorage();
    CheckPayTypeActions();
    FCheck->ResetAdvOsnov();
    CreatePriceScriptButtons();

    // The size is kept before SetToolBtnSize changes this same font, and it is the default when
    // none was saved.
    StdToolBtnFontSize = ToolBarTypes->font().pointSize();
    SetToolBtnSize(ini.ReadInteger(cashUnitSettings::section, QStringLiteral("toolbarbtnsize"), StdToolBtnFontSize));
    // Only the lower part's size is saved; the upper one gets the rest of the window's height, at
    // least 100. A height of 700 and a lower part of 80 give 620 and 80. QSplitter scales them
    // when their sum differs from its own size.
    const int lower = ini.ReadSplitter(cashUnitSettings::section, QStringLiteral("thsplitter2"), 80, 30, 2000);
    SplitterBottom->setSizes({qMax(100, height() - lower), lower});
    const int gjc = ini.ReadSplitter(cashUnitSettings::section, QStringLiteral("splitter_gjc"), 300, 30, 4000);
    SplitterNotes->setSizes({qMax(100, width() - gjc), gjc});
    cashUnitSettings::setFontSize(DBStatusLabel,
                                  ini.ReadInteger(cashUnitSettings::section, QStringLiteral("DBStatusLabelSize"), 0));
    cashUnitSettings::setFontSize(MemoInfo,
                                  ini.ReadInteger(cashUnitSettings::section, QStringLiteral("MemoInfoFontSize"), 0));
    cashUnitSettings::setFontSize(MemoGoodsJoinCodes, ini.ReadInteger(cashUnitSettings::section,
                                                                      QStringLiteral("MemoGoodsJoinCodesFontSize"), 0));

    // QTimer takes an int, so an interval of 3000000000 is cut to 2147483647 and does not turn
    // negative. Without shared settings the timer stays off.
    const int balances = shared ? int(qMin<quint32>(shared->GetAutoRefreshGoodsInterval(), INT_MAX)) : 0;
    TimerBalances->setInterval(qMax(0, balances));
    if (balances > 0)
        TimerBalances->start();
    else
        TimerBalances->stop();
    // The caption contains FStorageName, which ReadStorage filled only after the first call, so it
    // is built again.
    RefreshStatus();
    // Has to follow RefreshStatus: both write LabSummaNacen, and the text with the calculated
    // discount is the one that stays.
    ShowSumma(false, QString());
}

// The keys must match those of ReadSettings and ReadColors. Cash windows share one section, so the
// last one to write wins. CheckNotCards is not saved, because ReadSettings works it out anew.
void TCashForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    for (const auto& [widget, key] : ColorKeys())
        ini.WriteInteger(cashUnitSettings::section, QString::fromLatin1(key),
                         cashUnitSettings::colorToInt(widget->palette().color(QPalette::WindowText)));
    ini.WriteBool(cashUnitSettings::section, QStringLiteral("CheckNotKassa"), CheckNotKassa->isChecked());
    ini.WriteInteger(cashUnitSettings::section, QStringLiteral("incpanelsummarysizes1"), FIncPanelSummarySizes);
    ini.WriteInteger(cashUnitSettings::section, QStringLiteral("toolbarbtnsize"), ToolBtnFontSize());
    const QList<int> lower = SplitterBottom->sizes();
    if (lower.size() == 2)
        ini.WriteInteger(cashUnitSettings::section, QStringLiteral("thsplitter2"), lower.at(1));
    const QList<int> notes = SplitterNotes->sizes();
    if (notes.size() == 2)
        ini.WriteInteger(cashUnitSettings::section, QStringLiteral("splitter_gjc"), notes.at(1));
    ini.WriteInteger(cashUnitSettings::section, QStringLiteral("DBStatusLabelSize"), DBStatusLabel->font().pointSize());
    ini.WriteInteger(cashUnitSettings::section, QStringLiteral("MemoInfoFontSize"), MemoInfo->font().pointSize());
    ini.WriteInteger(cashUnitSettings::section, QStringLiteral("MemoGoodsJoinCodesFontSize"),
                     MemoGoodsJoinCodes->font().pointSize());
}

void TCashForm::ReadColors()
{
    TAppIniFile& ini = AppIniFile();
    for (const auto& [widget, key] : ColorKeys()) {
        const int designed = cashUnitSettings::colorToInt(widget->palette().color(QPalette::WindowText));
        QPalette p = widget->palette();
        p.setColor(QPalette::WindowText, cashUnitSettings::intToColor(ini.ReadInteger(
                                             cashUnitSettings::section, QString::fromLatin1(key), designed)));
        // A label draws its text with WindowText, the paid-sum edit with Text, so both roles get
        // the colour. WriteSettings reads back WindowText.
        p.setColor(QPalette::Text, p.color(QPalette::WindowText));
        widget->setPalette(p);
    }
}

// Apart from ActionNal, an action needs both a basis in the shared settings and the user's right.
// Without shared settings no basis is found and ActionNal alone is left.
void TCashForm::CheckPayTypeActions()
{
    auto shared = cashUnitSettings::sharedOf(Dm());
    auto basis = [&](const QString& mode, const QString& payType) {
        return shared && shared->GetDocReasonFor(mode, payType) != 0;
    };
    // The order must match modeActions, since both are read with the same index up to the fixed
    // limit of 6.
    const QStringList modes = {QStringLiteral("Diskont"), QStringLiteral("Diskont1"), QStringLiteral("Pension"),
                               QStringLiteral("VIP"), QStringLiteral("Insurance"), QStringLiteral("Preq")};
    const QStringList payTypes = {QString(), QStringLiteral("BN"), QStringLiteral("BN1"), QStringLiteral("Sert")};
    auto show = [](QAction* a, bool on) {
        a->setEnabled(on);
        a->setVisible(on);
    };
    const std::pair<QAction*, const char*> modeActions[] = {
        {ActionDiskont, "CAN_DISCOUNTS"}, {ActionDiskont1, "CAN_DISCOUNTS1"}, {ActionPension, "CAN_PENSION"},
        {ActionVip, "CAN_VIP"},           {ActionInsurance, "CAN_INSURANCE"}, {ActionPreq, "CAN_PREQ"}};
    // A basis with one pay type is enough: if Pension has one only with BN, ActionPension is
    // shown, provided the CAN_PENSION right is given.
    for (int i = 0; i < 6; ++i) {
        bool any = false;
        for (const QString& payType : payTypes)
            any = any || basis(modes.at(i), payType);
        show(modeActions[i].first,
             any && Access(QStringLiteral("OPER:CASH_INVOICES:") + QString::fromLatin1(modeActions[i].second)));
    }
    // A pay type needs its own basis or that of one client mode with it.
    const std::tuple<QAction*, const char*, const char*, const char*> payActions[] = {
        {ActionBeznal, "CAN_BEZNAL", "BN", "BN"}, {ActionKredit, "CAN_KREDIT", "BN1", "BN1"},
        {ActionSert, "CAN_SERT", "Sert", "Sert"}};
    // The own basis is looked up with the pay type's name in place of the mode. ActionKredit shows
    // for a basis under BN1 alone or, for example, under VIP with BN1.
    for (const auto& [action, right, own, suffix] : payActions) {
        bool any = basis(QString::fromLatin1(own), QString());
        for (const QString& mode : modes)
            any = any || basis(mode, QString::fromLatin1(suffix));
        show(action, any && Access(QStringLiteral("OPER:CASH_INVOICES:") + QString::fromLatin1(right)));
    }
    show(ActionNal, true);
    // What the close checks the check's choice against.
    for (TTypeClose t : AllPayTypes)
        DeskState.PayTypes[size_t(t)] = {PayTypeAction(t)->isVisible(), PayTypeAction(t)->text()};
    // The index is the mode's value minus one, so AllClientModes must not hold a value of 0: the
    // unsigned index would wrap round.
    for (TClientMode m : AllClientModes)
        DeskState.ClientModes[size_t(m) - 1] = {ModeAction(m)->isVisible(), ModeAction(m)->text()};
}

// Nothing is removed first, so a second call for the same window would double the buttons.
void TCashForm::CreatePriceScriptButtons()
{
    auto shared = cashUnitSettings::sharedOf(Dm());
    if (!shared)
        return;
    TStringList lines;
    shared->ReadSectionValues(QStringLiteral("pricecashscripts"), lines);
    auto* layout = qobject_cast<QHBoxLayout*>(PanelNacenka->layout());
    int at = layout->indexOf(BtnNacDef) + 1;
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Strings(i);
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips a line without an equals sign (-1) and one with an empty name (0). Only the first
        // sign separates, so the script may contain more.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        QString value = line.mid(eq + 1);
        // Returns the text before the marker and leaves the rest in value. Without the marker it
        // takes everything, so a plain value abc is a script with no hint, shortcut or category.
        const auto cut = [&value](const QString& marker) {
            const int p = value.indexOf(marker);
            const QString before = p < 0 ? value : value.left(p);
            value = p < 0 ? QString() : value.mid(p + marker.size());
            return before;
        };
        // The order matters, as each cut works on what the one before left. From run._1.Night
        // price._2.F7._3.Extra come the script run, the hint Night price, the shortcut F7 and the
        // category Extra.
        const QString script = cut(QStringLiteral("._1."));
        const QString hint = cut(QStringLiteral("._2."));
        const QString shortcut = cut(QStringLiteral("._3."));
        const QString category = value;
        auto* a = new QAction(name, this);
        a->setObjectName(QStringLiteral("ActionPriceScript%1").arg(PriceScriptActions.size() + 1));
        a->setData(script);
        a->setToolTip(hint);
        a->setWhatsThis(category);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence::fromString(shortcut));
        addAction(a);
        // The script is captured by value because the local variable ends with this pass of the
        // loop.
        connect(a, &QAction::triggered, this, [this, script] { emit priceScriptTriggered(script); });
        auto* b = new QToolButton(PanelNacenka);
        b->setDefaultAction(a);
        b->setFocusPolicy(Qt::NoFocus);
        layout->insertWidget(at++, b);
        PriceScriptActions << a;
    }
}

// A discount is kept as a negative markup whatever its sign in the settings: 5 and -5 both become
// -5. Without shared settings the markups stay as they were.
void TCashForm::ApplyDiscountByHour()
{
    auto shared = cashUnitSettings::sharedOf(Dm());
    if (!shared)
        return;
    const QString common = QStringLiteral("common");
    const double start =
        cashUnitSettings::dateTimeNumber(shared->ReadString(common, QStringLiteral("TimeMinmaindiscount"), QString()));
    const double end =
        cashUnitSettings::dateTimeNumber(shared->ReadString(common, QStringLiteral("TimeMaxmaindiscount"), QString()));
    // Limits of 0.9167 and 0.0833 make a window from 22:00 to 2:00 across midnight: 23:00 lies
    // inside, 12:00 outside. With both limits 0 the discount holds all day.
    if (CheckNowTime(start, end, Now().time())) {
        const double percent = shared->ReadFloat(common, QStringLiteral("MainDiscountPercent"), 0);
        FCheck->ActiveNakladNacenka = -std::abs(percent);
        // Falls back to the first percentage: with MainDiscountPercent 5 and no own value this is
        // -5 too, while an own 3 gives -3.
        FCheck->ActiveNakladNacenkaIsLiveneed =
            -std::abs(shared->ReadFloat(common, QStringLiteral("MainDiscountPercentIsLiveneed"), percent));
    } else {
        FCheck->ActiveNakladNacenka = FCheck->ActiveNakladNacenkaIsLiveneed = 0;
    }
    FCheck->aCTIVENakladNacNN.clear();
}

void TCashForm::ReadStorage()
{
    // Cleared first, so that without a data module the caption does not keep an earlier storage's
    // name.
    FStorageName.clear();
    FCheck->iswhsstorage = 0;
    if (TDM* dm = Dm())
        FStorageName = FCheck->ReadStorage(*dm);
}

// The result depends on whether ActionNal is checked at the moment of the call, so a changed pay
// type needs a new call.
void TCashForm::ApplyRounding()
{
    auto shared = cashUnitSettings::sharedOf(Dm());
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
    // Reads the check's inputs, while SetCashAutonomous sets the check box; a new value shows here
    // once the inputs have been updated.
    return FCheck->Inputs.KassaOff;
}

QList<std::pair<QWidget*, const char*>> TCashForm::ColorKeys() const
{
    // ReadColors and WriteSettings share this list, so a widget added here is both read and saved.
    // AddColorMenus keeps its own list of the widgets.
    return {{CurrencySum, "CurrencySumColor"},
            {LabItogNal, "LabItogNalColor"},
            {LabSumma, "LabSummaColor"},
            {LabSummaAdv, "LabSummaAdvColor"}};
}

bool TCashForm::CardsAutonomous() const
{
    return CashCardsAutonomous(FCheck->Inputs);
}

void TCashForm::SetCashAutonomous(bool Value)
{
    CheckNotKassa->setChecked(Value);
}

void TCashForm::SetCardsAutonomous(bool Value)
{
    CheckNotCards->setChecked(Value);
}

void TCashForm::RefreshStatus()
{
    const bool open = FCheck->IsOpen();
    if (open) {
        FStatusText = QStringLiteral("Новый чек");
        Grid->setEnabled(true);
        if (auto shared = cashUnitSettings::sharedOf(Dm()))
            FCheck->ActiveNakladPartialDiscount = shared->GetCheckPartialDiscount();
        // The first row is selected only in browse state, so a row being edited is not left.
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
    // The percentage goes first; the sum is shown only when the percentage is 0.
    if (FCheck->ActiveNakladNacenka != 0)
        LabSummaNacen->setText(QStringLiteral(" ") + FormatFloat(QStringLiteral("#.##%: "), FCheck->ActiveNakladNacenka));
    else if (FCheck->ActiveNakladNacenkaWithSummary != 0)
        LabSummaNacen->setText(QStringLiteral(" ") + FormatFloat(QStringLiteral(",0.00: "), FCheck->ActiveNakladNacenkaWithSummary));
    else
        LabSummaNacen->clear();
    SetCaption((FStatusText.isEmpty() ? QStringLiteral("Чек розницы") : FStatusText) + QStringLiteral(", Склад: ")
               + FStorageName);
    // Sent last, so that receivers find the labels, buttons and caption already updated.
    emit statusRefreshed();
}
