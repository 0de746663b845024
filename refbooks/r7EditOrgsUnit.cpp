/*
 * Builds the tabbed counterparty card and moves values between its controls and a
 * tr7RefElementOrgs record. The constructor creates the controls and ends with FormCreate, which
 * binds the combo edits to their books; LoadFrom then fills the card and SaveTo writes it back.
 * Columns that need no special treatment stand in three tables, TextColumns, CheckColumns and
 * ComboColumns, which both directions walk; the rest are handled one by one in LoadFrom and
 * SaveTo. FLoading keeps the country and city handlers from adjusting each other while a record's
 * ids are being put in.
 */
#include "refbooks/r7EditOrgsUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/RefTextLimit.h"
#include "refbooks/r7RefElementCitiesUnit.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7RefElementOrgGroupsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/UserProgramInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace r7EditOrgsUnit {
namespace {

// The date edit's lowest date stands for "no date".
const QDate kEditOrgsNoDate(1899, 12, 30);

bool hasAccess(const QString& Key)
{
    // The test below short-circuits, so the pointer is used only after the lookup has reported
    // success.
    IInterfaceUserProgram* user = nullptr;
    // Without a logged-in user (a tool run) nothing is locked.
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

QLineEdit* lineEdit(QWidget* Parent)
{
    auto* edit = new QLineEdit(Parent);
    return edit;
}

// NULL selects the first item, a value v the item v + 1.
void setShifted(QComboBox* Combo, const QVariant& Value)
{
    // In a list of five items the value 3 selects item 4, while 4 would need item 5 and so falls
    // back to item 0.
    const int index = VarIsClear(Value) ? 0 : ::AsInteger(Value) + 1;
    Combo->setCurrentIndex(index >= 0 && index < Combo->count() ? index : 0);
}

// The reverse of setShifted: item 3 gives 2, while item 0 and an empty selection (index -1) both
// give NULL.
QVariant shifted(const QComboBox* Combo)
{
    return Combo->currentIndex() <= 0 ? VarNull() : QVariant(Combo->currentIndex() - 1);
}


} // namespace
} // namespace r7EditOrgsUnit

TEditOrgsForm::TEditOrgsForm(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Контрагент"));
    PageControl = new QTabWidget(this);

    // "Основные"
    auto* pageMain = new QWidget;
    auto* main = new QFormLayout(pageMain);
    EditName = r7EditOrgsUnit::lineEdit(pageMain);
    EditID = r7EditOrgsUnit::lineEdit(pageMain);
    // The pattern admits digits only but also an empty box, which SaveTo stores as a NULL id. The
    // edit is the validator's parent and so deletes it.
    EditID->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditID));
    EditINN = r7EditOrgsUnit::lineEdit(pageMain);
    EditKPP = r7EditOrgsUnit::lineEdit(pageMain);
    EditCode = r7EditOrgsUnit::lineEdit(pageMain);
    EditCode1 = r7EditOrgsUnit::lineEdit(pageMain);
    // The combo edits are plain controls at this point; they get their books in BindComboEdits, at
    // the end of construction.
    EditID_PARENT_ORG = new TkmComboEdit(pageMain);
    EditGroup = new TkmComboEdit(pageMain);
    EditGroup1 = new TkmComboEdit(pageMain);
    main->addRow(QStringLiteral("Наименование:"), EditName);
    main->addRow(QStringLiteral("Код:"), EditID);
    auto* taxRow = new QHBoxLayout;
    taxRow->addWidget(EditINN);
    taxRow->addWidget(new QLabel(QStringLiteral("КПП:"), pageMain));
    taxRow->addWidget(EditKPP);
    main->addRow(QStringLiteral("ИНН:"), taxRow);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(EditCode);
    codeRow->addWidget(new QLabel(QStringLiteral("Доп. код:"), pageMain));
    codeRow->addWidget(EditCode1);
    main->addRow(QStringLiteral("Символьный код:"), codeRow);
    main->addRow(QStringLiteral("Головное предприятие:"), EditID_PARENT_ORG);
    main->addRow(QStringLiteral("Группа:"), EditGroup);
    main->addRow(QStringLiteral("Доп. группа:"), EditGroup1);
    // Captures by reference, which holds because it is called only inside this constructor. The
    // box carries its own caption, so the row has no label.
    auto addCheck = [&](const QString& Caption) {
        auto* check = new QCheckBox(Caption, pageMain);
        main->addRow(check);
        return check;
    };
    CheckIsStorage = addCheck(QStringLiteral("Внутреннее предприятие (Склад/АП/Магазин/Торговая точка)"));
    CheckIsSourceFinance = addCheck(QStringLiteral("Источник финансирования"));
    CheckIsAgent = addCheck(QStringLiteral("Менеджер/Торговый агент"));
    CheckIsInOrgs = addCheck(QStringLiteral("Поставщик"));
    CheckIsOutOrgs = addCheck(QStringLiteral("Покупатель"));
    CheckIsCashClient = addCheck(QStringLiteral("Клиент дисконтной системы"));
    CheckIsDivision = addCheck(QStringLiteral("Зал/Отдел"));
    CheckIsPerformer = addCheck(QStringLiteral("Исполнитель"));
    CheckIsConsign = addCheck(QStringLiteral("Грузополучатель/-отправитель"));
    // The page was created without a parent; addTab puts it under the tab widget, which from then
    // on owns the page with its controls. The other pages follow the same pattern.
    PageControl->addTab(pageMain, QStringLiteral("Основные"));

    // "Дополнительные"
    auto* pageMore = new QWidget;
    auto* more = new QFormLayout(pageMore);
    EditOKONH = r7EditOrgsUnit::lineEdit(pageMore);
    EditOKPO = r7EditOrgsUnit::lineEdit(pageMore);
    EditOGRN = r7EditOrgsUnit::lineEdit(pageMore);
    EditCurator = new TkmComboEdit(pageMore);
    EditAddress = r7EditOrgsUnit::lineEdit(pageMore);
    EditAddressReal = r7EditOrgsUnit::lineEdit(pageMore);
    EditFIAS_ADDRESS = r7EditOrgsUnit::lineEdit(pageMore);
    EditComment = new QPlainTextEdit(pageMore);
    EditSmallName = r7EditOrgsUnit::lineEdit(pageMore);
    EditNameEng = r7EditOrgsUnit::lineEdit(pageMore);
    EditCountry = new TkmComboEdit(pageMore);
    EditCity = new TkmComboEdit(pageMore);
    more->addRow(QStringLiteral("ОКОНХ:"), EditOKONH);
    more->addRow(QStringLiteral("ОКПО:"), EditOKPO);
    more->addRow(QStringLiteral("ОГРН:"), EditOGRN);
    more->addRow(QStringLiteral("Куратор:"), EditCurator);
    more->addRow(QStringLiteral("Юридический адрес:"), EditAddress);
    more->addRow(QStringLiteral("Фактический адрес:"), EditAddressReal);
    more->addRow(QStringLiteral("Адрес ФИАС:"), EditFIAS_ADDRESS);
    more->addRow(QStringLiteral("Краткое наименование:"), EditSmallName);
    more->addRow(QStringLiteral("Наименование (англ.):"), EditNameEng);
    more->addRow(QStringLiteral("Страна:"), EditCountry);
    more->addRow(QStringLiteral("Город:"), EditCity);
    more->addRow(QStringLiteral("Комментарий:"), EditComment);
    PageControl->addTab(pageMore, QStringLiteral("Дополнительные"));

    // "Контакты"
    auto* pageContacts = new QWidget;
    auto* contacts = new QFormLayout(pageContacts);
    EditContact = r7EditOrgsUnit::lineEdit(pageContacts);
    EditDirector = r7EditOrgsUnit::lineEdit(pageContacts);
    EditDirectorPost = r7EditOrgsUnit::lineEdit(pageContacts);
    EditEMail = r7EditOrgsUnit::lineEdit(pageContacts);
    EditTelephone = r7EditOrgsUnit::lineEdit(pageContacts);
    EditFax = r7EditOrgsUnit::lineEdit(pageContacts);
    EditNameBuhgalter = r7EditOrgsUnit::lineEdit(pageContacts);
    contacts->addRow(QStringLiteral("Контактное лицо:"), EditContact);
    contacts->addRow(QStringLiteral("Руководитель:"), EditDirector);
    contacts->addRow(QStringLiteral("Должность руководителя:"), EditDirectorPost);
    contacts->addRow(QStringLiteral("E-mail:"), EditEMail);
    contacts->addRow(QStringLiteral("Телефон:"), EditTelephone);
    contacts->addRow(QStringLiteral("Факс:"), EditFax);
    contacts->addRow(QStringLiteral("Бухгалтер:"), EditNameBuhgalter);
    PageControl->addTab(pageContacts, QStringLiteral("Контакты"));

    // "МДЛП"
    auto* pageMDLP = new QWidget;
    auto* mdlp = new QFormLayout(pageMDLP);
    EditMDLPSentType = new QComboBox(pageMDLP);
    // The order of the items is the stored coding: the blank item is NULL, the next is 0 and the
    // last is 1. Inserting an item in the middle would change the meaning of saved records.
    EditMDLPSentType->addItems({QString(), QStringLiteral("Прямой"), QStringLiteral("Обратный")});
    EditMDLPSysID = r7EditOrgsUnit::lineEdit(pageMDLP);
    EditMDLPStorageID = r7EditOrgsUnit::lineEdit(pageMDLP);
    CheckMDLPAutoAnswerTo415 = new QCheckBox(QStringLiteral("Автоматически отвечать на запросы прямого акцепта (415)"), pageMDLP);
    CheckMDLP416SSCCAdv = new QCheckBox(QStringLiteral("Расширенные поля SSCC в запросах по схеме 416"), pageMDLP);
    CheckMDLPNotRegistered = new QCheckBox(QStringLiteral("- Не зарегистрирован в МДЛП (разрешена 441 схема)"), pageMDLP);
    mdlp->addRow(QStringLiteral("Тип акцепта в МДЛП:"), EditMDLPSentType);
    mdlp->addRow(QStringLiteral("SYS_ID МДЛП:"), EditMDLPSysID);
    mdlp->addRow(QStringLiteral("Storage_ID МДЛП:"), EditMDLPStorageID);
    mdlp->addRow(CheckMDLPAutoAnswerTo415);
    mdlp->addRow(CheckMDLP416SSCCAdv);
    mdlp->addRow(CheckMDLPNotRegistered);
    PageControl->addTab(pageMDLP, QStringLiteral("МДЛП"));

    // "Маркировки"
    auto* pageMarks = new QWidget;
    auto* marks = new QVBoxLayout(pageMarks);
    CheckIS_AUTO_LOAD_MARKS = new QCheckBox(
        QStringLiteral("Автоматический сбор марок в приходные накладные из вторичных накладных"), pageMarks);
    marks->addWidget(CheckIS_AUTO_LOAD_MARKS);
    marks->addStretch();
    PageControl->addTab(pageMarks, QStringLiteral("Маркировки"));

    // "Документы"
    auto* pageDocs = new QWidget;
    auto* docs = new QFormLayout(pageDocs);
    CheckNotShippingInDocs = new QCheckBox(QStringLiteral("Новые приходные накладные не отгружены"), pageDocs);
    EditPayPeriodS = new QSpinBox(pageDocs);
    EditPayPeriodW = new QSpinBox(pageDocs);
    // A spin box stops at 99 by default, which would cut longer payment delays when a record is
    // loaded.
    for (QSpinBox* days : {EditPayPeriodS, EditPayPeriodW})
        days->setRange(0, 9999);
    // Its items are added in FormCreate; until then the list is empty.
    EditMainNDSType = new QComboBox(pageDocs);
    docs->addRow(CheckNotShippingInDocs);
    docs->addRow(QStringLiteral("Отсрочка платежа (лето), дней:"), EditPayPeriodS);
    docs->addRow(QStringLiteral("Отсрочка платежа (зима), дней:"), EditPayPeriodW);
    docs->addRow(QStringLiteral("Тип НДС:"), EditMainNDSType);
    PageControl->addTab(pageDocs, QStringLiteral("Документы"));

    // "ЖНВЛС"
    auto* pageVital = new QWidget;
    auto* vital = new QFormLayout(pageVital);
    EditFirstNacenType = new QComboBox(pageVital);
    // The number at the start of a caption is the stored value, and it stands one position further
    // in the list: "0)" is item 1 and "3)" is item 4. The first item stands for NULL. Keep
    // captions and order in step, as setShifted and shifted count positions only.
    EditFirstNacenType->addItems({QStringLiteral("По-умолчанию"), QStringLiteral("0) ЦП( или ЦР) без НДС, ЦЗ и ЦРоз  с НДС"),
                                  QStringLiteral("1) Все цены изначально без НДС, ЦРозн итоговая + НДС прод."),
                                  QStringLiteral("2) Все цены изначально с НДС закуп в т.ч. "),
                                  QStringLiteral("3) Наценка от цены без НДС, базовая цена - с НДС")});
    EditFirstPercentFormulaGNVLS = new QComboBox(pageVital);
    // Coded like the list above, but with one value more, so the stored range here is 0 to 4.
    EditFirstPercentFormulaGNVLS->addItems(
        {QStringLiteral("По-умолчанию"), QStringLiteral("0) ЦЗ +  ЦП * %нац"), QStringLiteral("1) ЦЗ +  мин(ЦП,ЦР) * %нац"),
         QStringLiteral("2) ЦП * (1 +  %нац)"), QStringLiteral("3) мин(ЦП,ЦР) * ( 1 + %нац)"),
         QStringLiteral("4) мин(ЦП, ЦЗ)+min(ЦП,ЦР)*%нац")});
    vital->addRow(QStringLiteral("Расчет НДС в наценке от цены производителя:"), EditFirstNacenType);
    vital->addRow(QStringLiteral("Наценка от цены производителя:"), EditFirstPercentFormulaGNVLS);
    PageControl->addTab(pageVital, QStringLiteral("ЖНВЛС"));

    // "ЕГАИС"
    auto* pageEgais = new QWidget;
    auto* egais = new QFormLayout(pageEgais);
    EditEgaisClientRegID = r7EditOrgsUnit::lineEdit(pageEgais);
    EditEgaisType = r7EditOrgsUnit::lineEdit(pageEgais);
    EditEgaisFullName = r7EditOrgsUnit::lineEdit(pageEgais);
    EditEgaisShortName = r7EditOrgsUnit::lineEdit(pageEgais);
    EditEgaisAddressCountry = r7EditOrgsUnit::lineEdit(pageEgais);
    EditEgaisAddressRegionCode = r7EditOrgsUnit::lineEdit(pageEgais);
    EditEgaisAddressDescription = r7EditOrgsUnit::lineEdit(pageEgais);
    egais->addRow(QStringLiteral("REGID:"), EditEgaisClientRegID);
    egais->addRow(QStringLiteral("Тип:"), EditEgaisType);
    egais->addRow(QStringLiteral("Полное наименование:"), EditEgaisFullName);
    egais->addRow(QStringLiteral("Краткое наименование:"), EditEgaisShortName);
    egais->addRow(QStringLiteral("Код страны:"), EditEgaisAddressCountry);
    egais->addRow(QStringLiteral("Код региона:"), EditEgaisAddressRegionCode);
    egais->addRow(QStringLiteral("Адрес:"), EditEgaisAddressDescription);
    PageControl->addTab(pageEgais, QStringLiteral("ЕГАИС"));

    // "Дисконт", "ЭДО"
    auto* pageDiscount = new QWidget;
    auto* discount = new QVBoxLayout(pageDiscount);
    EditDiscountManual = new QCheckBox(QStringLiteral("Процент скидки клиентов устанавливается вручную"), pageDiscount);
    discount->addWidget(EditDiscountManual);
    discount->addStretch();
    PageControl->addTab(pageDiscount, QStringLiteral("Дисконт"));
    auto* pageEdo = new QWidget;
    auto* edo = new QFormLayout(pageEdo);
    EditEDOName = r7EditOrgsUnit::lineEdit(pageEdo);
    EditEDO_ID = r7EditOrgsUnit::lineEdit(pageEdo);
    edo->addRow(QStringLiteral("Система ЭДО:"), EditEDOName);
    edo->addRow(QStringLiteral("Идентификатор в ЭДО:"), EditEDO_ID);
    PageControl->addTab(pageEdo, QStringLiteral("ЭДО"));

    // Below the pages.
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    EditDateDisabled = new QDateEdit(this);
    EditDateDisabled->setToolTip(QStringLiteral("Дата активации/дезактивации"));
    EditDateDisabled->setCalendarPopup(true);
    // The special text below is shown exactly when the date equals the minimum, so the "no date"
    // value has to be the minimum as well.
    EditDateDisabled->setMinimumDate(r7EditOrgsUnit::kEditOrgsNoDate);
    // A single space, because an empty special text switches the feature off and the box would
    // then show 30.12.1899.
    EditDateDisabled->setSpecialValueText(QStringLiteral(" "));
    EditDateDisabled->setDate(r7EditOrgsUnit::kEditOrgsNoDate);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckIsEnabled);
    bottom->addWidget(EditDateDisabled);
    bottom->addStretch();
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(bottom);

    // OK goes through BtnOkClick and not straight to accept, so that the MDLP fields can be
    // questioned first.
    connect(BtnOk, &QPushButton::clicked, this, &TEditOrgsForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must come last: it binds, fills and relabels controls created above.
    FormCreate();
}

// Pairs a text column with its edit; the last member tells SaveTo to trim the text, set here for
// the EGAIS columns alone. LoadFrom uses the same list to find the length limit of each edit.
// NAME, COMMENTS and the two MDLP ids are absent because they are converted differently or sit in
// another kind of control. The list holds the current pointers, so it is of use only once the
// controls exist.
QList<TEditOrgsForm::TTextColumn> TEditOrgsForm::TextColumns() const
{
    return {
        {"INN", EditINN, false},
        {"KPP", EditKPP, false},
        {"CODE", EditCode, false},
        {"CODE1", EditCode1, false},
        {"OKONH", EditOKONH, false},
        {"OKPO", EditOKPO, false},
        {"OGRN", EditOGRN, false},
        {"ADDRESS", EditAddress, false},
        {"ADDRESS_REAL", EditAddressReal, false},
        {"FIAS_ADDRESS", EditFIAS_ADDRESS, false},
        {"SMALLNAME", EditSmallName, false},
        {"NAME_ENGLISH", EditNameEng, false},
        {"NAME_CONTACT", EditContact, false},
        {"NAME_DIRECTOR", EditDirector, false},
        {"POST_DIRECTOR", EditDirectorPost, false},
        {"EMAIL", EditEMail, false},
        {"TELEPHONE", EditTelephone, false},
        {"FAX", EditFax, false},
        {"NAME_BUHGALTER", EditNameBuhgalter, false},
        {"EGAIS_CLIENTREGID", EditEgaisClientRegID, true},
        {"EGAIS_TYPE", EditEgaisType, true},
        {"EGAIS_FULLNAME", EditEgaisFullName, true},
        {"EGAIS_SHORTNAME", EditEgaisShortName, true},
        {"EGAIS_ADDRESS_COUNTRY", EditEgaisAddressCountry, true},
        {"EGAIS_ADDRESS_REGIONCODE", EditEgaisAddressRegionCode, true},
        {"EGAIS_ADDRESS_DESCRIPTION", EditEgaisAddressDescription, true},
        {"EDO_NAME", EditEDOName, false},
        {"EDO_ID", EditEDO_ID, false},
    };
}

// Pairs a flag column with its check box, where checked means 1. ISDISABLED is kept out because
// CheckIsEnabled shows its opposite; adding it here would turn the meaning round.
QList<TEditOrgsForm::TCheckColumn> TEditOrgsForm::CheckColumns() const
{
    return {
        {"IS_STORAGE", CheckIsStorage},
        {"IS_SOURCE_FINANCE", CheckIsSourceFinance},
        {"IS_AGENT", CheckIsAgent},
        {"IS_IN_ORGS", CheckIsInOrgs},
        {"IS_OUT_ORGS", CheckIsOutOrgs},
        {"IS_CASH_CLIENT", CheckIsCashClient},
        {"IS_DIVISION", CheckIsDivision},
        {"IS_PERFORMER", CheckIsPerformer},
        {"IS_CONSIGN", CheckIsConsign},
        {"MDLP_AUTO_ANSWER_TO_415", CheckMDLPAutoAnswerTo415},
        {"MDLP_416_SSCC_ADV", CheckMDLP416SSCCAdv},
        {"MDLP_NOTREGISTERED", CheckMDLPNotRegistered},
        {"IS_AUTO_LOAD_MARKS", CheckIS_AUTO_LOAD_MARKS},
        {"IS_NOTSHIPPING_IN_DOCS", CheckNotShippingInDocs},
        {"DISCOUNT_MANUAL", EditDiscountManual},
    };
}

void TEditOrgsForm::FormCreate()
{
    // Without a data module the built-in caption of the check box stays.
    if (DM) {
        // The database can rename the buyer flag; a missing or blank name, spaces included, keeps
        // the built-in caption.
        const QString outName = ::AsString(DM->GET_DB_VARS(QStringLiteral("ORGS_IS_OUT_ORGS_NAME"))).trimmed();
        if (!outName.isEmpty())
            CheckIsOutOrgs->setText(outName);
    }
    BindComboEdits();
    PageControl->setCurrentIndex(0);
    // This list is not shifted: the item's index is itself the stored value, so blank is 0, with
    // VAT is 1 and without VAT is 2.
    EditMainNDSType->addItems({QString(), QStringLiteral("С НДС"), QStringLiteral("Без НДС")});
}

// Pairs an id column with the combo edit that chooses it. SetComboIDs and SaveComboIDs both walk
// this list, so a new reference needs a line here and a binding in BindComboEdits; without the
// binding both of them would skip it.
QList<TEditOrgsForm::TComboColumn> TEditOrgsForm::ComboColumns() const
{
    return {
        {"ID_PARENT_ORG", EditID_PARENT_ORG},
        {"ID_ORGS_GROUPS", EditGroup},
        {"ID_ORGS_GROUPS1", EditGroup1},
        {"ID_CURATOR", EditCurator},
        {"ID_COUNTRIES", EditCountry},
        {"ID_CITIES", EditCity},
    };
}

// Both group boxes use the same book, each bound separately. Only country and city get a callback,
// since they are the only pair that must agree with each other.
void TEditOrgsForm::BindComboEdits()
{
    InitComboEdit<tr7RefElementOrgs>(EditID_PARENT_ORG);
    InitComboEdit<tr7RefElementOrgGroups>(EditGroup);
    InitComboEdit<tr7RefElementOrgGroups>(EditGroup1);
    InitComboEdit<tr7RefElementCurators>(EditCurator);
    // The lambda captures the form itself, so the callback relies on the form being alive whenever
    // the country changes.
    InitComboEdit<Tr7RefElementCountries>(EditCountry, QString(), [this](TkmRefElement* Sender) { EditCountrySetID(Sender); });
    InitComboEdit<Tr7RefElementCities>(EditCity, QString(), [this](TkmRefElement* Sender) { EditCitySetID(Sender); });
}

// Shows the record's references exactly as stored, even when the city belongs to another country
// than the one recorded.
void TEditOrgsForm::SetComboIDs(tr7RefElementOrgs& Element)
{
    // The country comes before the city in the list, so for a moment the new country stands beside
    // the previous city. With the flag set both handlers return at once and neither alters the
    // other box during this half-filled state.
    FLoading = true;
    for (const TComboColumn& c : ComboColumns()) {
        // A NULL column sets an empty id, so a choice left from an earlier record does not remain
        // in the box.
        if (TkmRefElement* e = GetElement(c.Edit, false))
            e->SetID(Element.IsNull(QLatin1String(c.Column)) ? QString() : Element.AsString(QLatin1String(c.Column)));
    }
    FLoading = false;
}

// The counterpart of SetComboIDs: it takes the ids from the elements, not from the text shown in
// the boxes.
void TEditOrgsForm::SaveComboIDs(tr7RefElementOrgs& Element)
{
    // A combo edit without a book leaves its column as it is.
    for (const TComboColumn& c : ComboColumns()) {
        if (TkmRefElement* e = GetElement(c.Edit, false))
            Element.SetValue(QLatin1String(c.Column), AsVarNull_Int64(e->IDInt()));
    }
}

// Choosing a city brings its country along. With country 1 shown, a city of country 7 switches the
// country to 7; EditCountrySetID then finds 7 on both sides and keeps the city. Clearing the city
// leaves the country alone.
void TEditOrgsForm::EditCitySetID(TkmRefElement* Sender)
{
    TkmRefElement* country = GetElement(EditCountry, false);
    if (FLoading || !Sender || !country || Sender->IDInt() == 0)
        return;
    // A city with no country of its own (0) says nothing about the country box, and an equal
    // country is not set again.
    const qint64 cityCountry = Sender->AsInt64(QStringLiteral("ID_COUNTRIES"));
    if (cityCountry != 0 && cityCountry != country->IDInt())
        country->SetIDInt(cityCountry);
}

// The opposite direction: a new country drops a city that belongs elsewhere. With a city of
// country 7, choosing country 1 empties the city, and so does clearing the country, since 7
// differs from 0. Emptying the city does not come back to the country, because EditCitySetID stops
// at id 0.
void TEditOrgsForm::EditCountrySetID(TkmRefElement* Sender)
{
    TkmRefElement* city = GetElement(EditCity, false);
    if (FLoading || !Sender || !city || city->IDInt() == 0)
        return;
    if (city->AsInt64(QStringLiteral("ID_COUNTRIES")) != Sender->IDInt())
        city->SetID(QString());
}

// Fills the card from the element. The access check comes first, so a refusal throws before any
// control has been touched.
void TEditOrgsForm::LoadFrom(tr7RefElementOrgs& Element)
{
    // Two rights open the card: the edit right gives full use, the card right alone lets the user
    // look without confirming.
    const bool canEdit = r7EditOrgsUnit::hasAccess(QStringLiteral("REF:ORGS:EDIT"));
    if (!canEdit && !r7EditOrgsUnit::hasAccess(QStringLiteral("REF:ORGS:CARD")))
        throw Exception(QStringLiteral("Нет доступа к карточкам контрагента данной группе пользователей"));

    // Text boxes take their column's length.
    if (DM) {
        // The limits come from the table description, so a widened column needs no change here.
        // Without a data module the edits keep the limits they have.
        for (const TableFieldREC& f : DM->GetFields(QStringLiteral("ORGS"))) {
            // Columns that report no character length give no limit.
            if (f.CharacterLength <= 0)
                continue;
            if (f.FieldName.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) == 0)
                SetRefTextLimit(EditName, f.CharacterLength);
            else if (f.FieldName.compare(QStringLiteral("MDLP_SYS_ID"), Qt::CaseInsensitive) == 0)
                EditMDLPSysID->setMaxLength(f.CharacterLength);
            else if (f.FieldName.compare(QStringLiteral("MDLP_STORAGE_ID"), Qt::CaseInsensitive) == 0)
                EditMDLPStorageID->setMaxLength(f.CharacterLength);
            // Runs for each column with a length, and the comparison ignores case. The three
            // columns tested above are not in TextColumns, so none of them is limited twice.
            for (const TTextColumn& c : TextColumns()) {
                if (f.FieldName.compare(QLatin1String(c.Column), Qt::CaseInsensitive) == 0)
                    SetRefTextLimit(c.Edit, f.CharacterLength);
            }
        }
    }

    const QString name = QStringLiteral("NAME");
    EditName->setText(Element.AsString(name));
    // A NULL id shows as an empty box, and SaveTo turns the empty box back into NULL.
    EditID->setText(Element.IsNull(QStringLiteral("ID")) ? QString() : Element.AsString(QStringLiteral("ID")));
    for (const TTextColumn& c : TextColumns())
        c.Edit->setText(Element.AsString(QLatin1String(c.Column)));
    EditComment->setPlainText(Element.AsString(QStringLiteral("COMMENTS")));
    EditMDLPSysID->setText(Element.AsString(QStringLiteral("MDLP_SYS_ID")));
    EditMDLPStorageID->setText(Element.AsString(QStringLiteral("MDLP_STORAGE_ID")));
    // NULL counts as unchecked; the null test comes first, so AsBool is asked only for columns
    // that hold a value.
    for (const TCheckColumn& c : CheckColumns())
        c.Check->setChecked(!Element.IsNull(QLatin1String(c.Column)) && Element.AsBool(QLatin1String(c.Column)));
    // Shows the opposite of the column: only a true ISDISABLED clears the box, while NULL and
    // false both mean an active counterparty.
    CheckIsEnabled->setChecked(!(!Element.IsNull(QStringLiteral("ISDISABLED")) && Element.AsBool(QStringLiteral("ISDISABLED"))));
    const QDateTime disabled = Element.AsDateTime(QStringLiteral("DATE_DISABLED"));
    // A missing date becomes the edit's lowest date, which is displayed as blank.
    EditDateDisabled->setDate(disabled.isValid() ? disabled.date() : r7EditOrgsUnit::kEditOrgsNoDate);
    // The spin boxes hold 0 to 9999, so a value beyond that is brought to the nearer end.
    EditPayPeriodS->setValue(Element.AsInteger(QStringLiteral("PAY_PERIOD_S")));
    EditPayPeriodW->setValue(Element.AsInteger(QStringLiteral("PAY_PERIOD_W")));
    SetComboIDs(Element);

    // A user with the card right alone can read everything and leave by Cancel, but has no OK.
    BtnOk->setEnabled(canEdit);
    // The telephone has a right of its own, asked separately from the general edit right. When the
    // box is disabled, SaveTo still writes back the text that was loaded into it.
    EditTelephone->setEnabled(r7EditOrgsUnit::hasAccess(QStringLiteral("REF:ORGS:EDIT:TELEPHONE")));

    r7EditOrgsUnit::setShifted(EditFirstNacenType, Element.GetValue(QStringLiteral("FIRST_NACEN_TYPE")));
    r7EditOrgsUnit::setShifted(EditFirstPercentFormulaGNVLS, Element.GetValue(QStringLiteral("FIRST_PERC_FORMULA_GNVLS")));
    const QVariant sentType = Element.GetValue(QStringLiteral("MDLP_SENT_TYPE"));
    // The same shift as in setShifted, written out so that an unknown value is reported and not
    // silently shown as the first item. With three items the value 1 selects item 2, while 2 gives
    // 3, which is past the end and raises the hint.
    const int sentIndex = VarIsClear(sentType) ? 0 : ::AsInteger(sentType) + 1;
    if (sentIndex < 0 || sentIndex >= EditMDLPSentType->count()) {
        CreateHintE(QStringLiteral("Неверное значение: ") + ::AsString(sentType),
                    QStringLiteral("Ошибка установки поля \"Тип акцепта в МДЛП\""));
        EditMDLPSentType->setCurrentIndex(0);
    } else {
        EditMDLPSentType->setCurrentIndex(sentIndex);
    }
    // Taken as an index without a shift: 2 selects the third item, and a number outside the list
    // falls back to the blank one.
    const int nds = Element.AsInteger(QStringLiteral("MAIN_NDS_TYPE"));
    EditMainNDSType->setCurrentIndex(nds >= 0 && nds < EditMainNDSType->count() ? nds : 0);
}

// Writes the card into the element, covering the same columns that LoadFrom reads. A column added
// outside the three tables has to be added to both methods, or it will be shown and not kept, or
// overwritten by a control that was never filled.
void TEditOrgsForm::SaveTo(tr7RefElementOrgs& Element)
{
    Element.SetValue(QStringLiteral("NAME"), EditName->text());
    // A box holding only spaces counts as empty and gives NULL; otherwise the id is passed on as
    // trimmed text.
    Element.SetValue(QStringLiteral("ID"), EditID->text().trimmed().isEmpty() ? VarNull() : QVariant(EditID->text().trimmed()));
    // With the trim flag " 12 " is saved as "12"; without it the spaces go to the record as typed.
    for (const TTextColumn& c : TextColumns())
        Element.SetValue(QLatin1String(c.Column), AsVarNull_String(c.Trim ? c.Edit->text().trimmed() : c.Edit->text()));
    Element.SetValue(QStringLiteral("COMMENTS"), AsVarNull_String(EditComment->toPlainText()));
    SaveComboIDs(Element);
    // Written as 1 or 0, so a flag that was NULL when loaded becomes 0 after saving.
    for (const TCheckColumn& c : CheckColumns())
        Element.SetValue(QLatin1String(c.Column), c.Check->isChecked() ? 1 : 0);
    Element.SetValue(QStringLiteral("MDLP_SENT_TYPE"), r7EditOrgsUnit::shifted(EditMDLPSentType));
    // The two MDLP ids take their stored form from the element's class, so the rule for them stays
    // there and not in the form.
    Element.SetValue(QStringLiteral("MDLP_SYS_ID"), tr7RefElementOrgs::MDLPSysIDValue(EditMDLPSysID->text()));
    Element.SetValue(QStringLiteral("MDLP_STORAGE_ID"), tr7RefElementOrgs::MDLPStorageIDValue(EditMDLPStorageID->text()));
    Element.SetValue(QStringLiteral("PAY_PERIOD_S"), AsVarNull_Integer(EditPayPeriodS->value()));
    Element.SetValue(QStringLiteral("PAY_PERIOD_W"), AsVarNull_Integer(EditPayPeriodW->value()));
    // An empty selection has index -1, which is raised to 0; this column therefore gets 0, 1 or 2
    // and not NULL, unlike the shifted lists.
    Element.SetValue(QStringLiteral("MAIN_NDS_TYPE"), std::max(0, EditMainNDSType->currentIndex()));
    Element.SetValue(QStringLiteral("FIRST_NACEN_TYPE"), r7EditOrgsUnit::shifted(EditFirstNacenType));
    Element.SetValue(QStringLiteral("FIRST_PERC_FORMULA_GNVLS"), r7EditOrgsUnit::shifted(EditFirstPercentFormulaGNVLS));
    // Turned round to match LoadFrom: a checked box stores 0.
    Element.SetValue(QStringLiteral("ISDISABLED"), CheckIsEnabled->isChecked() ? 0 : 1);
    // The lowest date goes back to NULL. Any other date is stored with the time 00:00, as a valid
    // date with an empty time is taken as midnight.
    Element.SetValue(QStringLiteral("DATE_DISABLED"), EditDateDisabled->date() == r7EditOrgsUnit::kEditOrgsNoDate
                                                          ? VarNull()
                                                          : QVariant(QDateTime(EditDateDisabled->date(), QTime())));
}

// Asks for confirmation when the card contradicts itself: marked as not registered in MDLP, yet
// with a Storage_ID filled in. A Storage_ID of spaces alone does not count. Closing is all this
// does; the values are moved by SaveTo, which is not called from here.
void TEditOrgsForm::BtnOkClick()
{
    if (CheckMDLPNotRegistered->isChecked() && !EditMDLPStorageID->text().trimmed().isEmpty()) {
        if (GetConfirm(QStringLiteral("Указано, что организация не зарегистрирована в МДЛП,\r\nи одновременно указан адрес "
                                      "Storage_ID МДЛП\r\n\r\nВы уверены?"))
            == mrOk)
            accept();
        // Reached after either answer: a refusal leaves the form open with the input intact, and a
        // consent has already accepted, so accept must not run a second time below.
        return;
    }
    accept();
}
