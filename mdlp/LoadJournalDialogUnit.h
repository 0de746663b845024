// The parameters of a reload of an MDLP journal: the parameters of the documents only, or every
// document read again whole.
#ifndef MDLP_LOADJOURNALDIALOGUNIT_H
#define MDLP_LOADJOURNALDIALOGUNIT_H

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TLoadJournalDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLoadJournalDialogForm(QWidget* Parent = nullptr);

    QRadioButton* CheckAll = nullptr;
    QRadioButton* CheckAllWithReloadDocs = nullptr;
    QLabel* LabelNote = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
};

#endif // MDLP_LOADJOURNALDIALOGUNIT_H
