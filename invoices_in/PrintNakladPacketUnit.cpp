/*
 * Builds a modal dialog around an in-memory table of print rows that lives between the packet
 * store and the window that opened it. Choosing a packet rebuilds the table from the store, and
 * the editors under the grid read and write its current row. Edits stay in memory until
 * SaveVariant sends the whole table back, while finish leaves them for the caller to take with
 * TableRows. Two guards keep the signals apart: FShowing separates filling the editors from
 * storing them, and disabled controls mark bulk work on the table. Set the invoice kind before the
 * organisation, because the attached packet is looked up by both and SetInvType clears the
 * selection.
 */
#include "invoices_in/PrintNakladPacketUnit.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/GetRepoVarNameUnit.h"
#include "invoices_in/GetSaveInvPrintVariantsUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "reports/RepoManagerUnit.h"
#include "reports/kmRepoManagerFormUnit.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The constructor reads the printer under this section and key and finish writes it there, so a
// change here makes the previously stored choice unreachable.
const QString packetSection = QStringLiteral("PrintPacket");
const QString packetPrinterKey = QStringLiteral("PrinterName");

QPushButton* packetButton(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

} // namespace

TPrintNakladPacketForm::TPrintNakladPacketForm(TFbDatabase* DB, QWidget* Parent) : QDialog(Parent), FDB(DB)
{
    setObjectName(QStringLiteral("PrintNakladPacketForm"));
    setWindowTitle(QStringLiteral("Печать пакета документов"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Набор печатных форм:"), this), 0, 0);
    EditType = new QComboBox(this);
    EditType->setObjectName(QStringLiteral("EditType"));
    top->addWidget(EditType, 0, 1);
    BtnFixed = packetButton(this, "BtnFixed", QStringLiteral("Закреплено за данным контрагентом"));
    BtnFixed->setCheckable(true);
    top->addWidget(BtnFixed, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("Принтер:"), this), 1, 0);
    ListPrinters = new QComboBox(this);
    ListPrinters->setObjectName(QStringLiteral("ListPrinters"));
    top->addWidget(ListPrinters, 1, 1, 1, 2);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    layout->addWidget(Grid, 1);

    auto* row = new QHBoxLayout;
    EditDocTypeName = new QComboBox(this);
    EditDocTypeName->setObjectName(QStringLiteral("EditDocTypeName"));
    EditDocTypeName->addItems(PrintPacketStore::DocTypeNames());
    EditVarName = new QLineEdit(this);
    EditVarName->setObjectName(QStringLiteral("EditVarName"));
    EditVarName->setReadOnly(true);
    EditVarName->setMinimumWidth(200);
    BtnVarName = new QToolButton(this);
    BtnVarName->setObjectName(QStringLiteral("BtnVarName"));
    BtnVarName->setText(QStringLiteral("..."));
    EditCopies = new QSpinBox(this);
    EditCopies->setObjectName(QStringLiteral("EditCopies"));
    // A stored count above 999 is shown as 999, because the spin box clamps it. The table keeps
    // the larger number until the editors are stored for that row.
    EditCopies->setRange(0, 999);
    row->addWidget(EditDocTypeName, 3);
    row->addWidget(EditVarName, 2);
    row->addWidget(BtnVarName);
    row->addWidget(new QLabel(QStringLiteral("Копий:"), this));
    row->addWidget(EditCopies);
    layout->addLayout(row);

    auto* edit = new QHBoxLayout;
    BtnAddRow = packetButton(this, "BtnAddRow", QStringLiteral("Добавить строку"));
    BtnDelRow = packetButton(this, "BtnDelRow", QStringLiteral("Удалить строку"));
    BtnSave = packetButton(this, "BtnSave", QStringLiteral("Сохранить вариант печати"));
    BtnDelete = packetButton(this, "BtnDelete", QStringLiteral("Удалить настройку"));
    for (QPushButton* b : {BtnAddRow, BtnDelRow, BtnSave, BtnDelete})
        edit->addWidget(b);
    edit->addStretch();
    layout->addLayout(edit);
    auto* bottom = new QHBoxLayout;
    BtnPrint = packetButton(this, "BtnPrint", QStringLiteral("Печать"));
    BtnPrint->setDefault(true);
    BtnPreview = packetButton(this, "BtnPreview", QStringLiteral("На экран"));
    BtnCancel = packetButton(this, "BtnCancel", QStringLiteral("Отмена"));
    bottom->addStretch();
    for (QPushButton* b : {BtnPrint, BtnPreview, BtnCancel})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    // Moving to another row and changing the current one both refresh the editors. ChooseVariant
    // and DeleteRow rely on these signals and do not call showRow themselves.
    for (auto signal : {&TDataSet::currentRowChanged, &TDataSet::rowChanged})
        connect(CDS, signal, this, [this] { showRow(); });
    connect(CDS, &TDataSet::dataSetReset, this, [this] { showRow(); });
    connect(EditType, &QComboBox::currentIndexChanged, this, [this] { EditTypeChange(); });
    connect(BtnAddRow, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(BtnDelRow, &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(BtnVarName, &QToolButton::clicked, this, [this] { ChooseVariant(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { SaveVariant(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { DeleteVariant(); });
    // clicked comes from the user's press and not from setChecked, so updateFixed, SetCurrOrg and
    // the revert in FixedClick can move the button without asking the question again.
    connect(BtnFixed, &QPushButton::clicked, this, [this] { FixedClick(); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { finish(false); });
    connect(BtnPreview, &QPushButton::clicked, this, [this] { finish(true); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated reports just the user's choice, but valueChanged below also fires when showRow
    // sets the number. That is why storeEditors has to test FShowing.
    connect(EditDocTypeName, &QComboBox::activated, this, [this] { storeEditors(); });
    connect(EditCopies, &QSpinBox::valueChanged, this, [this] { storeEditors(); });

    try {
        // The list must be filled before the stored name is looked up. A printer that is no longer
        // in it gives index -1, so nothing is selected and PrinterText returns an empty string.
        FillPrinterList(ListPrinters);
        TMemIniFile ini(ReportsIniFileName());
        const QString printer = ini.ReadString(packetSection, packetPrinterKey, QString());
        if (!printer.isEmpty())
            ListPrinters->setCurrentIndex(ListPrinters->findText(printer));
        // Built before the packet query in SetInvType, so that a failed query still leaves an
        // open, empty table with its grid columns.
        createTable();
        SetInvType(0);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии настроек пакетной печати"));
    }
}

TPrintNakladPacketForm::~TPrintNakladPacketForm()
{
    // The data set, a child, closes when QWidget deletes the children: this form is gone by then.
    CDS->disconnect(this);
}

// Throws away the old table with its fields and builds an empty one. Since the fields are new each
// time, the OnChange handlers and the grid columns have to be set again here, not once in the
// constructor.
void TPrintNakladPacketForm::createTable()
{
    CDS->Close();
    CDS->ClearFields();
    CDS->FieldDefs().Clear();
    CDS->FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    CDS->FieldDefs().Add(QStringLiteral("DocType"), ftSmallint);
    CDS->FieldDefs().Add(QStringLiteral("DocTypeName"), ftString, 100);
    CDS->FieldDefs().Add(QStringLiteral("VarName"), ftString, 100);
    CDS->FieldDefs().Add(QStringLiteral("Copies"), ftInteger);
    CDS->CreateDataSet();
    CDS->SetLogChanges(false);
    // The name drives the number: storing "Счет-фактура" sets DocType to 3, and that change runs
    // the handler below. With controls disabled the handler does nothing, so loadRows keeps the
    // stored number even when it has no name in the list.
    CDS->FieldByName(QStringLiteral("DocTypeName"))->OnChange = [this](TField* Sender) {
        if (!CDS->ControlsDisabled())
            CDS->FieldByName(QStringLiteral("DocType"))->SetValue(PrintPacketStore::DocTypeOfName(Sender->AsString()));
    };
    // A report variant belongs to one document type, so a new type drops the variant and sets the
    // copies to 0. Fields that already hold these values are left alone, which avoids needless
    // change events.
    CDS->FieldByName(QStringLiteral("DocType"))->OnChange = [this](TField*) {
        if (CDS->ControlsDisabled())
            return;
        if (!CDS->FieldByName(QStringLiteral("VarName"))->AsString().isEmpty())
            CDS->FieldByName(QStringLiteral("VarName"))->SetValue(QString());
        if (CDS->FieldByName(QStringLiteral("Copies"))->AsInteger() != 0)
            CDS->FieldByName(QStringLiteral("Copies"))->SetValue(0);
    };
    Grid->SetDataSet(CDS);
    TkmDBGridColumns& columns = Grid->Columns();
    columns.BeginUpdate();
    columns.Clear();
    for (const auto& [field, title, width] :
         {std::tuple{"DocTypeName", "Печатная форма", 260}, std::tuple{"VarName", "Вариант", 220},
          std::tuple{"Copies", "Копий", 60}}) {
        TkmColumn* c = columns.Add();
        c->SetFieldName(QString::fromLatin1(field));
        c->Title().SetCaption(QString::fromUtf8(title));
        c->SetWidth(width);
    }
    columns.EndUpdate();
    showRow();
}

// Adding, deleting and editing rows stay available without the right, because they change just the
// table in memory. Such a user can still adjust the rows for the current printing.
void TPrintNakladPacketForm::SetCanEdit(bool Value)
{
    for (QPushButton* b : {BtnSave, BtnDelete, BtnFixed})
        b->setEnabled(Value);
}

// Reloads the packet list for the kind and leaves no packet chosen and the table empty. A caller
// that wants a packet selected must call SetCurrID or SetCurrOrg afterwards.
void TPrintNakladPacketForm::SetInvType(int Value)
{
    FInvtype = Value;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, including an exception from the packet query.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Clearing and filling a combo box moves its current index. Without the block each move would
    // load a packet's rows; instead EditTypeChange is called once at the end.
    const QSignalBlocker block(EditType);
    EditType->clear();
    for (const auto& [name, id] : PrintPacketStore::Packets(FDB, FInvtype))
        EditType->addItem(name, id);
    EditType->setCurrentIndex(-1);
    EditTypeChange();
}

// 0 stands for no selection, here and in the store's calls, where Save takes it as a request for a
// new packet.
qint64 TPrintNakladPacketForm::GetCurrID() const
{
    return EditType->currentIndex() < 0 ? 0 : EditType->currentData().toLongLong();
}

void TPrintNakladPacketForm::SetCurrID(qint64 ID)
{
    // Both 0 and an ID missing from the list give -1, which clears the selection. When the index
    // does not change, the rows are not reloaded and unsaved edits in the table survive.
    const int i = ID == 0 ? -1 : EditType->findData(ID);
    if (i == EditType->currentIndex())
        return;
    EditType->setCurrentIndex(i); // EditTypeChange through the signal
}

// Asks the database on each call instead of keeping the answer, so an attachment just made or
// removed is seen at once.
qint64 TPrintNakladPacketForm::GetDefaultIDForCurrOrg() const
{
    return FCurrOrg == 0 ? 0 : PrintPacketStore::AttachedPacket(FDB, FInvtype, FCurrOrg);
}

// Selects the packet attached to the organisation for the current invoice kind. Without an
// attachment the present selection stays, and the button is released, since two zeros do not count
// as a match.
void TPrintNakladPacketForm::SetCurrOrg(qint64 Org)
{
    FCurrOrg = Org;
    const qint64 attached = GetDefaultIDForCurrOrg();
    if (attached != 0)
        SetCurrID(attached);
    BtnFixed->setChecked(GetCurrID() != 0 && GetCurrID() == attached);
}

QString TPrintNakladPacketForm::PrinterText() const
{
    return ListPrinters->currentIndex() < 0 ? QString() : ListPrinters->currentText();
}

void TPrintNakladPacketForm::loadRows(qint64 PacketID)
{
    // Done before the test for 0, so that clearing the selection also empties the table.
    createTable();
    if (PacketID == 0)
        return;
    // Keeps showRow and both OnChange handlers quiet during the load; the type, its name, the
    // variant and the copies go in exactly as they come from the store.
    CDS->DisableControls();
    for (const TPrintPacketRow& r : PrintPacketStore::Rows(FDB, PacketID)) {
        CDS->Append();
        CDS->FieldByName(QStringLiteral("ID"))->SetValue(r.ID);
        CDS->FieldByName(QStringLiteral("DocType"))->SetValue(r.DocType);
        CDS->FieldByName(QStringLiteral("DocTypeName"))->SetValue(PrintPacketStore::DocTypeName(r.DocType));
        CDS->FieldByName(QStringLiteral("VarName"))->SetValue(r.VarName);
        CDS->FieldByName(QStringLiteral("Copies"))->SetValue(r.Copies);
        CDS->Post();
    }
    CDS->First();
    CDS->EnableControls();
}

void TPrintNakladPacketForm::EditTypeChange()
{
    loadRows(GetCurrID());
    updateFixed();
}

void TPrintNakladPacketForm::updateFixed()
{
    BtnFixed->setChecked(GetCurrID() == GetDefaultIDForCurrOrg());
}

// Although const, this settles a pending edit and walks the table's cursor. Controls are disabled
// so the editors do not follow the walk, and the bookmark returns to the user's row if it is still
// valid, which an empty table cannot offer.
QList<TPrintPacketRow> TPrintNakladPacketForm::TableRows() const
{
    QList<TPrintPacketRow> rows;
    CDS->CheckBrowseMode();
    const TBookmark current = CDS->GetBookmark();
    CDS->DisableControls();
    for (CDS->First(); !CDS->Eof(); CDS->Next())
        rows << TPrintPacketRow{CDS->FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                                CDS->FieldByName(QStringLiteral("DocType"))->AsInteger(),
                                CDS->FieldByName(QStringLiteral("VarName"))->AsString(),
                                CDS->FieldByName(QStringLiteral("Copies"))->AsInteger()};
    if (CDS->BookmarkValid(current))
        CDS->GotoBookmark(current);
    CDS->EnableControls();
    return rows;
}

// Copies the current row into the editors, or disables and blanks them when there is none. The
// raised FShowing keeps the spin box's valueChanged from writing the value straight back through
// storeEditors.
void TPrintNakladPacketForm::showRow()
{
    if (FShowing > 0 || CDS->ControlsDisabled())
        return;
    ++FShowing;
    const bool has = CDS->Active() && !CDS->IsEmpty();
    for (QWidget* w : QList<QWidget*>{EditDocTypeName, EditVarName, BtnVarName, EditCopies})
        w->setEnabled(has);
    // The list holds the types in number order, so type 3 is at index 2. A row without a type has
    // 0 and gives -1, an empty choice.
    EditDocTypeName->setCurrentIndex(has ? CDS->FieldByName(QStringLiteral("DocType"))->AsInteger() - 1 : -1);
    EditVarName->setText(has ? CDS->FieldByName(QStringLiteral("VarName"))->AsString() : QString());
    EditCopies->setValue(has ? CDS->FieldByName(QStringLiteral("Copies"))->AsInteger() : 0);
    --FShowing;
}

// Writes the editor the user has just changed into the current row. FShowing stays raised until
// Post, otherwise showRow could overwrite the editors from a half-changed row.
void TPrintNakladPacketForm::storeEditors()
{
    if (FShowing > 0 || !CDS->Active() || CDS->IsEmpty())
        return;
    ++FShowing;
    CDS->Edit();
    const QString name = EditDocTypeName->currentText();
    // One of the two is stored, not both. With a row of type 1 and 2 copies, picking the third
    // name sets type 3 and the handlers reset the copies to 0; writing the spin box's old 2
    // afterwards would undo that.
    if (CDS->FieldByName(QStringLiteral("DocTypeName"))->AsString() != name)
        CDS->FieldByName(QStringLiteral("DocTypeName"))->SetValue(name);
    else
        CDS->FieldByName(QStringLiteral("Copies"))->SetValue(EditCopies->value());
    CDS->Post();
    --FShowing;
    // Brings the variant and copies reset by the OnChange handlers back into the editors.
    showRow();
}

// Posts a blank row at once, so the editors have a row to work on. It has no document type yet,
// and ChooseVariant refuses it until one is picked.
void TPrintNakladPacketForm::AddRow()
{
    CDS->Append();
    CDS->Post();
    Grid->setFocus();
}

void TPrintNakladPacketForm::DeleteRow()
{
    if (CDS->Active() && !CDS->IsEmpty())
        CDS->Delete();
}

void TPrintNakladPacketForm::ChooseVariant()
{
    if (CDS->IsEmpty())
        return;
    const int type = CDS->FieldByName(QStringLiteral("DocType"))->AsInteger();
    // 12 is the number of entries in the store's table of document types. A type added there
    // cannot get a variant until this limit is raised too.
    if (type < 1 || type > 12) {
        CreateHintI(QStringLiteral("Укажите правильный тип печатной формы документа"));
        return;
    }
    TGetRepoVarNameForm chooser(this);
    chooser.SetVariants(RepoVariantCaptions(PrintPacketStore::DocTypeMask(type, FInvtype)),
                        CDS->FieldByName(QStringLiteral("VarName"))->AsString());
    if (ShowModal(&chooser) != QDialog::Accepted)
        return;
    CDS->Edit();
    CDS->FieldByName(QStringLiteral("VarName"))->SetValue(chooser.Chosen());
    CDS->Post();
}

// Stores the table over the chosen packet or as a new one. The question repeats until it is
// cancelled or its answer can be used: a new packet needs a name that is not blank, and an
// overwritten one must still exist in the database.
void TPrintNakladPacketForm::SaveVariant()
{
    const QList<TPrintPacketRow> rows = TableRows();
    if (rows.isEmpty()) {
        CreateHintW(QStringLiteral("Таблица печатных форм пуста, сохранять нечего!"));
        return;
    }
    const qint64 current = GetCurrID();
    TGetSaveInvPrintVariantsForm ask(current != 0, this);
    for (;;) {
        if (ShowModal(&ask) != QDialog::Accepted)
            return;
        if (!ask.SaveHere() && ask.NewName().trimmed().isEmpty()) {
            CreateHintW(QStringLiteral("Необходимо указать имя варианта"));
            continue;
        }
        if (ask.SaveHere() && !PrintPacketStore::Exists(FDB, current)) {
            CreateHintW(QStringLiteral("Не найден данный вариант в базе"));
            continue;
        }
        break;
    }
    try {
        const bool here = ask.SaveHere();
        // ID 0 makes Save insert a new packet. Overwriting passes the name from the list, so the
        // packet keeps its name.
        const qint64 id = PrintPacketStore::Save(FDB, here ? current : 0, FInvtype,
                                                 here ? EditType->currentText() : ask.NewName(), rows);
        // The list is reloaded first, so that a new packet is in it when SetCurrID looks for it.
        // Selecting it then reads the rows back with the IDs they were given on saving.
        SetInvType(FInvtype);
        SetCurrID(id);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка сохранения варианта печати"));
    }
}

void TPrintNakladPacketForm::DeleteVariant()
{
    const qint64 id = GetCurrID();
    if (id == 0) {
        CreateHintI(QStringLiteral("Не выбран вариант, который нужно удалять"));
        return;
    }
    const int links = PrintPacketStore::AttachmentCount(FDB, id);
    // The question is asked just for a packet with attachments; one without any is deleted
    // straight away.
    if (links > 0
        && GetConfirm(QStringLiteral("Данный вариант связан c поставщиками, количество связей: ") + QString::number(links)
                      + QStringLiteral("\nПродолжить?"))
            != 1)
        return;
    PrintPacketStore::Delete(FDB, id);
    SetInvType(FInvtype);
}

// The button has already flipped when the click arrives, so its state is what the user asks for:
// down to attach, up to detach. Each refusal or declined question must flip it back to match the
// stored attachment.
void TPrintNakladPacketForm::FixedClick()
{
    const bool down = BtnFixed->isChecked();
    const auto revert = [this, down] { BtnFixed->setChecked(!down); };
    if (GetCurrID() == 0) {
        CreateHintI(QStringLiteral("Не выбран вариант, который нужно прикреплять к данному контрагенту"));
        revert();
        return;
    }
    if (FCurrOrg == 0) {
        CreateHintI(QStringLiteral("Не выбран контрагент"));
        revert();
        return;
    }
    if (down) {
        if (GetConfirm(QStringLiteral("Прикрепить данный вариант к текущему контрагенту?")) == 1)
            PrintPacketStore::Attach(FDB, GetCurrID(), FCurrOrg, FInvtype);
        else
            revert();
    } else {
        if (GetConfirm(QStringLiteral("Открепить данный вариант от текущего контрагента?")) == 1)
            PrintPacketStore::Detach(FDB, FCurrOrg, FInvtype);
        else
            revert();
    }
}

// Preview is set and a pending edit settled before accept, because the caller reads both after the
// dialog closes. A failure to store the printer is reported but does not stop the printing.
void TPrintNakladPacketForm::finish(bool Preview)
{
    FPreview = Preview;
    CDS->CheckBrowseMode();
    try {
        TMemIniFile ini(ReportsIniFileName());
        ini.WriteString(packetSection, packetPrinterKey, PrinterText());
        ini.UpdateFile();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при закрытии настроек пакетной печати"));
    }
    accept();
}
