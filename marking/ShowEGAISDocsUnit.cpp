// The EGAIS documents window.
#include "marking/ShowEGAISDocsUnit.h"
#include "marking/EgaisTransport.h"
#include "marking/ShowEGAISDocsEditor.h"
#include "marking/ShowEGAISDocsFields.h"

#include "core/Application.h"
#include "core/kmZIPUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmSqlEdit.h"
#include "gui/kmWaitUnit1.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/editor/dlgSearchText.h"
#include "services/NoticeHook.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace showEGAISDocsUnit {
namespace {

const QString WaitText = QStringLiteral("Идет сбор данных в транспортном модуле ЕГАИС");

void showError(const QString& Text)
{
    ShowNotice(Text, QStringLiteral(" "), -1, nkError);
}

// Runs an action, showing its failure as the application shows errors.
template <typename F>
void guarded(QObject* Sender, F&& Body)
{
    // EAbort is caught first because handlers are tried in order and the general one below would
    // otherwise show a stop as an error.
    try {
        Body();
    } catch (const EAbort&) {
        // A stop asked by the user: nothing to say.
    } catch (const std::exception& e) {
        ApplicationHandleException(Sender, e);
    }
}

} // namespace
} // namespace showEGAISDocsUnit

// Builds the window in the order its parts depend on each other: the list, the actions, the panes
// that show them, and at the end the signals that use all of these.
TShowEGAISDocsForm::TShowEGAISDocsForm(QWidget* Owner)
    : TForm(Owner)
{
    setObjectName(QStringLiteral("ShowEGAISDocsForm"));
    SetCaption(QStringLiteral("Список документов в ЕГАИС"));
    setAttribute(Qt::WA_DeleteOnClose);

    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    // The field names are also the format of saved lists: SaveList() streams this dataset and
    // LoadList() matches columns by name, so a renamed field would no longer be filled from older
    // files.
    TField* url = CDS->AddField(QStringLiteral("URL"), ftString, 200);
    url->SetDisplayLabel(QStringLiteral("Ссылка на документ"));
    url->SetDisplayWidth(50);
    // The document's bytes as received, hidden in the grid and shown by showCurrent() in the lower
    // pane.
    CDS->AddField(QStringLiteral("DATA"), ftBlob)->SetVisible(false);
    CDS->AddField(QStringLiteral("TYPE_DOC"), ftString, 50)->SetDisplayLabel(QStringLiteral("Тип документа"));
    CDS->AddField(QStringLiteral("ID_EXTERN"), ftString, 100)->SetDisplayLabel(QStringLiteral("ID документа внешний"));
    CDS->AddField(QStringLiteral("DATE_DOC"), ftString, 20)->SetDisplayLabel(QStringLiteral("Дата документа"));
    CDS->AddField(QStringLiteral("NUMBER_DOC"), ftString, 100)->SetDisplayLabel(QStringLiteral("Номер документа"));
    CDS->AddField(QStringLiteral("NAME_ORG"), ftString, 200)->SetVisible(false);
    CDS->AddField(QStringLiteral("ID_ORG_EXTERN"), ftString, 100)->SetVisible(false);
    TField* count = CDS->AddField(QStringLiteral("RecCount"), ftInteger);
    count->SetDisplayLabel(QStringLiteral("Записей"));
    count->SetAlignment(Qt::AlignCenter);
    CDS->AddField(QStringLiteral("Summary"), ftCurrency)->SetDisplayLabel(QStringLiteral("Сумма по документу"));
    // The result of FindField() is used without a test, so each name here must be one of the
    // fields added above.
    for (const auto& [name, width] : {std::pair{"TYPE_DOC", 12}, {"ID_EXTERN", 24}, {"DATE_DOC", 20}, {"NUMBER_DOC", 16},
                                      {"RecCount", 8}, {"Summary", 16}})
        CDS->FindField(QLatin1String(name))->SetDisplayWidth(width);
    CDS->CreateDataSet();
    // The rows mirror the transport module's list and edits to them are not sent anywhere from a
    // log, so none is kept.
    CDS->SetLogChanges(false);

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    // Creates an action whose slot runs inside guarded(), so that errors thrown by the Execute
    // methods are reported there and do not travel through Qt's signal code. Adding the action to
    // the window makes its shortcut work without a button or menu.
    auto action = [this](const char* Name, const QString& Text, const QKeySequence& Key, auto Slot) {
        auto* a = new QAction(Text, this);
        a->setObjectName(QLatin1String(Name));
        a->setToolTip(Text);
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        // Slot is a pointer to a member function, captured by value, since the lambda outlives
        // this call.
        connect(a, &QAction::triggered, this, [this, Slot] { showEGAISDocsUnit::guarded(this, [&] { (this->*Slot)(); }); });
        return a;
    };
    ActionRefresh = action("ActionRefresh", QStringLiteral("Открыть/обновить"), QKeySequence(Qt::Key_F5),
                           &TShowEGAISDocsForm::ActionRefreshExecute);
    ActionLoad = action("ActionLoad", QStringLiteral("Взять данные из файла"), QKeySequence(),
                        &TShowEGAISDocsForm::ActionLoadExecute);
    ActionDelete = action("ActionDelete", QStringLiteral("Удалить запись из транспортного модуля"), QKeySequence(),
                          &TShowEGAISDocsForm::ActionDeleteExecute);
    ActionSaveDoc = action("ActionSaveDoc", QStringLiteral("Сохранить выбранный документ в XML-файле"), QKeySequence(),
                           &TShowEGAISDocsForm::ActionSaveDocExecute);
    ActionSaveList = action("ActionSaveList", QStringLiteral("Сохранить весь список в zip-файле"), QKeySequence(),
                            &TShowEGAISDocsForm::ActionSaveListExecute);
    ActionSearch = action("ActionSearch", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F),
                          &TShowEGAISDocsForm::ActionSearchExecute);
    ActionSearchNext = action("ActionSearchNext", QStringLiteral("Продолжить поиск"), QKeySequence(Qt::Key_F3),
                              &TShowEGAISDocsForm::ActionSearchNextExecute);
    // Only these five get a button. The two search actions are reached by their keys and through
    // the context menu of the XML pane.
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {ActionRefresh, QStyle::SP_BrowserReload},   {ActionLoad, QStyle::SP_DialogOpenButton},
        {ActionDelete, QStyle::SP_TrashIcon},        {ActionSaveDoc, QStyle::SP_DialogSaveButton},
        {ActionSaveList, QStyle::SP_DriveFDIcon},
    };
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const auto& [a, icon] : icons) {
        a->setIcon(style()->standardIcon(icon));
        tools->addAction(a);
    }
    // The stretching empty widget pushes the record counter to the right end of the toolbar.
    auto* spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    LabelRecNo = new QLabel(tools);
    LabelRecNo->setObjectName(QStringLiteral("LabelRecNo"));
    tools->addWidget(LabelRecNo);
    main->addWidget(tools);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Grid = new TkmDBGrid(Splitter1);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSet(CDS);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setMinimumHeight(80);
    PanelBottom = new QWidget(Splitter1);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QVBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    Memo = CreateEgaisXmlEdit(PanelBottom);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The standard menu belongs to the caller, hence the unique_ptr. The two search actions
        // belong to the form and survive the menu; exec() blocks until a choice is made, so the
        // menu lives long enough.
        std::unique_ptr<QMenu> menu(Memo->createStandardContextMenu());
        menu->addSeparator();
        menu->addAction(ActionSearch);
        menu->addAction(ActionSearchNext);
        menu->exec(Memo->mapToGlobal(At));
    });
    bottom->addWidget(Memo);
    Splitter1->addWidget(Grid);
    Splitter1->addWidget(PanelBottom);
    main->addWidget(Splitter1, 1);

    resize(1000, 650);
    // The saved height is that of the lower pane. With 300 the panes get 350 and 300; with 600 the
    // upper one would be left 50 and is raised to 100.
    const int bottomHeight = AppIniFile().ReadSplitter(metaObject()->className(), QStringLiteral("splitter1"), 300, 100, 10000);
    Splitter1->setSizes({qMax(100, 650 - bottomHeight), bottomHeight});
    kmFormSaver1 = new TkmFormSaver(this);

    // Connected last, because both handlers use the memo and the label, which must exist by then.
    connect(CDS, &TDataSet::currentRowChanged, this, [this] {
        showCurrent();
        updateRecNo();
    });
    connect(CDS, &TDataSet::dataSetReset, this, [this] {
        showCurrent();
        updateRecNo();
    });
    updateRecNo();
}

TShowEGAISDocsForm::~TShowEGAISDocsForm()
{
    // The list closes as the child objects go, after this object's own part is gone.
    disconnect(CDS, nullptr, this, nullptr);
}

// Saves the lower pane's height under the same section and key that the constructor reads.
void TShowEGAISDocsForm::closeEvent(QCloseEvent* Event)
{
    if (Splitter1->sizes().size() == 2)
        AppIniFile().WriteInteger(metaObject()->className(), QStringLiteral("splitter1"), Splitter1->sizes().at(1));
    TForm::closeEvent(Event);
}

// An empty or closed list shows "0 / 0"; the record number is not asked for in that case.
void TShowEGAISDocsForm::updateRecNo()
{
    const int count = CDS->Active() ? CDS->RecordCount() : 0;
    LabelRecNo->setText(QStringLiteral("%1 / %2").arg(count > 0 ? CDS->RecNo() : 0).arg(count));
}

// Shows the current row's document. While FFilling is set it does nothing, so a list being filled
// does not load each added row into the memo; whoever clears the flag calls this once afterwards.
void TShowEGAISDocsForm::showCurrent()
{
    if (FFilling || !CDS->Active() || CDS->IsEmpty())
        return;
    if (CDS->FieldByName(QStringLiteral("URL"))->AsString().isEmpty())
        return;
    // A row without data, such as a plain tag of the list or a document that could not be fetched,
    // clears the pane so that the former row's text does not stay beside it.
    const QByteArray data = CDS->FieldByName(QStringLiteral("DATA"))->AsBytes();
    if (data.isEmpty())
        Memo->clear();
    else
        Memo->setPlainText(QString::fromUtf8(data));
}

// Fetches the list of addresses, then each document in turn, and adds one row per list item. The
// old rows go before the first request, so after a failed request the window is empty and does not
// show an outdated list.
void TShowEGAISDocsForm::ActionRefreshExecute()
{
    const TEgaisTransport transport(EgaisUrl);
    TMyWait wait(showEGAISDocsUnit::WaitText, this, nullptr, true);
    FFilling = true;
    CDS->DisableControls();
    // Runs on each way out: the early returns, a stop and an error. It is declared after the wait
    // window and so runs before that window closes. FFilling must fall before showCurrent(), which
    // would otherwise return at once.
    auto done = qScopeGuard([&] {
        FFilling = false;
        CDS->EnableControls();
        if (CDS->Active() && !CDS->IsEmpty())
            CDS->First();
        showCurrent();
        updateRecNo();
    });
    CDS->EmptyDataSet();
    // showCurrent() leaves the memo alone when there are no rows, so without this the former
    // document would stay visible after a refresh that finds none.
    Memo->clear();
    const TEgaisReply reply = transport.GetList();
    if (!reply.Done) {
        showEGAISDocsUnit::showError(EgaisNoDataText(transport.BaseUrl()));
        return;
    }
    const TEgaisList list = ParseEgaisList(reply.Body);
    if (list.State != TEgaisList::Ok) {
        showEGAISDocsUnit::showError(list.ErrorText());
        return;
    }
    // A lone child is the list's "ver"; a lone document is still listed.
    if (list.Items.size() <= 1 && list.Urls().isEmpty()) {
        ShowNotice(QStringLiteral("Таблица пуста, документов нет"), QStringLiteral(" "), -1, nkInformation);
        return;
    }
    // Plain tags count as well as addresses, since the loop steps the bar once for each item.
    wait.SetProgressBarMax(int(list.Items.size()));
    for (const TEgaisListItem& item : list.Items) {
        // Checked before Append(), so a stop leaves no half-filled row. The rows fetched so far
        // are kept, and guarded() swallows the EAbort without a message.
        if (wait.CheckStop())
            throw EAbort(QStringLiteral("Операция прервана"));
        CDS->Append();
        // An item that is not an address is listed for information, its name and text joined in
        // the URL column.
        if (!item.IsUrl()) {
            CDS->FieldByName(QStringLiteral("URL"))->SetAsString(QStringLiteral("Тэг: ") + item.Name + QStringLiteral(" = ")
                                                                 + item.Text);
        } else {
            CDS->FieldByName(QStringLiteral("URL"))->SetAsString(item.Text);
            // A failure of one document is caught inside the loop: it gives a warning, and the
            // remaining documents are still read.
            try {
                const TEgaisReply doc = transport.Get(item.Text);
                // A failed request is turned into an exception so that it takes the same path as a
                // document that cannot be parsed.
                if (!doc.Done)
                    throw EEgaisTransport(doc.Error);
                // Stored before parsing: if the XML is damaged, the row still carries its raw text
                // for the lower pane.
                CDS->FieldByName(QStringLiteral("DATA"))->SetAsBytes(doc.Body);
                const TEgaisDocFields f = ReadEgaisDocFields(item.Text, doc.Body);
                CDS->FieldByName(QStringLiteral("TYPE_DOC"))->SetAsString(f.TypeDoc);
                CDS->FieldByName(QStringLiteral("ID_EXTERN"))->SetAsString(f.IdExtern);
                CDS->FieldByName(QStringLiteral("DATE_DOC"))->SetAsString(f.DateDoc);
                CDS->FieldByName(QStringLiteral("NUMBER_DOC"))->SetAsString(f.NumberDoc);
                CDS->FieldByName(QStringLiteral("NAME_ORG"))->SetAsString(f.NameOrg);
                CDS->FieldByName(QStringLiteral("ID_ORG_EXTERN"))->SetAsString(f.IdOrgExtern);
                CDS->FieldByName(QStringLiteral("RecCount"))->SetAsInteger(f.RecCount);
                CDS->FieldByName(QStringLiteral("Summary"))->SetAsCurrency(f.Summary);
            } catch (const std::exception& e) {
                ShowNotice(QStringLiteral("Ошибка при чтении данных из документа : ") + item.Text + u'\r' + ExceptionMessage(e),
                           QStringLiteral(" "), -1, nkWarning);
            }
        }
        // Reached after a warning too, so a document that failed is still listed with its address.
        CDS->Post();
        wait.IncProgress();
    }
}

// Deletes the current document in the transport module first and in the list second.
void TShowEGAISDocsForm::ActionDeleteExecute()
{
    if (!CDS->Active() || CDS->IsEmpty()) {
        showEGAISDocsUnit::showError(QStringLiteral("Список не активен либо пуст"));
        return;
    }
    // Copied now, because the current row is another one after CDS->Delete() and the closing
    // notice still needs the address.
    const QString url = CDS->FieldByName(QStringLiteral("URL"))->AsString();
    if (url.isEmpty()) {
        showEGAISDocsUnit::showError(QStringLiteral("URL документа пуст. Выберите документ в таблице"));
        return;
    }
    if (GetConfirm(QStringLiteral("Вы хотите удалить данный документ из списка в транспортном модуле?")) != 1)
        return;
    const TEgaisTransport transport(EgaisUrl);
    // The row goes only after the module's reply confirms the deletion; otherwise the list would
    // hide a document that is still waiting there.
    if (!TEgaisTransport::Deleted(transport.Delete(url))) {
        showEGAISDocsUnit::showError(
            QStringLiteral("Не могу удалить документ из транспортного модуля. Попробуйте повторить операцию"));
        return;
    }
    CDS->Delete();
    ShowNotice(QStringLiteral("Документ ") + url + QStringLiteral(" удален"), QStringLiteral(" "), -1, nkInformation);
}

namespace showEGAISDocsUnit {
namespace {

// Returns an empty string when the user cancels, which callers take as "do nothing". The suffix is
// added to a name typed without one, so "list" becomes "list.zip" when a zip is saved.
QString fileDialog(QWidget* Parent, bool Save, const QString& Title, const QStringList& Filters, const QString& Suffix)
{
    QFileDialog dialog(Parent, Title);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(Filters);
    dialog.setDefaultSuffix(Suffix);
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void writeFile(const QString& FileName, const QByteArray& Data)
{
    // QSaveFile writes to a temporary file and puts it in place at commit(). When one of the three
    // steps fails, the temporary file is dropped and a file already under that name keeps its
    // content.
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(Data) != Data.size() || !out.commit())
        throw Exception(QStringLiteral("Не могу записать файл ") + FileName);
}

} // namespace
} // namespace showEGAISDocsUnit

void TShowEGAISDocsForm::ActionSaveDocExecute()
{
    const QString file = showEGAISDocsUnit::fileDialog(this, true, QStringLiteral("Укажите файл для сохранения"),
                                         {QStringLiteral("XML-файлы (*.xml)"), QStringLiteral("Все файлы (*)")},
                                         QStringLiteral("xml"));
    if (!file.isEmpty())
        SaveDocument(file);
}

// Takes the text from the memo and not the bytes from DATA, so the file holds what is shown,
// encoded as UTF-8 with the memo's own line ends.
void TShowEGAISDocsForm::SaveDocument(const QString& FileName)
{
    showEGAISDocsUnit::writeFile(FileName, Memo->toPlainText().toUtf8());
}

void TShowEGAISDocsForm::ActionSaveListExecute()
{
    const QString file = showEGAISDocsUnit::fileDialog(this, true, QStringLiteral("Укажите zip-файл для сохранения"),
                                         {QStringLiteral("Zip-файлы (*.zip)"), QStringLiteral("Все файлы (*)")},
                                         QStringLiteral("zip"));
    // SaveList() reports its request errors itself and returns false, so the notice of success is
    // tied to its result.
    if (!file.isEmpty() && SaveList(file))
        ShowNotice(QStringLiteral("Сохранено в файле: ") + file, QStringLiteral(" "), -1, nkInformation);
}

// Packs three things: the list on screen as "list.cds", the module's current list of addresses as
// "url.xml", and each document, fetched anew. LoadList() needs the first; the others are there for
// reading outside the program.
bool TShowEGAISDocsForm::SaveList(const QString& FileName)
{
    TMyWait wait(showEGAISDocsUnit::WaitText, this, nullptr, true);
    // The archive is put together in memory and reaches the disk when it is complete, so a failed
    // request leaves no partial file.
    QByteArray zipBytes;
    QBuffer zip(&zipBytes);
    zip.open(QIODevice::ReadWrite);
    auto add = [&](const QByteArray& Data, const QString& Name) {
        // QBuffer wants an array it may modify, while Data is const. The copy shares its bytes
        // with Data, so it costs little.
        QByteArray bytes = Data;
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        ZipAddStream(zip, atZip, source, Name, &wait);
    };
    {
        // The block closes the dataset's buffer and frees its bytes before the downloads begin.
        QByteArray listBytes;
        QBuffer list(&listBytes);
        list.open(QIODevice::WriteOnly);
        CDS->SaveToStream(list);
        add(listBytes, QStringLiteral("list.cds"));
    }
    const TEgaisTransport transport(EgaisUrl);
    const TEgaisReply reply = transport.GetList();
    if (!reply.Done) {
        showEGAISDocsUnit::showError(EgaisNoDataText(transport.BaseUrl()));
        return false;
    }
    const TEgaisList list = ParseEgaisList(reply.Body);
    if (list.State != TEgaisList::Ok) {
        showEGAISDocsUnit::showError(list.ErrorText());
        return false;
    }
    // The reply is packed as received, after the check that it could be parsed as a list.
    add(reply.Body, QStringLiteral("url.xml"));
    // Plain tags are left out here, as they have no document to fetch; a list without addresses
    // ends with false and no file.
    const QList<TEgaisListItem> urls = list.Urls();
    if (urls.isEmpty())
        return false;
    wait.SetProgressBarMax(int(urls.size()));
    for (const TEgaisListItem& item : urls) {
        const TEgaisReply doc = transport.Get(item.Text);
        if (!doc.Done) {
            showEGAISDocsUnit::showError(EgaisNoDataText(transport.BaseUrl()));
            return false;
        }
        add(doc.Body, EgaisDocEntryName(item.Text));
        wait.IncProgress();
    }
    // Done after the last download, so each of the early returns above leaves an existing archive
    // as it was.
    if (QFile::exists(FileName) && !QFile::remove(FileName))
        throw Exception(QStringLiteral("Не могу удалить файл ") + FileName);
    showEGAISDocsUnit::writeFile(FileName, zipBytes);
    return true;
}

void TShowEGAISDocsForm::ActionLoadExecute()
{
    const QString file = showEGAISDocsUnit::fileDialog(this, false, QString(),
                                         {QStringLiteral("Файлы CDS,ZIP (*.CDS *.ZIP *.cds *.zip)"),
                                          QStringLiteral("Все файлы (*)")},
                                         QStringLiteral("cds"));
    if (!file.isEmpty())
        LoadList(file);
}

// Takes a bare dataset file or a zip made by SaveList(), and copies its rows into the window's own
// list. The transport module is not asked, so saved documents can be viewed without it.
void TShowEGAISDocsForm::LoadList(const QString& FileName)
{
    // Read into a list of its own first: a damaged file leaves the one on screen.
    TClientDataSet loaded;
    // The extension decides, in either case of letters; a file with another extension is read as a
    // dataset.
    if (QFileInfo(FileName).suffix().toUpper() == QLatin1String("ZIP")) {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не могу открыть файл ") + FileName);
        QByteArray listBytes;
        QBuffer list(&listBytes);
        list.open(QIODevice::WriteOnly);
        // The entry name must be the one SaveList() writes.
        if (!ZipExtractSS(file, list, QStringLiteral("list.cds"), atZip))
            throw Exception(QStringLiteral("В файле ") + FileName + QStringLiteral(" нет списка документов list.cds"));
        // Reopening puts the buffer back at its start and makes it readable; it was open for
        // writing, with the position at the end.
        list.close();
        list.open(QIODevice::ReadOnly);
        loaded.LoadFromStream(list);
    } else {
        loaded.LoadFromFile(FileName);
    }
    // These four columns mark a file as a list of documents. The rest may be absent and then stay
    // empty. The check comes before the list on screen is touched.
    for (const char* name : {"URL", "DATA", "TYPE_DOC", "RecCount"})
        if (!loaded.FindField(QLatin1String(name)))
            throw Exception(QStringLiteral("Файл ") + FileName + QStringLiteral(" не является списком документов ЕГАИС"));
    FFilling = true;
    CDS->DisableControls();
    // As in a refresh, the flag falls before showCurrent(), and the first row becomes current once
    // the controls are live again.
    auto done = qScopeGuard([&] {
        FFilling = false;
        CDS->EnableControls();
        if (!CDS->IsEmpty())
            CDS->First();
        showCurrent();
        updateRecNo();
    });
    CDS->EmptyDataSet();
    Memo->clear();
    for (loaded.First(); !loaded.Eof(); loaded.Next()) {
        CDS->Append();
        // Columns are matched by name, so their order in the file does not matter; extra columns
        // are ignored and missing ones are left unset.
        for (int i = 0; i < CDS->FieldCount(); ++i)
            if (TField* source = loaded.FindField(CDS->Fields(i)->FieldName()))
                CDS->Fields(i)->SetValue(source->Value());
        CDS->Post();
    }
}

// Fills the dialog from the remembered settings and takes them back only when it is accepted, so a
// cancelled dialog changes nothing.
void TShowEGAISDocsForm::ActionSearchExecute()
{
    TTextSearchDialog dialog(this);
    dialog.SetSearchBackwards(SearchBackwards);
    dialog.SetSearchCaseSensitive(SearchCaseSensitive);
    dialog.SetSearchFromCursor(SearchFromCaret);
    dialog.SetSearchInSelectionOnly(SearchSelectionOnly);
    dialog.SetSearchWholeWords(SearchWholeWords);
    dialog.SetSearchRegularExpression(SearchRegularExpression);
    dialog.SetSearchTextHistory(SearchTextHistory);
    QString text = SearchText;
    if (SearchTextAtCaret) {
        // textCursor() returns a copy, so selecting a word in it does not alter the selection the
        // user sees.
        QTextCursor c = Memo->textCursor();
        const QString selected = c.selectedText();
        // Qt puts a paragraph separator where a selection crosses lines. Such a selection is no
        // use as a search text, so the word at the caret is offered in its place.
        if (c.hasSelection() && !selected.contains(QChar::ParagraphSeparator)) {
            text = selected;
        } else {
            c.select(QTextCursor::WordUnderCursor);
            text = c.selectedText();
        }
    }
    dialog.SetSearchText(text);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    SearchBackwards = dialog.SearchBackwards();
    SearchCaseSensitive = dialog.SearchCaseSensitive();
    SearchFromCaret = dialog.SearchFromCursor();
    SearchSelectionOnly = dialog.SearchInSelectionOnly();
    SearchWholeWords = dialog.SearchWholeWords();
    SearchRegularExpression = dialog.SearchRegularExpression();
    SearchText = dialog.SearchText();
    SearchTextHistory = dialog.SearchTextHistory();
    if (!SearchText.isEmpty()) {
        // The choice between the caret and the document's start holds for the first search; once
        // something is found, DoSearchText() switches to going on from there.
        SearchFromCaretNext = SearchFromCaret;
        DoSearchText();
    }
}

void TShowEGAISDocsForm::ActionSearchNextExecute()
{
    // Continuing starts from the caret even if the dialog asked for the whole text; otherwise each
    // press would find the first match again.
    SearchFromCaretNext = true;
    if (!SearchText.isEmpty())
        DoSearchText();
}

// Searches once with the remembered settings and selects the match. False means not found, which
// the user has then been told.
bool TShowEGAISDocsForm::DoSearchText()
{
    QTextDocument::FindFlags flags;
    if (SearchBackwards)
        flags |= QTextDocument::FindBackward;
    if (SearchCaseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (SearchWholeWords)
        flags |= QTextDocument::FindWholeWords;
    // When the cursor has a selection, find() starts behind it, or before it when going backwards.
    // The last match is selected, so a repeated search moves past it.
    QTextCursor from = Memo->textCursor();
    // A search of the whole text begins at the end when it goes backwards. Moving the cursor also
    // drops its selection.
    if (!SearchFromCaretNext)
        from.movePosition(SearchBackwards ? QTextCursor::End : QTextCursor::Start);
    QTextCursor found;
    if (SearchRegularExpression) {
        // The choice of case is given in the pattern as well as in the flags, so both say the same
        // whichever of them find() follows.
        QRegularExpression re(SearchText, SearchCaseSensitive ? QRegularExpression::NoPatternOption
                                                               : QRegularExpression::CaseInsensitiveOption);
        // An invalid pattern is not searched for; found stays null and the user gets the same
        // notice as for a missing text.
        if (re.isValid())
            found = Memo->document()->find(re, from, flags);
    } else {
        found = Memo->document()->find(SearchText, from, flags);
    }
    if (found.isNull()) {
        QApplication::beep();
        QString quoted = SearchText;
        // Quotes inside the text are doubled because the notice puts it in quotes: it's is shown
        // as 'it''s'.
        quoted.replace(u'\'', QStringLiteral("''"));
        ShowNotice(QStringLiteral("Текст '") + quoted + QStringLiteral("' не найден."), QStringLiteral(" "), -1, nkWarning);
        QTextCursor c = Memo->textCursor();
        // Drops the selection on the near side of the last match. With a match at 50 to 54 a
        // forward search leaves the caret at 50, so the next press finds that match again;
        // backwards the caret goes to 54 for the same reason.
        c.setPosition(SearchBackwards ? c.selectionEnd() : c.selectionStart());
        Memo->setTextCursor(c);
        return false;
    }
    Memo->setTextCursor(found);
    // Makes a further search go on from this match, even when this one began at the document's
    // edge.
    SearchFromCaretNext = true;
    return true;
}

// Shows the window and then starts the first refresh through the action, so its errors pass
// through guarded() and the window stays open with an empty list. The form deletes itself on
// closing, so the returned pointer is good only until then.
TShowEGAISDocsForm* OpenEgaisDocumentsWindow()
{
    auto* form = CreateAndShowForm<TShowEGAISDocsForm>(nullptr, true, false);
    form->ActionRefresh->trigger();
    return form;
}
