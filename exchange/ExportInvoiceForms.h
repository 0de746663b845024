// The two parameter windows that export one invoice as a package (the family's layout and the
// accounting program's), and the wrapper objects that own a hidden window each.
#ifndef EXCHANGE_EXPORTINVOICEFORMS_H
#define EXCHANGE_EXPORTINVOICEFORMS_H

#include "exchange/FamilyPacket.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class TClientDataSet;
class TDM;
class TMyDBIniFile;

class TExportNaklForm : public QDialog
{
    Q_OBJECT
public:
    ~TExportNaklForm() override;

    void SetCurrentInvoice(qint64 pID, bool IsInputDoc);
    QString MakeFiles();
    void DoExport();
    void SendMail(const QString& pattachfile);
    void CheckEdits();

    bool NeedConnect = true;
    bool RestoreCurrClientIni = true;
    const TInvoiceExportState& State() const { return FState; }

    QRadioButton* CheckInDIR = nullptr;
    QLineEdit* EditDir = nullptr;
    QRadioButton* CHECKInMail = nullptr;
    QToolButton* MailEditBtn = nullptr;
    QRadioButton* CheckInMailProcessor = nullptr;
    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditTheme = nullptr;
    QPlainTextEdit* EditBody = nullptr;
    QComboBox* EditFileType = nullptr;   // family window only
    QComboBox* EditLD = nullptr;
    QCheckBox* CheckUseZip = nullptr;
    QCheckBox* CheckUseNumberAsFilename = nullptr;   // accounting window only
    QCheckBox* CheckAddHeader = nullptr;

    // -1 when no destination is checked.
    int OutputVariant() const;
    void SetOutputVariant(int Value);

protected:
    TExportNaklForm(TDM& Dm, bool Accounting, QWidget* Parent);

private:
    void BuildControls();
    void ReadGlobalSettings();
    void WriteSettings();
    void EditFileTypeChange();
    TPacketOptions Options() const;
    QString SectionName() const;
    void DeliverToMailProcessor(const QString& Files);
    // The package's zip beside the files MakeFiles gave, when there is one.
    void DeletePackageZip(const QString& Files) const;

    TDM& FDM;
    bool FAccounting;
    std::unique_ptr<TMyDBIniFile> FIni;
    TInvoiceExportState FState;
    std::unique_ptr<TClientDataSet> thData;
    QString FThemeAdded;   // what the last SetCurrentInvoice appended to the subject
    QList<QLabel*> FMailLabels;
    QLabel* LabLD = nullptr;
};

class TExportNaklToOstForm : public TExportNaklForm
{
    Q_OBJECT
public:
    explicit TExportNaklToOstForm(TDM& Dm, QWidget* Parent = nullptr) : TExportNaklForm(Dm, false, Parent) {}
};

class TExportNaklTo1CForm : public TExportNaklForm
{
    Q_OBJECT
public:
    explicit TExportNaklTo1CForm(TDM& Dm, QWidget* Parent = nullptr) : TExportNaklForm(Dm, true, Parent) {}
};

#endif // EXCHANGE_EXPORTINVOICEFORMS_H
