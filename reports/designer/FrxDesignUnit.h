// FR3 templates in the run-time designer: a report page of a template built as a band report
// (bands, memos as labels, lines and shapes), and the designed report written back into the
// template: bands' heights, the views' places, fonts, frames, texts, and the components added in
// the designer. Variables, dialog pages and views the designer does not show are kept as they are.
// The designer's menu "Шаблон" switches between the template's report pages (the page left is
// written back first) and edits the template's datasets and script (FrxTemplateDataUnit.h). A
// template without a report page gets one.
#ifndef REPORTS_DESIGNER_FRXDESIGNUNIT_H
#define REPORTS_DESIGNER_FRXDESIGNUNIT_H

#include <QObject>
#include <QStringList>
#include <memory>

class TQuickRep;
class TfrxReport;
struct TfrxObjectDef;

class TFrxDesignModel
{
public:
    // The report page of that index (0 the first).
    explicit TFrxDesignModel(TfrxReport& Report, int PageIndex = 0);
    ~TFrxDesignModel();
    // The window object that owns the report (named after the template's page).
    QObject* Holder() const { return m_holder.get(); }
    TQuickRep* Report() const { return m_rep; }
    // Writes the designed report into the template's page.
    void WriteBack();
    // The names of the template's report pages.
    static QStringList PageNames(const TfrxReport& Report);

private:
    TfrxObjectDef* page();
    TfrxReport& m_report;
    int m_pageIndex = 0;
    std::unique_ptr<QObject> m_holder;
    TQuickRep* m_rep = nullptr;
};

// Opens the designer on the template of an FR3 manager; returns when design mode ends.
// "Сохранить вариант отчета" writes the template back and saves it (frDesignerSaveReport).
class TFR3Manager;
void DesignFR3Template(TFR3Manager& Manager);

#endif // REPORTS_DESIGNER_FRXDESIGNUNIT_H
