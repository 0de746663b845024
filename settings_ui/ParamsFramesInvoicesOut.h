// Settings pages of outgoing invoices and of transfers between the system's own storages.
#ifndef SETTINGS_UI_PARAMSFRAMESINVOICESOUT_H
#define SETTINGS_UI_PARAMSFRAMESINVOICESOUT_H

#include "settings_ui/ParamsPage.h"

#include <functional>

class TClientDataSet;
class TkmDBGrid;

// "Документы: Накладные: Расходные накладные". The goods groups or codes that may be chosen without a
// batch card are the keys of the shared section "minusgroups" (TMyDBIniFile::MinusGroups); saving
// makes the section exactly the grid's rows.
class TParamsFrameDocsInvoicesOut : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesOut(QWidget* Parent = nullptr);

    // One field NAME: a group code or a goods code.
    TClientDataSet* MinusGroups = nullptr;
    TkmDBGrid* GridMinusGroups = nullptr;

private:
    // The ellipsis of a group cell: the chooser of the code groups; the cell takes the group's code.
    void ChooseGroup();
};

// "Документы: Накладные: Расходные накладные: Экспорт накладных"
class TParamsFrameDocsInvoicesOutExport : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesOutExport(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Расходные накладные: Цены"
class TParamsFrameDocsInvoicesOutPrices : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesOutPrices(QWidget* Parent = nullptr);

    // The ellipsis of the value column: a script or program file chosen in the dialog becomes the
    // current row's value (a new row when the table is empty or at its end); cancelling changes
    // nothing.
    void PickScriptFile();

    // The file dialog (parent, title, starting file, filter; empty when cancelled); tests replace it.
    using FileDialogFunc =
        std::function<QString(QWidget* Parent, const QString& Title, const QString& Start, const QString& Filter)>;
    static FileDialogFunc SetFileDialogFunc(FileDialogFunc Func); // empty: the standard dialog

    TkmDBGrid* GridScripts = nullptr;
};

// "Документы: Накладные: Внутренние перемещения"
class TParamsFrameDocsInvoicesPerebros : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesPerebros(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESINVOICESOUT_H
