// Small dialogs of the report windows: the name of a new variant, and the name of a new Excel
// report.
#ifndef REPORTS_REPODIALOGSUNIT_H
#define REPORTS_REPODIALOGSUNIT_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TSaveDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSaveDialogForm(QWidget* Parent = nullptr);

    QLineEdit* EditName = nullptr;
    QCheckBox* CheckUseCompression = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

class TGetXLSRepoNameDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetXLSRepoNameDialogForm(QWidget* Parent = nullptr);

    QLineEdit* EditName = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// Asks until a non-empty name is confirmed; "" when cancelled.
QString GetXLSRepoName();

#endif // REPORTS_REPODIALOGSUNIT_H
