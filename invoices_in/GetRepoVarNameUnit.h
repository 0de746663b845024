// The chooser of a report variant for a print packet's row ("Выберите отчет"): the variants of a
// mask of file patterns, from the database file store's folder "RepoEdit\" and the local report
// folder, as captions with their engine's prefix ("QR: ", "FR: ", "XLS: ").
#ifndef INVOICES_IN_GETREPOVARNAMEUNIT_H
#define INVOICES_IN_GETREPOVARNAMEUNIT_H

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// The caption of a variant file: the prefix of its extension and the name between its brackets.
QString RepoVariantCaption(const QString& FileName);
// The captions of the files of Mask ("pattern;pattern"): the store's first, then the local ones.
QStringList RepoVariantCaptions(const QString& Mask);

class TGetRepoVarNameForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetRepoVarNameForm(QWidget* Parent = nullptr);
    // Fills the list and preselects Current.
    void SetVariants(const QStringList& Captions, const QString& Current);
    QString Chosen() const;
    // Refused with a notice while nothing is chosen.
    void accept() override;

    QListWidget* ListVariants = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // INVOICES_IN_GETREPOVARNAMEUNIT_H
