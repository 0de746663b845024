// The picker of a table saver's column variant: the default variant or a named one (the save
// button lets the user type a new name).
#ifndef GUI_KMTABLESAVERREADVARCOLUMNSUNIT_H
#define GUI_KMTABLESAVERREADVARCOLUMNSUNIT_H

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class TTableSaverReadVarColumnsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTableSaverReadVarColumnsForm(QWidget* AOwner = nullptr);

    // The default item "{По умолчанию}", then the named variants of DefaultFileName; the first
    // item selected.
    void CheckList(const QString& DefaultFileName);
    // The file of the chosen item: DefaultFileName for the default item, else its folder, its name
    // without extension, ".", the typed name and its extension.
    QString Result() const;

    QLabel* LabVAR = nullptr;
    QComboBox* EditVar = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BtnCancel = nullptr;
    QFrame* Bevel1 = nullptr;

private:
    QString FName;
};

// The text of the default item.
QString TableSaverDefaultVariantText();

#endif // GUI_KMTABLESAVERREADVARCOLUMNSUNIT_H
