// "Редактор фигуры": the modal editor of a shape printable. The caller copies the edited shape into
// SeeImage, calls CheckButtons, runs the dialog and copies SeeImage back on OK (the brush is
// carried through unchanged).
#ifndef REPORTS_DESIGNER_EDITSHAPEUNIT_H
#define REPORTS_DESIGNER_EDITSHAPEUNIT_H

#include "platform/report/QuickRep.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TkmColorBox;

class TEditShapeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEditShapeForm(QWidget* parent = nullptr);

    TQRShape SeeImage;
    void CheckButtons();

    QComboBox* EditShapeType = nullptr;
    TkmColorBox* EditPenColor = nullptr;
    QSpinBox* EditWidth = nullptr;
    QComboBox* EditStyle = nullptr;
    QComboBox* EditMode = nullptr;
    QLineEdit* EditroundFactor = nullptr;
    QLabel* PreviewImage = nullptr;

private:
    void changed();
    void showPreview();
    bool m_filling = false;
};

#endif // REPORTS_DESIGNER_EDITSHAPEUNIT_H
