// The values of dialog controls in the settings store (TkmIniFile::WriteComponent and
// ReadComponent of services/kmIniUnit.h): check boxes and radio buttons, date edits, combo boxes,
// line edits and number edits, under the section of their form and the control's name.
#ifndef GUI_KMINIUNITCOMPONENTS_H
#define GUI_KMINIUNITCOMPONENTS_H

#include "services/kmIniUnit.h"

class QWidget;

class TIniComponents : public IIniComponents
{
public:
    void WriteComponent(TkmIniFile& Ini, QWidget* Comp) override;
    void ReadComponent(TkmIniFile& Ini, QWidget* Comp, const QVariant& DefaultValue) override;
};

// The section a control's value is kept under: the class of its form or frame ("common_components"
// for a control without a parent).
QString ComponentSection(const QWidget* Comp);

#endif // GUI_KMINIUNITCOMPONENTS_H
