/*
 * Lists stored documents of one kind for a period and returns the id of the one chosen. A table of
 * SQL fragments per kind feeds one common query text, so every register yields the same field
 * names and a single grid layout serves them all. SelectDocumentID sets the kind, the document to
 * stand on, the period and the storage, then runs the query, and only then shows the form. The
 * toolbar action and the storage buttons rerun the same query while the form is open. OK merely
 * closes the form; SelectDocumentID checks the choice and shows it again when there is none.
 */
#include "invoices_in/SelectDocUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The parts in which the registers differ. All but Caption are spliced into the SQL as text, not
// bound as parameters, so they must stay constants of the program and never take user input.
struct TRegisterQuery
{
    const char* Table;
    const char* Number1;
    const char* Summary;
    const char* OrgName;
    const char* Rows;
    const char* Caption;
};

// The register of each kind the picker lists.
const TRegisterQuery* registerQuery(TDocumentType Type)
{
    // Static, because callers get a pointer to the entry and use it after the function returns.
    static const TRegisterQuery in{"in_invoices", "a.number_doc_orgs", "a.summary_price", "o.name",
                                   "(select count(*) from in_invoices_rows r where r.id_in_invoices = a.id)",
                                   "Реестр приходных накладных"};
    // The joined organisation's name wins; the name kept in the document itself fills in when
    // there is none.
    static const TRegisterQuery out{"out_invoices", "a.number_doc_ext", "a.summary_price", "coalesce(o.name, a.name_org)",
                                    "(select count(*) from out_invoices_rows r where r.id_out_invoices = a.id)",
                                    "Реестр расходных накладных"};
    // Cash orders have neither a second number nor rows here. The literal null keeps both columns
    // in the result, so the grid's fields exist for every kind and just stay empty.
    static const TRegisterQuery inPay{"in_payments", "null", "a.summary", "coalesce(o.name, a.nm_org)", "null",
                                      "Реестр приходных кассовых ордеров"};
    static const TRegisterQuery outPay{"out_payments", "null", "a.summary", "coalesce(o.name, a.nm_org)", "null",
                                       "Реестр расходных кассовых ордеров"};
    switch (Type) {
    case dtInInvoice: return &in;
    case dtOutInvoice: return &out;
    case dtInPayment: return &inPay;
    case dtOutPayment: return &outPay;
    default: return nullptr;
    }
}

// The grid's columns and their widths in characters.
const struct
{
    // Must match an alias or column selected in RegisterSQL; a rename there has to be repeated
    // here.
    const char* Field;
    const char* Title;
    int Chars;
} selectDocColumns[] = {
    {"DATE_DOC", "Дата", 10},          {"NUMBER_DOC", "Номер", 8},        {"NUMBER_DOC1", "Номер доп.", 10},
    {"CODE_DOC_REASONS", "Осн.", 5},   {"NAME_DOC_REASONS", "Основание", 18}, {"SUMMARY", "Сумма", 11},
    {"CNT_ROWS", "Строк", 6},          {"NAME_STORAGE", "Внутр. предприятие /склад", 22},
    {"NAME_ORGS", "Организация", 26},
};

} // namespace

// Builds text only and needs no form, so the value of ByStorage decides which parameters the
// caller must bind: two without the filter, three with it.
QString TSelectDocForm::RegisterSQL(TDocumentType Type, bool ByStorage)
{
    const TRegisterQuery* q = registerQuery(Type);
    if (!q)
        return QString();
    // The left joins keep documents that have no organisation, storage or reason; inner joins
    // would drop them from the list. The five-argument arg() fills all the places in one pass, so
    // a fragment's own text is not searched for place marks.
    QString sql = QStringLiteral("select a.id, a.date_doc, a.number_doc, %1 as number_doc1, a.id_orgs, a.id_storage, "
                                 "a.id_doc_reasons, %2 as summary, %3 as name_orgs, s.name as name_storage, "
                                 "r.name as name_doc_reasons, r.code as code_doc_reasons, %4 as cnt_rows "
                                 "from %5 a left join orgs o on o.id = a.id_orgs left join orgs s on s.id = a.id_storage "
                                 "left join doc_reasons r on r.id = a.id_doc_reasons "
                                 "where a.date_doc between :dt1 and :dt2")
                      .arg(QLatin1String(q->Number1), QLatin1String(q->Summary), QLatin1String(q->OrgName),
                           QLatin1String(q->Rows), QLatin1String(q->Table));
    if (ByStorage)
        sql += QStringLiteral(" and a.id_storage = :id_storage");
    // Newest first. Number and then id break ties within a day, which keeps the order the same
    // from one refresh to the next.
    return sql + QStringLiteral(" order by a.date_doc desc,a.number_doc desc,a.id desc");
}

// Builds the form with the list still closed. The caller sets the kind, storage and current
// document first and then calls ActionOpenExecute.
TSelectDocForm::TSelectDocForm(TDM& Dm, QWidget* Parent) : QDialog(Parent), FDM(&Dm)
{
    setObjectName(QStringLiteral("SelectDocForm"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    MinDateEdit = ininvoice_p::newDateEdit(this, QStringLiteral("MinDateEdit"));
    MaxDateEdit = ininvoice_p::newDateEdit(this, QStringLiteral("MaxDateEdit"));
    top->addWidget(MinDateEdit);
    top->addWidget(MaxDateEdit);
    top->addWidget(new QLabel(QStringLiteral("- период"), this));
    CheckCurrStorage = new QRadioButton(QStringLiteral("Выбранный склад"), this);
    CheckCurrStorage->setObjectName(QStringLiteral("CheckCurrStorage"));
    CheckCurrStorage->setChecked(true);
    CheckAllStorages = new QRadioButton(QStringLiteral("Все склады"), this);
    CheckAllStorages->setObjectName(QStringLiteral("CheckAllStorages"));
    top->addWidget(CheckCurrStorage);
    top->addWidget(CheckAllStorages);
    ActionOpen = new QAction(QStringLiteral("Открыть /обновить"), this);
    ActionOpen->setObjectName(QStringLiteral("ActionOpen"));
    auto* open = new QToolButton(this);
    open->setObjectName(QStringLiteral("BtnOpen"));
    open->setDefaultAction(ActionOpen);
    open->setToolButtonStyle(Qt::ToolButtonTextOnly);
    top->addWidget(open);
    top->addStretch();
    layout->addLayout(top);

    ThisQuery = new TClientDataSet(this);
    ThisQuery->setObjectName(QStringLiteral("ThisQuery"));
    ThisGrid = new TkmDBGrid(this);
    ThisGrid->setObjectName(QStringLiteral("ThisGrid"));
    ThisGrid->SetReadOnly(true);
    ThisGrid->SetDataSet(ThisQuery);
    TkmDBGridColumns& columns = ThisGrid->Columns();
    columns.BeginUpdate();
    columns.Clear();
    // Column widths are given in characters, so they follow the grid's font: 10 characters at an
    // average width of 7 pixels make 10 * (7 + 1) = 80.
    const int charWidth = ThisGrid->fontMetrics().averageCharWidth() + 1;
    for (const auto& c : selectDocColumns) {
        TkmColumn* column = columns.Add();
        column->SetFieldName(QLatin1String(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        column->SetWidth(c.Chars * charWidth);
    }
    columns.EndUpdate();
    layout->addWidget(ThisGrid, 1);

    auto* buttons = new QHBoxLayout;
    BitBtnOk = new QPushButton(QStringLiteral("Выбрать"), this);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    BitBtnOk->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons);
    connect(BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click goes through the OK button, so both ways of choosing end in the same checks
    // in SelectDocumentID.
    ThisGrid->OnDblClick = [this](QObject*) { BitBtnOk->click(); };
    connect(ActionOpen, &QAction::triggered, this, [this] { ActionOpenExecute(); });
    // Switching storages toggles both buttons, one off and one on; testing On runs the query once
    // instead of twice. Before the first opening the switch only sets the filter for later.
    for (QRadioButton* r : {CheckCurrStorage, CheckAllStorages})
        connect(r, &QRadioButton::toggled, this, [this](bool On) {
            if (On && IsOpen())
                ActionOpenExecute();
        });

    // With the workstation held to its storage the filter stays on.
    if (AppIniFile().GetUseOnlyCurrentStorage()) {
        CheckCurrStorage->setEnabled(false);
        CheckAllStorages->setEnabled(false);
    }
    const QDate today = QDate::currentDate();
    // The start is 72 hours back, cut to its date: opened on the 10th, the period begins on the
    // 7th.
    MinDateEdit->setDate(QDateTime::currentDateTime().addSecs(-72 * 3600).date());
    MaxDateEdit->setDate(today);
    SetDocumentType(dtInInvoice);
    resize(900, 480);
}

// A kind without a register gets the fallback caption, and ActionOpenExecute then leaves its list
// closed.
void TSelectDocForm::SetDocumentType(TDocumentType Value)
{
    FDocumentType = Value;
    const TRegisterQuery* q = registerQuery(Value);
    setWindowTitle(q ? QString::fromUtf8(q->Caption) : QStringLiteral("Неизвестный тип документов"));
}

bool TSelectDocForm::IsOpen() const
{
    return ThisQuery->Active();
}

bool TSelectDocForm::IsEmpty() const
{
    return !ThisQuery->Active() || ThisQuery->IsEmpty();
}

// 0 means no document, so callers need not check separately for a closed or empty list.
qint64 TSelectDocForm::CurrentID() const
{
    if (!ThisQuery->Active() || ThisQuery->IsEmpty())
        return 0;
    return ThisQuery->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

void TSelectDocForm::ActionOpenExecute()
{
    try {
        TMyWait wait(QStringLiteral("Идет запрос списка документов"), this);
        // The period starts no earlier than the user may see.
        const QDate seen = FDM->DocReasons().CorrectMinDateSeeDoc(MinDateEdit->date().startOfDay()).date();
        if (seen.isValid() && seen != MinDateEdit->date())
            MinDateEdit->setDate(seen);
        // The storage button alone does not filter: with FCurrStorage 0 the documents of all
        // storages are listed even while it is checked.
        const bool byStorage = FCurrStorage != 0 && CheckCurrStorage->isChecked();
        const QString sql = RegisterSQL(FDocumentType, byStorage);
        // Closed before the empty-query test, so that a kind without a register does not keep
        // showing rows of the previous one; IsOpen then reports false.
        ThisQuery->Close();
        if (sql.isEmpty())
            return;
        // Names and values pair up by position. The third pair is added under the same condition
        // that put :id_storage into the SQL, so text and parameters agree.
        QStringList names{QStringLiteral("dt1"), QStringLiteral("dt2")};
        QVariantList values{MinDateEdit->date(), MaxDateEdit->date()};
        if (byStorage) {
            names << QStringLiteral("id_storage");
            values << FCurrStorage;
        }
        FDM->ReadQuery(ThisQuery, sql, names, values);
        // Done after the query, when its fields are there. The test is by part of the name:
        // SUMMARY contains SUMMA and gets the money format, while CNT_ROWS does not.
        for (int i = 0; i < ThisQuery->FieldCount(); ++i) {
            TField* f = ThisQuery->Fields(i);
            const QString name = f->FieldName().toUpper();
            if (name.contains(QLatin1String("SUMMA")) || name.contains(QLatin1String("PRICE")))
                f->SetDisplayFormat(QStringLiteral(",0.00;; ;"));
        }
        // FCurrID is not moved by the user's browsing, so a refresh returns to the document the
        // picker was opened from, or to the first row when the period or filter leaves it out.
        if (FCurrID == 0 || !ThisQuery->Locate(QStringLiteral("ID"), FCurrID))
            ThisQuery->First();
    } catch (const std::exception& e) {
        // A failed query ends in a hint and goes no further, so the form stays usable and the user
        // can change the period and try again.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу организовать запрос по списку!"));
    }
}

qint64 SelectDocumentID(TDM& Dm, TDocumentType DocumentType, qint64 CurrentID, const QDate& MinDate, qint64 StorageID)
{
    TSelectDocForm form(Dm);
    form.SetDocumentType(DocumentType);
    form.FCurrID = CurrentID;
    // MinDate can only widen the period. With a default start on the 7th, a MinDate of the 1st
    // moves it to the 1st, while one of the 9th leaves it on the 7th.
    if (MinDate.isValid() && MinDate < form.MinDateEdit->date())
        form.MinDateEdit->setDate(MinDate);
    form.FCurrStorage = StorageID;
    form.ActionOpenExecute();
    // The same form is shown again after each refused choice, so the period, filter and list
    // survive. Only a cancel or a non-zero id leaves the loop.
    for (;;) {
        if (ShowModal(&form) != QDialog::Accepted)
            return 0;
        if (!form.IsOpen()) {
            CreateHintW(QStringLiteral("Таблица не открыта!"));
            continue;
        }
        if (form.IsEmpty()) {
            CreateHintW(QStringLiteral("Таблица пуста"));
            continue;
        }
        const qint64 id = form.CurrentID();
        if (id == 0) {
            CreateHint(QStringLiteral("Возвращаемый код документа = 0! Повторите операцию."));
            continue;
        }
        return id;
    }
}
