// The import-type dialog of the price register ("Выбор типа загрузки реестра цен") and the runs it
// starts: a user's PascalScript file, or the register from the regulator's site (or a file).
#ifndef REGISTERS_REGISTRYPRICESIMPORTDIALOG_H
#define REGISTERS_REGISTRYPRICESIMPORTDIALOG_H

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace ProducerReestr {

class TImportRegistryTypesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportRegistryTypesForm(QWidget* Owner = nullptr);
    ~TImportRegistryTypesForm() override;

    // 0 script, 1 other file, 2 Farmnet, 3 MedZakaz, 4 the regulator's site; -1 none.
    int StdType() const;
    void SetStdType(int Value);

    QRadioButton* CheckStandard = nullptr;
    QRadioButton* CheckOther = nullptr;
    QRadioButton* CheckFromFarmNet = nullptr;
    QRadioButton* CheckFromMedzakaz = nullptr;
    QRadioButton* CheckFromRosminzdrav = nullptr;
    QLineEdit* EditScriptName = nullptr;
};

// Shows the dialog and runs the chosen import; true after a successful import from the site or
// a file. Needs "REF:PRODUCERREESTR:Импорт".
bool ImportRegistryDialog(QWidget* Owner = nullptr);

// Runs the script file; errors shown as an error notice. False when it did not run to its end.
bool RunRegistryImportScript(const QString& FileName);

} // namespace ProducerReestr

#endif // REGISTERS_REGISTRYPRICESIMPORTDIALOG_H
