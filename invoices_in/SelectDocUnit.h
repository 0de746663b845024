// The register picker of stored documents ("Реестр документов"): the incoming or outgoing invoices,
// or the incoming or outgoing cash orders, of a period, of the chosen storage or of all, with the
// picker standing on the document it was opened from. The number button of both invoice headers
// opens it.
#ifndef INVOICES_IN_SELECTDOCUNIT_H
#define INVOICES_IN_SELECTDOCUNIT_H

#include "datamodule/DBMainUnitNumbering.h"

#include <QDate>
#include <QDialog>

class QAction;
class QDateEdit;
class QPushButton;
class QRadioButton;
class TClientDataSet;
class TDM;
class TkmDBGrid;

class TSelectDocForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectDocForm(TDM& Dm, QWidget* Parent = nullptr);

    // The kind of documents listed, with the window's caption; the query is not run.
    void SetDocumentType(TDocumentType Value);
    TDocumentType DocumentType() const { return FDocumentType; }
    // The document to stand on (0: the first row) and the storage of "Выбранный склад" (0: none).
    qint64 FCurrID = 0;
    qint64 FCurrStorage = 0;
    // The register's query for the kind, with the storage filter when one is given; empty for a
    // kind the picker does not list. Parameters dt1, dt2 (and id_storage).
    static QString RegisterSQL(TDocumentType Type, bool ByStorage);

    // "Открыть /обновить": the list of the period, standing on FCurrID when it is there.
    void ActionOpenExecute();
    // The chosen document's id, 0 when the list is closed or empty.
    qint64 CurrentID() const;
    bool IsOpen() const;
    bool IsEmpty() const;

    QDateEdit* MinDateEdit = nullptr;
    QDateEdit* MaxDateEdit = nullptr;
    QRadioButton* CheckCurrStorage = nullptr;
    QRadioButton* CheckAllStorages = nullptr;
    QAction* ActionOpen = nullptr;
    TkmDBGrid* ThisGrid = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;

private:
    TDM* FDM;
    TDocumentType FDocumentType = dtInInvoice;
    TClientDataSet* ThisQuery = nullptr;
};

// Shows the picker on Dm modally until the user cancels (0) or chooses a document: its id. The period
// runs from three days back (or from MinDate when earlier) to today.
qint64 SelectDocumentID(TDM& Dm, TDocumentType DocumentType, qint64 CurrentID, const QDate& MinDate, qint64 StorageID);

#endif // INVOICES_IN_SELECTDOCUNIT_H
