#include "journals/GoodsOutPlanUnit.h"

#include "core/Progress.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/IniUnit.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString gopSection = QStringLiteral("TEditRefGoodsOutPlanForm");

QDate gopMonthStart(const QDate& D)
{
    return QDate(D.year(), D.month(), 1);
}

} // namespace

TEditRefGoodsOutPlanForm::TEditRefGoodsOutPlanForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDM(&Dm)
{
    setObjectName(QStringLiteral("EditRefGoodsOutPlanForm"));
    setWindowTitle(QStringLiteral("План выручек поштучно"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditDateStart = new QDateEdit(this);
    EditDateStart->setObjectName(QStringLiteral("EditDateStart"));
    EditDateStart->setCalendarPopup(true);
    EditDateStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditMonths = new QSpinBox(this);
    EditMonths->setObjectName(QStringLiteral("EditMonths"));
    EditMonths->setRange(-1000, 1000);
    EditMonths->setValue(AppIniFile().ReadInteger(gopSection, QStringLiteral("months"), 1));
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    form->addRow(QStringLiteral("Начало:"), EditDateStart);
    form->addRow(QStringLiteral("Период в месяцах:"), EditMonths);
    form->addRow(QStringLiteral("Контрагент:"), EditOrg);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    v->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgsOrStorage"));
    EditDateStart->setDate(gopMonthStart(QDate::currentDate()));
}

TEditRefGoodsOutPlanForm::~TEditRefGoodsOutPlanForm()
{
    AppIniFile().WriteInteger(gopSection, QStringLiteral("months"), EditMonths->value());
}

qint64 TEditRefGoodsOutPlanForm::OrgID() const
{
    TkmRefElement* e = GetElement(EditOrg, false);
    return e ? e->ID().trimmed().toLongLong() : 0;
}

void TEditRefGoodsOutPlanForm::SetOrgID(qint64 Value)
{
    if (TkmRefElement* e = GetElement(EditOrg, false))
        e->SetID(Value != 0 ? QString::number(Value) : QString());
}

void TEditRefGoodsOutPlanForm::SetID(qint64 Value)
{
    FID = Value;
    EditDateStart->setDate(gopMonthStart(QDate::currentDate()));
    EditMonths->setValue(0);
    SetOrgID(0);
    if (Value == 0 || !FDM)
        return;
    std::unique_ptr<TClientDataSet> ds =
        FDM->ReadQuery(QStringLiteral("select * from goods_out_plan_headers where id = :id"), QVariantList{Value});
    if (!ds || ds->IsEmpty())
        return;
    EditDateStart->setDate(ds->FieldByName(QStringLiteral("DATE_START"))->AsDateTime().date());
    EditMonths->setValue(ds->FieldByName(QStringLiteral("MONTHS_COUNT"))->AsInteger());
    SetOrgID(ds->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt());
}

bool TEditRefGoodsOutPlanForm::Accept()
{
    const QDate date = EditDateStart->date();
    if (!date.isValid()) {
        CreateHintW(QStringLiteral("Необходимо указать начальную дату"));
        return false;
    }
    EditDateStart->setDate(gopMonthStart(date));
    if (EditMonths->value() <= 0) {
        CreateHintW(QStringLiteral("Необходимо указать положительное количество месяцев в периоде"));
        return false;
    }
    if (OrgID() == 0) {
        CreateHintW(QStringLiteral("Необходимо указать контрагента"));
        return false;
    }
    TFbTransaction tr(FDM->UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update or insert into goods_out_plan_headers(id,date_start,months_count,id_orgs) values "
                            "(:id,:date_start,:months_count,:id_orgs) matching(id) returning (id)"));
    q.setParam(QStringLiteral("ID"), FID != 0 ? QVariant(FID) : QVariant::fromValue(nullptr));
    q.setParam(QStringLiteral("DATE_START"), EditDateStart->date());
    q.setParam(QStringLiteral("MONTHS_COUNT"), EditMonths->value());
    q.setParam(QStringLiteral("ID_ORGS"), OrgID());
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    q.close();
    scope.commit();
    if (id != FID)
        SetID(id);
    accept();
    return true;
}

int FillGoodsOutPlan(TDM* Dm, qint64 Header, TDataSet* Table, const QSet<qint64>& Selected, IProgress* Progress)
{
    TFbTransaction tr(Dm->UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("insert into goods_out_plan_rows (id_goods_out_plan_headers,id_goods,quantity_all,"
                            "quantity_all_dnmr,price) values (:id_goods_out_plan_headers,:id_goods,:quantity_all,"
                            ":quantity_all_dnmr,:price)"));
    if (Progress)
        Progress->setMax(Table->RowCount());
    TField* key = Table->FieldByName(QStringLiteral("IDPRIMARY"));
    TField* goods = Table->FieldByName(QStringLiteral("ID_GOODS"));
    TField* quantity = Table->FieldByName(QStringLiteral("QUANTITY_DBL"));
    TField* price = Table->FieldByName(QStringLiteral("PRICE"));
    int written = 0, row = 0;
    for (Table->First(); !Table->Eof(); Table->Next()) {
        if (Progress)
            Progress->setPosition(++row);
        if (!Selected.isEmpty() && !Selected.contains(key->AsLargeInt()))
            continue;
        const TRational r = ParseFloatToRational(quantity->AsFloat(), -6);
        q.setParam(QStringLiteral("ID_GOODS_OUT_PLAN_HEADERS"), Header);
        q.setParam(QStringLiteral("ID_GOODS"), goods->AsLargeInt());
        q.setParam(QStringLiteral("QUANTITY_ALL"), qint64(r.Numerator));
        q.setParam(QStringLiteral("QUANTITY_ALL_DNMR"), r.Denominator == 1 ? QVariant::fromValue(nullptr)
                                                                           : QVariant(int(r.Denominator)));
        q.setParam(QStringLiteral("PRICE"), price->IsNull() ? QVariant::fromValue(nullptr) : QVariant(price->AsFloat()));
        q.execute();
        q.close();
        ++written;
    }
    scope.commit();
    return written;
}
