/*
 * Lets the user pick an incoming invoice of one storage and moves its rows into the open check of
 * that storage. SetID_STORAGE must come first, because Open refuses a search with storage 0. Open
 * runs the query in a background thread that fills CDSMain while the controls are disabled;
 * ThreadTerminate then restores the controls, shows the result and emits opened(). Moving through
 * the invoices calls InvoiceScrolled, which reads the detail rows and decides whether the invoice
 * can be chosen. BtnEnterClick fills the check and closes the window when rows were moved. The
 * search choices are kept in the ini file between windows.
 */
#include "cash/CashFromInvoiceForm.h"

#include "cash/CashPayTypes.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "core/SysUtils.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmFormRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace cashFromInvoiceForm {
namespace {

// The ini section of the window's settings, also used for the saved SQL and the log line; another
// value would lose the settings already stored.
const QString section = QStringLiteral("TLoadCashDocFromInInvoiceForm");
const QString refused = QStringLiteral("Запрос данных невозможен");

void formats(TDataSet* DS)
{
    for (int i = 0; i < DS->FieldCount(); ++i) {
        TField* f = DS->Fields(i);
        const QString name = f->FieldName().toUpper();
        // The sums of the invoice list are named SUMMARY and so on, which contains SUMMA. The zero
        // part of the format is a blank, so 12.5 shows as 12.50 and 0 shows as nothing.
        if (name.contains(u"SUMMA") || name.contains(u"PRICE"))
            f->SetDisplayFormat(QStringLiteral(",#0.00;; ;"));
        else if (name.startsWith(u"ISMARKING"))
            f->SetDisplayFormat(QStringLiteral("М; ; ;"));
    }
}

// Enter in a control runs Call.
class TCffEnterFilter : public QObject
{
public:
    TCffEnterFilter(QObject* Owner, std::function<void()> Call) : QObject(Owner), FCall(std::move(Call)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FCall();
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FCall;
};

} // namespace
} // namespace cashFromInvoiceForm

TLoadCashDocFromInInvoiceForm::TLoadCashDocFromInInvoiceForm(QWidget* Owner) : TForm(Owner), FDm(DM)
{
    setObjectName(QStringLiteral("LoadCashDocFromInInvoiceForm"));
    setWindowTitle(QStringLiteral("Выбор из приходной накладной"));
    // Closing destroys the window, and the destructor is where the settings are saved.
    setAttribute(Qt::WA_DeleteOnClose);
    FDefaultCaption = windowTitle();
    CDSMain = new TClientDataSet(this);
    FibDSDetail = new TClientDataSet(this);
    BuildControls();
    ReadSettings();
}

TLoadCashDocFromInInvoiceForm::~TLoadCashDocFromInInvoiceForm()
{
    WriteSettings();
    // A search still running fills CDSMain: it is stopped and waited for before the lists go.
    if (FThread) {
        // Cleared first so that the end of the thread does not call ThreadTerminate on a window
        // being destroyed.
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
        FThread->wait();
    }
    // The datasets and grids are deleted with the window, after this body. Unlinking them here
    // keeps one from reaching the other during that, and keeps a scroll event from calling
    // InvoiceScrolled.
    GridMain->SetDataSet(nullptr);
    GridDetail->SetDataSet(nullptr);
    CDSMain->AfterScroll = nullptr;
}

void TLoadCashDocFromInInvoiceForm::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditSearchText = new QLineEdit(this);
    EditSearchText->setObjectName(QStringLiteral("EditSearchText"));
    top->addWidget(EditSearchText, 1);
    EditDayCount = new QSpinBox(this);
    EditDayCount->setObjectName(QStringLiteral("EditDayCount"));
    EditDayCount->setRange(1, 100000);
    EditDayCount->setValue(7);
    EditDayCount->setToolTip(
        QStringLiteral("Выполнять запрос за указанное количество дней от текущей даты (1 - только сегодняшние)"));
    top->addWidget(EditDayCount);
    EditSearchTextType = new QComboBox(this);
    EditSearchTextType->setObjectName(QStringLiteral("EditSearchTextType"));
    // The order matters: index 0 is the exact match in Search(), and the index itself is what the
    // settings store.
    EditSearchTextType->addItems({QStringLiteral("Точное совпадение"), QStringLiteral("Частичное совпадение (кусок текста)")});
    EditSearchTextType->setCurrentIndex(1);
    top->addWidget(EditSearchTextType);
    SpButtonNew = new QPushButton(QStringLiteral("Открыть"), this);
    SpButtonNew->setObjectName(QStringLiteral("SpButtonNew"));
    top->addWidget(SpButtonNew);
    main->addLayout(top);
    // The object name doubles as the ini key of the box, so renaming one drops its stored state.
    auto box = [this, main](QCheckBox*& Box, const char* Name, const QString& Caption, bool On) {
        Box = new QCheckBox(Caption, this);
        Box->setObjectName(QString::fromLatin1(Name));
        Box->setChecked(On);
        main->addWidget(Box);
    };
    box(CheckSearchID_DOC, "CheckSearchID_DOC", QStringLiteral("Код документа (номер приходной накладной поставщика)"), false);
    box(CheckSearchNumber_doc, "CheckSearchNumber_doc", QStringLiteral("Номер документа (внутренний номер накладной)"), false);
    box(CheckSearchADV_FROM, "CheckSearchADV_FROM", QStringLiteral("Доп.поле к поставщику"), false);
    box(CheckSearchADV_TO, "CheckSearchADV_TO", QStringLiteral("Доп.поле к получателю"), false);
    box(CheckSearchADV_DOC_REASON, "CheckSearchADV_DOC_REASON", QStringLiteral("Доп.поле к основанию накладной"), true);
    box(CheckSearchInfoPreq, "CheckSearchInfoPreq", QStringLiteral("Информация о заявке"), true);
    SplitterDetail = new QSplitter(Qt::Vertical, this);
    GridMain = new TkmDBGrid(SplitterDetail);
    GridMain->setObjectName(QStringLiteral("GridMain"));
    GridDetail = new TkmDBGrid(SplitterDetail);
    GridDetail->setObjectName(QStringLiteral("GridDetail"));
    main->addWidget(SplitterDetail, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    BtnEnter = new QPushButton(QStringLiteral("Выбрать "), this);
    BtnEnter->setObjectName(QStringLiteral("BtnEnter"));
    BtnEnter->setToolTip(QStringLiteral("Выбрать в чек розницы свободный товар из этой накладной"));
    BtnEnter->setEnabled(false);
    bottom->addWidget(BtnEnter);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    bottom->addWidget(BtnCancel);
    main->addLayout(bottom);

    TimerSearch = new QTimer(this);
    TimerSearch->setSingleShot(true);
    // Each edit of the text starts the two seconds again, so the search runs once typing has
    // paused.
    TimerSearch->setInterval(2000);
    // The button's state stands for the whole window: while a search runs Open has disabled the
    // controls, and the timer, Enter and the scanner are then ignored.
    auto openIfEnabled = [this] {
        if (SpButtonNew->isEnabled())
            Open();
    };
    connect(TimerSearch, &QTimer::timeout, this, openIfEnabled);
    connect(EditSearchText, &QLineEdit::textEdited, this, [this] { TimerSearch->start(); });
    connect(EditSearchText, &QLineEdit::returnPressed, this, openIfEnabled);
    connect(SpButtonNew, &QPushButton::clicked, this, openIfEnabled);
    connect(BtnEnter, &QPushButton::clicked, this, [this] { BtnEnterClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
    for (TkmDBGrid* grid : {GridMain, GridDetail})
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
            if (BtnEnter->isEnabled())
                BtnEnterClick();
        });
    kmBarCodeScanerReceiver = new TkmBarCodeScanerReceiver(this);
    // A scanned code replaces the text and searches at once. ScanCode is a reference, and clearing
    // it hands an empty code back to the caller.
    kmBarCodeScanerReceiver->OnScannerEvent = [this, openIfEnabled](QObject*, QString& ScanCode) {
        EditSearchText->setText(ScanCode);
        openIfEnabled();
        ScanCode.clear();
    };
    // Enter in the day count repeats a search but does not start the first one: CDSMain is open
    // only after a search has succeeded.
    EditDayCount->installEventFilter(new cashFromInvoiceForm::TCffEnterFilter(EditDayCount, [this] {
        if (CDSMain->Active() && SpButtonNew->isEnabled())
            Open();
    }));
    CDSMain->AfterScroll = [this](TDataSet*) { InvoiceScrolled(); };
    // Invoices with nothing left in the colours of empty balances.
    GridMain->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor& Background, bool) {
        const TField* balance = CDSMain->Active() ? CDSMain->FindField(QStringLiteral("QNT_BALANCE")) : nullptr;
        if (!balance || balance->AsLargeInt() > 0)
            return;
        Font.Color = AppIniFile().GetColorNullOstat();
        if (AppIniFile().GetColorNullOstatBG() != clNone)
            Background = AppIniFile().GetColorNullOstatBG();
    };
    // Marks of a marked card in red while their count differs from the row's quantity.
    GridDetail->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor&, bool) {
        // Applies to columns with MARK in the name: the marks and their count as well as
        // ISMARKING. A marked row of quantity 3 with 2 marks turns red, one with 3 marks stays as
        // it is.
        if (!Field || !FibDSDetail->Active() || !Field->FieldName().contains(u"MARK", Qt::CaseInsensitive))
            return;
        const TField* marked = FibDSDetail->FindField(QStringLiteral("ISMARKING"));
        if (marked && marked->AsInteger() != 0 &&
            FibDSDetail->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt() !=
                FibDSDetail->FieldByName(QStringLiteral("MARKS_COUNT"))->AsLargeInt())
            Font.Color = clRed;
    };
}

void TLoadCashDocFromInInvoiceForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    // A key not yet stored keeps the state BuildControls gave the box.
    for (QCheckBox* b : {CheckSearchID_DOC, CheckSearchNumber_doc, CheckSearchADV_FROM, CheckSearchADV_TO,
                         CheckSearchADV_DOC_REASON, CheckSearchInfoPreq})
        b->setChecked(ini.ReadBool(cashFromInvoiceForm::section, b->objectName(), b->isChecked()));
    // A stored index outside the two entries is pulled in: 5 becomes 1, -2 becomes 0.
    EditSearchTextType->setCurrentIndex(
        qBound(0, ini.ReadInteger(cashFromInvoiceForm::section, EditSearchTextType->objectName(), 1), 1));
    EditDayCount->setValue(qMax(1, ini.ReadInteger(cashFromInvoiceForm::section, QStringLiteral("daycount"), 7)));
    const int detail =
        qMax(100, ini.ReadInteger(cashFromInvoiceForm::section, QStringLiteral("splitterdetail_height"), 100));
    SplitterDetail->setSizes({qMax(100, SplitterDetail->height() - detail), detail});
}

void TLoadCashDocFromInInvoiceForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    for (QCheckBox* b : {CheckSearchID_DOC, CheckSearchNumber_doc, CheckSearchADV_FROM, CheckSearchADV_TO,
                         CheckSearchADV_DOC_REASON, CheckSearchInfoPreq})
        ini.WriteBool(cashFromInvoiceForm::section, b->objectName(), b->isChecked());
    ini.WriteInteger(cashFromInvoiceForm::section, EditSearchTextType->objectName(),
                     EditSearchTextType->currentIndex());
    ini.WriteInteger(cashFromInvoiceForm::section, QStringLiteral("daycount"), EditDayCount->value());
    const QList<int> sizes = SplitterDetail->sizes();
    // A collapsed lower pane has size 0 and is stored as 100, so it is visible next time.
    ini.WriteInteger(cashFromInvoiceForm::section, QStringLiteral("splitterdetail_height"), qMax(100, sizes.value(1)));
}

TCashFromInvoiceSearch TLoadCashDocFromInInvoiceForm::Search() const
{
    TCashFromInvoiceSearch s;
    s.Text = EditSearchText->text();
    s.DayCount = EditDayCount->value();
    s.SearchID_DOC = CheckSearchID_DOC->isChecked();
    s.SearchNumber_doc = CheckSearchNumber_doc->isChecked();
    s.SearchADV_FROM = CheckSearchADV_FROM->isChecked();
    s.SearchADV_TO = CheckSearchADV_TO->isChecked();
    s.SearchADV_DOC_REASON = CheckSearchADV_DOC_REASON->isChecked();
    s.SearchInfoPreq = CheckSearchInfoPreq->isChecked();
    s.Exact = EditSearchTextType->currentIndex() == 0;
    return s;
}

void TLoadCashDocFromInInvoiceForm::SetID_STORAGE(qint64 Value)
{
    FID_Storage = Value;
    // Starting from the saved caption keeps repeated calls from adding the storage twice.
    QString caption = FDefaultCaption;
    if (caption.endsWith(u':'))
        caption.chop(1);
    const QString name = FDm ? CashFromInvoiceStorageName(*FDm, Value) : QString();
    setWindowTitle(caption + QStringLiteral(", склад, торг.точка: ") + name);
}

bool TLoadCashDocFromInInvoiceForm::Open()
{
    // One search at a time: a second thread would fill the same CDSMain.
    if (FThread || !FDm)
        return false;
    const TCashFromInvoiceSearch s = Search();
    const QString refusal = CashFromInvoiceRefusal(FID_Storage, s);
    if (!refusal.isEmpty()) {
        ShowNotice(refusal, cashFromInvoiceForm::refused, -1, nkWarning);
        return false;
    }
    // A pending timer would repeat this same search.
    TimerSearch->stop();
    auto* thread = new TDBThread(*FDm, true, enUIB);
    try {
        thread->SetSQLText(CashFromInvoiceSQL(s));
        const QStringList names = CashFromInvoiceParamNames();
        const QVariantList values = CashFromInvoiceParams(FID_Storage, s, QDate::currentDate());
        for (int i = 0; i < names.size(); ++i)
            thread->SetParam(names[i], values[i]);
        // The grids let go of the data before CDSMain is closed and handed to the thread, which
        // fills it while the window goes on painting.
        GridMain->SetDataSet(nullptr);
        GridDetail->SetDataSet(nullptr);
        CDSMain->Close();
        thread->SetReturnData(CDSMain);
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Идет запрос данных")));
        thread->SetFreeWaitForm(true);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(cashFromInvoiceForm::section);
        // The pointer turns null when the window is deleted, so a late call does nothing.
        thread->OnTerminate = [self = QPointer<TLoadCashDocFromInInvoiceForm>(this)](QObject*) {
            if (self)
                self->ThreadTerminate();
        };
    } catch (...) {
        // The thread was not started, so it is deleted here, and switching off its self-deletion
        // keeps it from being freed twice. FThread is still null and the controls still enabled,
        // which leaves Open free to run again.
        thread->SetFreeOnTerminate(false);
        delete thread;
        ShowNotice(QStringLiteral("Ошибка при генерации запроса по приходным накладным"), QStringLiteral(" "), -1, nkError);
        return false;
    }
    // Comes after the preparation that may throw, so the catch above has nothing to restore;
    // ThreadTerminate undoes it with emRestore.
    SetChildControlsEnabled(this, emRememberDisable, true);
    // Set before Start, as ThreadTerminate reads it and Running() depends on it.
    FThread = thread;
    FStarted.start();
    thread->Start();
    return true;
}

void TLoadCashDocFromInInvoiceForm::ThreadTerminate()
{
    TDBThread* thread = FThread;
    // Cleared early so that a slot on opened() can call Open again.
    FThread = nullptr;
    SetChildControlsEnabled(this, emRestore, true);
    SaveToLog(QStringLiteral("CheckTimes"), cashFromInvoiceForm::section + QStringLiteral(": ") +
                                                FormatFloat(QStringLiteral(",0.000"), FStarted.elapsed() / 1000.0) +
                                                QStringLiteral("с."));
    try {
        // A stopped or failed search leaves the list closed rather than half filled, and GridMain
        // stays without data.
        if (!thread || thread->Terminated() || thread->FatalException() || !CDSMain->Active()) {
            CDSMain->Close();
        } else {
            cashFromInvoiceForm::formats(CDSMain);
            GridMain->SetDataSet(CDSMain);
            GridMain->setFocus();
            CDSMain->First();
            // Called directly because First() need not raise a scroll when the first invoice is
            // already current, and an empty list must switch the button off.
            InvoiceScrolled();
        }
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по картотеке"), -1, nkError);
    }
    // Emitted after success, failure and stop alike, once the controls are usable again.
    emit opened();
}

void TLoadCashDocFromInInvoiceForm::InvoiceScrolled()
{
    if (!CDSMain->Active() || CDSMain->IsEmpty()) {
        BtnEnter->setEnabled(false);
        return;
    }
    const qint64 id = CDSMain->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // Detached during the new read, so that the grid gets the rows with their formats already set.
    GridDetail->SetDataSet(nullptr);
    CashFromInvoiceReadRows(*FDm, *FibDSDetail, id);
    cashFromInvoiceForm::formats(FibDSDetail);
    GridDetail->SetDataSet(FibDSDetail);
    // The total balance of the invoice decides: with 0 left its rows can be looked at but not
    // chosen.
    BtnEnter->setEnabled(CDSMain->FieldByName(QStringLiteral("QNT_BALANCE"))->AsLargeInt() > 0);
}

// The storage is the only link between the two windows; with several cash windows of one storage
// the first in AllForms() is used.
TCashForm* TLoadCashDocFromInInvoiceForm::FindCashForm() const
{
    for (TForm* form : AllForms())
        if (auto* cash = qobject_cast<TCashForm*>(form); cash && cash->CurrStorage() == FID_Storage)
            return cash;
    return nullptr;
}

void TLoadCashDocFromInInvoiceForm::BtnEnterClick()
{
    if (!CDSMain->Active() || CDSMain->IsEmpty()) {
        ShowNotice(QStringLiteral("Таблица не активна или пуста"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    TCashForm* cash = FindCashForm();
    TCashRowFillFeature* fill = cash ? TCashRowFillFeature::Of(*cash) : nullptr;
    if (!fill) {
        ShowNotice(QStringLiteral("Не могу найти подходящую форму розницы для помещения туда выбранного товара"),
                   QStringLiteral(" "), -1, nkWarning);
        return;
    }
    auto text = [this](const char* Field) { return CDSMain->FieldByName(QLatin1String(Field))->AsString(); };
    TCashCheck& check = *cash->Check();
    check.FID_IN_INVOICE = CDSMain->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // An invoice without a label leaves the check's label as it is.
    if (!text("INFO_PREQ").isEmpty())
        cash->SetInfoPreq(text("INFO_PREQ"));
    // Text already in the check stays in front, and the non-empty values of the ticked fields
    // follow in the order below: "A" with basis "B" and supplier number 15 gives "A : B : 15".
    QStringList add;
    if (!check.Inputs.AddInfo.isEmpty())
        add << check.Inputs.AddInfo;
    const std::pair<QCheckBox*, const char*> fields[] = {{CheckSearchADV_DOC_REASON, "INFO_REASON"},
                                                         {CheckSearchID_DOC, "NUMBER_DOC_ORGS"},
                                                         {CheckSearchNumber_doc, "NUMBER_DOC"},
                                                         {CheckSearchADV_FROM, "INFO_ORG"},
                                                         {CheckSearchADV_TO, "INFO_STORAGE"}};
    for (const auto& [box, field] : fields)
        if (box->isChecked() && !text(field).isEmpty())
            add << text(field);
    cash->SetAddInfo(add.join(QStringLiteral(" : ")));
    int count = 0;
    {
        check.DisableAutoShowSummary();
        // The destructor runs on an exception too, so the automatic summary is switched on again,
        // and the total is shown here once for all the rows.
        struct TResume
        {
            TCashCheck& Check;
            TCashForm& Form;
            ~TResume()
            {
                Check.EnableAutoShowSummary();
                Form.ShowSumma(false, QString());
            }
        } resume{check, *cash};
        count = CashFromInvoiceAddRows(fill->Fill().Dm(), fill->Fill(), check.FID_IN_INVOICE);
    }
    cash->show();
    cash->activateWindow();
    // Both must hold: the setting asks for the mode and the cash window has it enabled.
    if (TMyDBIniFile(nullptr, *fill->Fill().Dm().Ini()).GetCheckActionPreqAfterLoadCashDocFromInvoice() &&
        cash->ModeEnabled(TClientMode::cmPreq))
        cash->PressMode(TClientMode::cmPreq);
    if (count > 0) {
        ShowNotice(QStringLiteral("Перенесено в чек позиций: ") + QString::number(count), QStringLiteral(" "), -1,
                   nkInformation);
        // The last step, since closing leads to the window's deletion; with no rows moved it stays
        // open for another choice.
        close();
    } else {
        ShowNotice(QStringLiteral("Не найдено подходящих товаров для переноса в чек."),
                   QStringLiteral("Не добавлено ни одной позиции!"), -1, nkWarning);
    }
}

void RegisterLoadCashDocFromInInvoiceForm()
{
    RegisterFormClass<TLoadCashDocFromInInvoiceForm>();
}
