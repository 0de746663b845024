// The settings pages of documents other than invoices: date limits, the inventory sheet and its
// scripts, current visitors, the card picker, client contracts, requests and the trade program's
// defectura.
#ifndef SETTINGS_UI_PARAMSFRAMESDOCS_H
#define SETTINGS_UI_PARAMSFRAMESDOCS_H

#include "settings_ui/ParamsPage.h"

class QPushButton;
class TkmComboEdit;

// The inventory's reaction to a surplus in the sound test: 0 a tone of Hz for Ms, 1 the message
// beep of item WindowsN of the list of sounds, 2 nothing. Without a sound device nothing sounds
// and the attempt is written to the log "sound".
void InventarSoundTest(int Reaction, int Hz, int Ms, int WindowsN);

class TParamsFrameDocs : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocs(QWidget* Parent = nullptr);
};

class TParamsFrameDocsInventory : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInventory(QWidget* Parent = nullptr);

    QGroupBox* RadioReaction = nullptr;
    QSpinBox* EditHz = nullptr;
    QSpinBox* EditMs = nullptr;
    QComboBox* ListWindowsSound = nullptr;
    QPushButton* Button1 = nullptr; // "тест звука"
    // The bases of the documents the inventory makes: pickers of the document bases' book. A stored
    // text that is no basis' id is an older setting's code, and the basis of that code is shown.
    TkmComboEdit* EditPROsnov = nullptr;
    TkmComboEdit* EditRSOsnov = nullptr;
    // Sounds the reaction as the controls show it now.
    void Button1Click();
};

class TParamsFrameDocsInventoryScripts : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInventoryScripts(QWidget* Parent = nullptr);
};

class TParamsFrameDocCurrentVisitors : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocCurrentVisitors(QWidget* Parent = nullptr);
};

class TParamsFrameDocGetNNKol : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocGetNNKol(QWidget* Parent = nullptr);
};

// Contract freezing limits: an empty edit is "not set" (-1; 0 for the minimum days).
class TParamsFrameDocsContractsOut : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsContractsOut(QWidget* Parent = nullptr);
};

class TParamsFrameDocsDefect : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsDefect(QWidget* Parent = nullptr);
};

class TParamsFrameDocsDefecture : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsDefecture(QWidget* Parent = nullptr);
};

class TParamsFrameDocsExportPreq : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsExportPreq(QWidget* Parent = nullptr);
};

class TParamsFrameDocsImportPreq : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsImportPreq(QWidget* Parent = nullptr);
};

class TParamsFrameDocsInternalPreqs : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInternalPreqs(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESDOCS_H
