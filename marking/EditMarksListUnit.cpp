/*
 * Runs the window in which the marks of one invoice row are viewed, added, deleted and saved.
 * ShowMarksForInvoice must come first: it binds the invoice window, copies that row's marks into
 * the in-memory set CDSMarks and refreshes their statuses from the database. Edits touch only
 * CDSMarks until saveMarks hands the whole list back to the invoice window. KEY_LOCAL identifies a
 * row for the selection and for restoring the cursor, and the enabled state of the Save button
 * serves as the flag for unsaved changes, which closeQuery consults before the window goes away.
 */
#include "marking/EditMarksListUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace editMarksListUnit {
namespace {

// The outgoing invoices that shipped a mark of an incoming row: "№<number> от <date>, ...".
const QString outInvoiceTextSQL = QStringLiteral(
    ",(select list('№' || o.number_doc || ' от ' || lpad(extract(day from o.date_doc), 2, '0') || '.' || "
    "lpad(extract(month from o.date_doc), 2, '0') || '.' || extract(year from o.date_doc), ', ') "
    "from out_invoices o join out_invoices_rows r on r.id_out_invoices = o.id "
    "where r.id_in_invoices_rows = a.id_in_invoices_rows and exists (select 1 from out_invoices_marks m "
    "where m.id_out_invoices_rows = r.id and (m.sgtin = a.sgtin or m.boxnumber = a.boxnumber)))");

TField* field(TClientDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name));
}

} // namespace
} // namespace editMarksListUnit

TEditMarksListForm::TEditMarksListForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("EditMarksListForm"));
    SetCaption(QStringLiteral("Список марок к данной позиции:"));
    // An accepted close() also gets the form deleted. Qt does this through deleteLater, so
    // ActionSaveExecute can still return after calling close().
    setAttribute(Qt::WA_DeleteOnClose);

    CDSMarks = new TClientDataSet(this);
    CDSMarks->setObjectName(QStringLiteral("CDSMarks"));
    // The names are significant: loadMarks copies a column of the marks table when a field with
    // the same name exists here, so a field named after a column is filled without further code.
    CDSMarks->AddField(QStringLiteral("IDPRIMARY"), ftInteger);
    CDSMarks->AddField(QStringLiteral("ID_INVOICES_ROWS"), ftLargeint);
    CDSMarks->AddField(QStringLiteral("BARCODE"), ftString, 200);
    CDSMarks->AddField(QStringLiteral("SGTIN"), ftString, 50);
    CDSMarks->AddField(QStringLiteral("BOXNUMBER"), ftString, 100);
    CDSMarks->AddField(QStringLiteral("SENT_TYPE"), ftSmallint);
    CDSMarks->AddField(QStringLiteral("SENT_TYPE_TEXT"), ftString, 50);
    CDSMarks->AddField(QStringLiteral("ID"), ftLargeint);
    CDSMarks->AddField(QStringLiteral("IO_STATUS"), ftSmallint);
    CDSMarks->AddField(QStringLiteral("IO_STATUS_TEXT"), ftString, 100);
    CDSMarks->AddField(QStringLiteral("IO_STATUS_DT"), ftDateTime);
    CDSMarks->AddField(QStringLiteral("OUT_INVOICE_TEXT"), ftString, 1000);
    CDSMarks->AddField(QStringLiteral("GISMT_CHECKED"), ftSmallint);
    CDSMarks->AddField(QStringLiteral("GISMT_CHECK_INFO"), ftString, 1000);
    // The selection's key: new marks have no ID yet.
    CDSMarks->AddField(QStringLiteral("KEY_LOCAL"), ftInteger);
    CDSMarks->CreateDataSet();
    // No log of single changes is needed, because saveMarks passes on the complete list.
    CDSMarks->SetLogChanges(false);
    editMarksListUnit::field(CDSMarks, "KEY_LOCAL")->SetVisible(false);
    // Only the displayed text changes; null and values other than 1 show as blank.
    editMarksListUnit::field(CDSMarks, "GISMT_CHECKED")->OnGetText = [](TField* Sender, QString& Text, bool) {
        Text = !Sender->IsNull() && Sender->AsInteger() == 1 ? QStringLiteral("V") : QString();
    };
    for (const auto& [name, width] : {std::pair{"BARCODE", 40}, std::pair{"SGTIN", 28}, std::pair{"BOXNUMBER", 20},
                                      std::pair{"SENT_TYPE_TEXT", 20}, std::pair{"IO_STATUS_TEXT", 24},
                                      std::pair{"OUT_INVOICE_TEXT", 30}, std::pair{"GISMT_CHECK_INFO", 30}})
        editMarksListUnit::field(CDSMarks, name)->SetDisplayWidth(width);
    // Shown without its group separators.
    editMarksListUnit::field(CDSMarks, "BARCODE")->OnGetText = [](TField* Sender, QString& Text, bool) {
        Text = TMDLPUtils::GetPrintableMark(Sender->AsString());
    };
    // The texts follow their codes on every post (an empty code reads as -1).
    CDSMarks->BeforePost = [this](TDataSet*) {
        TField* sent = editMarksListUnit::field(CDSMarks, "SENT_TYPE");
        TField* io = editMarksListUnit::field(CDSMarks, "IO_STATUS");
        editMarksListUnit::field(CDSMarks, "SENT_TYPE_TEXT")
            ->SetValue(TMDLPUtils::GetSentTypeText(sent->IsNull() ? -1 : sent->AsInteger()));
        editMarksListUnit::field(CDSMarks, "IO_STATUS_TEXT")
            ->SetValue(TMDLPUtils::GetDOCIOStatusText(io->IsNull() ? -1 : io->AsInteger()));
    };

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    // Each action is added to the form itself, so its shortcut works in the whole window even
    // though only four of them get a toolbar button.
    auto action = [this, tools](const char* Name, const QString& Text, const QKeySequence& Key, auto Slot) {
        QAction* a = new QAction(Text, this);
        a->setObjectName(QLatin1String(Name));
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    ActionRefresh = action("ActionRefresh", QStringLiteral("Обновить"), QKeySequence(Qt::Key_F3), [this] { ActionRefreshExecute(); });
    ActionAdd = action("ActionAdd", QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert), [this] { ActionAddExecute(); });
    ActionDelete = action("ActionDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), [this] { ActionDeleteExecute(); });
    ActionSelectSSCC = action("ActionSelectSSCC", QStringLiteral("Выделить все с таким же SSCC"), QKeySequence(),
                              [this] { ActionSelectSSCCExecute(); });
    // Selection is created further down; the handlers read the member when they are triggered,
    // which cannot happen before the constructor has finished.
    ActionSelect = action("ActionSelect", QStringLiteral("Выделить позицию"), QKeySequence(Qt::ALT | Qt::Key_S),
                          [this] { Selection->InvertSelection(QString()); });
    ActionSelectAll = action("ActionSelectAll", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
                             [this] { Selection->SetSelectionAll(TSelectionType::stAll); });
    ActionDeselect = action("ActionDeselect", QStringLiteral("Снять пометки с выделенных"), QKeySequence(),
                            [this] { Selection->SetSelectionAll(TSelectionType::stNone); });
    ActionInvert = action("ActionInvert", QStringLiteral("Инвертировать выделенные"), QKeySequence(),
                          [this] { Selection->SetSelectionAll(TSelectionType::stInvert); });
    ActionClose = action("ActionClose", QStringLiteral("Закрыть"), QKeySequence(Qt::Key_F11), [this] { close(); });
    for (QAction* a : {ActionRefresh, ActionAdd, ActionDelete, ActionSelectSSCC})
        tools->addAction(a);
    main->addWidget(tools);

    auto* info = new QGridLayout;
    // The caption goes into column Col and the value into Col + 1, so a pair at 2 fills columns 2
    // and 3, the latter being the one that stretches. The question mark stays until fillLabels or
    // ShowMarksForInvoice sets a text.
    auto label = [this, info](const QString& Caption, const char* Name, int Row, int Col) {
        info->addWidget(new QLabel(Caption, this), Row, Col);
        auto* l = new QLabel(QStringLiteral("?"), this);
        l->setObjectName(QLatin1String(Name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        info->addWidget(l, Row, Col + 1);
        return l;
    };
    LabelDoc = label(QStringLiteral("Документ:"), "LabelDoc", 0, 0);
    LabelBarcode = label(QStringLiteral("Штрихкод:"), "LabelBarcode", 0, 2);
    LabelMarking = label(QStringLiteral("Метка поставщика:"), "LabelMarking", 1, 0);
    LabelGroup = label(QStringLiteral("Наша группа:"), "LabelGroup", 1, 2);
    LabelGoods = label(QStringLiteral("Товар:"), "LabelGoods", 2, 0);
    LabelUnits = label(QStringLiteral("Единиц:"), "LabelUnits", 3, 0);
    LabelCount = label(QStringLiteral("Марок:"), "LabelCount", 3, 2);
    info->setColumnStretch(3, 1);
    main->addLayout(info);

    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("kmDBGrid1"));
    Grid->SetDataSet(CDSMarks);
    main->addWidget(Grid, 1);
    Selection = new TSelectionRowsHelper(Grid, QStringLiteral("KEY_LOCAL"), false);
    Grid->SetShowColumnProperty(QStringLiteral("SELECTED"), QString(), AppIniFile().GetColorSelected(),
                                AppIniFile().GetColorSelectedBG(), false);
    // The selection colours are applied first and the red SGTIN font second, so a selected row
    // still shows the red. The highlighted row does not take the selection colours.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Field || CDSMarks->IsEmpty())
            return;
        if (!Highlight && Selection->IsSelected(editMarksListUnit::field(CDSMarks, "KEY_LOCAL")->AsString()))
            Grid->GetShowColumnProperty(QStringLiteral("SELECTED"), Field, AFont, Background);
        if (Field->FieldName().compare(QLatin1String("SGTIN"), Qt::CaseInsensitive) == 0 && !Field->IsNull()
            && Field->AsString().size() != 27)
            AFont.Color = clRed;
    };

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonSave = new QPushButton(QStringLiteral("Сохранить"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setEnabled(false);
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ActionSaveExecute(); });
    auto* closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(ButtonSave);
    buttons->addWidget(closeButton);
    main->addLayout(buttons);

    Scaner = new TkmBarCodeScanerReceiver(this);
    // Code is passed on by reference, so the handler's clearing of an accepted code reaches the
    // receiver.
    Scaner->OnScannerEvent = [this](QObject*, QString& Code) { kmBarCodeScanerReceiver1ScannerEvent(Code); };
    OnCloseQuery = [this](QObject*, bool& CanClose) { closeQuery(CanClose); };
    resize(1100, 450);
}

void TEditMarksListForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TForm::keyPressEvent(e);
}

// There is no separate flag: the button's state is the record of unsaved changes. Enabling or
// disabling ButtonSave elsewhere would therefore change whether closing asks and whether saving
// does anything.
bool TEditMarksListForm::IsDataChanged() const
{
    return ButtonSave->isEnabled();
}

void TEditMarksListForm::setChanged(bool Value)
{
    ButtonSave->setEnabled(Value);
}

// ---- Opening -------------------------------------------------------------------------------------

void TEditMarksListForm::bindOwner(QObject* Owner)
{
    // The cast gives null for an object that does not implement the interface. An owner without a
    // marks dataset or data module is refused as well, because later methods use both without
    // checking; ShowMarksForInvoice shows the exception as a hint.
    FOwnerMarks = qobject_cast<IInterfaceInvoiceMarks*>(Owner);
    if (!FOwnerMarks || !FOwnerMarks->InvoiceMarks() || !FOwnerMarks->InvoiceDM())
        throw Exception(QStringLiteral("pOwnerForm должен быть накладной (процедура ShowMarksForInvoice)"));
    FOwner = Owner;
    FOutgoing = FOwnerMarks->IsOutgoingInvoice();
    FDM = FOwnerMarks->InvoiceDM();
}

QString TEditMarksListForm::marksTable() const
{
    return FOutgoing ? QStringLiteral("out_invoices_marks") : QStringLiteral("in_invoices_marks");
}

// Entry point of the window. It either fills and shows this form, or schedules it for deletion
// when an editor for the same row is already open or the user keeps the editor of another row.
void TEditMarksListForm::ShowMarksForInvoice(QObject* Owner, bool IsMarking, const TRational& Quantity,
                                             const QString& GTIN, const QString& BarCode, qint64 ID_GOODS, int IDPRIMARY)
{
    try {
        bindOwner(Owner);
        // One editor per invoice window.
        QWidget* host = this->Owner();
        const QList<TEditMarksListForm*> others =
            host ? host->findChildren<TEditMarksListForm*>(Qt::FindDirectChildrenOnly) : QList<TEditMarksListForm*>();
        for (TEditMarksListForm* other : others) {
            if (other == this)
                continue;
            // The existing editor comes forward with its unsaved edits, and the arguments of this
            // call are not applied to it.
            if (other->FIDPrimary == IDPRIMARY) {
                other->show();
                other->raise();
                other->activateWindow();
                deleteLater();
                return;
            }
            // An editor for a different row has to give way first. Its closeQuery may save,
            // discard or refuse; a refusal leaves that editor open and drops this one.
            bool canClose = true;
            other->closeQuery(canClose);
            if (!canClose) {
                deleteLater();
                return;
            }
            // The question has been answered by now. Clearing the flag and the handler keeps the
            // deletion from asking again, and deleting directly removes the old editor before this
            // one loads the marks it may just have saved.
            other->setChanged(false);
            other->OnCloseQuery = nullptr;
            delete other;
        }
        // These members must be set before loading: loadMarks filters by FIDPrimary, and the group
        // lookups made by fillLabels cache their answer for FIDGoods.
        FIsMarking = IsMarking;
        FQuantity = Quantity;
        FGTIN = GTIN;
        FBarcode = BarCode;
        FIDGoods = ID_GOODS;
        FIDPrimary = IDPRIMARY;
        LabelUnits->setText(RationalToString(Quantity));
        loadMarks();
        ActionRefreshExecute();
        CDSMarks->First();
        fillLabels();
        // Filling the list does not count as an edit, so the flag is cleared once everything is
        // loaded.
        setChanged(false);
        show();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Rebuilds CDSMarks from the invoice window's rows with this FIDPrimary. The window's dataset is
// walked with its own cursor, so its controls are switched off and its position is restored at the
// end.
void TEditMarksListForm::loadMarks()
{
    TClientDataSet* owner = FOwnerMarks->InvoiceMarks();
    const TControlsOff ownerOff(owner);
    const TControlsOff off(CDSMarks);
    const TBookmark here = owner->GetBookmark();
    CDSMarks->EmptyDataSet();
    TFbTransaction tr(FDM->FibDB());
    tr.setParams(false, false, false);
    TFbQuery stored(&tr);
    stored.setSQL(QStringLiteral("select * from ") + marksTable() + QStringLiteral(" where id = :id"));
    for (owner->First(); !owner->Eof(); owner->Next()) {
        if (editMarksListUnit::field(owner, "IDPRIMARY")->AsInteger() != FIDPrimary)
            continue;
        CDSMarks->Append();
        editMarksListUnit::field(CDSMarks, "KEY_LOCAL")->SetValue(++FNextKey);
        const qint64 id = editMarksListUnit::field(owner, "ID")->AsLargeInt();
        // An ID of 0 belongs to a mark not yet stored, so there is no database row to read and ID
        // stays unset in the list.
        if (id != 0) {
            editMarksListUnit::field(CDSMarks, "ID")->SetValue(id);
            stored.setParam(0, id);
            stored.execute();
            if (!stored.eof())
                for (int i = 0; i < stored.fieldCount(); ++i)
                    if (TField* f = CDSMarks->FindField(stored.field(i).name))
                        f->SetValue(stored.value(i));
            stored.close();
        }
        // The window's values go in after the stored ones and win, since the window may hold edits
        // not yet saved. If the table has one SGTIN for a mark and the window another, the list
        // shows the window's; in the opposite order the edit would be lost.
        for (const char* name : {"ID_INVOICES_ROWS", "IDPRIMARY", "BARCODE", "BOXNUMBER", "SGTIN", "SENT_TYPE",
                                 "GISMT_CHECKED", "GISMT_CHECK_INFO"})
            editMarksListUnit::field(CDSMarks, name)->SetValue(editMarksListUnit::field(owner, name)->Value());
        CDSMarks->Post();
    }
    if (!here.IsEmpty())
        owner->GotoBookmark(here);
}

// Queried once for each window and then kept, even when the code is empty. The first call must
// come after FIDGoods is set.
QString TEditMarksListForm::gisMTGroup()
{
    if (!FGisMTGroup)
        FGisMTGroup = FDM->Marks().GetGISMT_GROUP(FIDGoods).GisMTGroupCode;
    return *FGisMTGroup;
}

bool TEditMarksListForm::inMDLPGroup()
{
    // This tests whether an answer is present, not what it is, so a cached false is not queried
    // again.
    if (!FMDLPGroup)
        FMDLPGroup = FDM->Marks().GetMDLP_GROUP(FIDGoods).ID_GROUP != 0;
    return *FMDLPGroup;
}

void TEditMarksListForm::fillLabels()
{
    LabelDoc->setText(FOutgoing ? QStringLiteral("Расход") : QStringLiteral("Приход"));
    LabelBarcode->setText(FBarcode);
    LabelMarking->setText(FIsMarking ? QStringLiteral("Маркируется") : QStringLiteral("Нет"));
    // The first match wins, in the order MDLP, alcohol, beer, GIS MT group. When none applies, the
    // label keeps its previous text.
    if (inMDLPGroup())
        LabelGroup->setText(QStringLiteral("МДЛП"));
    else if (FDM->Marks().IDGOODSInFilterEGAIS(FIDGoods))
        LabelGroup->setText(QStringLiteral("Алкоголь"));
    else if (FDM->Marks().IDGOODSInFilterEGAISBEER(FIDGoods))
        LabelGroup->setText(QStringLiteral("Пиво"));
    else if (!gisMTGroup().isEmpty())
        LabelGroup->setText(TGisMTUtils::GetName(TGisMTUtils::GisMTProductGroups, gisMTGroup()));
    // Goods number 0 skips the query, and a name that comes back empty is replaced by the number
    // itself.
    const QString name =
        FIDGoods == 0 ? QString() : FDM->QueryValue(QStringLiteral("select name from goods where id = :id"), {FIDGoods}).toString();
    LabelGoods->setText(name.isEmpty() ? QString::number(FIDGoods) : name);
    const int count = CDSMarks->RecordCount();
    LabelCount->setText(QString::number(count));
    // The comparison is exact: 10 marks for 10 units clear the red, while 2.5 units can match no
    // count, so both labels stay red.
    const bool differs = TRational(count) != FQuantity;
    const QString style = differs ? QStringLiteral("color: red") : QString();
    LabelCount->setStyleSheet(style);
    LabelUnits->setStyleSheet(style);
}

// ---- Commands ------------------------------------------------------------------------------------

void TEditMarksListForm::ActionRefreshExecute()
{
    // Opened for no invoice: its list is empty and has nothing to read again.
    if (!FDM)
        return;
    try {
        TWaitCursor cursor;
        const TControlsOff off(CDSMarks);
        // The walk below moves the cursor, so the current row is remembered by its key; 0 stands
        // for an empty list.
        const int key = CDSMarks->IsEmpty() ? 0 : editMarksListUnit::field(CDSMarks, "KEY_LOCAL")->AsInteger();
        TFbTransaction tr(FDM->FibDB());
        tr.setParams(false, false, false);
        TFbQuery q(&tr);
        // An outgoing invoice's marks shipped nothing further.
        q.setSQL(QStringLiteral("select a.*")
                 + (FOutgoing ? QStringLiteral(",cast(null as varchar(1000))") : editMarksListUnit::outInvoiceTextSQL)
                 + QStringLiteral(" as OUT_INVOICE_TEXT from ") + marksTable() + QStringLiteral(" a where a.id = :id"));
        // Marks without an ID have nothing to read and are passed by. A mark whose database row is
        // gone stays in the list with the values it had.
        for (CDSMarks->First(); !CDSMarks->Eof(); CDSMarks->Next()) {
            const qint64 id = editMarksListUnit::field(CDSMarks, "ID")->AsLargeInt();
            if (id == 0)
                continue;
            q.setParam(0, id);
            q.execute();
            if (!q.eof()) {
                CDSMarks->Edit();
                // BARCODE, SGTIN and BOXNUMBER are left alone so that a refresh cannot undo edits.
                // SENT_TYPE is taken from the table here and replaces the value loadMarks copied
                // from the window.
                for (const char* name : {"IO_STATUS_DT", "IO_STATUS", "SENT_TYPE", "OUT_INVOICE_TEXT"})
                    editMarksListUnit::field(CDSMarks, name)->SetValue(q.value(QLatin1String(name)));
                CDSMarks->Post();
            }
            q.close();
        }
        if (key == 0 || !CDSMarks->Locate(QStringLiteral("KEY_LOCAL"), key))
            CDSMarks->First();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    // This runs even when the reading above failed, and after each accepted scan, because the scan
    // handler refreshes.
    reasonCheck();
}

// Only warns and returns nothing, so neither the refresh nor saveMarks is stopped by it. Incoming
// invoices and empty lists are passed over.
void TEditMarksListForm::reasonCheck()
{
    if (!FOutgoing || CDSMarks->IsEmpty() || !FOwnerMarks)
        return;
    try {
        if (FDM->DocReasons().MDLPDocReasonOutIsDisabled(FOwnerMarks->InvoiceDocReason()))
            CreateHintW(QStringLiteral("Расходным накладным с данным основанием запрещено иметь в наличии марки, "
                                       "сохранение накладной будет невозможно"),
                        QStringLiteral("Внимание"), 5);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void TEditMarksListForm::ActionAddExecute()
{
    if (!FOwner || !FOwnerMarks)
        return;
    IInterfaceUserProgram* user = nullptr;
    // Without a user program interface, typing is allowed; the short circuit also keeps the null
    // user pointer from being used.
    const bool mayType = !FindUserProgramInterface(nullptr, user)
        || user->GetAccess(FOutgoing ? QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:MANUAL_MARKS_FOR_TZ")
                                     : QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:MANUAL_MARKS_FOR_TZ"));
    if (!mayType) {
        // Lacking the right blocks typing only when the invoice's reason has is_cash_reason = 1.
        // With no reason, or one with another value, the user may still type.
        const qint64 reason = FOwnerMarks->InvoiceDocReason();
        if (reason != 0
            && FDM->QueryValue(QStringLiteral("select is_cash_reason from doc_reasons where id = :id"), {reason}).toInt() == 1) {
            CreateHintW(QStringLiteral("Для данного рабочего места запрещен ручной ввод марки"));
            return;
        }
    }
    QString code;
    if (!QueryString(code, QStringLiteral("Введите код марки")))
        return;
    // A typed code takes the same path as a scanned one, with the same checks, questions and
    // refresh.
    kmBarCodeScanerReceiver1ScannerEvent(code);
}

void TEditMarksListForm::ActionDeleteExecute()
{
    if (CDSMarks->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    // Selected rows take precedence: the current row is deleted only when nothing is selected, and
    // is kept when others are selected but it is not.
    if (!Selection->HasSelected()) {
        if (GetConfirm(QStringLiteral("Вы хотите удалить марку из списка?")) != 1)
            return;
        CDSMarks->Delete();
    } else {
        if (GetConfirm(QStringLiteral("Вы хотите удалить выделенные марки из списка?")) != 1)
            return;
        const TControlsOff off(CDSMarks);
        // Delete already moves the cursor to the following row, so Next is called only for rows
        // that stay. With rows 1 and 2 selected, an extra Next after deleting 1 would skip 2.
        for (CDSMarks->First(); !CDSMarks->Eof();) {
            if (Selection->IsSelected(editMarksListUnit::field(CDSMarks, "KEY_LOCAL")->AsString()))
                CDSMarks->Delete();
            else
                CDSMarks->Next();
        }
        // The selection holds keys, not rows, so the keys of the deleted marks have to be dropped
        // as well.
        Selection->Clear();
        CDSMarks->First();
    }
    setChanged(true);
    fillLabels();
}

void TEditMarksListForm::ActionSelectSSCCExecute()
{
    if (CDSMarks->IsEmpty())
        return;
    const QString box = editMarksListUnit::field(CDSMarks, "BOXNUMBER")->AsString();
    // Without this, a mark outside a box would match every other mark that has no box number. Rows
    // already selected remain so; the matches are added to them.
    if (box.isEmpty())
        return;
    const TControlsOff off(CDSMarks);
    const TBookmark here = CDSMarks->GetBookmark();
    for (CDSMarks->First(); !CDSMarks->Eof(); CDSMarks->Next())
        if (editMarksListUnit::field(CDSMarks, "BOXNUMBER")->AsString() == box)
            Selection->SetIsSelected(editMarksListUnit::field(CDSMarks, "KEY_LOCAL")->AsString(), true);
    CDSMarks->GotoBookmark(here);
}

// With nothing changed it simply closes. After a successful save the flag is clear, so close()
// does not ask; after a failed one the window stays open with its edits.
bool TEditMarksListForm::ActionSaveExecute()
{
    if (IsDataChanged() && !saveMarks())
        return false;
    close();
    return true;
}

// Returns true only if the invoice window accepted the marks; otherwise the flag for changes stays
// set, so the user can try again. An exception is shown as a hint and counts as a failure.
bool TEditMarksListForm::saveMarks()
{
    try {
        if (!FOwner || !FOwnerMarks) {
            CreateHintW(QStringLiteral("Не могу найти запись в накладной, для которой вводились эти марки"));
            return false;
        }
        reasonCheck();
        QList<TEditedMark> marks;
        {
            const TControlsOff off(CDSMarks);
            const TBookmark here = CDSMarks->GetBookmark();
            // All rows are collected, not just the changed ones. SENT_TYPE is passed as a raw
            // value while the other parts are converted to plain types.
            for (CDSMarks->First(); !CDSMarks->Eof(); CDSMarks->Next())
                marks << TEditedMark{editMarksListUnit::field(CDSMarks, "ID")->AsLargeInt(),
                                     editMarksListUnit::field(CDSMarks, "BARCODE")->AsString(),
                                     editMarksListUnit::field(CDSMarks, "BOXNUMBER")->AsString(),
                                     editMarksListUnit::field(CDSMarks, "SGTIN")->AsString(),
                                     editMarksListUnit::field(CDSMarks, "SENT_TYPE")->Value()};
            if (!here.IsEmpty())
                CDSMarks->GotoBookmark(here);
        }
        // The window warns itself when the row is gone.
        if (!FOwnerMarks->SaveEditedMarks(FIDPrimary, marks))
            return false;
        setChanged(false);
        return true;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении марок в накладной"));
        return false;
    }
}

// CanClose is written only when saving or refusing, so a caller must pass in true, as
// ShowMarksForInvoice does when it calls this directly.
void TEditMarksListForm::closeQuery(bool& CanClose)
{
    if (!IsDataChanged())
        return;
    switch (GetConfirm(QStringLiteral("Данные по маркам изменены!\r\nСохранить данные?"), QStringLiteral("Не сохранять"),
                       QStringLiteral("Сохранить"), QStringLiteral("СТОП"))) {
    case 1:
        // A failed save also keeps the window open, so the edits are not lost.
        CanClose = saveMarks();
        break;
    case 5:
        // Discarding clears the flag, so a later check finds nothing left to ask about.
        setChanged(false);
        break;
    default:
        CanClose = false;
        break;
    }
}

// ---- Registration --------------------------------------------------------------------------------

TEditMarksListRegistration::TEditMarksListRegistration()
{
    RegisterFormClass<TEditMarksListForm>();
}

// Takes the form class out of the registry again. The list is copied, filtered and set back; the
// entry is recognised by the address of its meta object, so other registered forms remain.
TEditMarksListRegistration::~TEditMarksListRegistration()
{
    QList<TFormClass> classes = FormClasses();
    classes.removeIf([](const TFormClass& c) { return c.MetaObject == &TEditMarksListForm::staticMetaObject; });
    SetFormClasses(classes);
}
