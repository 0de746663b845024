// The settings pages of the marking systems (MDLP and its retirement registrar, the permissive mode
// of GIS MT with its online servers, ESM and offline modules, EGAIS) and of the price register and
// rejected series. Values of the marking clients go through their own accessors.
#ifndef SETTINGS_UI_PARAMSFRAMESMARKING_H
#define SETTINGS_UI_PARAMSFRAMESMARKING_H

#include "settings_ui/ParamsPage.h"

class QPushButton;
class QToolButton;

class TParamsFrameAUTOMarks : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOMarks(QWidget* Parent = nullptr);
};

class TParamsFrameAUTOMDLPRR : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOMDLPRR(QWidget* Parent = nullptr);
};

class TParamsFrameAUTOMarksGisMT : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOMarksGisMT(QWidget* Parent = nullptr);
};

// How the cash desk checks marks before a sale; "Проверка статуса" asks the ESM module.
class TParamsFrameAUTOMarksGisMTOnline : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOMarksGisMTOnline(QWidget* Parent = nullptr);

    QPushButton* ButtonESMInfo = nullptr;
    // Offers to save this page first, asks the module for its information (again with versions 2
    // and 1 while it answers "method not allowed" and the user agrees) and shows the answer.
    void ButtonESMInfoClick();
};

class TParamsFrameAUTOMarksGisMTESM : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOMarksGisMTESM(QWidget* Parent = nullptr);
};

class TParamsFrameAUTOMarksGismtOffline : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOMarksGismtOffline(QWidget* Parent = nullptr);

    QPushButton* Button13 = nullptr; // "Инициализация модуля"
    QPushButton* Button1 = nullptr;  // "Проверка статуса"
    void Button13Click();
    // Runs with the stored settings whether or not the user saves the page first.
    void Button1Click();
};

class TParamsFrameAUTOEGAIS : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOEGAIS(QWidget* Parent = nullptr);

    // "#": frees the cash desk's kept QR print script so that the next print reads the file again.
    QToolButton* Button7 = nullptr;
    void Button7Click();
};

class TParamsFrameAUTORegistry : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTORegistry(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESMARKING_H
