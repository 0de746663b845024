/*
 * Builds two settings pages and handles the scanner page's buttons. Each constructor lays out its
 * controls, binds them to a parameter store and calls LoadBindings as its last step. The prefix
 * page binds to the shared store, the scanner page to the local one. On the scanner page, saving
 * runs the bindings first and then has the main data module check the scanner parameters, and the
 * test goes through that same save before it looks for an active scanner.
 */
#include "settings_ui/ParamsFramesBarcodes.h"

#include "cash/CashHooks.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnitHost.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmScanerDRV.h"
#include "settings_ui/ScanerTestUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

// An edit that takes digits only.
QLineEdit* digitsOnly(QLineEdit* Edit, const QString& Hint)
{
    // The pattern also accepts an empty text, so a prefix can be cleared. The validator restrains
    // typing only; a text set by code isn't filtered. Edit is the validator's parent and deletes
    // it. The edit is returned so that the call can wrap AddEdit or AddControl in one expression.
    Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit));
    Edit->setMaximumWidth(140);
    Edit->setToolTip(Hint);
    return Edit;
}

// What ends the sentence after "номер", so callers pass it in the genitive, such as "путевого
// листа".
QString prefixHint(const QString& What)
{
    return QStringLiteral("Начало 12-значного штрихкода, по которому отсканированный код распознается\nкак номер ")
        + What;
}

// The caption of a check box that wraps: a click on it toggles the box.
class TWrappedCheckCaption : public QLabel
{
public:
    // Box must not be null and must live as long as the caption, which keeps the bare pointer
    // without owning the box.
    TWrappedCheckCaption(const QString& Text, QCheckBox* Box) : QLabel(Text), FBox(Box)
    {
        setWordWrap(true);
        setBuddy(Box);
    }

protected:
    // Acts on the release of the left button, as the box itself does, and leaves a disabled box
    // alone. toggle() emits toggled but not clicked, so code that has to notice a click on the
    // caption must listen to toggled.
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        if (Event->button() == Qt::LeftButton && FBox->isEnabled())
            FBox->toggle();
        QLabel::mouseReleaseEvent(Event);
    }

private:
    QCheckBox* FBox;
};

// The stored code of a framing list: its item index minus one, -1 for none.
qint16 framingCode(const QComboBox* List) { return qint16(qMax(List->currentIndex() - 1, -1)); }

} // namespace

// ---- Штрихкоды -----------------------------------------------------------------------------------

TParamsFrameAUTOBarcodes::TParamsFrameAUTOBarcodes(QWidget* Parent) : TParamsPage(Parent)
{
    BeginGroup(QStringLiteral("Генераторы штрихкодов:"));
    BeginRow();
    QLineEdit* org = digitsOnly(AddEdit(QStringLiteral("Префикс штрихкода \nдля распознавания\nконтрагентов")),
                                prefixHint(QStringLiteral("контрагента")));
    // A second contractor prefix without a caption, placed in the row of the first one and stored
    // under its own parameter.
    QLineEdit* org1 = digitsOnly(AddControl(QString(), new QLineEdit), prefixHint(QStringLiteral("контрагента")));
    EndRow();
    BeginRow();
    QLineEdit* wayBills = digitsOnly(
        AddEdit(QStringLiteral("Префикс штрихкода для распознавания документов \"путевые листы\"")),
        prefixHint(QStringLiteral("путевого листа")));
    EndRow();
    BeginRow();
    QLineEdit* inInvoices = digitsOnly(AddEdit(QStringLiteral("Префикс штрихкода для распознавания приходных накладных")),
                                       prefixHint(QStringLiteral("приходной накладной")));
    EndRow();
    BeginRow();
    QLineEdit* outInvoices =
        digitsOnly(AddEdit(QStringLiteral("Префикс штрихкода для распознавания расходных накладных")),
                   prefixHint(QStringLiteral("расходной накладной")));
    EndRow();
    BeginRow();
    QLineEdit* goods = digitsOnly(AddEdit(QStringLiteral("Префикс внутреннего \nштрихкода в товарах")),
                                  QStringLiteral("Начало внутренних штрихкодов, которые программа дает товарам"));
    EndRow();
    EndGroup();

    BeginGroup(QStringLiteral("Весовые товары:"));
    BeginRow();
    QLineEdit* floatLength = AddIntEdit(QStringLiteral("кол-во символов"), 0, 10);
    // Left without the digits-only validator, unlike the prefixes above, so letters and signs can
    // be typed here.
    QLineEdit* floatPredicate = AddEdit(QStringLiteral("предикат для весового кода"));
    EndRow();
    EndGroup();

    QComboBox* internalType =
        AddList(QStringLiteral("Тип собственного штрихкода:"),
                {QStringLiteral("Штрихкод берется от ID карточки"),
                 QStringLiteral("Штрихкод берется от ID строки накладной (расщепление при перебросе)")});
    // Long captions wrap in a label beside their box.
    auto wrappedCheck = [this](const QString& Caption) {
        // QCheckBox doesn't wrap its own text, so the box stays without a caption and a label
        // carries it. The stretch of 0 against 100 gives the spare width to the label, and
        // AlignTop keeps the box at the first line of a long caption. The box is returned because
        // it is what gets bound.
        BeginRow();
        auto* box = new QCheckBox;
        Current()->addWidget(box, 0, Qt::AlignTop);
        Current()->addWidget(new TWrappedCheckCaption(Caption, box), 100);
        EndRow();
        return box;
    };
    QCheckBox* addInProducer = wrappedCheck(
        QStringLiteral("Приходы, при указании штрихкода, если товар еще не указан и не найден в справочнике "
                       "\"штрихкоды от производителей\": предлагать диалог ввода штрихкода в справочник ."));
    QCheckBox* checkInPB = wrappedCheck(QStringLiteral("Приходы: автоматически сохранять штрихкоды в базе \"штрихкоды "
                                                       "от производителей\" при сохранении накладной."));
    QCheckBox* genWithBP = wrappedCheck(QStringLiteral("Приходы: автоматически заполнять штрихкод, используя таблицу "
                                                       "\"штрихкоды от производителей\"."));
    QCheckBox* ean13Old = AddCheck(QStringLiteral("Внутренний код EAN13: совместимость со старыми базами"));
    AddStretch();

    // Saved top to bottom, the goods prefix first.
    PARAM_SHARED(goods, PrefixBarCodeGoods).Sample = QStringLiteral("29");
    PARAM_SHARED(org, PrefixBarCodeOrg).Sample = QStringLiteral("21");
    PARAM_SHARED(org1, PrefixBarCodeOrg1).Sample = QStringLiteral("0022");
    PARAM_SHARED(wayBills, PrefixBarCodeWayBills).Sample = QStringLiteral("23");
    PARAM_SHARED(inInvoices, PrefixBarCodeInInvoices).Sample = QStringLiteral("24");
    PARAM_SHARED(outInvoices, PrefixBarCodeOutInvoices).Sample = QStringLiteral("25");
    PARAM_SHARED(floatLength, FloatBarcodeLength);
    PARAM_SHARED(floatPredicate, FloatBarcodePredicate);
    PARAM_SHARED(internalType, BarcodeInternalType);
    PARAM_SHARED(addInProducer, AddBarCodeInProducerIfNotFound);
    PARAM_SHARED(checkInPB, CheckBarcodesInPBAfterSaveInvoice);
    PARAM_SHARED(genWithBP, GenBarcodeWithBPList);
    PARAM_SHARED(ean13Old, EAN13InternalOld);
    LoadBindings();
}

// ---- Штрихкоды: Оборудование ---------------------------------------------------------------------

QStringList TParamsFrameAUTOBarcodesScaner::FramingItems()
{
    // The empty item shifts each code by one place, so code k stands at index k + 1. framingCode
    // and the reading lambda of bindFraming rely on this shift; another leading item would change
    // the codes they yield.
    QStringList items{QString()};
    // For k = 13 the text starts with "13: 0D: ". The hexadecimal part is padded to two digits,
    // and toUpper applies to that part alone, so the name keeps its case.
    for (int k = 0; k <= 255; ++k)
        items << QString::number(k) + QStringLiteral(": ")
                + QStringLiteral("%1").arg(k, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral(": ") + CharToName(k);
    return items;
}

TParamsFrameAUTOBarcodesScaner::TParamsFrameAUTOBarcodesScaner(QWidget* Parent) : TParamsPage(Parent)
{
    BeginRow();
    QComboBox* type = AddList(QStringLiteral("Тип сканера:"),
                              {ScanerTypeCaption(TScanerType::stNone), ScanerTypeCaption(TScanerType::stKeyboard),
                               ScanerTypeCaption(TScanerType::stCom)});
    EndRow();
    // Built once and used for all six lists, which must have the same order because they share the
    // index-to-code conversion.
    const QStringList framing = FramingItems();
    // Lists is a reference to the member array, so the created lists land in Header or Trailer.
    // The caption goes to the first list only; the other two follow it in the same row.
    auto framingRow = [&](const QString& Caption, QComboBox* (&Lists)[3]) {
        BeginRow();
        for (int i = 0; i < 3; ++i) {
            Lists[i] = AddList(i == 0 ? Caption : QString(), framing);
            Lists[i]->setMaxVisibleItems(20);
            Lists[i]->setMinimumWidth(110);
        }
        EndRow();
    };
    // Both arrays have to be filled before bindFraming, which hands their pointers to BindCustom.
    framingRow(QStringLiteral("Заголовок:"), Header);
    framingRow(QStringLiteral("Окончание:"), Trailer);
    BeginRow();
    QLineEdit* port = AddIntEdit(QStringLiteral("COM-порт:"), 0, 255);
    QLineEdit* speed = AddIntEdit(QStringLiteral("Скорость:"), 0, 4000000);
    QLineEdit* timeout = AddIntEdit(QStringLiteral("Таймаут (мс):"), 0, 600000);
    EndRow();
    QCheckBox* ru2En = AddCheck(QStringLiteral("Корректировать RUS/ENG"));
    QCheckBox* capsLock = AddCheck(QStringLiteral("Корректировать CapsLock"));
    QCheckBox* leadZero = AddCheck(QStringLiteral("Восстановить потерянный 0, если поступил 12-значный штрихкод"));
    QCheckBox* showHint = AddCheck(QStringLiteral("Отражать во всплывающем окне события сканера"));
    const QString scripts = QStringLiteral("PAS files (*.pas);;All files (*)");
    QLineEdit* mainScript = AddFileEdit(QStringLiteral("Общий обработчик штрихкодов:"), scripts);
    mainScript->setToolTip(QStringLiteral("Скрипт получает отсканированный код в переменной SCANCODE;\n"
                                          "очистка SCANCODE прекращает дальнейшую обработку кода"));
    QLineEdit* rosnScript = AddFileEdit(QStringLiteral("Обработчик штрихкодов в чеке розницы:"), scripts);
    rosnScript->setToolTip(QStringLiteral("Скрипт получает переменные SCANCODE, Dataset, EqualPercentFormula, "
                                          "ReestrDop60,\nFirstPercentType, IsOutput, CurrentDocPercent и CurrentOsnov"));
    // "#" beside the file button of the edit.
    Button7 = new QPushButton(QStringLiteral("#"));
    Button7->setObjectName(QStringLiteral("Button7"));
    Button7->setMaximumWidth(30);
    Button7->setToolTip(QStringLiteral("Выгрузить скрипт из памяти сейчас, если загружен"));
    connect(Button7, &QPushButton::clicked, this, &TParamsFrameAUTOBarcodesScaner::Button7Click);
    // Relies on AddFileEdit having put the edit into a parent widget that has a layout; the button
    // joins that layout.
    rosnScript->parentWidget()->layout()->addWidget(Button7);
    BeginRow();
    BtnScanerTest = new QPushButton(QStringLiteral("Тестирование работы сканера"));
    BtnScanerTest->setObjectName(QStringLiteral("BtnScanerTest"));
    connect(BtnScanerTest, &QPushButton::clicked, this, &TParamsFrameAUTOBarcodesScaner::BtnScanerTestClick);
    Current()->addWidget(BtnScanerTest);
    EndRow();
    AddStretch();

    // The three codes of a framing go to the store together (it moves set codes in front of unset
    // ones), with the first list's row.
    auto bindFraming = [this](QComboBox** Lists, const QString& Prefix, bool IsHeader) {
        // Lists points into this page's own array, so the lambdas may keep the pointer while the
        // page exists.
        for (int i = 0; i < 3; ++i) {
            // The second and third lists get a write that does nothing. They still need a binding
            // to be loaded, but a write of their own could undo the order in which the store has
            // placed the codes.
            std::function<void(const QVariant&)> write = [](const QVariant&) {};
            if (i == 0)
                write = [Lists, IsHeader](const QVariant&) {
                    // Reads the three lists directly and ignores the value passed in, which
                    // belongs to the first list alone. With items 14, 11 and 0 chosen, the store
                    // receives 13, 10 and -1.
                    const qint16 c1 = framingCode(Lists[0]), c2 = framingCode(Lists[1]), c3 = framingCode(Lists[2]);
                    if (IsHeader)
                        Local().SetBarCodeHeader(c1, c2, c3);
                    else
                        Local().SetBarCodeTrailer(c1, c2, c3);
                };
            // The store counts the codes from 1 and the array from 0. The lambda copies this
            // number, so each list reads its own code, and the keys end in 1, 2 and 3.
            const int index = i + 1;
            BindCustom(Lists[i], TParamStore::Local, QStringLiteral("common"), Prefix + QString::number(index),
                       [index, IsHeader] {
                           // The reverse of framingCode: a stored -1 selects the empty item 0, and
                           // a stored 13 selects item 14.
                           return int(IsHeader ? Local().GetBarCodeHeader(index) : Local().GetBarCodeTrailer(index)) + 1;
                       },
                       write);
        }
    };
    bindFraming(Header, QStringLiteral("BarCodeHeader"), true);
    bindFraming(Trailer, QStringLiteral("BarCodeTrailer"), false);
    PARAM_LOCAL(mainScript, MainScancodeReceiverEvent);
    PARAM_LOCAL(rosnScript, RosnScancodeReceiverEvent);
    // No choice is saved as "Не выбрано".
    PARAM_LOCAL(type, BarCodeScanerType, TParamConv{{}, [](const QVariant& V) -> QVariant { return qMax(V.toInt(), 0); }});
    PARAM_LOCAL(port, BarcodeScanerComport);
    PARAM_LOCAL(speed, BarcodeScanerComBAudrate);
    PARAM_LOCAL(timeout, BarcodeScanerTimeout);
    PARAM_LOCAL(showHint, BarcodeScanerShowhint);
    PARAM_LOCAL(ru2En, BarcodeScanerConvertRu2En);
    PARAM_LOCAL(capsLock, BarcodeScanerConvertCapsLock);
    PARAM_LOCAL(leadZero, BarcodeAddLeadedZeroIf12Symbols);
    LoadBindings();
}

// The order matters: a check made before SaveBindings would still meet the former values. The
// scanner test calls this method too.
void TParamsFrameAUTOBarcodesScaner::Save()
{
    SaveBindings();
    DMHost().CheckScanerParams();
}

void TParamsFrameAUTOBarcodesScaner::BtnScanerTestClick()
{
    // Any answer but 1 leaves the page unsaved and opens nothing.
    if (GetConfirm(QStringLiteral("Этот тест начнет работать только после того,\nкак данные параметры для сканера "
                                  "будут сохранены.\n\n Сохранить параметры и начать тест?"))
        != 1)
        return;
    Save();
    // Asked for only after Save, since the check made there may change the scanner's state. If no
    // active scanner is found, the test ends with a hint, but the parameters stay saved.
    TkmBarCodeScaner* scaner = TkmBarCodeScanerReceiver::BarCodeScaner();
    if (!scaner || !scaner->Active()) {
        CreateHintW(QStringLiteral("Сканер неактивен, тестирование невозможно"), QStringLiteral(" "));
        return;
    }
    TScanerTestForm form(this);
    // A stored choice the list does not have shows the first item.
    const int shown = Local().GetScanerTestNonPrintable();
    form.ComboNonPrintable->setCurrentIndex(shown >= 0 && shown < form.ComboNonPrintable->count() ? shown : 0);
    ShowModal(&form);
    // Stored however the window was closed, since the result of ShowModal isn't looked at. The
    // next test starts with the same choice.
    Local().SetScanerTestNonPrintable(form.ComboNonPrintable->currentIndex());
}

// Doesn't save the page, so a script path just edited in the row isn't stored by this click.
void TParamsFrameAUTOBarcodesScaner::Button7Click() { ResetRosnScancodeEventScript(); }
