// The datasets and the script of an FR3 template, edited in the designer ("Наборы данных и
// скрипт..."): the script's language and text; the dataset links the report uses (by their link
// names, "frDS" ...) and its queries on the database (name, SQL text, and parameters as
// "NAME=expression" lines, bound when the report runs). "Принять" writes them into the template;
// the template is saved with the report.
#ifndef REPORTS_DESIGNER_FRXTEMPLATEDATAUNIT_H
#define REPORTS_DESIGNER_FRXTEMPLATEDATAUNIT_H

#include "platform/report/FR3Template.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TfrxReport;

class TFrxTemplateDataForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFrxTemplateDataForm(const TfrxReport& Report, QWidget* Parent = nullptr);

    QTabWidget* Pages = nullptr;
    QComboBox* EditLanguage = nullptr;
    QPlainTextEdit* EditScript = nullptr;
    QListWidget* ListDatasets = nullptr;
    QLineEdit* EditName = nullptr;
    QPlainTextEdit* EditSQL = nullptr;
    QPlainTextEdit* EditParams = nullptr;
    QPushButton* ButtonAddQuery = nullptr;
    QPushButton* ButtonAddLink = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonOk = nullptr;

    // The datasets as edited: Link and Query objects.
    const QList<TfrxObjectDef>& Datasets() const { return FDatasets; }
    // Writes the script and the datasets into the template; an unnamed or twice-named dataset, or
    // a query without SQL, is refused with the reason.
    bool Apply(TfrxReport& Report, QString* Error = nullptr);

    void AddQuery();
    void AddLink();
    void DeleteCurrent();

private:
    void show(int Row);
    void store();
    QList<TfrxObjectDef> FDatasets;
    int FCurrent = -1;
};

// Shows the window on the template; true when its changes were accepted.
bool EditFrxTemplateData(TfrxReport& Report, QWidget* Parent);

#endif // REPORTS_DESIGNER_FRXTEMPLATEDATAUNIT_H
