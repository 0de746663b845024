// Drawing and colour helpers that the grid and the windows share: text fitted in a cell,
// three-dimensional cell borders, colours that stand for "no colour", colours for dark styles,
// and shell icons by file extension.
#ifndef GUI_KMGRAPHICSDRAW_H
#define GUI_KMGRAPHICSDRAW_H

#include "core/TStringList.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

// A colour as the stored settings and layouts keep it: $00BBGGRR, or a system colour
// ($80000000 + its index), or one of the two markers below.
using TColor = qint32;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = TColor(0x80000000);
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;

// A system colour resolved through the application's palette; any other colour unchanged.
TColor ColorToRGB(TColor Color);
QColor TColorToQColor(TColor Color);
TColor QColorToTColor(const QColor& Color);

// Draws Text in a grid cell: Layout 0 top, 1 centre, 2 bottom; Alignment 0 left, 1 right,
// 2 centre. A text wider than the cell is word-wrapped when the cell holds two lines or more.
void DrawCellText(QPainter& Canvas, const QRect& Rect, const QString& Text, int Layout = 1,
                  bool RightToLeft = false, int Alignment = 0);
// Style bit 1 raised outer ring, bit 2 (without bit 1) sunken; bit 4 raised inner ring, bit 8
// (without bit 4) sunken. Sides: bit 1 left, 2 top, 4 right, 8 bottom.
void DrawRectBorders(QPainter& Canvas, const QRect& Rect, int Style, int Sides = 15);

// The colour chosen in a colour box: its default colour for clDefault (clNone when NoneAsDefault),
// else the chosen one.
TColor GetColorBoxColor(TColor Selected, TColor DefaultColor, bool NoneAsDefault = false);
bool IsColorNone(TColor Color, bool BlackAsNone = false, bool WhiteAsNone = false);
// The font colour becomes TextColor and Background becomes BackColor, each unless that colour
// stands for no colour under its own flags.
void SetCellColors(TColor& FontColor, TColor& Background, TColor TextColor, bool TextBlackAsNone,
                   bool TextWhiteAsNone, TColor BackColor, bool BackBlackAsNone, bool BackWhiteAsNone);
// (red × 299 + green × 587 + blue × 114) div 1000.
int ColorBrightness(TColor Color);
// Text stays readable: Text when it stands out from Background (a contrast ratio of 3 or more),
// else black or white, whichever stands out more.
QColor ReadableTextColor(const QColor& Text, const QColor& Background);
// The window colour of the active style is darker than 128.
bool IsDarkStyle();
// In a dark style: lightness (0..240) 169 and above becomes 144, 72..168 grows by 24, 71 and
// below becomes 96. Outside a dark style the colour comes back unchanged.
TColor AdjustColorForDarkStyle(TColor Color);
TColor DarkStyleColor(TColor Color);

// Windows' hue, lightness and saturation, each 0..240.
void ColorRGBToHLS(TColor Color, int& Hue, int& Luminance, int& Saturation);
TColor ColorHLSToRGB(int Hue, int Luminance, int Saturation);

// The index in ImageList of the icon of the file's extension, added and cached on first use.
int GetFileIconIndex(const QString& FileName, QList<QIcon>& ImageList, TStringList& Cache, bool Large = false);

#endif // GUI_KMGRAPHICSDRAW_H
