/*
 * Takes a code through a chain of handlers that share one by-reference string: an emptied string
 * means consumed, and a false result stops the chain with the code kept. The optional script runs
 * first and may change both the code and the pricing values held by the check. The later steps act
 * through the form, the pay types feature, the marks object and the row dataset. Settings are
 * cached in FShared, which must exist before a code is handled; they are read at construction and
 * again each time a check opens. Exceptions raised by the steps end as notices, not in the caller.
 */
#include "cash/CashScanner.h"

#include "cash/CashFeatureOrder.h"
#include "cash/CashGisMT.h"
#include "cash/CashHooks.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashRowFillFields.h"
#include "cash/CashUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitGoods.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "scripting/FastScriptUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>

namespace csf = CashRowFields;

namespace cashScanner {
namespace {

const QString inputCaption = QStringLiteral("Ввод штрихкода");

// The barcode settings of pay types and client modes, in the order they are compared.
struct TCashScanBarcode
{
    const char* Index1;
    const char* Index2;
};
// Order matters, because PayTypeBarcodes stops at the first entry whose stored barcode equals the
// code. If the same barcode were set for both {"BN", ""} and {"VIP", "BN"}, the plain BN entry
// would win, since it stands earlier. A new first index also needs its own branch in
// PayTypeBarcodes; without one the code would be consumed with nothing done.
const TCashScanBarcode payBarcodes[] = {
    {"Default", ""},    {"DefaultSK", ""},  {"Diskont", ""},    {"Diskont", "BN"},   {"Diskont", "BN1"},
    {"Diskont", "Sert"}, {"BN", ""},         {"BN1", ""},        {"Sert", ""},        {"Pension", "BN"},
    {"Pension", "BN1"}, {"Pension", "Sert"}, {"VIP", ""},        {"VIP", "BN"},       {"VIP", "BN1"},
    {"VIP", "Sert"},    {"Insurance", ""},  {"Preq", ""},       {"Insurance", "BN"}, {"Preq", "BN"},
    {"Insurance", "BN1"}, {"Preq", "BN1"},  {"Insurance", "Sert"}, {"Preq", "Sert"}};

// The constructor dereferences both the data module and the row fill feature without checking
// them, so the two are tested here. The row fill feature therefore has to exist on the form before
// this runs; otherwise the window gets no scanner.
QObject* create(TCashForm& Form)
{
    if (!Form.Dm() || !TCashRowFillFeature::Of(Form))
        return nullptr;
    return new TCashScanner(Form);
}

// TaThisAfterPost: the after-select script on the row just posted.
class TCashAfterSelectHook final : public ICashRowHooks
{
public:
    void AfterPost(TCashCheck& Check) override
    {
        TDataSet& rows = *Check.TaThis();
        // Rows posted while the dataset's controls are disabled do not run the script, so code
        // that posts rows in that state does not start it for each one.
        if (!rows.ControlsDisabled())
            CashCheckAfterSelectEvent(rows, AppIniFile().GetRTLAfterSelectGoodScript());
    }
};

void triggerAction(QAction* Action)
{
    if (Action)
        Action->trigger();
}

// Fifteen significant digits hide binary rounding noise and leave no trailing zeros: 5.0 gives
// "5", 7.5 gives "7.5", and 0.1 + 0.2 gives "0.3".
QString numberText(double Value)
{
    return QString::number(Value, 'g', 15);
}

} // namespace
} // namespace cashScanner

TCashScanner::TCashScanner(TCashForm& Form) : QObject(&Form), FForm(Form), FDm(*Form.Dm())
{
    // Of() finds the scanner by this exact name among the form's direct children, so the name and
    // the parent passed to QObject must stay in step with it.
    setObjectName(QStringLiteral("CashScanner"));
    TCashRowFillFeature* fill = TCashRowFillFeature::Of(Form);
    FMarks = std::make_unique<TCashMarks>(FDm, fill->Fill(), fill->Gifts(), fill->Search(), fill);
    kmBarCodeScanerReceiver = new TkmBarCodeScanerReceiver(&Form);
    kmBarCodeScanerReceiver->setObjectName(QStringLiteral("kmBarCodeScanerReceiver"));
    // The lambda captures this while the receiver is created under the form, so the destructor has
    // to clear the handler.
    kmBarCodeScanerReceiver->OnScannerEvent = [this](QObject* Sender, QString& ScanCode) {
        kmBarCodeScanerReceiverScannerEvent(Sender, ScanCode);
    };
    connect(Form.Check(), &TCashCheck::opened, this, &TCashScanner::ReadSettings);
    fill->CellEdit().SetCodeInput(this);
    FAfterSelect = std::make_unique<cashScanner::TCashAfterSelectHook>();
    // The check is handed a raw pointer while FAfterSelect keeps the ownership, so the hook must
    // be removed from the check before that member is destroyed.
    Form.Check()->AddRowHooks(FAfterSelect.get());
    // The first read happens here so that codes can be handled without waiting for the next opened
    // signal; the handler ignores codes as long as FShared is null.
    ReadSettings();
}

// Undoes the three links made in the constructor while the members are still alive. The code input
// is cleared only if it still points to this object, so another input set in the meantime is left
// in place.
TCashScanner::~TCashScanner()
{
    kmBarCodeScanerReceiver->OnScannerEvent = nullptr;
    FForm.Check()->RemoveRowHooks(FAfterSelect.get());
    if (TCashRowFillFeature* fill = TCashRowFillFeature::Of(FForm); fill && fill->CellEdit().CodeInput() == this)
        fill->CellEdit().SetCodeInput(nullptr);
}

// Exceptions are turned into notices here because this call does not pass through the scan
// handler. EAbort is caught ahead of std::exception so that a cancelled operation shows a warning
// and not an error.
void TCashScanner::SetCard(const QString& Value)
{
    try {
        FMarks->SetCard(Value);
    } catch (const EAbort&) {
        ShowNotice(QStringLiteral("Операция остановлена пользователем"), cashScanner::inputCaption, -1, nkWarning);
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), cashScanner::inputCaption, -1, nkError);
    }
}

TCashScanner* TCashScanner::Of(const TCashForm& Form)
{
    return Form.findChild<TCashScanner*>(QStringLiteral("CashScanner"), Qt::FindDirectChildrenOnly);
}

// Without a database it returns early and leaves FShared as it was: null before the first
// successful read, otherwise the earlier cache.
void TCashScanner::ReadSettings()
{
    if (!FDm.FibDB())
        return;
    if (!FShared)
        FShared = std::make_unique<TMyDBIniFile>(nullptr, *FDm.Ini());
    // The cache object is reused, so its cash values are dropped first; otherwise the reads below
    // could return what was cached for the previous check.
    FShared->ClearCash();
    TMyDBIniFile& shared = *FShared;
    FMarks->Settings = TCashMarksSettings::Read(shared);
    FCheckMarksAfterSelect = shared.ReadBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckMarksAfterSelect"), false);
    FCheckMarksAfterSelectDelOnError =
        shared.ReadBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckMarksAfterSelectDelOnError"), false);
}

// Passes the code and the check's current percents, bases and sections to the script, then copies
// the possibly changed values back. With no script file configured the code goes on unchanged.
// Errors are reported here and not rethrown, so the handler carries on with whatever Code holds at
// that point.
void TCashScanner::RunScript(QString& Code)
{
    const QString file = AppIniFile().GetRosnScancodeReceiverEvent();
    if (file.isEmpty())
        return;
    try {
        TCashCheck& c = *FForm.Check();
        TMyDBIniFile& shared = *FShared;
        const QString common = QStringLiteral("common");
        const QString i64 = QStringLiteral("Int64"), i16 = QStringLiteral("SmallInt"), dbl = QStringLiteral("Double");
        // The position in this array ties a script variable to a check field: bases and sections
        // below use the same order. For example, index 2 is "BN1", so CurrentOsnovBN1 is loaded
        // from AdvOsnovBN1 and written back to it. Changing the order in just one of the three
        // arrays would swap values between pay types.
        const QString suffixes[] = {QString(), QStringLiteral("BN"), QStringLiteral("BN1"), QStringLiteral("Sert")};
        QStringList names{QStringLiteral("SCANCODE"),
                          QStringLiteral("Dataset"),
                          QStringLiteral("FirstPercentFormula"),
                          QStringLiteral("FirstPercentType"),
                          QStringLiteral("FirstPercentFormulaGNVLS"),
                          QStringLiteral("IsOutput"),
                          QStringLiteral("CurrentDocPercent"),
                          QStringLiteral("CurrentDocPercentWithSummary"),
                          QStringLiteral("CurrentDocPercentIsLiveNeed")};
        for (const QString& suffix : suffixes)
            names << QStringLiteral("CurrentOsnov") + suffix << QStringLiteral("CurrentSection") + suffix;
        TMyFastScript* script = GetCashHookScript(TCashHook::RosnScancodeEvent, file, names);
        script->SetVariable(QStringLiteral("SCANCODE"), QStringLiteral("String"), Code);
        script->SetVariable(QStringLiteral("Dataset"), QStringLiteral("TDataset"),
                            QVariant::fromValue<QObject*>(FForm.MainDS()));
        script->SetVariable(QStringLiteral("FirstPercentFormula"), QStringLiteral("Integer"),
                            shared.ReadInteger(common, QStringLiteral("newfirstpercentformula"), 0));
        script->SetVariable(QStringLiteral("FirstPercentType"), QStringLiteral("Integer"),
                            shared.ReadInteger(common, QStringLiteral("FirstNacenType"), 0));
        script->SetVariable(QStringLiteral("FirstPercentFormulaGNVLS"), QStringLiteral("Integer"),
                            shared.ReadInteger(common, QStringLiteral("newfirstpercentformulagnvls"), 0));
        script->SetVariable(QStringLiteral("IsOutput"), QStringLiteral("Boolean"), true);
        script->SetVariable(QStringLiteral("CurrentDocPercent"), dbl, c.ActiveNakladNacenka);
        script->SetVariable(QStringLiteral("CurrentDocPercentWithSummary"), dbl, c.ActiveNakladNacenkaWithSummary);
        script->SetVariable(QStringLiteral("CurrentDocPercentIsLiveNeed"), dbl, c.ActiveNakladNacenkaIsLiveneed);
        // Pointers to the check's own fields let the same arrays serve for loading the variables
        // before the run and for storing them after it.
        qint64* bases[] = {&c.AdvOsnov, &c.AdvOsnovBN, &c.AdvOsnovBN1, &c.AdvOsnovSert};
        int* sections[] = {&c.AdvSection, &c.AdvSectionBN, &c.AdvSectionBN1, &c.AdvSectionSert};
        for (int i = 0; i < 4; ++i)
            script->SetVariable(QStringLiteral("CurrentOsnov") + suffixes[i], i64, *bases[i]);
        for (int i = 0; i < 4; ++i)
            script->SetVariable(QStringLiteral("CurrentSection") + suffixes[i], i16, *sections[i]);
        script->Execute();
        // Thrown before anything is read back, so a script that reports an error changes neither
        // the code nor the check through these variables.
        if (!script->ErrorMsg.isEmpty())
            throw Exception(script->ErrorMsg);
        // A script swallows the code by setting SCANCODE to an empty string; the handler tests for
        // that right after this method returns.
        const QString changed = script->GetVariable(QStringLiteral("SCANCODE")).toString();
        if (changed != Code)
            Code = changed;
        c.ActiveNakladNacenka = script->GetVariable(QStringLiteral("CurrentDocPercent")).toDouble();
        c.ActiveNakladNacenkaWithSummary = script->GetVariable(QStringLiteral("CurrentDocPercentWithSummary")).toDouble();
        c.ActiveNakladNacenkaIsLiveneed = script->GetVariable(QStringLiteral("CurrentDocPercentIsLiveNeed")).toDouble();
        for (int i = 0; i < 4; ++i)
            *bases[i] = script->GetVariable(QStringLiteral("CurrentOsnov") + suffixes[i]).toLongLong();
        for (int i = 0; i < 4; ++i)
            *sections[i] = script->GetVariable(QStringLiteral("CurrentSection") + suffixes[i]).toInt();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"), 10, nkError);
    }
}

// A percent of 0 means the barcode is not a discount: the code is kept and the next step tries it.
// Otherwise the percent becomes the active one and the code is consumed. This step never returns
// false.
bool TCashScanner::DiscountBarcode(QString& Code)
{
    TCashCheck& c = *FForm.Check();
    const double percent = FDm.Discounts().GetRosnPercentByBarcode(Code, FForm.CurrStorage());
    if (percent == 0)
        return true;
    const double previous = c.ActiveNakladNacenka;
    c.ActiveNakladNacenkaWithSummary = 0;
    c.ActiveNakladNacenka = percent;
    TCashPayTypesFeature* payTypes = TCashPayTypesFeature::Of(FForm);
    // Repricing runs only when the percent differs from the one already active. Scanning the same
    // 5 percent barcode twice reprices once; the second scan at most shows the sum, if the check
    // has that enabled.
    if (percent != previous && payTypes) {
        payTypes->Pricing().DoNacenka(c.ActiveNakladNacenka, c.ActiveNakladNacenkaIsLiveneed, c.ActiveNakladNacenkaMG,
                                  c.ActiveNakladNacenkaMGIsLiveneed, NoValue);
        ShowNotice(QStringLiteral("Применена скидка ") + cashScanner::numberText(c.ActiveNakladNacenka) +
                       QStringLiteral(" по штрихкоду"),
                   QStringLiteral(" "), 5, nkInformation);
    } else if (c.AutoshowSummaryEnabled()) {
        FForm.ShowSumma(false, QString());
    }
    Code.clear();
    return true;
}

// An ID of 0 means no client has this barcode, and the code moves on. If the discount is not
// allowed, false ends the handling before the form is touched, so the client, the additional info
// and the mode stay as they were.
bool TCashScanner::ClientCard(QString& Code)
{
    const TidTypeRec org = FDm.Goods().GetIDByBarcode(Code, TIDType::idtOrg);
    if (org.ID == 0)
        return true;
    TCashPayTypesFeature* payTypes = TCashPayTypesFeature::Of(FForm);
    if (payTypes && !payTypes->Pricing().CheckDiscountAllowed(true, true, 0, FDm.FibDB()))
        return false;
    FForm.SetClientID(org.ID);
    FForm.SetAddInfo(Code);
    FForm.FocusAddInfo();
    const QVariant cashClient = FDm.Queries().QueryValue(QStringLiteral("select is_cash_client from orgs where id =:id"),
                                                         {QStringLiteral("id")}, {org.ID});
    // The client's is_cash_client flag picks the mode: a non-zero value gives cmDiskont1, while 0
    // or a null gives cmDiskont.
    FForm.PressMode(cashClient.toInt() != 0 ? TClientMode::cmDiskont1 : TClientMode::cmDiskont);
    Code.clear();
    return true;
}

// Compares the code with each configured barcode in table order and presses the matching mode and
// pay type. It returns nothing, so the caller learns of a match only from the emptied code.
void TCashScanner::PayTypeBarcodes(QString& Code)
{
    TMyDBIniFile& shared = *FShared;
    TCashPayTypesFeature* payTypes = TCashPayTypesFeature::Of(FForm);
    for (const cashScanner::TCashScanBarcode& b : cashScanner::payBarcodes) {
        const QString index1 = QString::fromLatin1(b.Index1), index2 = QString::fromLatin1(b.Index2);
        const QString value = shared.GetCashDocReasonBarcodeFor(index1, index2);
        // An unset barcode is skipped explicitly, so an entry without a setting cannot match.
        if (value.isEmpty() || value != Code)
            continue;
        TClientMode mode = TClientMode::cmNone;
        if (index1 == u"Default") {
            if (payTypes)
                payTypes->ActionDiskontExecute(nullptr);
        } else if (index1 == u"DefaultSK") {
            cashScanner::triggerAction(FForm.ActionNacDef);
        } else if (index1 == u"Diskont") {
            mode = TClientMode::cmDiskont;
        } else if (index1 == u"Pension") {
            mode = TClientMode::cmPension;
        } else if (index1 == u"VIP") {
            mode = TClientMode::cmVIP;
        } else if (index1 == u"Insurance") {
            mode = TClientMode::cmInsurance;
        } else if (index1 == u"Preq") {
            mode = TClientMode::cmPreq;
        }
        // With a client mode the second index names the pay type; without one the first index
        // does. {"VIP", "BN1"} presses cmVIP and then tcKredit, {"Diskont", ""} presses cmDiskont
        // and then tcNal, and {"Sert", ""} presses tcSert alone. "Default" and "DefaultSK" have
        // run their own action above and press no pay type here.
        const bool withMode = mode != TClientMode::cmNone;
        const QString pay = withMode ? index2 : index1;
        if (withMode)
            FForm.PressMode(mode);
        if (withMode || pay == u"BN" || pay == u"BN1" || pay == u"Sert")
            FForm.PressPayType(pay == u"BN"     ? TTypeClose::tcBeznal
                               : pay == u"BN1"  ? TTypeClose::tcKredit
                               : pay == u"Sert" ? TTypeClose::tcSert
                                                : TTypeClose::tcNal);
        Code.clear();
        return;
    }
    // Reached only when no table entry matched, so the configured barcodes take precedence over
    // the price script buttons.
    if (payTypes && payTypes->RunPriceScriptActionsByCode(Code))
        Code.clear();
}

// Returns true with the code kept when it is no coupon, and true with the code emptied when it is
// one, whether applied or refused. False comes only from the check that discounts are allowed,
// which runs before the code is emptied.
bool TCashScanner::Coupon(QString& Code)
{
    const int width = FDm.GetField(QStringLiteral("DISCOUNT_COUPONS"), QStringLiteral("GUID")).CharacterLength;
    // Only codes of 31 characters up to the width of the GUID column are looked up. With a column
    // of 36, a code of 30 or of 37 characters goes straight to the goods step without a query.
    if (Code.size() <= 30 || Code.size() > width)
        return true;
    TClientDataSet coupon;
    FDm.Queries().ReadQuery(&coupon, QStringLiteral("select * from discount_coupons where GUID = :GUID"),
                            {QStringLiteral("GUID")}, {Code});
    if (coupon.IsEmpty())
        return true;
    const qint64 id = coupon.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    TCashPayTypesFeature* payTypes = TCashPayTypesFeature::Of(FForm);
    if (payTypes && !payTypes->Pricing().CheckDiscountAllowed(true, true, id, FDm.FibDB()))
        return false;
    // From here on the code is known to be a coupon, so it is consumed before the refusals below;
    // otherwise a refused coupon would go on to be tried as a mark. The messages use the GUID read
    // from the row, as Code is now empty.
    Code.clear();
    const QString code = coupon.FieldByName(QStringLiteral("GUID"))->AsString();
    // The refusals use the comma operator: the notice is shown first, then true is returned.
    auto refuse = [](const QString& Text) { ShowNotice(Text, QStringLiteral(" "), -1, nkWarning); };
    const qint64 typeId = coupon.FieldByName(QStringLiteral("ID_DISCOUNT_COUPON_TYPES"))->AsLargeInt();
    const QString support = QStringLiteral("\rОбратитесь в техподдержку");
    if (coupon.FieldByName(QStringLiteral("ISDISABLED"))->AsInteger() == 1)
        return refuse(QStringLiteral("Указанный дисконтный купон отключен (") + code + QStringLiteral(")")), true;
    if (!coupon.FieldByName(QStringLiteral("ID_OUT_INVOICES_USED"))->IsNull())
        return refuse(QStringLiteral("Указанный дисконтный купон уже использовался ранее (") + code + QStringLiteral(")")),
               true;
    if (typeId == 0)
        return refuse(QStringLiteral("К указанному дисконтному купону не указан типовой купон (") + code +
                      QStringLiteral(")") + support),
               true;
    if (!FForm.Check()->Inputs.InfoPreq.isEmpty())
        return refuse(QStringLiteral("Нельзя использовать купон на скидку для заявок")), true;
    TClientDataSet type;
    FDm.Queries().ReadQuery(&type, QStringLiteral("select * from discount_coupon_types where id = :id"),
                            {QStringLiteral("id")}, {typeId});
    if (type.IsEmpty())
        return refuse(QStringLiteral("К указанному дисконтному купону не найден типовой купон (") + code +
                      QStringLiteral(")") + support),
               true;
    const QDate created = coupon.FieldByName(QStringLiteral("REGDT_CREATED"))->AsDateTime().date();
    const TField* ownFirst = type.FieldByName(QStringLiteral("ACTIVE_FIRST_DAY"));
    const bool hasOwnFirst = !ownFirst->IsNull() && ownFirst->AsDateTime().date().isValid();
    // The validity period starts on the coupon type's own first day if that is a valid date,
    // otherwise on the day the coupon was created.
    const QDate first = hasOwnFirst ? ownFirst->AsDateTime().date() : created;
    const QDate today = QDate::currentDate();
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    if (today < first)
        return refuse(QStringLiteral("Для указанного дисконтного купона не наступила дата начала реализации: ") +
                      first.toString(dateFormat)),
               true;
    const int activeDays = type.FieldByName(QStringLiteral("ACTIVE_DAYS"))->AsInteger();
    // The last valid day is the first day plus ACTIVE_DAYS. With a start on 1 March and 10 days,
    // 11 March gives 10 < 10 and is accepted, while 12 March gives 10 < 11 and is refused.
    if (activeDays < first.daysTo(today)) {
        QString text = QStringLiteral("Указанный дисконтный купон просрочен: Дата выпуска: ") +
                       created.toString(dateFormat) + QStringLiteral("\r\n");
        if (hasOwnFirst)
            text += QStringLiteral("Дата начала реализации: ") + first.toString(dateFormat) + QStringLiteral("\r\n");
        return refuse(text + QStringLiteral("Ограничение в днях: ") + QString::number(activeDays)), true;
    }
    // The sign is forced to negative, so 5 and -5 in the database both become a discount of -5. A
    // zero is passed to DoNacenka as NoValue, which keeps "not set" apart from a real value.
    const double percent = -std::fabs(type.FieldByName(QStringLiteral("DISCOUNT_PERCENT"))->AsFloat());
    const double summary = -std::fabs(type.FieldByName(QStringLiteral("DISCOUNT_SUMMARY"))->AsFloat());
    if (payTypes)
        payTypes->Pricing().DoNacenka(percent == 0 ? NoValue : percent, NoValue, NoValue, NoValue,
                                  summary == 0 ? NoValue : summary);
    // Records the coupon on the check only after every refusal has been passed.
    FForm.Check()->FDSC_CP_ID_USED = id;
    const QString tail = QStringLiteral("\r по скидочному купону (") + code + QStringLiteral(")");
    if (summary == 0)
        ShowNotice(QStringLiteral("Применена скидка ") + cashScanner::numberText(percent) + QStringLiteral("%") + tail,
                   QStringLiteral(" "), 10, nkInformation);
    else
        ShowNotice(QStringLiteral("Применена скидка на сумму ") + QString::number(summary, 'f', 2) +
                       QStringLiteral(" руб.") + tail,
                   QStringLiteral(" "), 10, nkInformation);
    return true;
}

// Handles a mark that failed the check after selection. The current row may no longer be the one
// with this mark, so that row is found again before it is changed.
void TCashScanner::MarkFailed(const QString& Code)
{
    TDataSet& rows = *FForm.MainDS();
    if (csf::Str(rows, csf::MARKS_BARCODES) != Code) {
        // Pending edits on the other row are cancelled before the search, so that moving away from
        // it does not carry them along.
        if (rows.State() == dsEdit || rows.State() == dsInsert)
            rows.Cancel();
        if (!rows.Locate(QString::fromLatin1(csf::MARKS_BARCODES), Code)) {
            ShowNotice(QStringLiteral("Марка не найдена в чеке"), QStringLiteral("Ошибка идентификации марки в чеке"), 5,
                       nkWarning);
            return;
        }
    }
    if (rows.State() != dsEdit && rows.State() != dsInsert)
        rows.Edit();
    // With this setting the mark is taken off the row and the checked flag is reset to 0; without
    // it the row is posted with its mark kept.
    if (FCheckMarksAfterSelectDelOnError) {
        csf::Set(rows, csf::MARKS_BARCODES, QVariant());
        csf::Set(rows, csf::MARKS_SGTIN, QVariant());
        csf::Set(rows, "GISMT_CHECKED", 0);
        ShowNotice(QStringLiteral("Марка не введена"), QStringLiteral("Внимание"), 5, nkWarning);
    }
    rows.Post();
}

// The last step, so the code is emptied at the end whatever the result; only an exception leaves
// it filled. The length decides the path: 19 characters go to SetBarCode, 20 are taken as a mark.
void TCashScanner::GoodsOrMark(QObject* Sender, QString& Code)
{
    TDataSet& rows = *FForm.MainDS();
    if (Code.size() < 20) {
        FMarks->SetBarCode(Code);
    } else {
        bool toCurrent = false;
        // A dataset that is still empty counts as having a row while one is being inserted, so a
        // mark can go to the very first row before it is posted.
        const bool hasRow = rows.Active() && (!rows.IsEmpty() || rows.State() == dsInsert);
        // Only a row without any mark can be proposed as the target, which keeps a second scan
        // from being aimed at a row already marked.
        if (hasRow && csf::Str(rows, csf::MARKS_BARCODES).isEmpty() && csf::Str(rows, csf::MARKS_SGTIN).isEmpty()) {
            const TField* need = rows.FindField(QString::fromLatin1(csf::NeedMark));
            if (need && !need->IsNull() && need->AsBoolean()) {
                toCurrent = true;
            } else if (const qint64 goods = csf::Int(rows, csf::ID_GOODS); goods != 0) {
                const TGisMT_GROUP_RESULT group = FDm.Marks().GetGISMT_GROUP(goods);
                const QString barcode = csf::Str(rows, csf::BARCODE), gtin = csf::Str(rows, csf::GTIN);
                // The row does not ask for a mark itself, so it qualifies only if its goods belong
                // to a group that needs marking and the barcode or GTIN extracted from the code
                // equals the row's own. Empty values are excluded, as two empty strings would
                // otherwise count as a match.
                toCurrent = group.ID_GROUP != 0 && group.NeedIsMarking &&
                            ((!barcode.isEmpty() && barcode == TMDLPUtils::ExtractBarcode(Code)) ||
                             (!gtin.isEmpty() && gtin == TMDLPUtils::ExtractGTIN(Code)));
            }
        }
        // The online check needs three things: SetMark succeeded, the current row now holds a
        // mark, and the setting is on. The conditions are evaluated in that order, so the row is
        // read after SetMark has changed it.
        if (FMarks->SetMark(Code, toCurrent) && !csf::Str(rows, csf::MARKS_BARCODES).isEmpty() &&
            FCheckMarksAfterSelect)
            if (!CashCheckGisMTMarks(*FForm.TaThis(), FForm.CurrStorage(), nullptr, true))
                MarkFailed(Code);
    }
    // A new row is started only for real scans; codes typed into the grid arrive with a null
    // Sender. If the current row still waits for its mark, no row is appended, so the next scan
    // can supply it.
    if (Sender && AppIniFile().GetRosnEnterAfterScaner()) {
        const TField* need = rows.FindField(QString::fromLatin1(csf::NeedMark));
        const bool waits = need && !need->IsNull() && need->AsBoolean() && csf::Str(rows, csf::MARKS_BARCODES).isEmpty();
        if (!waits)
            rows.Append();
    }
    Code.clear();
}

void TCashScanner::kmBarCodeScanerReceiverScannerEvent(QObject* Sender, QString& ScanCode)
{
    // While the new check action is disabled, or an invoice is being saved or a receipt printed,
    // the code is ignored without a notice and left unchanged.
    if (ScanCode.isEmpty() || !FForm.ActionNew->isEnabled() || FForm.DeskState.FInvoiceSaving > 0 || FForm.DeskState.FCashPrinting > 0 ||
        !FShared)
        return;
    // Runs before the test for an open check, so the script sees the code and can swallow it even
    // when no check is open.
    RunScript(ScanCode);
    if (ScanCode.isEmpty())
        return;
    // A new cash window holds no check: the cashier is told how to begin one.
    if (!FForm.Check()->IsOpen()) {
        ShowNotice(QStringLiteral("Чек не открыт. Нажмите «ЧЕК» (F3), чтобы начать новый чек, и повторите ввод."),
                   cashScanner::inputCaption, -1, nkWarning);
        return;
    }
    try {
        // Both conditions are needed: false means the step stopped the handling, while an empty
        // code means it was consumed. In either case the later steps must not run.
        if (!DiscountBarcode(ScanCode) || ScanCode.isEmpty())
            return;
        if (!ClientCard(ScanCode) || ScanCode.isEmpty())
            return;
        PayTypeBarcodes(ScanCode);
        if (ScanCode.isEmpty() || !Coupon(ScanCode) || ScanCode.isEmpty())
            return;
        GoodsOrMark(Sender, ScanCode);
    } catch (const EAbort&) {
        ShowNotice(QStringLiteral("Операция остановлена пользователем"), cashScanner::inputCaption, -1, nkWarning);
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), cashScanner::inputCaption, -1, nkError);
    }
}

void RegisterCashScannerFeature()
{
    // The static local is initialised once, so repeated calls do not register the feature again.
    static const bool registered = [] {
        RegisterCashFormFeature(CashFeatureOrder::Scanner, &cashScanner::create);
        return true;
    }();
    Q_UNUSED(registered);
}
