// "Проверка марки в ГИС МТ": one or more marking codes asked by hand through the online hosts, the
// offline module or the register's ESM module; the raw answer in a log and every parameter of the
// answer, explained, in a table. Nothing is stored. One window for the program.
#ifndef MARKING_GISMTMARKQUERY_H
#define MARKING_GISMTMARKQUERY_H

#include "gui/Forms.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class TClientDataSet;
class TkmBarCodeScanerReceiver;
class TkmComboEdit;
class TkmDBGrid;

class TGisMTQueryMarkForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGisMTQueryMarkForm(QWidget* Owner = nullptr);
    ~TGisMTQueryMarkForm() override;

    QComboBox* EditMethod = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditValue = nullptr;
    QLineEdit* EditEncodeSymbols = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnClear = nullptr;
    TClientDataSet* CDS = nullptr;
    TkmDBGrid* Grid = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QSplitter* SplitterBottom = nullptr;
    TkmBarCodeScanerReceiver* ScanerReceiver = nullptr;

    // The query of BtnOpen; failures end as a log line.
    void BtnOpenClick();
    // A scan: the code joins EditValue after "|" and the query runs.
    void ScanCode(const QString& Code);
    // The organisation chosen in EditOrg (0 when none).
    qint64 OrgID() const;
    void SetOrgID(qint64 Value);

    // The rows of one code of an answer (entries "name=value"), offline or online/ESM form.
    static void AddMarkRows(TClientDataSet* CDS, const QStringList& Answer, int Index);

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Opens the window (an open one comes forward), selects ID_ORG when not 0, puts Mark in and asks.
TGisMTQueryMarkForm* ShowGisMTQueryMark(const QString& Mark, qint64 ID_ORG);

// Registers the window's class for the program's lifetime.
class TGisMTQueryMarkRegistration
{
public:
    TGisMTQueryMarkRegistration();
    ~TGisMTQueryMarkRegistration();
    TGisMTQueryMarkRegistration(const TGisMTQueryMarkRegistration&) = delete;
    TGisMTQueryMarkRegistration& operator=(const TGisMTQueryMarkRegistration&) = delete;
};

#endif // MARKING_GISMTMARKQUERY_H
