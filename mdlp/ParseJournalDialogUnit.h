// The parameters of a run over the journal documents: only the rows not processed yet or all of
// them again, and the date from which they are taken (empty: every date).
#ifndef MDLP_PARSEJOURNALDIALOGUNIT_H
#define MDLP_PARSEJOURNALDIALOGUNIT_H

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

class TParseJournalDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TParseJournalDialogForm(QWidget* Parent = nullptr);

    QRadioButton* CheckOnlyNew = nullptr;
    QRadioButton* CheckAll = nullptr;
    QDateEdit* EditDAteStart = nullptr;
    QLabel* LabelDateStart = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // The date field; an invalid date when it is empty.
    QDate DateStart() const;
    void SetDateStart(const QDate& Value);

protected:
    TParseJournalDialogForm(const QString& Caption, const QString& OnlyNew, const QString& All, QWidget* Parent);
};

#endif // MDLP_PARSEJOURNALDIALOGUNIT_H
