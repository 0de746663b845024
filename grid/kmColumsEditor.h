// The columns editor behind the grid command "Редактор таблицы": every column's field, caption,
// width, visibility, alignments, read-only flag, fonts and colours, columns inserted for fields the
// grid does not show, and the grid-level options of the layout. Accepting writes everything into
// the grid's layout through its saver and applies the layout again.
#ifndef GRID_KMCOLUMSEDITOR_H
#define GRID_KMCOLUMSEDITOR_H

#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGridColumns.h"

#include <QDialog>
#include <vector>

// Forward declarations are enough here because this header uses these types only through pointers.
// QComboBox is missing from the list because kmColumsEditorDialogs.h brings it in as the base of
// TkmColorBox. A source file that calls members of these types must include their headers itself.
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TDBGridSaver;
class TkmDBGrid;

// What a row of the editor carries besides its texts.
struct TMyOBJ
{
    TGridFont Font;
    TGridFont TitleFont;
    // Both colours start at clNone, so a record made with the defaults carries no colour of its
    // own.
    TColor Color = clNone;
    TColor TitleColor = clNone;
};

// Besides QDialog's Accepted (1) and Rejected (0) the form has a third result, mrAbort. A caller
// that tests just for Accepted therefore treats it like a cancel.
class TColEditForm : public QDialog
{
    Q_OBJECT

public:
    // Columns of SGFields.
    enum { colID, colField, colCaption, colWidth, colVisible, colAlignment, colReadOnly, colTitleAlignment,
           // colCount must stay last, because its value is then the number of columns: colID is 0,
           // colTitleFont is 9 and colCount is 10. A column inserted in the middle renumbers those
           // after it.
           colFont, colTitleFont, colCount };
    // "По умолчанию" closes the editor with this result.
    static constexpr int mrAbort = 3;

    explicit TColEditForm(TDBGridSaver* AOwner);
    ~TColEditForm() override;

    TDBGridSaver* Saver() const { return m_saver; }
    TkmDBGrid* Grid() const { return m_grid; }
    // The record of a row of SGFields.
    TMyOBJ& RowObject(int Row) { return m_rows[size_t(Row)]; }
    // The reference points into the form and must not outlive it.
    const TGridFont& ContentFont() const { return m_contentFont; }

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void BitBtnOkClick();
    void BBDefaultClick();
    void BitBtnInsertClick();
    void BitBtnDeleteClick();
    void SGFieldsClick(int Row, int Col);
    void SGFieldsSelectCell(int Row);
    void SGFieldsSetEditText(int Row, int Col);
    void EditFontClick();
    void EditTitleFontClick();
    void SpeedButtonIncFontClick();
    void SpeedButtonDecFontClick();
    void EditColorSelect();
    void EditFixedColorSelect();
    void EditDrawingStyleChange();
    void Button1Click();
    void N1Click();
    void N2Click();
    void N3Click();
    void NAlignmentLeftJustifyClick(int Alignment);

    // The control pointers start as nullptr, so none may be used before the control has been
    // created.
    QTabWidget* PageControl = nullptr;
    QTableWidget* SGFields = nullptr;
    QPushButton* BitBtnDelete = nullptr;
    QPushButton* BitBtnInsert = nullptr;
    QToolButton* SpeedButtonIncFont = nullptr;
    QToolButton* SpeedButtonDecFont = nullptr;
    QPushButton* EditFont = nullptr;
    QPushButton* EditTitleFont = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BBDefault = nullptr;
    QPushButton* BitBtnCancel = nullptr;

    // Options.
    QSpinBox* EditFixedCols = nullptr;
    QSpinBox* EditLineWidth = nullptr;
    QCheckBox* CBIndicator = nullptr;
    QCheckBox* CBTitleHotTrack = nullptr;
    QCheckBox* CBTabStop = nullptr;
    QCheckBox* CBAlwaysShowEditor = nullptr;
    QCheckBox* CBAlwaysShowSelection = nullptr;
    QCheckBox* CBTitles = nullptr;
    QCheckBox* CBRowSelect = nullptr;
    QCheckBox* CBMultiSelect = nullptr;
    QCheckBox* CBReadOnly = nullptr;
    // Selected() of a colour box keeps the "default" entry as clDefault, while Color() replaces it
    // by the box's own default colour. Choose between them by whether the distinction has to
    // survive.
    TkmColorBox* EditColor = nullptr;
    TkmColorBox* EditFixedColor = nullptr;
    QComboBox* EditDrawingStyle = nullptr;
    TkmColorBox* EditGradientStartColor = nullptr;
    TkmColorBox* EditGradientEndColor = nullptr;
    TkmColorBox* EditGradientHighlightStartColor = nullptr;
    TkmColorBox* EditGradientHighlightEndColor = nullptr;
    QCheckBox* CBStrippedRows = nullptr;
    QSpinBox* EditStrippedRows = nullptr;
    QSpinBox* EditStrippedLumi = nullptr;
    TkmColorBox* EditFullRowSelectionColor = nullptr;
    QToolButton* Button1 = nullptr;
    TkmColorBox* EditLineColor = nullptr;
    TkmColorBox* EditHighlightColor = nullptr;
    TkmColorBox* EditHighlightTextColor = nullptr;
    QLabel* LabelGradient = nullptr;
    QLabel* LabelClassic = nullptr;
    QLabel* LabelFixedColor = nullptr;
    QSpinBox* EditTitleMinHeight = nullptr;
    QSpinBox* EditMaxColumnWidth = nullptr;
    QSpinBox* EditCellHeights = nullptr;
    QCheckBox* CBEnter2Tab = nullptr;
    QCheckBox* CBColSizing = nullptr;
    QCheckBox* CBRowSizing = nullptr;
    QCheckBox* CBColMoving = nullptr;
    QCheckBox* CBAutoSizeColumns = nullptr;
    QSpinBox* EditHintInterval = nullptr;
    QCheckBox* CBHintCells = nullptr;
    QCheckBox* CBLinesV = nullptr;
    QCheckBox* CBLinesH = nullptr;
    QComboBox* EditCellLayout = nullptr;
    QComboBox* EditTitleLayout = nullptr;

    QMenu* PopupAlignment = nullptr;
    QMenu* PopupFont = nullptr;

private:
    void buildControls();
    // The parameters follow the order of the columns of SGFields. The int and bool ones convert
    // into one another silently, so swapping Width and Visible, for example, would still compile.
    void addRow(int Row, const QString& ID, const QString& Field, const QString& Caption, int Width, bool Visible,
                int Alignment, bool ReadOnly, int TitleAlignment, const TMyOBJ& Obj);
    QString cellText(int Row, int Col) const;
    void setCellText(int Row, int Col, const QString& Text);
    void applyContentFont();
    void changeFontSizes(int Delta);
    // Static, as is its neighbour below, so the result can't depend on a row or control of a
    // particular form.
    static QString AlignmentText(int Alignment);
    static int AlignmentOf(const QString& Text);
    QCheckBox* check(const QString& Caption);

    TDBGridSaver* m_saver;
    TkmDBGrid* m_grid;
    // RowObject() indexes this by the row number of SGFields without a range check, so records and
    // rows must match in number and order. A reference it returned becomes invalid when the vector
    // reallocates and must not be kept while rows are added or removed.
    std::vector<TMyOBJ> m_rows;
    TGridFont m_contentFont;
    TGridFont m_titleFont;
    TColor m_lastColor = clNone;
    TColor m_lastFixedColor = clNone;
    // The menu row and column start at -1, which is no valid table index.
    int m_menuRow = -1;
    int m_menuCol = -1;
};

#endif // GRID_KMCOLUMSEDITOR_H
