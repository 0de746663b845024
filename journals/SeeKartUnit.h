// The card panel "Параметры карточки": a small tool window on top with the fields of the card
// file's current row. At most one exists in the program.
#ifndef JOURNALS_SEEKARTUNIT_H
#define JOURNALS_SEEKARTUNIT_H

#include "gui/Forms.h"

#include <QList>
#include <QPair>

class QLabel;
class TDataSet;

class TSeeKartForm : public TForm
{
    Q_OBJECT
public:
    // Bound to Data (the owner's table) when given.
    TSeeKartForm(QWidget* Owner, TDataSet* Data);
    ~TSeeKartForm() override;
    // The panel while it exists.
    static TSeeKartForm* Current();
    // Forgets the panel (a new card file starts without one).
    static void Forget();
    // The shown text of a column's label.
    QString ValueText(const QString& Column) const;

signals:
    void freed();

private:
    void Refresh();
    TDataSet* FData = nullptr;
    QList<QPair<QString, QLabel*>> FLabels;
};

#endif // JOURNALS_SEEKARTUNIT_H
