// The small dialogs of the organisations list's automation menu, each on the current
// organisation of the element: print packs, the export of requests, and the shipping limits.
#ifndef REFBOOKS_R7REFORGSUNITDIALOGS_H
#define REFBOOKS_R7REFORGSUNITDIALOGS_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class tr7RefElementOrgs;

// "Параметры пакетной печати": the incoming and outgoing print pack of the organisation.
class TOrgsPrintPackForm : public QDialog
{
    Q_OBJECT
public:
    TOrgsPrintPackForm(tr7RefElementOrgs& Element, QWidget* AOwner = nullptr);

    // Writes the kinds whose choice changed.
    void Save();

    QComboBox* EditIn = nullptr;
    QComboBox* EditOut = nullptr;

private:
    tr7RefElementOrgs& FElement;
    qint64 FOldIn = 0;
    qint64 FOldOut = 0;
};

// "Параметры экспорта заявки данному поставщику": script, report variant and e-mail of requests.
class TOrgsExportPreqForm : public QDialog
{
    Q_OBJECT
public:
    TOrgsExportPreqForm(tr7RefElementOrgs& Element, QWidget* AOwner = nullptr);

    // Stores the three values (empty as Null) through the element.
    void Save();

    QLineEdit* EditFileName = nullptr;
    QLineEdit* EditReportName = nullptr;
    QLineEdit* EditEmail = nullptr;

private:
    tr7RefElementOrgs& FElement;
};

// "Ограничения отгрузки ...": whether new outgoing documents to the organisation are allowed
// (FilterShippingBlocked), or, for a source of finance, the codes of outgoing reasons under
// which its goods must not be shipped (FilterFinanceOsn).
class TOrgsShippingForm : public QDialog
{
    Q_OBJECT
public:
    enum class TKind { Organisation, SourceFinance };
    TOrgsShippingForm(TKind Kind, qint64 ID_ORG, QWidget* AOwner = nullptr);

    void Save();

    QCheckBox* CheckAllowed = nullptr;  // TKind::Organisation
    QLineEdit* EditReasons = nullptr;   // TKind::SourceFinance

private:
    TKind FKind;
    qint64 FID = 0;
};

#endif // REFBOOKS_R7REFORGSUNITDIALOGS_H
