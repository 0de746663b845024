// The runner's binding, its runs and the variants kept on disk or in the file store.
#include "reports/designer/RepoEdit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "core/kmZLIBUtils.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/report/QRFormText.h"
#include "platform/report/QuickRep.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/RepoManagerUnit.h"
#include "reports/VarConfirmUnit.h"
#include "reports/kmRepoManagerFormUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

namespace {

// Stands for "no particular printer": setPrinterByName treats it like an empty name, and DoReport
// falls back to it when neither the caller nor the saved settings name a printer. DoReport also
// saves the chosen text with the settings, so a changed wording would make older saved values look
// like real printer names.
const QString DefaultPrinter = QStringLiteral("По умолчанию");

// The class name is taken at run time, so a descendant shows up in the header under its own name.
QString ErrorHeader(const QObject* O)
{
    return QStringLiteral("Ошибка в ") + QString::fromLatin1(O->metaObject()->className());
}

// "PreviewStyle" of "qr.ini" into the preview-style flag (unless it reads -1); with Write the flag
// goes back at once.
void ReadPreviewStyle(bool Write)
{
    TIniFile ini(RepoEditQRIniFileName());
    // A missing key also reads as -1, so a fresh installation keeps the flag it started with.
    const int style = ini.ReadInteger(QStringLiteral("Preview"), QStringLiteral("PreviewStyle"), -1);
    if (style != -1)
        SetPreviewFormStyleFlag(style);
    if (Write)
        ini.WriteInteger(QStringLiteral("Preview"), QStringLiteral("PreviewStyle"), PreviewFormStyleFlag() != 0 ? 1 : 0);
}

// DoReport calls this after its dialog has closed, so a flag changed while the dialog was open is
// what gets stored. The value is reduced to 0 or 1.
void WritePreviewStyle()
{
    TIniFile ini(RepoEditQRIniFileName());
    ini.WriteInteger(QStringLiteral("Preview"), QStringLiteral("PreviewStyle"), PreviewFormStyleFlag() != 0 ? 1 : 0);
}

// A preview window still shows the pages.
bool PreviewShows(const TQRPreparedPages* Pages)
{
    // printOnce passes a guarded pointer that turns null once the pages are destroyed; answering
    // false here is what ends its waiting loop.
    if (!Pages)
        return false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* preview = qobject_cast<TRepoEditPreview*>(w);
        // The page object itself is compared, so previews of other reports that happen to be open
        // do not count.
        if (preview && preview->QRPrinter() == Pages)
            return true;
    }
    return false;
}

// Makes a string literal for the report's expressions by doubling the inner quotes: O'Neil becomes
// 'O''Neil'.
QString QuoteVarText(const QString& S)
{
    QString s = S;
    return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// ---- binding ----------------------------------------------------------------------------------

TRepoEdit::TRepoEdit(QObject* Owner) : QObject(Owner) {}

QObject* TRepoEdit::MainWin() const
{
    // The form counts as the main window only while the report is its direct child. With the
    // component on the report itself, or the report nested deeper in the form, the report is
    // returned. freeMainWin deletes whatever comes back from here.
    if (FThForm && FThReport && FThReport->parent() == FThForm)
        return FThForm;
    return FThReport;
}

// Binds the component to its report and must run before any run method, which otherwise finds no
// report to work on. Two layouts are accepted: the owner is the report, or the owner holds one
// somewhere among its descendants.
void TRepoEdit::Loaded()
{
    QObject* owner = parent();
    TQuickRep* rep = qobject_cast<TQuickRep*>(owner);
    if (!rep && owner)
        rep = owner->findChild<TQuickRep*>();
    if (!rep) {
        CreateHintE(QStringLiteral("Данный компонент может лежать или на форме, или на отчете!"), ErrorHeader(this));
        return;
    }
    FThReport = rep;
    // A null form marks the component as lying on the report itself; prepareRun then leaves the
    // report title alone.
    FThForm = rep == owner ? nullptr : owner;
}

QString TRepoEdit::FileName() const
{
    // The name depends on ReportName, VariantName and IsDBFile together, so all three must be set
    // before a variant is restored, saved or deleted.
    return RepoEditVariantFileName(ReportName, VariantName, IsDBFile);
}

// ---- variants ---------------------------------------------------------------------------------

void TRepoEdit::RestoreReport()
{
    if (!FThReport)
        return;
    InitRepoEditFolders();
    FThReport->Left = 0;
    FThReport->Top = 0;
    FThReport->Enabled = true;
    // Lives in memory only. If no saved variant is found it stays empty, and ApplyVariant is still
    // called with it.
    TMemIniFile ini{QString()};
    const QString file = FileName();
    // The store is null when IsDBFile is off or no store is available, and the disk is used then.
    // With a store present the disk is not tried, even if the store lacks the file.
    IDBFilesInterface* store = IsDBFile ? GetDBFilesInterface() : nullptr;
    if (store && store->DBFileExists(file)) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        store->DBFileToStream(file, buffer);
        ZLibDecompressIni(buffer, ini);
    } else if (!store && QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не могу открыть файл ") + file);
        QBuffer buffer;
        // The data has to be set before the buffer is opened, because QBuffer ignores setData
        // while it is open.
        buffer.setData(f.readAll());
        buffer.open(QIODevice::ReadOnly);
        ZLibDecompressIni(buffer, ini);
    }
    TMyWait wait(QStringLiteral("Идет просмотр настроек данной формы"));
    if (Enabled)
        ApplyVariant(ini);
}

void TRepoEdit::SaveReport()
{
    InitRepoEditFolders();
    TMemIniFile ini{QString()};
    {
        // The inner block closes the wait window once the settings are collected, before anything
        // is compressed or written.
        TMyWait wait(QStringLiteral("Идет сохранение отчета"));
        WriteVariant(ini);
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ZLibCompressIni(ini, buffer);
    const QString file = FileName();
    IDBFilesInterface* store = IsDBFile ? GetDBFilesInterface() : nullptr;
    if (store) {
        store->DBFileFromStream(file, buffer, QDateTime::currentDateTime(), ptZLib);
        return;
    }
    QFile f(file);
    // Truncation keeps the tail of a longer earlier variant from staying behind the new data. A
    // failure to open goes to the caller as an exception, unlike in DeleteSavedReport, which logs
    // it and returns false.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не могу создать файл ") + file);
    f.write(buffer.data());
}

bool TRepoEdit::DeleteSavedReport(bool DeleteReport)
{
    try {
        const QString file = FileName();
        IDBFilesInterface* store = IsDBFile ? GetDBFilesInterface() : nullptr;
        if (!DeleteReport) {
            // Cleared, not deleted: the variant stays, with no differences from the form.
            TMemIniFile ini{QString()};
            // The section carries the report's object name, with a fixed name when no report is
            // bound.
            ini.WriteString(FThReport ? FThReport->objectName() : QStringLiteral("REPORT"), QStringLiteral("ENABLED"),
                            QStringLiteral("1"));
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            ZLibCompressIni(ini, buffer);
            if (store) {
                store->DBFileFromStream(file, buffer, QDateTime::currentDateTime(), ptZLib);
            } else {
                InitRepoEditFolders();
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw Exception(QStringLiteral("Не могу создать файл ") + file);
                f.write(buffer.data());
            }
            return true;
        }
        if (store) {
            // A variant that is already absent counts as deleted, so the result is still true.
            if (store->DBFileExists(file))
                store->DBFileDelete(file);
        } else if (QFileInfo::exists(file)) {
            QFile::remove(file);
        }
        return true;
    } catch (const std::exception& e) {
        qWarning("%s", qUtf8Printable(ExceptionMessage(e)));
        return false;
    }
}

// ---- components' extra values -----------------------------------------------------------------

void TRepoEdit::SetDopParam(QObject* Sender, const QString& ParamName, const QString& ParamValue)
{
    // Extra values are kept as TDopParam children of the component they describe, so they are
    // destroyed with it. Only direct children are searched, which keeps the values of nested
    // components apart.
    for (TDopParam* p : Sender->findChildren<TDopParam*>(Qt::FindDirectChildrenOnly)) {
        if (p->ParamName == ParamName) {
            p->Value = ParamValue;
            return;
        }
    }
    auto* p = new TDopParam(Sender);
    p->ParamName = ParamName;
    p->Value = ParamValue;
}

QString TRepoEdit::GetDopParam(QObject* Sender, const QString& ParamName)
{
    for (TDopParam* p : Sender->findChildren<TDopParam*>(Qt::FindDirectChildrenOnly)) {
        if (p->ParamName.compare(ParamName, Qt::CaseInsensitive) == 0)
            return p->Value;
    }
    // An empty string means either no such parameter or one whose value is empty; the caller
    // cannot tell them apart.
    return QString();
}

// ---- the steps of a run -----------------------------------------------------------------------

void TRepoEdit::CheckData()
{
    try {
        // Without a data handler the variables of VarList are not passed to the report either.
        if (!OnNeedData)
            return;
        {
            // The block ends the wait window as soon as the handler returns, before the variables
            // are handed over.
            TMyWait wait(QStringLiteral("Загрузка данных!"));
            OnNeedData(this);
        }
        if (!VarList || !FThReport)
            return;
        for (int i = 0; i < VarList->Count(); ++i) {
            const QString line = (*VarList)[i];
            // Only the first equals sign divides the line: "A=B=1" gives the name A and the
            // expression B=1. A line without one is all name, with an empty expression.
            const qsizetype eq = line.indexOf(u'=');
            const QString name = eq < 0 ? line : line.left(eq);
            if (name.isEmpty())
                continue;
            QString expression = eq < 0 ? QString() : line.mid(eq + 1);
            const QVariant object = VarList->Objects(i);
            // A typed value attached to the line overrides the text after the equals sign. The
            // exact type is checked as well, since canConvert alone would also accept a type that
            // merely converts.
            if (object.canConvert<TVarListObject>() && object.userType() == qMetaTypeId<TVarListObject>()) {
                const QVariant value = object.value<TVarListObject>().Value;
                if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
                    expression = QuoteVarText(value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
                else if (value.typeId() == QMetaType::QString)
                    expression = IsQuotedStr(value.toString()) ? value.toString() : QuoteVarText(value.toString());
                else
                    expression = value.toString();
            }
            FThReport->Functions.AddFunction(name, expression);
        }
    } catch (const std::exception& e) {
        // The error is shown and goes no further, so the calling run carries on to its printing
        // step with whatever was set up before the failure.
        CreateHintE(QStringLiteral("Ошибка: ") + ExceptionMessage(e), ErrorHeader(this));
    }
}

void TRepoEdit::AFterREportProc()
{
    // Pending events are handled even when there is no handler to call.
    ApplicationProcessMessages();
    if (!AfterReport)
        return;
    try {
        AfterReport(this);
    } catch (const std::exception& e) {
        // Caught here so that a failing handler does not cut off the remaining repetitions or the
        // clean-up after the run.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении процедуры печати"));
    }
}

QString TRepoEdit::GetVariantProc(const QString& DefaultVar)
{
    // DoReport asks only when the caller gave no variant and the settings remember one; the
    // remembered name is the default offered to the handler.
    if (!OnGetVariant)
        return DefaultVar;
    try {
        return OnGetVariant(this, DefaultVar);
    } catch (const std::exception& e) {
        // The handler's failure keeps the default variant.
        qWarning("%s", qUtf8Printable(ExceptionMessage(e)));
        return DefaultVar;
    }
}

void TRepoEdit::setPrinterByName(const QString& Name)
{
    // Leaves the printer already set in the report untouched.
    if (Name.isEmpty() || Name == DefaultPrinter)
        return;
    // The index is the position in the system's printer list; a name that is not in the list gives
    // -1.
    FThReport->PrinterSettings.PrinterIndex = int(SystemPrinterNames().indexOf(Name));
}

void TRepoEdit::prepareRun()
{
    FThReport->PageLimit = ReportPageLimit();
    // The cast yields null when there is no form or it is not a widget, and the report keeps its
    // own title.
    if (auto* form = qobject_cast<QWidget*>(FThForm.data()))
        FThReport->ReportTitle = form->windowTitle();
    // AfterPrint is looked up when the report finishes, not now, so a handler assigned later still
    // gets called. The closure holds this component, which must therefore outlive the printing.
    FThReport->AfterPrint = [this] {
        if (AfterPrint)
            AfterPrint(this);
    };
}

// Does one pass of a run, on the composite if one is given and otherwise on the bound report. Both
// run methods come through here, and each pass sets up its own stop check.
void TRepoEdit::printOnce(int Action, TQRCompositeReport* Composite)
{
    // Printing and preparing show a wait window whose stop ends the report after the page being
    // made, with the stop notice; a stopped print prints nothing (the preview stops the report from
    // its own window).
    std::unique_ptr<IWaitWindow> wait;
    if (Action == RepoAction::Print || Action == RepoAction::PrepareOnly)
        wait = CreateWaitWindow(QStringLiteral("Формирование отчета"), true);
    // For a preview the captured pointer is null and the check always answers no.
    FThReport->OnQueryStop = [w = wait.get()] { return w && w->CheckStopHint(); };
    const struct Forget
    {
        TQuickRep* R;
        // Clears the callback on each way out, exceptions included. Being declared after the wait
        // window, this guard is destroyed first, so the report never keeps a callback to a window
        // that is gone.
        ~Forget() { R->OnQueryStop = nullptr; }
    } forget{FThReport};
    if (Action == RepoAction::Print) {
        if (Composite)
            Composite->Print();
        else
            FThReport->Print();
        return;
    }
    if (Action == RepoAction::PrepareOnly) {
        if (Composite) {
            // Nothing in this method deletes the prepared pages, so they remain after it returns.
            auto* pages = new TQRPreparedPages(Composite);
            Composite->Prepare(*pages);
        } else {
            auto* pages = new TQRPreparedPages(FThReport);
            FThReport->Prepare(*pages);
        }
        return;
    }
    if (Composite)
        Composite->Preview();
    else
        FThReport->Preview();
    // The preview is not modal: the run waits while it shows the pages.
    const QPointer<TQRPreparedPages> pages = Composite ? Composite->QRPrinter() : FThReport->QRPrinter();
    // Returning earlier would let the caller start the next repetition, or free the report or
    // composite, while its pages are still on screen.
    while (PreviewShows(pages)) {
        ApplicationProcessMessages();
        // A short sleep between rounds keeps the loop from occupying a processor core while the
        // user reads.
        QThread::msleep(10);
    }
}

void TRepoEdit::runWithRepetitions(int Action)
{
    // With OnNewRepetition the data is loaded once and the handler adjusts it before each pass.
    // Without it each pass reloads the data and ends with AfterReport, so a RepetitionCount of 3
    // means three loads, three prints and three AfterReport calls.
    if (OnNewRepetition)
        CheckData();
    for (int i = 1; i <= RepetitionCount; ++i) {
        // Set before the handler or CheckData runs, so that either can read the number of the
        // current pass, counted from 1.
        Repetition = i;
        if (OnNewRepetition)
            OnNewRepetition(this, i);
        else
            CheckData();
        printOnce(Action, nullptr);
        if (!OnNewRepetition)
            AFterREportProc();
    }
    if (OnNewRepetition && RepetitionCount == 0)
        AFterREportProc();
}

void TRepoEdit::runContinuous(int Action, TQRCompositeReport& Composite)
{
    if (FThReport->Page.Columns != 1) {
        CreateHintW(QStringLiteral("К сожалению, невозможно указать несколько отчетов\rНа странице, если число колонок <>1. :("));
        // The report itself is changed, after the warning, and stays at one column after the run.
        FThReport->Page.Columns = 1;
    }
    // Comes after the column correction, so the composite takes its settings from the corrected
    // report. The title copied next is the one prepareRun set, so that must have run already.
    Composite.TakeSettingsFrom(*FThReport);
    Composite.ReportTitle = FThReport->ReportTitle;
    if (OnNewRepetition)
        CheckData();
    for (int i = 1; i <= RepetitionCount; ++i) {
        Repetition = i;
        if (OnNewRepetition)
            OnNewRepetition(this, i);
        else
            CheckData();
        printOnce(Action, &Composite);
        if (!OnNewRepetition)
            AFterREportProc();
    }
    // With the handler AfterReport comes once at the end: two repetitions give one data load, two
    // handler calls and one AfterReport.
    if (OnNewRepetition)
        AFterREportProc();
}

void TRepoEdit::freeMainWin(bool NeedFree)
{
    if (!NeedFree)
        return;
    if (QObject* main = MainWin())
        main->deleteLater();
}

// ---- runs -------------------------------------------------------------------------------------

int TRepoEdit::DoReportWTDialog(bool NeedFree)
{
    {
        // The block limits the wait cursor to the preparation. The run itself takes all its
        // choices from RepoButton and the Curr fields, which the caller must fill beforehand.
        const TScreenWaitCursor cursor;
        InitRepoEditFolders();
        ReadPreviewStyle(true);
    }
    const int action = RepoButton;
    // Any other action, such as the 0 set for an export, skips the run and goes straight to the
    // clean-up.
    const bool known = action == RepoAction::Print || action == RepoAction::Preview || action == RepoAction::Designer
        || action == RepoAction::PrepareOnly;
    if (known && FThReport) {
        // Must precede RestoreReport, which builds the file name from VariantName.
        VariantName = CurrVariant;
        if (Enabled)
            RestoreReport();
        // Copies and printer are set after the variant is restored, so the caller's choice stands
        // whatever the variant put there. An OnNeedCount handler takes over the number of copies
        // entirely.
        if (action == RepoAction::Print || action == RepoAction::Preview) {
            if (OnNeedCount)
                OnNeedCount(this);
            else
                FThReport->PrinterSettings.Copies = CurrCount;
        }
        setPrinterByName(CurrPrinterName);
        prepareRun();
        if (CurrInOnePaper == 1 && CurrCount > 1 && action != RepoAction::Designer) {
            // The same report is added once per copy: a CurrCount of 3 gives three entries. The
            // composite may live on the stack because a preview run returns only after its window
            // has let go of the pages.
            TQRCompositeReport composite(this);
            for (int i = 0; i < CurrCount; ++i)
                composite.Add(FThReport);
            runContinuous(action, composite);
        } else if (action == RepoAction::Designer) {
            // The data and variables are loaded before the designer opens. AfterReport is called
            // afterwards even if no designer is registered.
            CheckData();
            if (IRepoEditDesigner* designer = Registered<IRepoEditDesigner>())
                designer->Edit(*this);
            else
                CreateHintW(QStringLiteral("Редактор отчетов QuickReport пока недоступен"));
            AFterREportProc();
        } else {
            runWithRepetitions(action);
        }
    }
    ApplicationProcessMessages();
    freeMainWin(NeedFree);
    // This is the requested action, returned even when no report was bound, so it does not tell
    // whether anything was printed.
    return RepoButton;
}

bool TRepoEdit::loadPrintSettings(TStringList& Settings) const
{
    const QString file = RepoEditPrintSettingsFileName(ReportName);
    // The settings file comes first and a copy is used only without it. If neither exists the list
    // is left as it was and the result is false; DoReport ignores the result and relies on its own
    // defaults.
    if (QFileInfo::exists(file)) {
        Settings.LoadFromFile(file);
        return true;
    }
    // The store name must stay identical to the one savePrintSettings builds, or the copy will not
    // be found again.
    const QString copy = RepoEditStoreFolder() + QStringLiteral("ini\\") + ReportName + QStringLiteral(".ini");
    IDBFilesInterface* store = IsDBFile ? GetDBFilesInterface() : nullptr;
    if (store) {
        if (store->DBFileExists(copy)) {
            store->DBFileToStrings(copy, Settings);
            return true;
        }
        return false;
    }
    const QString local = RepoEditFolder() + QStringLiteral("ini/") + ReportName + QStringLiteral(".ini");
    // IsDBFile can still be true here when no store is available; the local copy is not consulted
    // then.
    if (IsDBFile || !QFileInfo::exists(local))
        return false;
    Settings.LoadFromFile(local);
    return true;
}

void TRepoEdit::savePrintSettings(TStringList& Settings) const
{
    const QString file = RepoEditPrintSettingsFileName(ReportName);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Outside the try block on purpose of order: a failure to write the main file reaches the
    // caller, while a failed copy is only logged.
    Settings.SaveToFile(file);
    try {
        IDBFilesInterface* store = IsDBFile ? GetDBFilesInterface() : nullptr;
        if (store) {
            store->DBFileFromStrings(RepoEditStoreFolder() + QStringLiteral("ini\\") + ReportName + QStringLiteral(".ini"),
                                     Settings, QDateTime(), ptZLib);
        } else {
            QDir().mkpath(RepoEditFolder() + QStringLiteral("ini"));
            Settings.SaveToFile(RepoEditFolder() + QStringLiteral("ini/") + ReportName + QStringLiteral(".ini"));
        }
    } catch (const std::exception& e) {
        // The copy is a convenience; the settings file itself is written.
        qWarning("%s", qUtf8Printable(ExceptionMessage(e)));
    }
}

int TRepoEdit::DoReport(bool NeedFree)
{
    auto dialog = std::make_unique<TVarConfirmForm>();
    TStringList settings;
    {
        const TScreenWaitCursor cursor;
        InitRepoEditFolders();
        // Nothing is written back yet; WritePreviewStyle does that once the dialog has closed.
        ReadPreviewStyle(false);
        dialog->thRep = FThReport;
        dialog->VariantFileName = [this](const QString& Variant) {
            return RepoEditVariantFileName(ReportName, Variant, false);
        };
        loadPrintSettings(settings);

        FillPrinterList(dialog->ListPrinters);
        // The caller's printer wins, then the saved one, then the default entry.
        QString printer = CurrPrinterName;
        if (printer.isEmpty())
            printer = settings.Values(QStringLiteral("PrinterNAME"));
        if (printer.isEmpty())
            printer = DefaultPrinter;
        // A saved printer that no longer exists is not found (-1), and the first entry is selected
        // instead.
        dialog->ListPrinters->setCurrentIndex(qMax(0, dialog->ListPrinters->findText(printer)));

        QString variant = CurrVariant;
        if (variant.isEmpty() && !settings.Values(QStringLiteral("LastVARName")).isEmpty())
            variant = GetVariantProc(settings.Values(QStringLiteral("LastVARName")));
        // A caller's count of at least 1 wins. With CurrCount 0 and a saved "3" the dialog shows
        // 3; a saved value below 1 becomes 1.
        int copies = CurrCount >= 1 ? CurrCount : RepoEditStrToInt(settings.Values(QStringLiteral("Copyes")));
        dialog->SpinEditCount->setValue(copies >= 1 ? copies : 1);
        // CurrInOnePaper has three states: 1 is on, 0 is off, and a negative value means not
        // given, which lets the saved setting decide.
        dialog->CheckInOnePaper->setChecked(CurrInOnePaper >= 0 ? CurrInOnePaper == 1
                                                                 : RepoEditStrToBool(settings.Values(QStringLiteral("InOnePaper"))));

        dialog->AddVariant(DefaultQRVariant());
        const QStringList files = QDir(RepoEditFolder()).entryList({QStringLiteral("*.qrsa")}, QDir::Files);
        for (const QString& f : files) {
            // The bracket is part of the prefix so that report Sales does not pick up the variants
            // of SalesYear.
            if (f.startsWith(ReportName + u'[', Qt::CaseInsensitive))
                dialog->AddVariant(ParseRepoFileName(f).Variant);
        }
        QTreeWidget* tree = dialog->EditCurrentVariant;
        // The first variant is the fallback selection; the loop below moves it only when the
        // wanted name is really in the tree.
        if (tree->topLevelItemCount() > 0)
            dialog->Select(tree->topLevelItem(0));
        for (int i = 0; i < tree->topLevelItemCount() && !variant.isEmpty(); ++i) {
            if (tree->topLevelItem(i)->text(0) == variant)
                dialog->Select(tree->topLevelItem(i));
        }
    }

    int result = 0;
    // A preset action skips the dialog, but the controls filled above still supply the printer,
    // copies and variant. PrepareOnly is not among the presets, so it brings the dialog up.
    switch (RepoButton) {
    case RepoAction::Print:
    case RepoAction::Preview:
    case RepoAction::Designer:
    case RepoAction::Cancel:
        result = RepoButton;
        break;
    default:
        switch (ShowModal(dialog.get())) {
        case VarCommand::Print:
            result = RepoAction::Print;
            break;
        case VarCommand::Preview:
            result = RepoAction::Preview;
            break;
        case VarCommand::Editor:
            result = RepoAction::Designer;
            break;
        default:
            // Closing the dialog in any way other than its three commands counts as a cancel.
            result = RepoAction::Cancel;
            break;
        }
        break;
    }
    // Copied out now because the dialog may be freed before the run.
    const QString printer = dialog->ListPrinters->currentText();
    WritePreviewStyle();

    // The test relies on Print, Preview and Designer being numbered in that order.
    if (result >= RepoAction::Print && result <= RepoAction::Designer && FThReport) {
        QTreeWidgetItem* node = dialog->Selected();
        if (!node && dialog->EditCurrentVariant->topLevelItemCount() > 0)
            node = dialog->EditCurrentVariant->topLevelItem(0);
        VariantName = node ? node->text(0) : QString();
        // The choices are saved before the variant is restored and the report run, so they are
        // remembered even if a later step fails.
        settings.SetValues(QStringLiteral("Copyes"), QString::number(dialog->GetCount()));
        settings.SetValues(QStringLiteral("LastVARName"), VariantName);
        settings.SetValues(QStringLiteral("InOnePaper"), dialog->CheckInOnePaper->isChecked() ? QStringLiteral("1")
                                                                                              : QStringLiteral("0"));
        settings.SetValues(QStringLiteral("printername"), printer);
        savePrintSettings(settings);
        if (Enabled)
            RestoreReport();

        const bool continuous = dialog->CheckInOnePaper->isChecked();
        const int count = dialog->GetCount();
        if (result != RepoAction::Designer) {
            if (OnNeedCount)
                OnNeedCount(this);
            else
                FThReport->PrinterSettings.Copies = continuous ? 1 : count;
            setPrinterByName(printer);
            prepareRun();
        }
        if (continuous && count > 1 && result != RepoAction::Designer) {
            // The composite belongs to the dialog, so on this path the dialog must stay alive
            // until the run is over.
            dialog->QRCompositeReportAddReports();
            runContinuous(result, *dialog->QRCompositeReport);
        } else {
            // An ordinary run no longer needs the dialog; the values used from here on are already
            // in locals.
            dialog.reset();
            if (result == RepoAction::Designer) {
                CheckData();
                if (IRepoEditDesigner* designer = Registered<IRepoEditDesigner>())
                    designer->Edit(*this);
                else
                    CreateHintW(QStringLiteral("Редактор отчетов QuickReport пока недоступен"));
                AFterREportProc();
            } else {
                runWithRepetitions(result);
            }
        }
    }
    ApplicationProcessMessages();
    dialog.reset();
    freeMainWin(NeedFree);
    return result;
}

// ---- the manager's runner ---------------------------------------------------------------------

std::unique_ptr<QObject> ReadQRFormTemplate(const TRepoManager& Manager, bool InStore)
{
    // A null result means there is no template and lets the caller fall back to an empty report. A
    // template file that exists but cannot be opened raises an exception instead.
    const QString name = Manager.GetReportFileName(TReportTypes::rtQRTMPL, QString(), true, InStore);
    QByteArray text;
    if (InStore) {
        IDBFilesInterface* store = GetDBFilesInterface();
        if (!store || !store->DBFileExists(name))
            return nullptr;
        // The buffer writes straight into text, so nothing needs copying after the store has
        // filled it.
        QBuffer buffer(&text);
        buffer.open(QIODevice::WriteOnly);
        store->DBFileToStream(name, buffer);
    } else {
        QFile file(name);
        if (!file.exists())
            return nullptr;
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удалось открыть шаблон формы ") + name + QStringLiteral(": ") + file.errorString());
        // One byte beyond the limit is read so that an oversized file still arrives longer than
        // allowed, not cut to a length that looks acceptable.
        text = file.read(QRFormTextMaxSize + 1);
    }
    return ReadQRFormText(text);
}

// Turns a manager's run request into a dialogless run: it obtains a form, finds or adds a
// TRepoEdit on it, copies the request into that component's fields and starts it.
struct TRepoEditRunnerRegistration::Impl : IReportRunner
{
    void Run(const TReportRunRequest& Request) override
    {
        TRepoManager* manager = Request.Manager;
        if (!manager)
            return;
        // Owns the form for the whole run, and through it the report and any runner added below;
        // all of them go when Run returns.
        std::unique_ptr<QObject> form;
        if (!manager->QRFormClass.isEmpty())
            form.reset(QRFormClass::Create(manager->QRFormClass));
        // Without a compiled print form: the form template of the report, else an empty report.
        bool fromTemplate = false;
        if (!form) {
            // A file name that is not an absolute path is taken to mean the store, so the template
            // is looked for there as well.
            form = ReadQRFormTemplate(*manager, !QDir::isAbsolutePath(Request.FileName));
            fromTemplate = form != nullptr;
        }
        if (!form) {
            auto report = std::make_unique<TQuickRep>();
            report->setObjectName(QStringLiteral("QuickRep"));
            form = std::move(report);
        }
        TRepoEdit* runner = form->findChild<TRepoEdit*>();
        if (!runner) {
            // The temporary runner is a child of the form and needs no separate deletion. Loaded
            // is called by hand to bind it to the report.
            runner = new TRepoEdit(form.get());
            runner->setObjectName(QStringLiteral("TempRepoEdit"));
            runner->Loaded();
        }
        // A runner that came with the form may not have been bound yet.
        if (!runner->ThReport())
            runner->Loaded();
        // The manager's data set replaces the report's own, except when the form came from a
        // template and QRFormClassReplaceDataset is set.
        if (TQuickRep* rep = runner->ThReport();
            rep && manager->DataSet() && !(fromTemplate && manager->QRFormClassReplaceDataset))
            rep->DataSet = manager->DataSet();
        runner->OnNeedData = manager->OnNeedData;
        runner->AfterReport = manager->AfterReport;
        runner->AfterPrint = manager->AfterPrint;
        // This name is the base for variant and settings files. Without a form class, GroupName
        // "G" and AdvancedName "_A" give "G_A".
        runner->ReportName = (manager->QRFormClass.isEmpty() ? manager->GroupName : manager->QRFormClass)
            + manager->AdvancedName;
        // The list is shared, not copied, so the manager must outlive the run.
        runner->VarList = &manager->VarList();
        runner->IsDBFile = Request.IsDBFile;
        runner->CurrVariant = Request.Variant;
        runner->CurrPrinterIndex = Request.PrinterIndex;
        runner->CurrPrinterName = Request.PrinterName;
        runner->CurrCount = Request.Copies;
        runner->CurrInOnePaper = Request.InOnePaper ? 1 : 0;
        switch (Request.Action) {
        case TReportAction::Print:
            runner->RepoButton = RepoAction::Print;
            break;
        case TReportAction::Preview:
            runner->RepoButton = RepoAction::Preview;
            break;
        case TReportAction::Design:
            runner->RepoButton = RepoAction::Designer;
            break;
        case TReportAction::Convert:
            runner->RepoButton = RepoAction::PrepareOnly;
            break;
        case TReportAction::Export:
            runner->RepoButton = 0;
            break;
        }
        // The form belongs to the unique_ptr above, so the runner is told not to free it.
        runner->DoReportWTDialog(false);
    }
};

TRepoEditRunnerRegistration::TRepoEditRunnerRegistration() : m_impl(new Impl)
{
    // From here until the destructor, rtQR reports are registered to this runner.
    m_registration = new TReportRunnerRegistration(TReportTypes::rtQR, m_impl);
}

TRepoEditRunnerRegistration::~TRepoEditRunnerRegistration()
{
    // The registration goes first because it refers to the runner deleted next.
    delete m_registration;
    delete m_impl;
}
