// "Просмотр лога закачек внешних файлов": the report texts of earlier loads of outside lists of
// rejected series, newest first, with the chosen one's text beside the list.
#ifndef REGISTERS_BADSERIESLOGINPUT_H
#define REGISTERS_BADSERIESLOGINPUT_H

#include "gui/Forms.h"

class QPlainTextEdit;
class TFbDataSet;
class TkmDBGrid;

class TSeeBadSeriaLogInputForm : public TForm
{
    Q_OBJECT
public:
    // Opening errors are reported by an error box; the window frees itself when closed.
    explicit TSeeBadSeriaLogInputForm(QWidget* Owner = nullptr);

    TkmDBGrid* Grid = nullptr;
    QPlainTextEdit* Memo = nullptr;
    TFbDataSet* Query = nullptr;
};

#endif // REGISTERS_BADSERIESLOGINPUT_H
