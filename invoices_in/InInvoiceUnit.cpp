#include "invoices_in/InInvoiceUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsLists.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/ToolBars.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/CheckID_DOCUnit.h"
#include "invoices_in/GetContractsInUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString formSection = QStringLiteral("TInInvoiceForm");
const QString inInvoiceCaption = QStringLiteral("Приходная накладная");
// The date that stands for "no date" in the date editors.
const QDate inNoDate(1899, 12, 30);

struct TInRight
{
    const char* Key;
    const char* Caption;
    const char* Hint;
};

// Rights of the window, registered at start with the rights editor's captions.
const TInRight inRights[] = {
    {"OPER:IN_INVOICES", "Приходная накладная", "Доступ к приходным накладным"},
    {"OPER:IN_INVOICES:EDIT", "Редактирование", "Доступ к редактированию приходных накладных"},
    {"OPER:IN_INVOICES:EDIT:DT_ACCEPTED", "Редактирование", "Доступ к редактированию статуса \"Принято\""},
    {"OPER:IN_INVOICES:EDIT:JOIN", "Слияние накладных", "Доступ к слиянию приходных накладных"},
    {"OPER:IN_INVOICES:EDIT:OLD_DATE", "Редактирование", "Доступ к редактированию приходных накладных задним числом"},
    {"OPER:IN_INVOICES:EDIT:HEADER", "Редактирование шапки документа", "Доступ к редактированию шапки приходной накладной"},
    {"OPER:IN_INVOICES:EDIT:BODY", "Редактирование состава документа", "Доступ к редактированию состава приходной накладной"},
    {"OPER:IN_INVOICES:EDIT:BODY:NEWPRICE", "Cмена отпускных цен в других карточках по коду",
     "Доступ к прямому изменению отпускных цен в других карточках по коду без переоценки"},
    {"OPER:IN_INVOICES:EDIT:BODY:OUTJOURNAL", "Журнал продаж по данному контрагенту",
     "Доступ к кнопке \"Журнал продаж по данному контрагенту\""},
    {"OPER:IN_INVOICES:EDIT:BODY:DIVIDEINVOICE", "Дробление накладной по основанию прихода",
     "Доступ к процедуре дробления накладной по основанию прихода"},
    {"OPER:IN_INVOICES:EDIT:BODY:PRICE_IMPORTED",
     "Изменение поля \"Цена\" для накладных, сгенерированных из реестра импортируемых документов",
     "Изменение поля \"Цена\" для накладных, сгенерированных из реестра импортируемых документов"},
    {"OPER:IN_INVOICES:EDIT:BODY:PRICE_FIRST_IMPORTED",
     "Изменение поля \"Цена производителя\" для накладных, сгенерированных из реестра импортируемых документов",
     "Изменение поля \"Цена производителя\" для накладных, сгенерированных из реестра импортируемых документов"},
    {"OPER:IN_INVOICES:EDIT:BODY:BARCODES", "Редактирование назначенных штрихкодов", "Доступ к редактированию штрихкодов"},
    {"OPER:IN_INVOICES:EDIT:BODY:MANUAL_MARKS_FOR_TZ",
     "Ручное введение марок в накладные с основанием, используемым в чеках ТЗ",
     "Ручное введение марок в накладные с основанием, используемым в чеках ТЗ"},
    {"OPER:IN_INVOICES:PRINT", "Печать", "Доступ к печати документов из накладной"},
    {"OPER:IN_INVOICES:PRINT:INVOICE", "Печать накладной", "Доступ к печати документа \"Накладная\""},
    {"OPER:IN_INVOICES:PRINT:FACTURA", "Печать счет-фактур", "Доступ к печати документа \"Счет-фактура\""},
    {"OPER:IN_INVOICES:PRINT:PROTOCOL", "Печать протокола", "Доступ к печати документа \"Протокол согласования цен\""},
    {"OPER:IN_INVOICES:PRINT:REGISTRY", "Печать реестров цен", "Доступ к печати документа \"Реестр цен\""},
    {"OPER:IN_INVOICES:PRINT:REGISTRY1", "Печать протокола согласования цен",
     "Доступ к печати документа \"Протокол согласования цен\""},
    {"OPER:IN_INVOICES:PRINT:SHET", "Печать счета на оплату", "Доступ к печати документа \"Счет на оплату\""},
    {"OPER:IN_INVOICES:PRINT:PRIL", "Печать приложений", "Доступ к печати документа \"Приложение\""},
    {"OPER:IN_INVOICES:PRINT:PAY_CHECK", "Печать товарных чеков", "Доступ к печати документа \"Товарный чек\""},
    {"OPER:IN_INVOICES:PRINT:PRINTPACKET", "Пакетная печать", "Доступ к пакетной печати документов из накладной"},
    {"OPER:IN_INVOICES:PRINT:PRINTPACKET:EDIT", "Редактирование наборов",
     "Доступ к редактированию наборов пакетной печати документов из накладной"},
    {"OPER:IN_INVOICES:CLONECARDS", "Меню работы с повторами серий", "Доступ к кнопке и меню работы с повторами серий"},
    {"OPER:IN_INVOICES:IMPORT", "Меню импорта приходных накладных", "Доступ к кнопке и меню импорта приходных накладных"},
    {"REF:GOODSDIVIDE", "Делитель товаров в приходных накладных",
     "Доступ к справочнику \"Делитель товаров в приходных накладных\""},
    {"REF:GOODSDIVIDE:EDIT", "Редактирование",
     "Доступ к редактированию справочника \"Делитель товаров в приходных накладных\""},
};

const bool inInvoiceRegistered = [] {
    for (const TInRight& r : inRights)
        RegisterAccessRight(QString::fromUtf8(r.Key), QString::fromUtf8(r.Caption), QString::fromUtf8(r.Hint), true,
                            true, 0);
    RegisterFormClass<TInInvoiceForm>();
    return true;
}();

QDateEdit* newDateEdit(QWidget* Parent, const QString& Name)
{
    auto* edit = new QDateEdit(Parent);
    edit->setObjectName(Name);
    edit->setCalendarPopup(true);
    edit->setMinimumDate(inNoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setDate(inNoDate);
    return edit;
}

QDate dateOf(const QDateEdit* Edit)
{
    return Edit->date() == inNoDate ? QDate() : Edit->date();
}

void setDateOf(QDateEdit* Edit, const QDate& Value)
{
    const QDate d = Value.isValid() ? Value : inNoDate;
    if (Edit->date() != d)
        Edit->setDate(d);
}

std::unique_ptr<TMyDBIniFile> sharedIni()
{
    return std::make_unique<TMyDBIniFile>(nullptr, DM->FibDB());
}

qint64 idOf(const TkmRefElement* Element)
{
    return Element ? Element->ID().trimmed().toLongLong() : 0;
}

} // namespace

bool PaymentSeasonIsSummer(const QDate& Today, int SummerBeginDay, int SummerBeginMonth, int WinterBeginDay,
                           int WinterBeginMonth)
{
    if (WinterBeginDay == 0 || WinterBeginMonth == 0)
        return true;
    if (SummerBeginDay == 0 || SummerBeginMonth == 0)
        return false;
    const int d = Today.day();
    const int m = Today.month();
    if (m < SummerBeginMonth || (m == SummerBeginMonth && d < SummerBeginDay))
        return false;
    if (m < WinterBeginMonth || (m == WinterBeginMonth && d < WinterBeginDay))
        return true;
    return false;
}

TInInvoiceForm::TInInvoiceForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("InInvoiceForm"));
    TForm::SetCaption(inInvoiceCaption);
    SetFormStyle(fsMDIChild);
    resize(1000, 600);
    FData = new TInInvoiceData(DM, this);
    buildControls();
    buildPopup();
    new TInInvoiceRowsView(this);
    OnCloseQuery = [this](QObject*, bool& CanClose) { closeQuery(CanClose); };
    try {
        LabUserName->clear();
        TAppIniFile& local = AppIniFile();
        NDefaultStopPR->setChecked(local.ReadBool(formSection, QStringLiteral("NDefaultStopPR"), false));
        SetDocIsChanged(false);
        if (!access(QStringLiteral("OPER:IN_INVOICES"))) {
            TFBUserProgram::ShowWarning();
            ActionNew->setEnabled(false);
            SpButtonOpen->setEnabled(false);
        }
        ActionPrintPacket->setEnabled(access(QStringLiteral("OPER:IN_INVOICES:PRINT:PRINTPACKET")));

        FinanceElement = InitComboEdit<tr7RefElementOrgs>(EditFinance, QStringLiteral("FilterIsSourceFinance"),
                                                          [this](TkmRefElement*) { SetInvoiceChanged(); });
        OrgElement = InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgsOrStorage"),
                                                      [this](TkmRefElement*) { onOrgChosen(); });
        StorageElement = InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"),
                                                          [this](TkmRefElement*) { SetInvoiceChanged(); });
        ConsignorElement = InitComboEdit<tr7RefElementOrgs>(EditConsignor, QStringLiteral("FilterIsConsign"),
                                                            [this](TkmRefElement*) { onConsignorChosen(); });
        CheckAutoParent->setChecked(local.ReadBool(formSection, QStringLiteral("CheckAutoParent"), false));
        ManagerElement = InitComboEdit<tr7RefElementOrgs>(EditManager, QStringLiteral("FilterIsAgent"),
                                                          [this](TkmRefElement*) { SetInvoiceChanged(); });
        DocReasonElement = InitComboEdit<tr7RefElementDocReasons>(EditDocReason, QStringLiteral("FilterIsInDocReason"),
                                                                  [this](TkmRefElement*) { onDocReasonChanged(); });
        connect(EditOrg, &QLineEdit::textChanged, this, [this] { onOrgTextChanged(); });

        SetCaption();
        restoreLastDocReason();
        RestoreAdvPanels();
        SetOrgFilterByDocReason();
        if (idOf(StorageElement) == 0 && local.GetCurrentStorage() != 0)
            StorageElement->SetIDInt(qint64(local.GetCurrentStorage()));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при инициализации накладной"));
    }
}

TInInvoiceForm::~TInInvoiceForm()
{
    FDestroying = true;
    SaveAdvPanels();
    try {
        CloseInvoice(true);
    } catch (...) {
        // The window goes in any case; the failure is only logged.
        LogCurrentException(QStringLiteral("closing the incoming invoice window"));
    }
    try {
        TAppIniFile& local = AppIniFile();
        local.WriteBool(formSection, QStringLiteral("NDefaultStopPR"), NDefaultStopPR->isChecked());
        local.WriteBool(formSection, QStringLiteral("CheckAutoParent"), CheckAutoParent->isChecked());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the incoming invoice window"));
    }
}

QWidget* TInInvoiceForm::addBand(const QString& Name, const QString& Caption)
{
    auto* band = new QWidget(ControlBar);
    band->setObjectName(Name);
    band->setWindowTitle(Caption);
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(3);
    if (!Caption.isEmpty())
        layout->addWidget(new QLabel(Caption + QLatin1Char(':'), band));
    return band;
}

void TInInvoiceForm::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ControlBar = new QWidget(this);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    ControlBar->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ControlBar);

    auto* buttons = new TToolBar(ControlBar);
    buttons->setObjectName(QStringLiteral("ToolBarButtons"));
    buttons->SetShowCaptions(true);
    ToolBarButtons = buttons;
    ActionNew = new QAction(QStringLiteral("Новый"), this);
    ActionNew->setObjectName(QStringLiteral("ActionNew"));
    ActionNew->setToolTip(QStringLiteral("Создать новый документ"));
    ActionNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    connect(ActionNew, &QAction::triggered, this, [this] { NewOpen(); });
    ActionSave = new QAction(QStringLiteral("Сохранить"), this);
    ActionSave->setObjectName(QStringLiteral("ActionSave"));
    ActionSave->setToolTip(QStringLiteral("Сохранить изменения в накладной"));
    ActionSave->setShortcut(QKeySequence(Qt::Key_F3));
    connect(ActionSave, &QAction::triggered, this, [this] { SaveInvoice(); });
    ActionPrintNaklad = new QAction(QStringLiteral("Накладная"), this);
    ActionPrintNaklad->setObjectName(QStringLiteral("ActionPrintNaklad"));
    ActionPrintPacket = new QAction(QStringLiteral("Печать пакета документов"), this);
    ActionPrintPacket->setObjectName(QStringLiteral("ActionPrintPacket"));
    auto button = [&](const QString& Name, const QString& Caption, const QString& Hint) {
        auto* action = new QAction(Caption, this);
        action->setToolTip(Hint);
        TToolButton* b = buttons->AddButton(action);
        b->setObjectName(Name);
        return static_cast<QToolButton*>(b);
    };
    buttons->AddButton(ActionNew)->setObjectName(QStringLiteral("BtnNew"));
    SpButtonOpen = button(QStringLiteral("SpButtonOpen"), QStringLiteral("Открыть"), QString());
    connect(SpButtonOpen, &QToolButton::clicked, this, [this] { OpenInvoice(GetActiveID(), 0); });
    buttons->AddButton(ActionSave)->setObjectName(QStringLiteral("BtnSave"));
    SpButtonCancel = button(QStringLiteral("SpButtonCancel"), QStringLiteral("Отменить"), QString());
    connect(SpButtonCancel, &QToolButton::clicked, this, [this] {
        const qint64 id = GetActiveID();
        if (CloseInvoice(false) && id != 0)
            OpenInvoice(id, 0);
    });
    BtnClose = button(QStringLiteral("BtnClose"), QStringLiteral("Закрыть"), QString());
    connect(BtnClose, &QToolButton::clicked, this, [this] { CloseInvoice(false); });
    BtnGoodsDivide = button(QStringLiteral("BtnGoodsDivide"), QStringLiteral("Делитель тов."),
                            QStringLiteral("Автоматическое деление всех товаров в накладной по таблице "
                                           "\"Деление товаров в приходных накладных\""));
    NacenkaButton = button(QStringLiteral("NacenkaButton"), QStringLiteral("Расценка"), QString());
    SpButtonImportExport = button(QStringLiteral("SpButtonImportExport"), QStringLiteral("Импорт"), QString());
    SpButtonDivNakl = button(QStringLiteral("SpButtonDivNakl"), QStringLiteral("Дробление"), QString());
    SpButtonRSJournal = button(QStringLiteral("SpButtonRSJournal"), QStringLiteral("Журнал продаж"), QString());
    SpButtonPrintOtherDoc = button(QStringLiteral("SpButtonPrintOtherDoc"), QStringLiteral("Печать"), QString());

    ToolBarNOMER = addBand(QStringLiteral("ToolBarNOMER"), QStringLiteral("Номер накладной"));
    EditNumberDoc = new TkmComboEdit(ToolBarNOMER);
    EditNumberDoc->setObjectName(QStringLiteral("EditNumberDoc"));
    EditNumberDoc->setFixedWidth(90);
    ToolBarNOMER->layout()->addWidget(EditNumberDoc);

    ToolBarDATA = addBand(QStringLiteral("ToolBarDATA"), QStringLiteral("Дата накладной"));
    EditDateDoc = newDateEdit(ToolBarDATA, QStringLiteral("EditDateDoc"));
    BtnAddDAy = new QToolButton(ToolBarDATA);
    BtnAddDAy->setObjectName(QStringLiteral("BtnAddDAy"));
    BtnAddDAy->setText(QStringLiteral("+1"));
    ToolBarDATA->layout()->addWidget(EditDateDoc);
    ToolBarDATA->layout()->addWidget(BtnAddDAy);
    connect(BtnAddDAy, &QToolButton::clicked, this, [this] {
        const QDate d = dateOf(EditDateDoc);
        setDateOf(EditDateDoc, d.isValid() ? d.addDays(1) : QDate::currentDate());
    });
    connect(EditDateDoc, &QDateEdit::dateChanged, this, [this] { onDateDocChanged(); });

    auto picker = [](QWidget* Band, const QString& Name, int Width) {
        auto* edit = new TkmComboEdit(Band);
        edit->setObjectName(Name);
        edit->setMinimumWidth(Width);
        Band->layout()->addWidget(edit);
        return edit;
    };
    auto line = [](QWidget* Band, const QString& Name, int Width) {
        auto* edit = new QLineEdit(Band);
        edit->setObjectName(Name);
        edit->setFixedWidth(Width);
        Band->layout()->addWidget(edit);
        return edit;
    };
    ToolBarKto = addBand(QStringLiteral("ToolBarKto"), QStringLiteral("От кого"));
    EditOrg = picker(ToolBarKto, QStringLiteral("EditOrg"), 220);
    EditOrgAdv = line(ToolBarKto, QStringLiteral("EditOrgAdv"), 100);
    LabSentTypeORG = new QLabel(QStringLiteral("-"), ToolBarKto);
    LabSentTypeORG->setObjectName(QStringLiteral("LabSentTypeORG"));
    ToolBarKto->layout()->addWidget(LabSentTypeORG);

    ToolBarKomu = addBand(QStringLiteral("ToolBarKomu"), QStringLiteral("Кому"));
    EditStorage = picker(ToolBarKomu, QStringLiteral("EditStorage"), 200);
    EditStorageAdv = line(ToolBarKomu, QStringLiteral("EditStorageAdv"), 100);

    ToolBarOsnov = addBand(QStringLiteral("ToolBarOsnov"), QStringLiteral("Основание"));
    EditDocReason = picker(ToolBarOsnov, QStringLiteral("EditDocReason"), 160);
    EditDocReasonAdv = line(ToolBarOsnov, QStringLiteral("EditDocReasonAdv"), 100);

    ToolBarConsignor = addBand(QStringLiteral("ToolBarConsignor"), QStringLiteral("Грузоотправитель"));
    EditConsignor = picker(ToolBarConsignor, QStringLiteral("EditConsignor"), 180);
    CheckAutoParent = new QCheckBox(ToolBarConsignor);
    CheckAutoParent->setObjectName(QStringLiteral("CheckAutoParent"));
    CheckAutoParent->setToolTip(QStringLiteral("Автоматически фильтровать грузоотправителя по головному предприятию,\n"
                                               "указанному в поставщике"));
    ToolBarConsignor->layout()->addWidget(CheckAutoParent);
    connect(CheckAutoParent, &QCheckBox::clicked, this, [this] { setConsignorFilterByParent(); });

    ToolBarManager = addBand(QStringLiteral("ToolBarManager"), QStringLiteral("Менеджер"));
    EditManager = picker(ToolBarManager, QStringLiteral("EditManager"), 160);
    ToolBarFinance = addBand(QStringLiteral("ToolBarFinance"), QStringLiteral("Источник финансирования"));
    EditFinance = picker(ToolBarFinance, QStringLiteral("EditFinance"), 160);

    ToolBarSrok = addBand(QStringLiteral("ToolBarSrok"), QStringLiteral("Оплатить до"));
    SROKEdit = newDateEdit(ToolBarSrok, QStringLiteral("SROKEdit"));
    ToolBarSrok->layout()->addWidget(SROKEdit);
    editSrokDays = line(ToolBarSrok, QStringLiteral("editSrokDays"), 40);
    editSrokDays->setValidator(new QIntValidator(-100000, 100000, editSrokDays));
    connect(SROKEdit, &QDateEdit::dateChanged, this, [this] { onSrokDateChanged(); });
    connect(editSrokDays, &QLineEdit::textChanged, this, [this] { onSrokDaysChanged(); });

    ToolBarNumberOrg = addBand(QStringLiteral("ToolBarNumberOrg"), QStringLiteral("Номер поставщика"));
    EditNumberDocOrg = line(ToolBarNumberOrg, QStringLiteral("EditNumberDocOrg"), 90);
    EditNumberDocOrg->setToolTip(QStringLiteral("Дополнительный код накладной (например, номер накладной поставщика)"));
    BtnCheckNumber = new QToolButton(ToolBarNumberOrg);
    BtnCheckNumber->setObjectName(QStringLiteral("BtnCheckNumber"));
    BtnCheckNumber->setText(QStringLiteral("?x"));
    ToolBarNumberOrg->layout()->addWidget(BtnCheckNumber);
    EditDatePost = newDateEdit(ToolBarNumberOrg, QStringLiteral("EditDatePost"));
    ToolBarNumberOrg->layout()->addWidget(EditDatePost);
    EditNumberFactOrg = line(ToolBarNumberOrg, QStringLiteral("EditNumberFactOrg"), 90);
    EditDateFacturaPost = newDateEdit(ToolBarNumberOrg, QStringLiteral("EditDateFacturaPost"));
    ToolBarNumberOrg->layout()->addWidget(EditDateFacturaPost);
    connect(BtnCheckNumber, &QToolButton::clicked, this, [this] {
        if (EditNumberDocOrg->text().isEmpty()) {
            CreateHint(QStringLiteral("Номер не указан"));
            return;
        }
        try {
            CheckDuplicateDocNumbers(true, EditNumberDocOrg->text(), GetActiveID(), idOf(OrgElement), DM->FibDB());
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при проверке номера документа"));
        }
    });
    for (QLineEdit* e : {EditNumberDocOrg, EditNumberFactOrg})
        connect(e, &QLineEdit::textEdited, this, [this] { SetInvoiceChanged(); });
    for (QDateEdit* e : {EditDatePost, EditDateFacturaPost})
        connect(e, &QDateEdit::dateChanged, this, [this] { SetInvoiceChanged(); });

    ToolBarContracts = addBand(QStringLiteral("ToolBarContracts"), QStringLiteral("Договор"));
    EditContracts = picker(ToolBarContracts, QStringLiteral("EditContracts"), 200);
    EditContracts->SetDirectInput(false);
    connect(EditContracts, &TkmComboEdit::ButtonClick, this, [this] {
        if (idOf(OrgElement) == 0) {
            CreateHintW(QStringLiteral("Не указан контрагент"));
            return;
        }
        SetContractID(GetContractInID(false, idOf(OrgElement), FID_CONTRACTS, DM->FibDB()));
    });

    PanelOtgrus = addBand(QStringLiteral("PanelOtgrus"), QString());
    CheckShipping = new QCheckBox(QStringLiteral("Отгружено"), PanelOtgrus);
    CheckShipping->setObjectName(QStringLiteral("CheckShipping"));
    EditDateShipping = newDateEdit(PanelOtgrus, QStringLiteral("EditDateShipping"));
    PanelOtgrus->layout()->addWidget(CheckShipping);
    PanelOtgrus->layout()->addWidget(EditDateShipping);
    connect(CheckShipping, &QCheckBox::clicked, this, [this](bool Checked) {
        if (!Checked)
            SetInvoiceDateShipping(QDate());
        else
            SetInvoiceDateShipping(dateOf(EditDateDoc));
    });
    connect(EditDateShipping, &QDateEdit::dateChanged, this,
            [this] { SetInvoiceDateShipping(dateOf(EditDateShipping)); });

    ToolBarAccepted = addBand(QStringLiteral("ToolBarAccepted"), QString());
    CheckDTAccepted = new QCheckBox(QStringLiteral("Принято"), ToolBarAccepted);
    CheckDTAccepted->setObjectName(QStringLiteral("CheckDTAccepted"));
    EditDTAccepted = newDateEdit(ToolBarAccepted, QStringLiteral("EditDTAccepted"));
    ToolBarAccepted->layout()->addWidget(CheckDTAccepted);
    ToolBarAccepted->layout()->addWidget(EditDTAccepted);
    connect(CheckDTAccepted, &QCheckBox::clicked, this, [this](bool Checked) {
        if (Checked && !dateOf(EditDTAccepted).isValid())
            SetInvoiceDTAccepted(QDate::currentDate());
        else if (!Checked)
            SetInvoiceDTAccepted(QDate());
    });
    connect(EditDTAccepted, &QDateEdit::dateChanged, this, [this] { SetInvoiceDTAccepted(dateOf(EditDTAccepted)); });

    ToolBarInfo = addBand(QStringLiteral("ToolBarInfo"), QStringLiteral("Примечание"));
    EditInfoPreq = line(ToolBarInfo, QStringLiteral("EditInfoPreq"), 200);

    // Bands flow left to right in rows until RestoreControlBar places them as remembered.
    int x = 0, y = 0, rowHeight = 0;
    const int width = 1000;
    for (QWidget* band : ControlBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        band->adjustSize();
        if (x > 0 && x + band->width() > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        band->move(x, y);
        x += band->width();
        rowHeight = qMax(rowHeight, band->height());
    }
    ControlBar->setMinimumHeight(y + rowHeight);
    connect(ControlBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        QMenu menu;
        for (QWidget* band : ControlBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (band == ToolBarButtons || band == ToolBarNOMER || band == ToolBarDATA || band == ToolBarKto
                || band == ToolBarKomu || !band->isEnabled())
                continue;
            QAction* item = menu.addAction(band->windowTitle().isEmpty()
                                               ? QLatin1Char('[') + band->objectName() + QLatin1Char(']')
                                               : band->windowTitle());
            item->setCheckable(true);
            item->setChecked(band->isVisible());
            connect(item, &QAction::toggled, band, &QWidget::setVisible);
        }
        menu.exec(ControlBar->mapToGlobal(Pos));
    });

    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Grid, 1);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    LabWaybillInfoNum = new QLabel(QStringLiteral("-"), bottom);
    LabWaybillInfoNum->setObjectName(QStringLiteral("LabWaybillInfoNum"));
    LabWayBillInfoDT = new QLabel(QStringLiteral("-"), bottom);
    LabWayBillInfoDT->setObjectName(QStringLiteral("LabWayBillInfoDT"));
    LabUserName = new QLabel(bottom);
    LabUserName->setObjectName(QStringLiteral("LabUserName"));
    bottomLayout->addWidget(new QLabel(QStringLiteral("Путевой лист:"), bottom));
    bottomLayout->addWidget(LabWaybillInfoNum);
    bottomLayout->addWidget(LabWayBillInfoDT);
    bottomLayout->addStretch();
    bottomLayout->addWidget(LabUserName);
    layout->addWidget(bottom);
}

QStringList TInInvoiceForm::ToolBarMenuCaptions()
{
    QStringList captions;
    for (QWidget* band : ControlBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (band == ToolBarButtons || band == ToolBarNOMER || band == ToolBarDATA || band == ToolBarKto
            || band == ToolBarKomu || !band->isEnabled())
            continue;
        captions << (band->windowTitle().isEmpty() ? QLatin1Char('[') + band->objectName() + QLatin1Char(']')
                                                   : band->windowTitle());
    }
    return captions;
}

void TInInvoiceForm::buildPopup()
{
    PopupMenuNaklForm = new QMenu(this);
    NDelRecord = PopupMenuNaklForm->addAction(QStringLiteral("Удалить"));
    NDelRecord->setObjectName(QStringLiteral("NDelRecord"));
    NDoTemplate = PopupMenuNaklForm->addMenu(QStringLiteral("Применить шаблон автоматизации"));
    NDoTemplate->setObjectName(QStringLiteral("NDoTemplate"));
    NDvigNN = PopupMenuNaklForm->addAction(QStringLiteral("Движение по коду"));
    NDvigNN->setObjectName(QStringLiteral("NDvigNN"));
    connect(NDvigNN, &QAction::triggered, this, [this] { DvigNN(false); });
    NDvigNNKart = PopupMenuNaklForm->addAction(QStringLiteral("Движение по коду с учетом карточки"));
    NDvigNNKart->setObjectName(QStringLiteral("NDvigNNKart"));
    connect(NDvigNNKart, &QAction::triggered, this, [this] { DvigNN(true); });
    NDefaultStopPR = PopupMenuNaklForm->addAction(QStringLiteral("Накладная по-умолчанию помечается как не отгруженная"));
    NDefaultStopPR->setObjectName(QStringLiteral("NDefaultStopPR"));
    NDefaultStopPR->setCheckable(true);
    const auto rebuildTemplates = [this] {
        NDoTemplate->clear();
        TStringList keys;
        sharedIni()->ReadSection(QStringLiteral("in_invoices_templates"), keys);
        for (int i = 0; i < keys.Count(); ++i) {
            const QString name = keys[i];
            NDoTemplate->addAction(name, this, [this, name] {
                try {
                    DoTemplate(name);
                } catch (const std::exception& e) {
                    CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при исполнении шаблона"));
                }
            });
        }
        NDoTemplate->setEnabled(!NDoTemplate->isEmpty());
    };
    connect(PopupMenuNaklForm, &QMenu::aboutToShow, this, rebuildTemplates);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { PopupMenuNaklForm->popup(Grid->viewport()->mapToGlobal(Pos)); });
    const QList<QPair<QString, QString>> prints = {
        {QStringLiteral("NPrintNaklad2"), QStringLiteral("OPER:IN_INVOICES:PRINT:INVOICE")},
        {QStringLiteral("NFactura"), QStringLiteral("OPER:IN_INVOICES:PRINT:FACTURA")},
        {QStringLiteral("NPrintProtocol"), QStringLiteral("OPER:IN_INVOICES:PRINT:PROTOCOL")},
        {QStringLiteral("NPrintProtocolIsLiveNeed"), QStringLiteral("OPER:IN_INVOICES:PRINT:PROTOCOL")},
        {QStringLiteral("NPrintReestr"), QStringLiteral("OPER:IN_INVOICES:PRINT:REGISTRY")},
        {QStringLiteral("NPrintRegister"), QStringLiteral("OPER:IN_INVOICES:PRINT:REGISTRY1")},
        {QStringLiteral("NPrintPril"), QStringLiteral("OPER:IN_INVOICES:PRINT:PRIL")}};
    PrintCommands << qMakePair(ActionPrintNaklad, QStringLiteral("OPER:IN_INVOICES:PRINT:INVOICE"));
    for (const auto& [name, right] : prints) {
        auto* action = new QAction(name, this);
        action->setObjectName(name);
        PrintCommands << qMakePair(action, right);
    }
    SetDocIsChanged(FDocIsChanged);
}

bool TInInvoiceForm::access(const QString& Key) const
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// ---- Window-parameter operations ---------------------------------------------------------------

qint64 TInInvoiceForm::GetActiveID()
{
    return FData->ActiveID();
}

void TInInvoiceForm::SetActiveID(qint64 Value)
{
    if (IsOpened() && !CloseInvoice(false))
        return;
    if (Value != 0 && !IsOpened())
        OpenInvoice(Value, 0);
}

void TInInvoiceForm::Open(qint64 ID1, qint64 ID2)
{
    OpenInvoice(ID1, ID2);
}

bool TInInvoiceForm::IsOpened()
{
    return FData->IsOpened();
}

void TInInvoiceForm::SetNumberDoc(int Value)
{
    EditNumberDoc->setText(Value == 0 ? QString() : QString::number(Value));
}

int TInInvoiceForm::GetNumberDoc()
{
    return EditNumberDoc->text().trimmed().toInt();
}

void TInInvoiceForm::SetDateDoc(const QDate& Value)
{
    setDateOf(EditDateDoc, Value);
}

QDate TInInvoiceForm::GetDateDoc()
{
    return dateOf(EditDateDoc);
}

void TInInvoiceForm::SetIDORG(qint64 Value)
{
    OrgElement->SetIDInt(Value);
}

qint64 TInInvoiceForm::GetIDORG()
{
    return idOf(OrgElement);
}

void TInInvoiceForm::SetIDStorage(qint64 Value)
{
    StorageElement->SetIDInt(Value);
}

qint64 TInInvoiceForm::GetIDStorage()
{
    return idOf(StorageElement);
}

qint64 TInInvoiceForm::GetIDDocReason()
{
    return idOf(DocReasonElement);
}

void TInInvoiceForm::SetIDDocReason(qint64 Value)
{
    DocReasonElement->SetIDInt(Value);
    ApplyNotShippingDefault();
}

bool TInInvoiceForm::FindRecord(const QString& FName, const QString& FValue)
{
    TClientDataSet* rows = FData->TaThis();
    return rows && rows->Active() && rows->Locate(FName, FValue);
}

void TInInvoiceForm::ShowForm()
{
    show();
    raise();
    activateWindow();
}

bool TInInvoiceForm::NewOpen()
{
    if (!ActionNew->isEnabled())
        return false;
    if (IsOpened() && !CloseInvoice(false))
        return IsOpened();
    IInterfaceUserProgram* user = nullptr;
    const qint64 userID = FindUserProgramInterface(nullptr, user) ? user->GetID() : 0;
    try {
        TScopedValue<int> loading(FLoading, FLoading + 1);
        // The new invoice keeps the storage, basis and supplier the pickers hold.
        FData->Header.IdStorage = GetIDStorage();
        FData->Header.IdDocReasons = GetIDDocReason();
        FData->Header.IdOrgs = GetIDORG();
        FData->NewOpen(GetIDStorage(), userID);
        loadHeaderToControls();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        FData->Close();
    }
    SetCaption();
    ApplyNotShippingDefault();
    SetDocIsChanged(false);
    return IsOpened();
}

bool TInInvoiceForm::Save()
{
    if (ActionSave->isEnabled())
        SaveInvoice();
    return !FDocIsChanged;
}

// ---- Document -----------------------------------------------------------------------------------

bool TInInvoiceForm::OpenInvoice(qint64 ID, qint64 ID2)
{
    if (!access(QStringLiteral("OPER:IN_INVOICES"))) {
        CreateHintW(QStringLiteral("Нет доступа к приходным накладным"));
        return false;
    }
    const QVariant date = FIBQueryValue(QStringLiteral("select date_doc from in_invoices where id = :id"), {ID},
                                        DM->FibDB());
    if (date.isValid() && !date.isNull()
        && !DM->DocReasons().CheckMinDateSeeDoc(QDateTime(date.toDate(), QTime(0, 0)))) {
        CreateHintW(QStringLiteral("Накладная от ") + DateToStr(date.toDate())
                    + QStringLiteral(" раньше даты, с которой документы доступны для просмотра"));
        return false;
    }
    TScopedValue<bool> opening(FIsOpening, true);
    try {
        TScopedValue<int> loading(FLoading, FLoading + 1);
        FData->Load(ID);
        loadHeaderToControls();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        FData->Close();
    }
    SetCaption();
    SetDocIsChanged(false);
    if (ID2 != 0)
        FindRecord(QStringLiteral("ID"), QString::number(ID2));
    return IsOpened();
}

bool TInInvoiceForm::CloseInvoice(bool WithoutSave)
{
    if (!IsOpened())
        return true;
    if (!WithoutSave && FDocIsChanged && !FNoDialog) {
        const int answer = GetConfirm(QStringLiteral("Сохранить изменения в накладной?"), QStringLiteral("Отменить"));
        if (answer == 5)
            return false;
        if (answer == 1 && !SaveInvoice())
            return false;
    }
    FData->Close();
    if (FDestroying)
        return true;
    TScopedValue<int> loading(FLoading, FLoading + 1);
    SetContractID(0);
    SetCaption();
    SetDocIsChanged(false);
    return true;
}

bool TInInvoiceForm::SaveInvoice()
{
    if (!IsOpened())
        return false;
    storeControlsToHeader();
    FData->NoDialog = FNoDialog;
    FData->Confirm = [](const QString& Question) { return GetConfirm(Question) == 1; };
    FData->HasRight = [this](const QString& Key) { return access(Key); };
    FData->StorageText = EditStorage->text();
    FData->OrgText = EditOrg->text();
    FData->DocReasonText = EditDocReason->text();
    if (!FData->SaveInvoice()) {
        if (!FNoDialog && !FData->MSGResult.isEmpty())
            CreateHintE(FData->MSGResult, QStringLiteral("Сохранение невозможно"));
        return false;
    }
    try {
        AppIniFile().WriteInt64(formSection, QStringLiteral("LastOsnov"), GetIDDocReason());
    } catch (...) {
        LogCurrentException(QStringLiteral("remembering the basis of the incoming invoice"));
    }
    if (!FData->IsInvoiceDeleted) {
        // The saved invoice is read back as stored.
        TScopedValue<int> loading(FLoading, FLoading + 1);
        try {
            FData->Load(FData->ActiveID());
            loadHeaderToControls();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
        }
    }
    SetCaption();
    SetDocIsChanged(false);
    return true;
}

QString TInInvoiceForm::MSGResult() const
{
    return FData->MSGResult;
}

void TInInvoiceForm::SetNoDialog(bool Value)
{
    FNoDialog = Value;
    FData->NoDialog = Value;
}

void TInInvoiceForm::closeQuery(bool& CanClose)
{
    CanClose = true;
    if (!IsOpened() || !FDocIsChanged)
        return;
    if (!FNoDialog) {
        const int answer = GetConfirm(QStringLiteral("Сохранить изменения в накладной?"), QStringLiteral("Отменить"));
        if (answer == 5 || (answer == 1 && !SaveInvoice())) {
            CanClose = false;
            return;
        }
    }
    CloseInvoice(true);
}

void TInInvoiceForm::loadHeaderToControls()
{
    const TInInvoiceHeader& h = FData->Header;
    EditNumberDoc->setText(h.NumberDoc);
    setDateOf(EditDateDoc, h.DateDoc);
    StorageElement->SetIDInt(h.IdStorage);
    DocReasonElement->SetIDInt(h.IdDocReasons);
    SetOrgFilterByDocReason();
    RestoreAdvPanels();
    OrgElement->SetIDInt(h.IdOrgs);
    ConsignorElement->SetIDInt(h.IdOrgsConsignor);
    ManagerElement->SetIDInt(h.IdOrgsAgent);
    FinanceElement->SetIDInt(h.IdOrgsSourceOfFinance);
    EditOrgAdv->setText(h.InfoOrg);
    EditStorageAdv->setText(h.InfoStorage);
    EditDocReasonAdv->setText(h.InfoReason);
    EditNumberDocOrg->setText(h.NumberDocOrgs);
    EditNumberFactOrg->setText(h.NumberFactOrgs);
    EditInfoPreq->setText(h.InfoPreq);
    setDateOf(EditDatePost, h.DateDocOrgs);
    setDateOf(EditDateFacturaPost, h.DateFactOrgs);
    setDateOf(SROKEdit, h.PayDeadline);
    onSrokDateChanged();
    SetInvoiceDateShipping(h.DateShipping);
    SetInvoiceDTAccepted(h.DTAccepted.date());
    FID_CONTRACTS = h.IdContracts;
    checkContracts();
    SetAdvInfoValueTexts(ControlBar, h.AdvValues);
}

void TInInvoiceForm::storeControlsToHeader()
{
    TInInvoiceHeader& h = FData->Header;
    h.NumberDoc = EditNumberDoc->text().trimmed();
    h.DateDoc = dateOf(EditDateDoc);
    h.IdStorage = GetIDStorage();
    h.IdDocReasons = GetIDDocReason();
    h.IdOrgs = GetIDORG();
    h.IdOrgsConsignor = idOf(ConsignorElement);
    h.IdOrgsAgent = idOf(ManagerElement);
    h.IdOrgsSourceOfFinance = idOf(FinanceElement);
    h.InfoOrg = EditOrgAdv->text();
    h.InfoStorage = EditStorageAdv->text();
    h.InfoReason = EditDocReasonAdv->text();
    h.NumberDocOrgs = EditNumberDocOrg->text();
    h.NumberFactOrgs = EditNumberFactOrg->text();
    h.InfoPreq = EditInfoPreq->text();
    h.DateDocOrgs = dateOf(EditDatePost);
    h.DateFactOrgs = dateOf(EditDateFacturaPost);
    h.PayDeadline = dateOf(SROKEdit);
    h.DateShipping = InvoiceDateShipping();
    const QDate accepted = InvoiceDTAccepted();
    if (accepted != h.DTAccepted.date())
        h.DTAccepted = accepted.isValid() ? QDateTime(accepted, QTime(0, 0)) : QDateTime();
    h.IdContracts = FID_CONTRACTS;
    h.AdvValues = AdvInfoValueTexts(ControlBar);
}

// ---- Changed state, caption and enabling --------------------------------------------------------

void TInInvoiceForm::SetDocIsChanged(bool Value)
{
    FDocIsChanged = Value;
    if (FDestroying || !LabUserName)
        return;
    QPalette palette = LabUserName->palette();
    palette.setColor(QPalette::WindowText, !IsOpened() ? QApplication::palette().color(QPalette::WindowText)
                                           : Value     ? QColor(Qt::red)
                                                       : QColor(0, 0, 128));
    LabUserName->setPalette(palette);
    for (const auto& [action, right] : PrintCommands)
        action->setEnabled(!Value && IsOpened() && access(right));
}

void TInInvoiceForm::SetInvoiceChanged()
{
    if (FLoading || !IsOpened())
        return;
    if (!FDocIsChanged)
        SetDocIsChanged(true);
}

void TInInvoiceForm::SetCaption()
{
    const bool opened = IsOpened();
    QString parts;
    if (opened) {
        const bool header = access(QStringLiteral("OPER:IN_INVOICES:EDIT:HEADER"));
        const bool body = access(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY"));
        const bool isNew = GetActiveID() == 0;
        parts = QStringLiteral(" от ") + GetDateDoc().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" № ")
                + EditNumberDoc->text().trimmed() + QStringLiteral(" Склад: ") + StorageElement->ID().trimmed();
        SROKEdit->setEnabled(true);
        Grid->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{CheckShipping, EditDateShipping, EditManager, EditConsignor, EditDateDoc,
                                          BtnAddDAy, EditNumberDoc, EditNumberDocOrg, BtnCheckNumber, EditNumberFactOrg,
                                          EditInfoPreq, EditDatePost, EditDateFacturaPost, EditContracts, SROKEdit,
                                          editSrokDays, EditFinance})
            w->setEnabled(header);
        EditDocReason->setEnabled(isNew || header);
        EditOrg->setEnabled(isNew || header);
        // The accepted state needs its own right besides the header's.
        const bool accepted = header && access(QStringLiteral("OPER:IN_INVOICES:EDIT:DT_ACCEPTED"));
        CheckDTAccepted->setEnabled(accepted);
        EditDTAccepted->setEnabled(accepted);
        for (QWidget* w : QList<QWidget*>{BtnGoodsDivide, NacenkaButton})
            w->setEnabled(body);
        NDelRecord->setEnabled(body);
        Grid->setEditTriggers(body ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                         | QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
        for (QWidget* w : QList<QWidget*>{EditOrgAdv, EditStorageAdv, EditDocReasonAdv, SpButtonCancel, BtnClose})
            w->setEnabled(true);
        SpButtonImportExport->setEnabled(access(QStringLiteral("OPER:IN_INVOICES:IMPORT")));
        SpButtonDivNakl->setEnabled(access(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:DIVIDEINVOICE")));
        SpButtonRSJournal->setEnabled(access(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:OUTJOURNAL")));
        SpButtonPrintOtherDoc->setEnabled(access(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ"))
                                          && access(QStringLiteral("OPER:IN_INVOICES:PRINT")));
        ActionSave->setEnabled(access(QStringLiteral("OPER:IN_INVOICES:EDIT")));
        EditStorage->setEnabled(false);
    } else {
        EditDateDoc->setEnabled(true);
        EditNumberDoc->setEnabled(true);
        BtnAddDAy->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{Grid, SROKEdit, editSrokDays, EditDateFacturaPost, EditDatePost,
                                          EditNumberFactOrg, EditInfoPreq, CheckShipping, CheckDTAccepted,
                                          EditDateShipping, EditDTAccepted, NacenkaButton, EditOrgAdv, EditStorageAdv,
                                          EditDocReasonAdv, EditNumberDocOrg, BtnCheckNumber, EditFinance, EditOrg,
                                          EditContracts, EditConsignor, EditManager, SpButtonPrintOtherDoc,
                                          SpButtonCancel, BtnClose, SpButtonDivNakl, SpButtonRSJournal,
                                          SpButtonImportExport, BtnGoodsDivide})
            w->setEnabled(false);
        ActionSave->setEnabled(false);
        NDelRecord->setEnabled(false);
        TScopedValue<int> loading(FLoading, FLoading + 1);
        for (QLineEdit* e : {static_cast<QLineEdit*>(EditNumberFactOrg), EditInfoPreq, EditOrgAdv, EditStorageAdv,
                             EditDocReasonAdv, EditNumberDocOrg, static_cast<QLineEdit*>(EditContracts)})
            e->clear();
        FID_CONTRACTS = 0;
        ManagerElement->SetIDInt(0);
        ConsignorElement->SetIDInt(0);
        FinanceElement->SetIDInt(0);
        for (QDateEdit* e : {SROKEdit, EditDatePost, EditDateFacturaPost, EditDTAccepted})
            setDateOf(e, QDate());
        CheckDTAccepted->setChecked(false);
        ClearAdvInfoValues(ControlBar);
        EditStorage->setEnabled(!AppIniFile().GetUseOnlyCurrentStorage());
    }
    TForm::SetCaption(inInvoiceCaption + QStringLiteral(": ") + parts);
    checkWaybillInfo();
}

// ---- Header ------------------------------------------------------------------------------------

QDate TInInvoiceForm::InvoiceDateShipping() const
{
    return dateOf(EditDateShipping);
}

void TInInvoiceForm::SetInvoiceDateShipping(const QDate& Value)
{
    {
        QSignalBlocker block(EditDateShipping);
        setDateOf(EditDateShipping, Value);
    }
    CheckShipping->setChecked(dateOf(EditDateShipping).isValid());
    SetInvoiceChanged();
}

QDate TInInvoiceForm::InvoiceDTAccepted() const
{
    return dateOf(EditDTAccepted);
}

void TInInvoiceForm::SetInvoiceDTAccepted(const QDate& Value)
{
    {
        QSignalBlocker block(EditDTAccepted);
        setDateOf(EditDTAccepted, Value);
    }
    CheckDTAccepted->setChecked(dateOf(EditDTAccepted).isValid());
    SetInvoiceChanged();
}

void TInInvoiceForm::SetContractID(qint64 Value)
{
    FID_CONTRACTS = Value;
    checkContracts();
}

void TInInvoiceForm::checkContracts()
{
    EditContracts->clear();
    const QString text = FID_CONTRACTS != 0 ? ContractInText(FID_CONTRACTS, DM->FibDB()) : QString();
    if (text.isEmpty())
        return;
    EditContracts->setText(text);
    SetInvoiceChanged();
}

void TInInvoiceForm::ApplyNotShippingDefault()
{
    if (GetActiveID() != 0 || !IsOpened())
        return;
    auto ini = sharedIni();
    if (!ini->ReadBool(QStringLiteral("common"), QStringLiteral("NotShippingInDoc"), false))
        return;
    if (ini->ReadBool(QStringLiteral("common"), QStringLiteral("NotShippingInDocStorages"), false)
        && FIBQueryValue(QStringLiteral("select Is_NotShipping_In_Docs from orgs where id = :id"), {GetIDStorage()},
                         DM->FibDB())
                   .toInt()
               == 0)
        return;
    const QString list = ini->ReadString(QStringLiteral("common"), QStringLiteral("NotShippingInDocReasons"), QString());
    bool notShipped = list.trimmed().isEmpty();
    if (!notShipped) {
        const qint64 reason = GetIDDocReason();
        notShipped = StringInList(QString::number(reason), list, QStringLiteral(";,"), true, true);
        if (!notShipped) {
            const QString code = FIBQueryValue(QStringLiteral("select code from doc_reasons where id = :id"), {reason},
                                               DM->FibDB())
                                     .toString();
            notShipped = StringInList(code, list, QStringLiteral(";,"), true, true);
        }
    }
    if (notShipped)
        SetInvoiceDateShipping(QDate());
}

void TInInvoiceForm::SetOrgFilterByDocReason()
{
    if (!OrgElement)
        return;
    const int type = GetIDDocReason() != 0 ? DM->DocReasons().GetDocReasonType(GetIDDocReason()) : 0;
    const QString filter = type == 1   ? QStringLiteral("FilterIsStorage")
                           : type == 2 ? QStringLiteral("FilterIsOutOrgs")
                                       : QStringLiteral("FilterIsInOrgs");
    for (const QString& old : {QStringLiteral("FilterIsStorage"), QStringLiteral("FilterIsOutOrgs"),
                               QStringLiteral("FilterIsInOrgs"), QStringLiteral("FilterIsInOrgsOrStorage")})
        OrgElement->DelDefaultSelectFilterActions(old);
    OrgElement->AddDefaultSelectFilterActions(filter);
}

void TInInvoiceForm::setConsignorFilterByParent()
{
    ConsignorElement->SetFilterStringNum(2, CheckAutoParent->isChecked() ? OrgElement->ID().trimmed() : QString());
}

void TInInvoiceForm::restoreLastDocReason()
{
    if (sharedIni()->ReadBool(QStringLiteral("common"), QStringLiteral("InInvoicesNoDefaultDocReason"), false))
        DocReasonElement->SetIDInt(0);
    else
        DocReasonElement->SetIDInt(AppIniFile().ReadInt64(formSection, QStringLiteral("LastOsnov"), 0));
}

void TInInvoiceForm::onOrgChosen()
{
    if (FLoading || GetActiveID() != 0 || !IsOpened())
        return;
    auto ini = sharedIni();
    if (ini->ReadBool(QStringLiteral("common"), QStringLiteral("CheckInOrgAdv"), false))
        EditOrgAdv->setText(OrgElement->GetValue(QStringLiteral("dogovor")).toString());
    const qint64 org = GetIDORG();
    if (org != 0 && ConsignorElement->GetValue(QStringLiteral("id_manager")).toLongLong() != 0) {
        const qint64 manager = OrgElement->GetValue(QStringLiteral("id_manager")).toLongLong();
        if (manager != 0)
            ManagerElement->SetIDInt(manager);
    }
    if (org == 0)
        return;
    const int summer = FIBQueryValue(QStringLiteral("select pay_period_s from orgs where id =:id"), {org}, DM->FibDB()).toInt();
    const int winter = FIBQueryValue(QStringLiteral("select pay_period_w from orgs where id =:id"), {org}, DM->FibDB()).toInt();
    if (summer == 0 && winter == 0)
        return;
    const bool isSummer = PaymentSeasonIsSummer(
        QDate::currentDate(), ini->ReadInteger(QStringLiteral("common"), QStringLiteral("summerbeginday"), 0),
        ini->ReadInteger(QStringLiteral("common"), QStringLiteral("summerbeginmonth"), 0),
        ini->ReadInteger(QStringLiteral("common"), QStringLiteral("winterbeginday"), 0),
        ini->ReadInteger(QStringLiteral("common"), QStringLiteral("winterbeginmonth"), 0));
    editSrokDays->setText(QString::number(isSummer ? summer : winter));
}

void TInInvoiceForm::onOrgTextChanged()
{
    const QVariant sent = OrgElement ? OrgElement->GetValue(QStringLiteral("mdlp_sent_type")) : QVariant();
    const int type = sent.isNull() ? 0 : sent.toInt();
    LabSentTypeORG->setText(type == 0 ? QStringLiteral("Прямой") : type == 1 ? QStringLiteral("Обратный") : QStringLiteral("-"));
    SetInvoiceChanged();
    if (ConsignorElement)
        setConsignorFilterByParent();
}

void TInInvoiceForm::onConsignorChosen()
{
    const qint64 manager = ConsignorElement->GetValue(QStringLiteral("id_manager")).toLongLong();
    if (!FLoading && manager != 0)
        ManagerElement->SetIDInt(manager);
    SetInvoiceChanged();
}

void TInInvoiceForm::onDocReasonChanged()
{
    SetInvoiceChanged();
    SetOrgFilterByDocReason();
    if (FLoading)
        return;
    SaveAdvPanels();
    RestoreAdvPanels();
}

QDate TInInvoiceForm::paymentBase() const
{
    const QDate d = dateOf(EditDateDoc);
    return d.isValid() ? d : QDate::currentDate();
}

void TInInvoiceForm::onDateDocChanged()
{
    if (!editSrokDays->text().isEmpty())
        onSrokDaysChanged();
    if (InvoiceDateShipping().isValid() && GetDateDoc().isValid())
        SetInvoiceDateShipping(GetDateDoc());
    SetInvoiceChanged();
}

void TInInvoiceForm::onSrokDateChanged()
{
    const QDate srok = dateOf(SROKEdit);
    if (!srok.isValid()) {
        if (!editSrokDays->text().isEmpty())
            editSrokDays->clear();
    } else {
        const qint64 days = paymentBase().daysTo(srok);
        if (editSrokDays->text().isEmpty() || editSrokDays->text().toLongLong() != days)
            editSrokDays->setText(QString::number(days));
    }
    SetInvoiceChanged();
}

void TInInvoiceForm::onSrokDaysChanged()
{
    const QString text = editSrokDays->text().trimmed();
    if (text.isEmpty()) {
        if (dateOf(SROKEdit).isValid())
            setDateOf(SROKEdit, QDate());
        return;
    }
    const int days = text.toInt();
    if (!dateOf(SROKEdit).isValid() || paymentBase().daysTo(dateOf(SROKEdit)) != days)
        setDateOf(SROKEdit, paymentBase().addDays(days));
}

void TInInvoiceForm::checkWaybillInfo()
{
    LabWaybillInfoNum->setText(QStringLiteral("-"));
    LabWayBillInfoDT->setText(QStringLiteral("-"));
    if (!IsOpened() || GetActiveID() == 0)
        return;
    try {
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select a.id,a.date_doc,a.number_doc,a.comments from waybills a join waybill_rows b on "
                           "b.id_waybills = a.id where b.id_in_invoices = :ID"),
            {GetActiveID()}, DM->FibDB());
        if (!row.isEmpty()) {
            LabWaybillInfoNum->setText(row.value(2).toString());
            LabWayBillInfoDT->setText(QLocale().toString(row.value(1).toDate(), QLocale::ShortFormat));
        }
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Не могу обновить информацию о путевых листах в шапке накладной:\nОшибка: ")
                    + ExceptionMessage(e));
    }
}

// ---- Additional fields and bands ---------------------------------------------------------------

void TInInvoiceForm::RestoreAdvPanels()
{
    LoadAdvInfoToolBars(ControlBar, QStringLiteral("in_invoices_adv_names"), GetIDDocReason(), DM->FibDB());
    try {
        RestoreControlBar(ControlBar, true, {ToolBarButtons, PanelOtgrus, ToolBarNOMER, ToolBarDATA, ToolBarKto, ToolBarKomu},
                          QStringLiteral("_0"));
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Некритическая ошибка при восстановлении панелей"));
    }
    // The bar grows to hold every band, the new field bars below the others included.
    ControlBar->setMinimumHeight(ControlBar->childrenRect().bottom() + 1);
}

void TInInvoiceForm::SaveAdvPanels()
{
    try {
        SaveControlBar(ControlBar, QStringLiteral("_0"));
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Некритическая ошибка при сохранении панелей"));
    }
}

void TInInvoiceForm::DoTemplate(const QString& NameTemplate)
{
    auto ini = sharedIni();
    const QString section = QStringLiteral("in_invoices_templates");
    const bool exists = ini->ValueExists(section, NameTemplate);
    DoInvoiceTemplate(ControlBar, NameTemplate,
                      exists ? std::optional<QString>(ini->ReadString(section, NameTemplate, QString())) : std::nullopt);
    SetInvoiceChanged();
}

// ---- Commands -----------------------------------------------------------------------------------

void TInInvoiceForm::DvigNN(bool WithCard)
{
    TClientDataSet* rows = FData->TaThis();
    if (!rows || !rows->Active()) {
        CreateHintW(QStringLiteral("Таблица не активна"));
        return;
    }
    if (rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    const qint64 goods = rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    if (goods == 0) {
        CreateHintW(QStringLiteral("Код товара не указан"));
        return;
    }
    if (!FindFormClass(QStringLiteral("TDvigNNForm"))) {
        CreateHintE(QStringLiteral("Неизвестная форма TDvigNNForm\r\nОбратитесь в техподдержку!"));
        return;
    }
    TForm* form = CreateRegisteredForm(QStringLiteral("TDvigNNForm"));
    if (!form)
        return;
    if (auto* storage = qobject_cast<IInterfaceIDStorage*>(form))
        storage->SetIDStorage(GetIDStorage());
    Q_UNUSED(WithCard)
    IInterfaceOpen* open = nullptr;
    if (GetInterfaceOpen(form, open) && !open->IsOpened())
        open->Open(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 0);
}

void TInInvoiceForm::IncPos(QWidget* Window, int CurrLeft, int CurrTop)
{
    QRect r(CurrLeft + 40, CurrTop + 40, Window->width() - 40, Window->height() - 40);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        if (r.right() > s.right())
            r.setRight(s.right());
        if (r.bottom() > s.bottom())
            r.setBottom(s.bottom());
    }
    Window->setGeometry(r);
}
