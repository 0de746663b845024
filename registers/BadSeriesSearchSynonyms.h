// The window "Синонимы к коду": the synonym group of one goods, goods added to it and taken out.
// Changing a group needs the right "REF:BADSERIES".
#ifndef REGISTERS_BADSERIESSEARCHSYNONYMS_H
#define REGISTERS_BADSERIESSEARCHSYNONYMS_H

#include "gui/Forms.h"

class QAction;
class TClientDataSet;
class TkmDBGrid;

class TSynonimsBrakForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSynonimsBrakForm(QWidget* Owner = nullptr);
    static TSynonimsBrakForm* Existing();

    QString ThisNN() const { return FThisNN; }
    // Lower libraries (the goods book) reach it by name through the form registry.
    Q_INVOKABLE void SetThisNN(const QString& Value);

    void ActionADDExecute();
    void ActionDELETEExecute();

    TkmDBGrid* Grid = nullptr;
    TClientDataSet* Query = nullptr;
    QAction* ActionADD = nullptr;
    QAction* ActionDELETE = nullptr;

private:
    QString FThisNN;
    QString FThisName;
    qint64 FThisGroup = 0;
};

// The one synonyms window, made with the application as owner and shown; false when that fails.
bool ShowSynonimsBrak();

#endif // REGISTERS_BADSERIESSEARCHSYNONYMS_H
