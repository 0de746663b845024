/*
 * Builds two small windows entirely in code: a modal choice among radio buttons and a non-modal
 * journal list. The journal is held to one window through a shared guarded pointer, which the
 * constructor fills. ShowSaveJournal makes a window only while that pointer is null, then hands
 * the document's id to SetID, which reloads the list and brings the window forward. Closing the
 * window deletes it, so the next request builds a new one.
 */
#include "import/ImportRegisterFormDialogs.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/FbQuery.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// QPointer turns null by itself when the window is destroyed, so the destructor has nothing to
// reset and callers can test the pointer directly.
QPointer<TShowSaveJournalForm>& saveJournalInstance()
{
    static QPointer<TShowSaveJournalForm> form;
    return form;
}

} // namespace

int SelectRowsChoice(const QString& Text, const QStringList& Items, int Default)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("SelectRowsForm"));
    dialog.setWindowTitle(QStringLiteral("Выбор варианта:"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(Text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* group = new QButtonGroup(&dialog);
    for (int i = 0; i < Items.size(); ++i) {
        auto* radio = new QRadioButton(Items[i], &dialog);
        // The index doubles as the button's id in the group, so checkedId() gives the chosen item.
        // With a Default outside the list, such as -1, nothing starts checked, and accepting then
        // returns -1, the same as cancelling.
        radio->setChecked(i == Default);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return -1;
    return group->checkedId();
}

TShowSaveJournalForm::TShowSaveJournalForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ShowSaveJournalForm"));
    SetCaption(QStringLiteral("Журнал автоматической генерации накладных"));
    // The object frees itself on close, so a pointer from Instance() must not be kept past that
    // moment.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(700, 350);
    auto* layout = new QVBoxLayout(this);
    List = new QTableWidget(0, 2, this);
    List->setHorizontalHeaderLabels({QStringLiteral("Дата/время"), QStringLiteral("Комментарий")});
    List->horizontalHeader()->setStretchLastSection(true);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(List);
    saveJournalInstance() = this;
}

TShowSaveJournalForm::~TShowSaveJournalForm() = default;

TShowSaveJournalForm* TShowSaveJournalForm::Instance()
{
    return saveJournalInstance();
}

void TShowSaveJournalForm::SetID(qint64 Value)
{
    FID = Value;
    // Override cursors stack up in Qt, so this call needs exactly one restore on the normal path
    // and one on the error path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    List->setRowCount(0);
    try {
        TFbTransaction tr(DM->FibDB());
        tr.setParams(false, false, false);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select * from import_invoices_save_journal\nwhere id_import_invoices = :id\norder by id"));
        q.setParam(0, Value);
        for (q.execute(); !q.eof(); q.next()) {
            const int row = List->rowCount();
            List->insertRow(row);
            List->setItem(row, 0, new QTableWidgetItem(q.value(QStringLiteral("REGDT")).toDateTime().toString(
                                      QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
            List->setItem(row, 1, new QTableWidgetItem(q.value(QStringLiteral("COMMENTS")).toString()));
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The window appears only after a successful load. raise() matters when it is already open
    // behind others, where show() alone changes nothing.
    show();
    raise();
}

void ShowSaveJournal(qint64 ID)
{
    if (!saveJournalInstance())
        new TShowSaveJournalForm(nullptr);
    saveJournalInstance()->SetID(ID);
}
