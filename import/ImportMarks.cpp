/*
 * Builds the text form of an imported row's marks and runs the dialog in which single marks are
 * refused. SetIDInvoiceROW loads the marks into FMarks, which the grid, the toggles, the scanner
 * and the status line share. Toggling changes FMarks alone; Accept sends the flags to the database
 * through StoreImportMarksRefused and then puts the refused total into the owner's row.
 * SetIDInvoiceROW must run before Accept, because Accept finds that row by the id kept there.
 */
#include "import/ImportMarks.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridDraw.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmScanerDRV.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString ImportMarkLine(const QString& Barcode, const QString& SGTIN, const QString& BoxNumber)
{
    // The prefixes tell the optional parts apart when one is missing: barcode "A1", no sgtin and
    // box "7" give "A1<DELIM>SSCC:7".
    QStringList parts;
    if (!Barcode.isEmpty())
        parts << Barcode;
    if (!SGTIN.isEmpty())
        parts << QStringLiteral("SGTIN:") + SGTIN;
    if (!BoxNumber.isEmpty())
        parts << QStringLiteral("SSCC:") + BoxNumber;
    return parts.join(QStringLiteral("<DELIM>"));
}

QString ReadImportRowMarks(TDM& Dm, qint64 IDImportInvoicesRow)
{
    // Ordering by id keeps the lines in the same order on every read.
    const std::unique_ptr<TClientDataSet> marks = Dm.ReadQuery(
        QStringLiteral("select barcode,sgtin,boxnumber from import_invoices_marks where id_Import_invoices_rows = :id "
                       "and isrefused=0 order by id"),
        QVariantList{IDImportInvoicesRow});
    QStringList lines;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        const QString line = ImportMarkLine(marks->Fields(0)->AsString(), marks->Fields(1)->AsString(),
                                            marks->Fields(2)->AsString());
        // A mark with no barcode, sgtin or box number adds no blank line to the text.
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

int StoreImportMarksRefused(TDM& Dm, TDataSet* Marks)
{
    int refused = 0;
    TFbTransaction tr(Dm.UIBDB());
    // No wait: a mark locked by another workstation fails the store at once.
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // "Is distinct from" also compares nulls, so a null flag is replaced by 0 or 1, while a mark
    // whose flag is already right is neither rewritten nor locked.
    q.setSQL(QStringLiteral("update import_invoices_marks set isrefused = :isrefused where id = :id and isrefused is "
                            "distinct from :isrefused"));
    // With a closed dataset the walk is skipped, the empty transaction commits and the result is
    // 0.
    if (Marks->Active()) {
        TField* id = Marks->FieldByName(QStringLiteral("ID"));
        TField* flag = Marks->FieldByName(QStringLiteral("ISREFUSED"));
        const TBookmark mark = Marks->GetBookmark();
        Marks->DisableControls();
        try {
            for (Marks->First(); !Marks->Eof(); Marks->Next()) {
                // Any non-zero flag becomes 1, so the same value can be stored and summed: flags
                // 1, 0 and 1 give 2.
                const int value = flag->AsInteger() != 0 ? 1 : 0;
                q.setParam(QStringLiteral("isrefused"), value);
                q.setParam(QStringLiteral("id"), id->AsLargeInt());
                q.execute();
                // Counts every refused mark, including those the update left alone because they
                // were stored as refused before.
                refused += value;
            }
        } catch (...) {
            // The display must be switched on again here too, since the exception skips the normal
            // path below.
            Marks->EnableControls();
            throw;
        }
        if (Marks->BookmarkValid(mark))
            Marks->GotoBookmark(mark);
        Marks->EnableControls();
    }
    // The commit comes after the whole walk, so the flags are stored together or not at all.
    scope.commit();
    return refused;
}

// An explicit RowOwner wins; otherwise Owner is used if it implements the interface. If neither
// does, FRowOwner stays null and Accept stores the flags without updating any row.
TEditImpInvMarksForm::TEditImpInvMarksForm(QWidget* Owner, IImportMarksOwner* RowOwner)
    : QDialog(Owner), FRowOwner(RowOwner ? RowOwner : dynamic_cast<IImportMarksOwner*>(Owner))
{
    setObjectName(QStringLiteral("EditImpInvMarksForm"));
    setWindowTitle(QStringLiteral("Список марок:"));
    FMarks = new TClientDataSet(this);
    auto* main = new QVBoxLayout(this);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Cells can't be typed into; flags change through the actions and the double click, which keep
    // them at 0 or 1.
    Grid->SetReadOnly(true);
    // With this policy Qt builds the context menu from the actions added to the grid below.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont&, TColor& Background, bool) {
        // FindField is used because the dataset may have no fields yet when the grid asks for
        // colours.
        if (TField* f = FMarks->FindField(QStringLiteral("ISREFUSED")); f && f->AsInteger() != 0)
            Background = clBtnFace;
    };
    main->addWidget(Grid, 1);
    LabelStatus = new QLabel(this);
    main->addWidget(LabelStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    ActionToggle = new QAction(QStringLiteral("Пометить в отказ/снять пометку"), this);
    ActionRefuseAll = new QAction(QStringLiteral("Пометить в отказ все марки"), this);
    ActionClearAll = new QAction(QStringLiteral("Снять пометки об отказе со всех марок"), this);
    Grid->addAction(ActionToggle);
    Grid->addAction(ActionRefuseAll);
    Grid->addAction(ActionClearAll);
    connect(ActionToggle, &QAction::triggered, this, &TEditImpInvMarksForm::ToggleRefused);
    connect(ActionRefuseAll, &QAction::triggered, this, [this] { SetAllRefused(1); });
    connect(ActionClearAll, &QAction::triggered, this, [this] { SetAllRefused(0); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, &TEditImpInvMarksForm::ToggleRefused);
    // An exception must not leave a Qt slot, so a failed store is shown as a hint.
    connect(ok, &QPushButton::clicked, this, [this] {
        try {
            Accept();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FMarks, &TDataSet::currentRowChanged, this, &TEditImpInvMarksForm::UpdateStatus);
    ScanerReceiver = new TkmBarCodeScanerReceiver(this);
    ScanerReceiver->OnScannerEvent = [this](QObject*, QString& Code) { ScanCode(Code); };
    resize(700, 400);
}

// Grid and FMarks are both children of the dialog and are deleted later by the base class.
// Detaching first means that neither order of deletion leaves the grid with a dead dataset.
TEditImpInvMarksForm::~TEditImpInvMarksForm() { Grid->SetDataSet(nullptr); }

void TEditImpInvMarksForm::SetIDInvoiceROW(qint64 Value)
{
    FIDInvoiceROW = Value;
    TWaitCursor cursor;
    // The grid is detached while the dataset is closed and refilled, and attached again once the
    // columns are set up.
    Grid->SetDataSet(nullptr);
    FMarks->Close();
    DM->ReadQuery(FMarks, QStringLiteral("select * from import_invoices_marks where id_import_invoices_rows = :id order by id"),
                  QVariantList{Value});
    // Everything is hidden first and three columns are shown again. The hidden ones, ID among
    // them, stay in the dataset because the store needs them.
    for (int i = 0; i < FMarks->FieldCount(); ++i)
        FMarks->Fields(i)->SetVisible(false);
    const QList<QPair<QString, QString>> shown = {{QStringLiteral("ISREFUSED"), QStringLiteral("Отказ")},
                                                  {QStringLiteral("BARCODE"), QStringLiteral("Марка")},
                                                  {QStringLiteral("BOXNUMBER"), QStringLiteral("№ бокса")}};
    for (const auto& [name, caption] : shown) {
        if (TField* f = FMarks->FindField(name)) {
            f->SetVisible(true);
            f->SetDisplayLabel(caption);
        }
    }
    if (TField* f = FMarks->FindField(QStringLiteral("ISREFUSED"))) {
        // The sections stand for positive, negative and zero values: 1 shows as V, 0 as a blank.
        f->SetDisplayFormat(QStringLiteral("V; ; ;"));
        f->SetAlignment(Qt::AlignCenter);
    }
    Grid->SetDataSet(FMarks);
    FMarks->First();
    // Called directly, because an empty list has no row change to trigger it.
    UpdateStatus();
}

void TEditImpInvMarksForm::UpdateStatus()
{
    LabelStatus->setText(FMarks->Active() ? QStringLiteral("%1 / %2").arg(FMarks->RecNo()).arg(FMarks->RecordCount())
                                          : QString());
}

void TEditImpInvMarksForm::ToggleRefused()
{
    // Without a current mark there is nothing to edit.
    if (!FMarks->Active() || FMarks->IsEmpty())
        return;
    TField* f = FMarks->FieldByName(QStringLiteral("ISREFUSED"));
    FMarks->Edit();
    f->SetAsInteger(f->AsInteger() != 0 ? 0 : 1);
    FMarks->Post();
}

void TEditImpInvMarksForm::SetAllRefused(int Value)
{
    if (!FMarks->Active() || FMarks->IsEmpty())
        return;
    TField* f = FMarks->FieldByName(QStringLiteral("ISREFUSED"));
    FMarks->DisableControls();
    for (FMarks->First(); !FMarks->Eof(); FMarks->Next()) {
        FMarks->Edit();
        f->SetAsInteger(Value);
        FMarks->Post();
    }
    // The walk ends past the last mark, so the first is made current again before the display
    // returns.
    FMarks->First();
    FMarks->EnableControls();
}

bool TEditImpInvMarksForm::ScanCode(const QString& Code)
{
    // A hit only selects the mark; refusing it remains a separate step. A closed list counts as a
    // miss.
    if (FMarks->Active() && FMarks->Locate(QStringLiteral("BARCODE"), Code)) {
        CreateHintI(QStringLiteral("Найден штрихкод"));
        return true;
    }
    CreateHintW(QStringLiteral("Штрихкода нет в списке!"));
    return false;
}

void TEditImpInvMarksForm::Accept()
{
    int refused = 0;
    {
        TWaitCursor cursor;
        // Storing comes first: if it throws, the row table is untouched and the dialog isn't
        // closed.
        refused = StoreImportMarksRefused(*DM, FMarks);
    }
    TDataSet* rows = FRowOwner ? FRowOwner->MarksRowTable() : nullptr;
    // Locate also makes the row current, which GetMarks relies on.
    if (rows && rows->Active() && rows->Locate(QStringLiteral("ID_IMPORT_INVOICES_ROWS"), FIDInvoiceROW)) {
        rows->Edit();
        // The total replaces the former quantity: 3 refused marks out of 10 give 3, and clearing
        // all flags gives 0.
        rows->FieldByName(QStringLiteral("QUANTITY_REFUSED"))->SetAsFloat(refused);
        // Runs after the flags are committed, so it reads the new ones, and before Post, while the
        // row is still being edited.
        FRowOwner->GetMarks();
        rows->Post();
    }
    accept();
}
