// The criteria dialog of the regulator's search of rejected series.
#ifndef REGISTERS_BADSERIESWEBDIALOG_H
#define REGISTERS_BADSERIESWEBDIALOG_H

#include <QDialog>

class QDateEdit;
class QLineEdit;
struct TBadSeriesWebCriteria;

class TImportBSParamsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportBSParamsForm(QWidget* Owner = nullptr);

    void SetCriteria(const TBadSeriesWebCriteria& Criteria);
    TBadSeriesWebCriteria Criteria() const;

    QLineEdit* EditLetter = nullptr;
    QDateEdit* EditDAteFrom = nullptr;
    QDateEdit* EditDateTo = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditSeria = nullptr;
    QLineEdit* EditProducer = nullptr;
    QLineEdit* EditCountry = nullptr;
};

// Shows the dialog filled from Criteria, its start date the one accepted last time when there is
// one; on OK stores the start date and gives the dialog's criteria back. False on cancel.
bool AskBadSeriesWebCriteria(TBadSeriesWebCriteria& Criteria);

#endif // REGISTERS_BADSERIESWEBDIALOG_H
