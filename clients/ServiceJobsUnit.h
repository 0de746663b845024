// The services book: element over SERVICE_JOBS with its weekly templates SERVICE_JOB_TMPL as detail,
// and the edit forms of a service and of a template.
#ifndef CLIENTS_SERVICEJOBSUNIT_H
#define CLIENTS_SERVICEJOBSUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class TkmComboEdit;

// Holds no state of its own: the values pass between the current row and the dialog at each call.
// Methods ending in Detail serve the templates, the others the services.
class tr7RefElementServiceJobs : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets Qt's meta-object system construct the class at run time, so the signature
    // matters to callers the compiler doesn't check.
    Q_INVOKABLE explicit tr7RefElementServiceJobs(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("SERVICE_JOBS"); }
    QString TableNameDetail() override { return QStringLiteral("SERVICE_JOB_TMPL"); }
    QString SQLText() override;
    QString SQLTextDetail() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefEditFormClass GetEditFormClassDetail() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    void OnGetValuesDetail(QDialog* Form, bool IsInserting) override;
    void OnSetValuesDetail(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

// The fields are public because the element fills and reads them directly; the dialog itself
// converts nothing.
class TEditServiceJobsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditServiceJobsForm(QWidget* Owner = nullptr);
    QLineEdit* EditName = nullptr;
    TkmComboEdit* EditID_PERFORMER = nullptr;
    TkmComboEdit* EditServiceJobType = nullptr;
    QDateEdit* EditDateCreated = nullptr;
    QDateEdit* EditDateClosed = nullptr;
    QLineEdit* EditPrice = nullptr;
    QLineEdit* EditPriceMin = nullptr;
    // Shown and stored as a negative percentage; the sign typed doesn't matter.
    QLineEdit* EditMaxDiscount = nullptr;
    QCheckBox* CheckIsPersonal = nullptr;
    // Going by the labels, this is the performer's pay per participant, while the next two are the
    // pay per service and the percentage of the sum.
    QLineEdit* EditPerformerPrice = nullptr;
    QLineEdit* EditPerformerSummary = nullptr;
    QLineEdit* EditPerformerPercent = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

// Edits one weekly template. Each time has a box beside it, because a QTimeEdit can't be empty.
class TEditServiceJobTmplForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditServiceJobTmplForm(QWidget* Owner = nullptr);
    // The index equals WEEK_DAY: 0 for none, 1 Monday to 7 Sunday.
    QComboBox* EditWEEKDAY = nullptr;
    QCheckBox* CheckStartTime = nullptr;
    QTimeEdit* EditStartTime = nullptr;
    QCheckBox* CheckEndTime = nullptr;
    QTimeEdit* EditEndTime = nullptr;
    // In minutes; 0 means not given.
    QSpinBox* EditDuration = nullptr;
    TkmComboEdit* EditID_PERFORMER = nullptr;
    TkmComboEdit* EditID_ORG = nullptr;
    QCheckBox* CheckAutoJournal = nullptr;
};

// A number typed in a line edit ("," or "."); Null when the edit is empty.
QVariant ServiceJobNumberValue(const QLineEdit* Edit);

#endif // CLIENTS_SERVICEJOBSUNIT_H
