/*
 * Turns report files into readable captions and lets the user choose one of them.
 * RepoVariantCaptions collects names from the database file store and the local report folder and
 * passes each through RepoVariantCaption. The form works on captions alone: SetVariants takes
 * them, and Chosen returns a caption, not a file name.
 */
#include "invoices_in/GetRepoVarNameUnit.h"

#include "core/TStringList.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/DialogButtons.h"
#include "reports/RepoManagerUnit.h"
#include "services/kmFiles.h"

#include <QListWidget>
#include <QVBoxLayout>

QString RepoVariantCaption(const QString& FileName)
{
    QString prefix;
    // An extension of another type gets no prefix, only the variant name.
    switch (ReportTypeFromExt(ExtractFileExt(FileName))) {
    case TReportTypes::rtQR:
        prefix = QStringLiteral("QR: ");
        break;
    case TReportTypes::rtFR:
        prefix = QStringLiteral("FR: ");
        break;
    case TReportTypes::rtXLS:
        prefix = QStringLiteral("XLS: ");
        break;
    default:
        break;
    }
    return prefix + ExtractVariantName(FileName);
}

QStringList RepoVariantCaptions(const QString& Mask)
{
    QStringList captions;
    // Empty parts are skipped, so "a;;b;" gives just two patterns, a and b.
    const QStringList patterns = Mask.split(u';', Qt::SkipEmptyParts);
    // Without a file store only the local reports are listed. Equal captions from both places are
    // not merged.
    if (IDBFilesInterface* store = GetDBFilesInterface()) {
        for (const QString& pattern : patterns) {
            TStringList names;
            store->DBFileList(RepoEditStoreFolder() + pattern, names);
            for (int i = 0; i < names.Count(); ++i)
                captions << RepoVariantCaption(store->DBFileExtractFileName(names[i]));
        }
    }
    for (const QString& pattern : patterns) {
        TStringList names;
        GetFileList(GetLocalReportsDir(), &names, pattern);
        for (int i = 0; i < names.Count(); ++i)
            captions << RepoVariantCaption(names[i]);
    }
    return captions;
}

TGetRepoVarNameForm::TGetRepoVarNameForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("GetRepoVarNameForm"));
    setWindowTitle(QStringLiteral("Выберите отчет"));
    auto* layout = new QVBoxLayout(this);
    ListVariants = new QListWidget(this);
    ListVariants->setObjectName(QStringLiteral("ListVariants"));
    layout->addWidget(ListVariants);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel, QStringLiteral("Выбрать"));
    // accept is virtual, so a double click runs the override below with its check.
    connect(ListVariants, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TGetRepoVarNameForm::SetVariants(const QStringList& Captions, const QString& Current)
{
    ListVariants->clear();
    ListVariants->addItems(Captions);
    const QList<QListWidgetItem*> found = ListVariants->findItems(Current, Qt::MatchExactly);
    // An empty Current, or one no longer in the list, leaves no row current, so the user has to
    // pick one before accepting.
    if (!Current.isEmpty() && !found.isEmpty())
        ListVariants->setCurrentItem(found.first());
    else
        ListVariants->setCurrentRow(-1);
}

QString TGetRepoVarNameForm::Chosen() const
{
    const QListWidgetItem* item = ListVariants->currentItem();
    // A list can keep a current item after its selection is cleared, so being current alone
    // doesn't count as chosen.
    return item && item->isSelected() ? item->text() : QString();
}

void TGetRepoVarNameForm::accept()
{
    if (Chosen().isEmpty()) {
        CreateHintW(QStringLiteral("Необходимо выбрать вариант из списка"));
        return;
    }
    QDialog::accept();
}
