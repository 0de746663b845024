/*
 * Builds a three-tab dialog and fills its six code boxes from fixed tables. FillCodeBox,
 * SelectCode and SelectedCode share one convention: item 0 is blank and carries no data, and each
 * later item carries its code, an integer for MDLP and text for GIS MT. The constructor makes the
 * widgets first and then calls FormCreate, which fills the boxes. SelectCode has to come after
 * that filling, because FillCodeBox clears the box together with the choice made in it.
 */
#include "refbooks/EditDocReasonsUnit.h"

#include "core/Variants.h"
#include "grid/GetGridColorsUnit.h"
#include "gui/kmShowHintUnit.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsCodes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TEditDocReasonsForm::TEditDocReasonsForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("EditDocReasonsForm"));
    setWindowTitle(QStringLiteral("Основание для документов"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);

    // The new tab's widget belongs to PageControl and the layout to that widget, so Qt frees both
    // with the dialog.
    auto page = [this](const QString& caption) {
        auto* w = new QWidget(PageControl);
        PageControl->addTab(w, caption);
        return new QFormLayout(w);
    };
    auto check = [this](const QString& caption) { return new QCheckBox(caption, this); };
    // The width hint follows the 40-character minimum instead of the longest item, so the long
    // names in the code tables do not stretch the dialog.
    auto codeBox = [this] {
        auto* b = new QComboBox(this);
        b->setMinimumContentsLength(40);
        b->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return b;
    };

    QFormLayout* main = page(QStringLiteral("Основные"));
    EditName = new QLineEdit(this);
    main->addRow(QStringLiteral("Наименование"), EditName);
    EditID = new QLineEdit(this);
    EditID->setEnabled(false);
    EditCODE = new QLineEdit(this);
    auto* ids = new QHBoxLayout;
    ids->addWidget(EditID);
    ids->addWidget(new QLabel(QStringLiteral("- симв.код"), this));
    ids->addWidget(EditCODE);
    main->addRow(QStringLiteral("Код"), ids);
    EditInvoiceType = new QComboBox(this);
    // These items carry no data, so only their order (0 to 3) tells them apart; moving one changes
    // what an index means.
    EditInvoiceType->addItems({QStringLiteral("Стандартный документ"), QStringLiteral("Переброс"),
                               QStringLiteral("Возврат"), QStringLiteral("Архив")});
    main->addRow(QStringLiteral("Тип документа"), EditInvoiceType);
    EditIsIn = check(QStringLiteral("Используется в приходных документах"));
    EditIsOut = check(QStringLiteral("Используется в расходных документах"));
    EditIsPay = check(QStringLiteral("Используется как форма оплаты"));
    EditIsAutoMoney = check(QStringLiteral("Автоматическая оплата"));
    EditIsMoneyClient = check(QStringLiteral("Учитывать во взаиморасчетах с покупателями"));
    EditIsMoneySupplier = check(QStringLiteral("Учитывать во взаиморасчетах с поставщиками"));
    EditIsInvoiceClientNeedAgent = check(QStringLiteral("Расходы - требуется контрагент"));
    EditIsCashReason = check(QStringLiteral("Используется в чеках ТЗ"));
    // A row added without a label spans both columns, which gives the long captions the full
    // width.
    for (QCheckBox* c : {EditIsIn, EditIsOut, EditIsPay, EditIsAutoMoney, EditIsMoneyClient, EditIsMoneySupplier,
                         EditIsInvoiceClientNeedAgent, EditIsCashReason})
        main->addRow(c);
    EditInInvoicesColor = new TGridColorBox(this);
    EditInInvoicesColorFont = new TGridColorBox(this);
    main->addRow(QStringLiteral("Цвет приходных накладных"), EditInInvoicesColor);
    main->addRow(QStringLiteral("Цвет шрифта приходных накладных"), EditInInvoicesColorFont);

    QFormLayout* mdlp = page(QStringLiteral("МДЛП"));
    EditMDLPRR = check(QStringLiteral("МДЛП - используется в регистраторе выбытия"));
    mdlp->addRow(EditMDLPRR);
    EditMDLPWithdrawalType = codeBox();
    EditMDLPWithdrawalReason = codeBox();
    EditMDLPDestructionType = codeBox();
    EditMDLPDestructionReason = codeBox();
    mdlp->addRow(QStringLiteral("- МДЛП: тип вывода из оборота"), EditMDLPWithdrawalType);
    mdlp->addRow(QStringLiteral("- МДЛП: причина вывода из оборота"), EditMDLPWithdrawalReason);
    mdlp->addRow(QStringLiteral("МДЛП: Причина (тип) передачи на уничтожение"), EditMDLPDestructionType);
    mdlp->addRow(QStringLiteral("МДЛП: Причина (основание) передачи на уничтожение"), EditMDLPDestructionReason);
    CheckMDLPOutDisabled = check(QStringLiteral("МДЛП - в расходных накладных запрещены маркируемые товары"));
    CheckMDLPOutMixDisabled =
        check(QStringLiteral("МДЛП - в расходных накладных запрещены маркируемые товары\nвперемежку с другими"));
    EditMDLP_WITHDRAWAL_WO_KKT = check(QStringLiteral("МДЛП - основание используется для продажи мимо ККТ"));
    for (QCheckBox* c : {CheckMDLPOutDisabled, CheckMDLPOutMixDisabled, EditMDLP_WITHDRAWAL_WO_KKT})
        mdlp->addRow(c);

    QFormLayout* gismt = page(QStringLiteral("ГИС МТ"));
    EditGISMT_OUT_Action = codeBox();
    EditGISMT_OUT_DOCUMENT_TYPE = codeBox();
    EditGISMT_OUT_WITHDRAWAL_TYPE = new QLineEdit(this);
    EditGISMT_OUT_WITHDRAWAL_TYPE->setMaxLength(100);
    gismt->addRow(QStringLiteral("-  причина выбытия (action)"), EditGISMT_OUT_Action);
    gismt->addRow(QStringLiteral("- тип первичного документа (action)"), EditGISMT_OUT_DOCUMENT_TYPE);
    gismt->addRow(QStringLiteral("Описание вывода из оборота"), EditGISMT_OUT_WITHDRAWAL_TYPE);

    // Placed below the tabs, so this flag stays visible whichever tab is open.
    EditIsEnabled = check(QStringLiteral("Код активен"));
    layout->addWidget(EditIsEnabled);
    Buttons = new QDialogButtonBox(this);
    QPushButton* ok = Buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);

    // Stays last: it uses the code boxes and PageControl, which are null until the lines above
    // have made them.
    FormCreate();
}

// Runs FillCodeBox for each box with its own table, then shows the first tab.
void TEditDocReasonsForm::FormCreate()
{
    using Kind = TCodeBoxKind;
    // Each box is tied to its table and to the kind that sets the type of its item data. With the
    // kind MDLP, a non-numeric text code would become 0, which SelectedCode returns as Null.
    const struct
    {
        QComboBox* box;
        TCodeNameTable table;
        Kind kind;
    } boxes[] = {
        {EditMDLPWithdrawalType, TMDLPUtils::WithdrawalTypes, Kind::MDLP},
        {EditMDLPWithdrawalReason, TMDLPUtils::WithdrawalReasons, Kind::MDLP},
        {EditMDLPDestructionType, TMDLPUtils::DestructionTypes, Kind::MDLP},
        {EditMDLPDestructionReason, TMDLPUtils::DestructionReasons, Kind::MDLP},
        {EditGISMT_OUT_Action, TGisMTUtils::GisMTWithdrawReasons, Kind::GisMT},
        {EditGISMT_OUT_DOCUMENT_TYPE, TGisMTUtils::GisMTDocumentTypes, Kind::GisMT},
    };
    for (const auto& b : boxes) {
        // Each box has its own try, so one failing table gives a hint and the remaining boxes are
        // still filled. FillCodeBox adds the blank item before it walks the table, so a box whose
        // loop throws still has its item 0.
        try {
            FillCodeBox(b.box, b.table, b.kind);
        } catch (const std::exception& e) {
            CreateHintE(QString::fromUtf8(e.what()),
                        QStringLiteral("Ошибка при создании формы ") + QString::fromLatin1(metaObject()->className()));
        }
    }
    PageControl->setCurrentIndex(0);
}

// The blank item gets no data, which is how SelectedCode recognises "nothing chosen". For MDLP a
// row with code 25 becomes an item that starts with "25: " and holds the integer 25; for GIS MT
// the item shows just the name and holds the code as text.
void TEditDocReasonsForm::FillCodeBox(QComboBox* Box, TCodeNameTable Table, TCodeBoxKind Kind)
{
    Box->clear();
    Box->addItem(QString());
    for (const TCodeName& c : Table) {
        const QString code = c.CODE.toString();
        if (Kind == TCodeBoxKind::MDLP)
            Box->addItem(code + QStringLiteral(": ") + c.NAME.toString(), code.toInt());
        else {
            // Several codes share a name: the tip tells their items apart.
            Box->addItem(c.NAME.toString(), code);
            Box->setItemData(Box->count() - 1, code, Qt::ToolTipRole);
        }
    }
}

// Codes are compared as text, so an integer 25 and a string " 25 " both find the MDLP item whose
// data is 25. The choice is reset first, so a Null code ends on the blank item whatever was
// selected before.
void TEditDocReasonsForm::SelectCode(QComboBox* Box, TCodeBoxKind Kind, const QVariant& Code)
{
    Box->setCurrentIndex(0);
    if (VarIsClear(Code))
        return;
    const QString code = Code.toString().trimmed();
    // Starts at 1 because the blank item has no data: its text form is an empty string and must
    // not count as a code.
    for (int i = 1; i < Box->count(); ++i)
        if (Box->itemData(i).toString() == code) {
            Box->setCurrentIndex(i);
            return;
        }
    // A code of no list: kept, shown as unknown.
    if (Kind == TCodeBoxKind::MDLP)
        Box->addItem(code + QStringLiteral(": ?"), code.toInt());
    else
        Box->addItem(code + QStringLiteral(" ?"), code);
    // The added item stays in the box until FillCodeBox runs again. If 25 is missing from the
    // table, the first call adds "25: ?" with data 25, and a second call for 25 finds that item in
    // the loop instead of adding another.
    Box->setCurrentIndex(Box->count() - 1);
}

// With no current item the data is invalid as well, so the result is Null just as for the blank
// item.
QVariant TEditDocReasonsForm::SelectedCode(const QComboBox* Box)
{
    const QVariant code = Box->currentData();
    // The type test has to come before the comparison with 0. GIS MT codes are text, and toInt
    // gives 0 for non-numeric text, so without the test such a code would be returned as Null.
    if (!code.isValid() || (code.typeId() == QMetaType::Int && code.toInt() == 0))
        return VarNull();
    return code;
}
