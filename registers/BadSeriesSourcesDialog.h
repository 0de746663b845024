// The choice of the source of a rejected-series list ("Выбор типа загрузки реестра"), remembered in
// TImportBadSeriesTypesForm/STDTYPE1.
#ifndef REGISTERS_BADSERIESSOURCESDIALOG_H
#define REGISTERS_BADSERIESSOURCESDIALOG_H

#include <QDialog>

class QRadioButton;

class TImportBadSeriesTypesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportBadSeriesTypesForm(QWidget* Owner = nullptr);
    // Stores the checked source, -1 when none.
    ~TImportBadSeriesTypesForm() override;

    // 0 the file, 1 Farmnet, 2 MedZakaz, 3 the regulator; -1 none.
    int Checked() const;

    QRadioButton* CheckOther = nullptr;
    QRadioButton* CheckFromFarmNet = nullptr;
    QRadioButton* CheckFromMedZakaz = nullptr;
    QRadioButton* CheckFromRoszdravnadzor = nullptr;
};

#endif // REGISTERS_BADSERIESSOURCESDIALOG_H
