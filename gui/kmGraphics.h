// Where the library's windows place themselves and how much room a wrapped text needs; pictures
// (kmGraphicsPicture.h) and the drawing and colour helpers (kmGraphicsDraw.h) of the same unit.
#ifndef GUI_KMGRAPHICS_H
#define GUI_KMGRAPHICS_H

#include "core/kmGraphicsPicture.h"
#include "gui/kmGraphicsDraw.h"

#include <QFont>
#include <QRect>
#include <QString>

// Rect becomes (0, 0, Width, height the text needs) when word-wrapped within Width in Font.
// Alignment 0 left, 1 right, 2 centred (others: none); RightToLeft reads right to left.
void CalcTextRect(const QFont& Font, const QString& Text, int Width, QRect& Rect, bool RightToLeft = false,
                  int Alignment = 0);

// The work area of the screen that shows the main window; else of the screen of the active
// window; else the primary screen's work area; else its whole geometry.
void GetMainFormWorkArea(QRect& Rect);

#endif // GUI_KMGRAPHICS_H
