/*
 * Sets up the base list window for certification bodies by switching on its glossary button and
 * the clearing of external codes, which the base window creates switched off.
 */
#include "refbooks/r7RefSertifUnit.h"

#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefElementSertifUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QAction>

void tR7RefSertifForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник органов сертификации"));
    const bool glossary = BookGlossaryAvailable();
    BtnGlossary->setEnabled(glossary);
    BtnGlossary->setVisible(glossary);
    connect(BtnGlossary, &QAction::triggered, this, [this] { BtnGlossaryClick(); });
    // Done after the base FormCreate, whose UpdateActions can switch this action off but not on.
    ActionClearExternalCodes->setEnabled(true);
    ActionClearExternalCodes->setVisible(true);
}

TkmRefElementClass tR7RefSertifForm::GetElementClass()
{
    return &Tr7RefElementSertif::staticMetaObject;
}

void tR7RefSertifForm::BtnGlossaryClick()
{
    TDataSet* t = Table();
    // With no current row the glossary gets an empty id.
    ShowBookGlossary(QStringLiteral("gtCertif"),
                     t && t->Active() && !t->IsEmpty() ? t->FieldByName(QStringLiteral("ID"))->AsString() : QString());
}
