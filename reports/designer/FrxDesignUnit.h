// FR3 templates in the run-time designer: the first report page of a template built as a band
// report (bands, memos as labels, lines and shapes), and the designed report written back into the
// template: bands' heights, the views' places, fonts, frames, texts, and the components added in
// the designer. Script, datasets, variables, dialog pages and views the designer does not show are
// kept as they are.
#ifndef REPORTS_DESIGNER_FRXDESIGNUNIT_H
#define REPORTS_DESIGNER_FRXDESIGNUNIT_H

#include <QObject>
#include <memory>

class TQuickRep;
class TfrxReport;
struct TfrxObjectDef;

class TFrxDesignModel
{
public:
    explicit TFrxDesignModel(TfrxReport& Report);
    ~TFrxDesignModel();
    // The window object that owns the report (named after the template's page).
    QObject* Holder() const { return m_holder.get(); }
    TQuickRep* Report() const { return m_rep; }
    // Writes the designed report into the template's page.
    void WriteBack();

private:
    TfrxObjectDef* page();
    TfrxReport& m_report;
    std::unique_ptr<QObject> m_holder;
    TQuickRep* m_rep = nullptr;
};

// Opens the designer on the template of an FR3 manager; returns when design mode ends.
// "Сохранить вариант отчета" writes the template back and saves it (frDesignerSaveReport).
class TFR3Manager;
void DesignFR3Template(TFR3Manager& Manager);

#endif // REPORTS_DESIGNER_FRXDESIGNUNIT_H
