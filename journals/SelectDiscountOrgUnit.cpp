/*
 * Finds an organisation by up to three conditions and hands back its id. Enter and the barcode
 * scanner both lead to Search, which builds the select from the filled edits and opens it in the
 * grid. Keyboard focus carries the state: in an edit Enter searches, elsewhere it takes the grid's
 * current row, sets SelectedID and accepts the dialog. SelectDiscountOrgID wraps this in one modal
 * call.
 */
#include "journals/SelectDiscountOrgUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSelectDiscountOrgForm::TSelectDiscountOrgForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDM(&Dm)
{
    setWindowTitle(QStringLiteral("Поиск по параметрам карточки:"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditBarcode = new QLineEdit(this);
    EditCode = new QLineEdit(this);
    // Typing is limited to whole numbers from 0 to 2147483647, since Search compares the text with
    // the numeric id.
    EditCode->setValidator(new QIntValidator(0, INT_MAX, EditCode));
    EditName = new QLineEdit(this);
    form->addRow(QStringLiteral("Штрихкод\n(карта):"), EditBarcode);
    form->addRow(QStringLiteral("Номер:"), EditCode);
    form->addRow(QStringLiteral("Имя:"), EditName);
    layout->addLayout(form);
    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    layout->addWidget(Grid, 1);
    Query = new TFbDataSet(this);
    if (FDM)
        Query->SetTransaction(FDM->CreateFibTransaction(Query, false, false));

    ActionENTER = new QAction(QStringLiteral("Выбрать"), this);
    ActionENTER->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ActionENTER->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ActionENTER, &QAction::triggered, this, [this] { ActionENTERExecute(); });
    addAction(ActionENTER);
    // The grid's context menu is made from its own actions, so the action is added here as well as
    // to the dialog.
    Grid->addAction(ActionENTER);
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    ActionESC = new QAction(this);
    ActionESC->setShortcut(Qt::Key_Escape);
    connect(ActionESC, &QAction::triggered, this, &QDialog::reject);
    addAction(ActionESC);
    kmBarCodeScanerReceiver = new TkmBarCodeScanerReceiver(this);
    kmBarCodeScanerReceiver->OnScannerEvent = [this](QObject*, QString& Code) {
        ScannedCode(Code);
        // Code is a reference, so the scanner's side gets back an empty string once the search is
        // done.
        Code.clear();
    };
    resize(600, 400);
    // LastControl is 0 for the barcode, 1 for the number and 2 for the name; any other stored
    // value falls back to the barcode.
    const int last = AppIniFile().ReadInteger(QStringLiteral("TSelectDiscountOrgForm"), QStringLiteral("LastControl"), 0);
    (last == 1 ? EditCode : last == 2 ? EditName : EditBarcode)->setFocus();
}

TSelectDiscountOrgForm::~TSelectDiscountOrgForm()
{
    // An exception leaving a destructor would end the program, so a failed write is only logged.
    try {
        // The last filled edit in this order wins: with both number and name filled, 2 is stored.
        const int last = !EditName->text().isEmpty() ? 2 : !EditCode->text().isEmpty() ? 1 : 0;
        AppIniFile().WriteInteger(QStringLiteral("TSelectDiscountOrgForm"), QStringLiteral("LastControl"), last);
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the discount-client dialog"));
    }
}

void TSelectDiscountOrgForm::SetOnlyDiscount(bool Value)
{
    FOnlyDiscount = Value;
    setWindowTitle(Value ? QStringLiteral("Выбор клиента дисконтной программы") : QStringLiteral("Выбор контрагента"));
}

void TSelectDiscountOrgForm::Search()
{
    // The always-true condition lets each part below begin with "and". Filled edits narrow the
    // result together; with none filled, only the client mark, if asked for, limits the list.
    QString sql = QStringLiteral("select * from orgs where 1=1");
    if (FOnlyDiscount)
        sql += QStringLiteral(" and is_cash_client=1");
    QVariantList values;
    QStringList names;
    if (!EditBarcode->text().trimmed().isEmpty()) {
        sql += QStringLiteral(" and barcode like :barcode escape '\\'");
        QString b = EditBarcode->text().trimmed();
        // The backslash is doubled first, or the ones added before "%" and "_" would be doubled
        // too. A typed 5_1 becomes 5\_1 and is bound as %5\_1%.
        b.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        names << QStringLiteral("BARCODE");
        values << u'%' + b + u'%';
    }
    if (!EditCode->text().trimmed().isEmpty()) {
        sql += QStringLiteral(" and id = :code");
        names << QStringLiteral("CODE");
        values << EditCode->text().trimmed().toLongLong();
    }
    if (!EditName->text().trimmed().isEmpty()) {
        // The typed "%" and "_" are characters of the name; blanks between words match anything.
        sql += QStringLiteral(" and upper(name) like :nm escape '\\'");
        QString nm = EditName->text().trimmed().toUpper();
        nm.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        // This follows the escaping, so these "%" stay wildcards. "ab cd" is bound as %AB%CD%,
        // which finds the words in that order only.
        nm.replace(u' ', u'%');
        names << QStringLiteral("NM");
        values << u'%' + nm + u'%';
    }
    try {
        // The grid lets go of the query while it is closed and reopened, and gets it back only
        // after Open succeeds.
        Grid->SetDataSet(nullptr);
        Query->Close();
        Query->SetSQL(sql);
        for (int i = 0; i < names.size(); ++i)
            Query->Query()->setParam(names[i], values[i]);
        Query->Open();
        Grid->SetDataSet(Query);
        // With rows found, focus moves to the grid and the next Enter chooses; with none it stays
        // where it was, so Enter in an edit searches again.
        if (!Query->IsEmpty())
            Grid->setFocus();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral(" "), -1, nkError);
    }
}

void TSelectDiscountOrgForm::ActionENTERExecute()
{
    if (EditBarcode->hasFocus() || EditCode->hasFocus() || EditName->hasFocus()) {
        Search();
        return;
    }
    // Before the first successful search there is no result to ask about, so this test precedes
    // IsEmpty and has its own message.
    if (!Query->Active()) {
        ShowNotice(QStringLiteral("Укажите параметры поиска"), QStringLiteral(" "), -1, nkInformation);
        return;
    }
    if (Query->IsEmpty()) {
        ShowNotice(QStringLiteral("Нечего выбирать, укажите верные параметры поиска"), QStringLiteral(" "), -1,
                   nkInformation);
        return;
    }
    SelectedID = Query->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    accept();
}

void TSelectDiscountOrgForm::ScannedCode(const QString& Code)
{
    EditBarcode->setText(Code);
    // Focus is set before Search, which may pass it on to the grid; the other way round it would
    // be taken back from the found rows.
    EditBarcode->setFocus();
    Search();
}

qint64 SelectDiscountOrgID(TDM& Dm)
{
    TSelectDiscountOrgForm form(Dm);
    form.SetOnlyDiscount(true);
    ShowModal(&form);
    // The modal result needs no check: SelectedID is set only just before accept(), so Esc leaves
    // it 0.
    return form.SelectedID;
}
