// "Параметры взаимодействия с интернет-заявками ": a supplier's four internet-order parameters
// (TEPreqEngine), opened from the organisations book's menu.
#ifndef PRICES_PARAMSEPREQUNIT_H
#define PRICES_PARAMSEPREQUNIT_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;

class TParamsEPreqForm : public QDialog
{
    Q_OBJECT
public:
    explicit TParamsEPreqForm(QWidget* Owner = nullptr);

    // Reads the supplier's values into the controls, and writes all four back.
    void LoadParams(qint64 ID_ORG);
    void SaveParams(qint64 ID_ORG);

    QLineEdit* EditScriptName = nullptr;
    QLineEdit* EditDocReasons = nullptr;
    QDateEdit* EditFirstDate = nullptr;
    QCheckBox* CheckAutoExportInCash = nullptr;
};

// Shows the dialog for the supplier; true when its values were written.
bool ShowParamsEPreq(qint64 ID_ORG, QWidget* Owner = nullptr);

// The organisations book opens the dialog by this window class: given the organisation's id it
// shows the dialog and goes.
class TEPreqOrgParamsForm : public TForm, public IInterfaceID
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceID)
public:
    Q_INVOKABLE explicit TEPreqOrgParamsForm(QWidget* Owner = nullptr);
    void SetActiveID(qint64 ID) override;
    qint64 GetActiveID() override { return FID; }

private:
    qint64 FID = 0;
};

#endif // PRICES_PARAMSEPREQUNIT_H
