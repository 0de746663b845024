// The panel's property controls: the refresh that enables and fills them from the selection, and
// their handlers, which change every selected component of the kinds they apply to.
#include "reports/designer/PanelUnit.h"

#include "core/Exception.h"
#include "grid/kmColumsEditorDialogs.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmMessageUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/designer/EditBarCodeUnit.h"
#include "reports/designer/EditFormUnit.h"
#include "reports/designer/EditShapeUnit.h"
#include "reports/designer/RepoEditDesigner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

using namespace QRKind;

namespace {

// Raises the refresh depth for its lifetime.
struct TButtonsSetting
{
    // Holds a reference to the caller's counter, so the counter must outlive this object. Pairing
    // the increment with the destructor keeps the depth balanced on an early return or an
    // exception too.
    explicit TButtonsSetting(int& Depth) : m_depth(Depth) { ++m_depth; }
    ~TButtonsSetting() { --m_depth; }
    int& m_depth;
};

// The items of the brush-style box.
const Qt::BrushStyle BrushStyles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                      Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
// The items of the frame-style box ("InsideFrame" draws solid).
const Qt::PenStyle FrameStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine,
                                    Qt::NoPen, Qt::SolidLine};

// Finds the one string that the caption box edits for C, which is a different property for each
// class. Has tells a component without such a property (false) from one whose text is merely empty
// (true with an empty string). The first matching cast wins, so the order of the tests matters
// wherever one class derives from another.
QString CaptionSource(TQRComponent* C, bool& Has)
{
    Has = true;
    if (auto* t = qobject_cast<TQRDBText*>(C))
        return t->DataField;
    if (auto* i = qobject_cast<TQRDBImage*>(C))
        return i->DataField;
    if (auto* e = qobject_cast<TQRExpr*>(C))
        return e->Expression;
    if (auto* s = qobject_cast<TQRSysData*>(C))
        return s->Text;
    if (auto* g = qobject_cast<TQRGroup*>(C))
        return g->Expression;
    // For memos and rich texts the box shows the stored "Lines" parameter, which holds what was
    // typed as a file name, and not the loaded text itself.
    if (qobject_cast<TQRMemo*>(C) || qobject_cast<TQRRichText*>(C))
        return TRepoEdit::GetDopParam(C, QStringLiteral("Lines"));
    if (qobject_cast<TQRImage*>(C))
        return TRepoEdit::GetDopParam(C, QStringLiteral("Picture"));
    if (auto* s = qobject_cast<TQRShape*>(C)) {
        const QStringList names = QRShapeTypeNames();
        // The shape's number indexes the list of names; a number past its end gives an empty
        // caption instead of an out-of-range access.
        return s->Shape < names.size() ? names[s->Shape] : QString();
    }
    if (auto* l = qobject_cast<TQRLabel*>(C))
        return l->Caption;
    if (auto* b = qobject_cast<TREBarcode*>(C))
        return b->Value;
    Has = false;
    return {};
}

// Gives the item of the brush-style box that stands for C. Shapes look their brush style up in
// BrushStyles; other components have only the Transparent flag, which maps to item 1 (no brush) or
// item 0 (solid). SetBrush is the reverse and must keep the same numbering.
int BrushStyleIndex(TQRComponent* C)
{
    if (auto* s = qobject_cast<TQRShape*>(C)) {
        for (int i = 0; i < 8; ++i)
            if (BrushStyles[i] == s->Brush.style())
                return i;
        // A brush style that is not among the eight items is shown as item 0, solid.
        return 0;
    }
    return C->Transparent ? 1 : 0;
}

// Changes colour, style or both: a null Color keeps the colour and a negative Style keeps the
// style, so each handler can set its half without touching the other. An empty selection in the
// style box (-1) therefore changes nothing.
void SetBrush(TQRComponent* C, const QColor* Color, int Style)
{
    if (auto* s = qobject_cast<TQRShape*>(C)) {
        if (Color)
            s->Brush.setColor(*Color);
        if (Style >= 0 && Style < 8)
            s->Brush.setStyle(BrushStyles[Style]);
        return;
    }
    if (Color)
        C->Color = *Color;
    // Without a brush there are just two states. Item 1 makes the component transparent and any
    // other item, say 4, makes it opaque, the pattern itself being dropped.
    if (Style >= 0)
        C->Transparent = Style == 1;
}

} // namespace

// Works in three passes: enable every property control, let each selected component disable what
// does not fit it, then fill the remaining controls from the first component. The result is the
// intersection of what the components allow, while the values shown belong to the first alone.
void TQREditPanelForm::SetEditorButtons()
{
    // Must come before any control is touched. With two components at Left 10 and 50, filling
    // EditLeft with 10 would otherwise run its handler and move the second one to 10 as well.
    const TButtonsSetting setting(InButtonsSetting);
    const QList<TQRComponent*> sel = editor->SelectedList();
    // The context menu's items (and the Delete key) follow the selection too.
    editor->PopupMenuPopup();

    // The controls that the passes below enable, disable and clear. A control left out of this
    // list keeps its old state when the selection changes; the menu action NMinus is not a widget
    // and is handled separately.
    const QList<QWidget*> props = {
        BtnFont, EditFont, EditFontSize, BtnFontBold, BtnFontItalic, BtnFontUnderline, BtnFontStrikeOut,
        BtnAlignLeft, BtnAlignCenter, BtnAlignRight, EditFontColor, EditLeft, EditTop, EditHeight, EditWidth,
        ImageLeft, ImageTop, ImageHeight, ImageWidth, EditCaption, BtnEditCaption, BtnDopParams, BtnFrameLeft,
        BtnFrameRight, BtnFrameTop, BtnFrameBottom, EditFrameWidth, EditFrameColor, EditFrameStyle, EditEnabled,
        BtnMinus, BtnBringToFront, BtnSendToBack, BtnTransparent, BtnWordWrap, BtnAutosize, BtnAutoStretch,
        BtnImageCenter, EditMask, BtnResetAfterPrint, EditColor, EditBrushColor, EditBrushStyle, EditBandType,
        BtnForceNewColumn, BtnForceNewPage, BtnAlignToBottom, EditSysDATA, BtnAlLeft, BtnAlRight, BtnAlTop,
        BtnAlBottom, BtnAlHorSpace, BtnAlVertSpace, BtnAlHorCenter, BtnAlVertCenter, BtnAlHORWIndCENTER,
        btnAlVertWindCenter};
    // Puts a control into its blank state. The colour boxes are tested before the general combo
    // box branches because they are combo boxes too and need a colour, not an empty index.
    // EditFrameWidth matches no branch and so keeps its number.
    auto clear = [this](QWidget* W) {
        if (auto* b = qobject_cast<QToolButton*>(W); b && b->isCheckable())
            b->setChecked(false);
        else if (auto* s = qobject_cast<QSpinBox*>(W); s && s != EditFrameWidth)
            s->clear();
        else if (auto* e = qobject_cast<QLineEdit*>(W))
            e->clear();
        else if (W == EditColor || W == EditFontColor)
            static_cast<TkmColorBox*>(W)->SetSelected(clBlack);
        else if (W == EditBrushColor || W == EditFrameColor)
            static_cast<TkmColorBox*>(W)->SetSelected(clWhite);
        else if (auto* c = qobject_cast<QComboBox*>(W); c && c->isEditable())
            c->setCurrentText(QString());
        else if (auto* c = qobject_cast<QComboBox*>(W))
            c->setCurrentIndex(-1);
        else if (auto* k = qobject_cast<QCheckBox*>(W))
            k->setChecked(false);
    };
    // With nothing selected there is no first component to read, so everything is disabled and
    // blanked and the refresh ends here; the depth counter is lowered by the guard's destructor.
    if (sel.isEmpty()) {
        for (QWidget* w : props) {
            w->setEnabled(false);
            clear(w);
        }
        EditFont->setCurrentText(QString());
        EditFontSize->setCurrentText(QString());
        EditMask->setCurrentText(QString());
        NMinus->setEnabled(false);
        return;
    }
    // Starts from "everything allowed", which also undoes what the previous selection had
    // disabled.
    for (QWidget* w : props)
        w->setEnabled(true);
    // Can only disable, never enable again, so one unsuitable component is enough to rule a
    // control out whatever the order of the selection. For a label and a shape together,
    // BtnWordWrap passes for the label, fails for the shape and ends up disabled.
    auto allow = [](QWidget* W, bool Ok) {
        if (!Ok)
            W->setEnabled(false);
    };
    for (TQRComponent* c : sel) {
        const bool label = IsLabel(c), rich = IsRich(c), image = IsImage(c), dbImage = IsDBImage(c),
                   shape = IsShape(c), barcode = IsBarcode(c), printable = IsPrintable(c), band = IsBand(c),
                   report = IsReport(c), panel = IsPanel(c);
        // Removal is offered only if the object name of every selected component starts with
        // "New_"; one other name in the selection disables it.
        allow(BtnMinus, c->objectName().startsWith(QStringLiteral("New_")));
        for (QWidget* w : {BtnAlignLeft, BtnAlignCenter, BtnAlignRight})
            allow(w, label || rich);
        // The font controls are allowed or refused as one group, so the fill step below may test
        // EditFont alone and speak for all of them. Keep the condition common to the group.
        for (QWidget* w : QList<QWidget*>{BtnFont, EditFont, EditFontSize, BtnFontBold, BtnFontItalic,
                                           BtnFontUnderline, BtnFontStrikeOut, EditFontColor})
            allow(w, label || rich || band || report || barcode);
        // The frame controls also share one condition; the fill step relies on this when it tests
        // only BtnFrameLeft.
        for (QWidget* w : QList<QWidget*>{BtnFrameLeft, BtnFrameRight, BtnFrameTop, BtnFrameBottom, EditFrameWidth,
                                           EditFrameColor, EditFrameStyle})
            allow(w, printable || panel);
        allow(EditMask, qobject_cast<TQRDBText*>(c) || qobject_cast<TQRExpr*>(c));
        allow(BtnTransparent, printable);
        allow(BtnWordWrap, label);
        allow(BtnAutosize, label || image);
        allow(BtnAutoStretch, label || image || dbImage || rich);
        allow(EditColor, label || rich || band || barcode);
        // Shapes and images have no caption editor of their own here and use BtnDopParams instead.
        // An image still keeps the caption box, which holds its file name, while a shape loses
        // both.
        allow(BtnEditCaption, !shape && !image);
        allow(BtnDopParams, barcode || shape || image);
        allow(EditCaption, !shape);
        allow(BtnImageCenter, image || dbImage);
        for (QWidget* w : {static_cast<QWidget*>(EditBandType), static_cast<QWidget*>(BtnForceNewColumn),
                           static_cast<QWidget*>(BtnForceNewPage), static_cast<QWidget*>(BtnAlignToBottom)})
            allow(w, band);
        allow(EditSysDATA, qobject_cast<TQRSysData*>(c));
        allow(BtnResetAfterPrint, qobject_cast<TQRExpr*>(c));
        allow(BtnBringToFront, !report);
        allow(BtnSendToBack, !report);
        for (QWidget* w : QList<QWidget*>{BtnAlLeft, BtnAlRight, BtnAlTop, BtnAlBottom, BtnAlHorSpace, BtnAlVertSpace,
                                           BtnAlHorCenter, BtnAlVertCenter, BtnAlHORWIndCENTER, btnAlVertWindCenter})
            allow(w, !panel);
        // The button has one hint for pictures and rich text and another for labels. In a mixed
        // selection the last component that matches either test decides the hint, and other kinds
        // leave it as it was.
        if (image || dbImage || rich)
            BtnAutoStretch->setToolTip(QStringLiteral("Автоматически сжать картинку до определенных размеров"));
        else if (label)
            BtnAutoStretch->setToolTip(QStringLiteral("Расширять панель при расширении текста, если нужно, и если не авторазмер"));
        // Set anew for each component, so the last one in the selection decides the button's text.
        BtnDopParams->setText(barcode ? QStringLiteral("|||") : QStringLiteral("+…"));
    }
    // The menu action repeats the final state of the button, so it has to be read after the loop
    // has seen the whole selection.
    NMinus->setEnabled(BtnMinus->isEnabled());
    // Clearing waits until all components have voted, because a control may be disabled by the
    // last one. It removes values left over from the previous selection.
    for (QWidget* w : props)
        if (!w->isEnabled())
            clear(w);

    // The first component's values.
    TQRComponent* f = sel.first();
    EditLeft->setValue(f->Left);
    EditTop->setValue(f->Top);
    EditWidth->setValue(f->Width);
    EditHeight->setValue(f->Height);
    EditEnabled->setChecked(f->Enabled);
    // Stands for the whole font group, which is enabled and disabled together above.
    if (EditFont->isEnabled()) {
        EditFont->setCurrentText(f->Font.family());
        // The box shows whole points: a font of 8.25 points appears as 8. The font itself is not
        // rounded, since the handler is quiet during the refresh.
        EditFontSize->setCurrentText(QString::number(qRound(f->Font.pointSizeF())));
        BtnFontBold->setChecked(f->Font.bold());
        BtnFontItalic->setChecked(f->Font.italic());
        BtnFontUnderline->setChecked(f->Font.underline());
        BtnFontStrikeOut->setChecked(f->Font.strikeOut());
        EditFontColor->SetSelected(QColorToTColor(f->FontColor));
    } else {
        EditFont->setCurrentText(QString());
        EditFontSize->setCurrentText(QString());
    }
    bool hasCaption = false;
    const QString caption = CaptionSource(f, hasCaption);
    // The first component decides whether there is a caption at all; this is a further restriction
    // on top of the kinds tested in the loop.
    if (!hasCaption) {
        EditCaption->setEnabled(false);
        BtnEditCaption->setEnabled(false);
        EditCaption->clear();
    } else if (EditCaption->isEnabled() && EditCaption->text() != caption) {
        // Reached only if the text really differs. While the user types, captionChanged ends in
        // this refresh, and setting the same text again would move the cursor to the end of the
        // box at every keystroke.
        EditCaption->setText(caption);
    }
    if (BtnFrameLeft->isEnabled()) {
        BtnFrameLeft->setChecked(f->Frame.DrawLeft);
        BtnFrameRight->setChecked(f->Frame.DrawRight);
        BtnFrameTop->setChecked(f->Frame.DrawTop);
        BtnFrameBottom->setChecked(f->Frame.DrawBottom);
        EditFrameWidth->setValue(f->Frame.Width);
        EditFrameColor->SetSelected(QColorToTColor(f->Frame.Color));
        int style = 0;
        // Stops before the last entry of FrameStyles, which repeats the solid line of entry 0.
        // Since the loop keeps the last match, going on to entry 6 would show every solid frame as
        // item 6; this way solid gives 0 and a dotted line gives 2. An unknown style also falls
        // back to 0.
        for (int i = 0; i < 6; ++i)
            if (FrameStyles[i] == f->Frame.Style)
                style = i;
        EditFrameStyle->setCurrentIndex(style);
    }
    // Stays -1 for a component that has no alignment, and then none of the three buttons is down.
    // The codes are 0 for left, 1 for right and 2 for centre, as in the click handler.
    int alignment = -1;
    if (auto* l = qobject_cast<TQRCustomLabel*>(f))
        alignment = l->Alignment;
    else if (auto* r = qobject_cast<TQRRichText*>(f))
        alignment = r->Alignment;
    if (BtnAlignLeft->isEnabled()) {
        BtnAlignLeft->setChecked(alignment == 0);
        BtnAlignRight->setChecked(alignment == 1);
        BtnAlignCenter->setChecked(alignment == 2);
    }
    if (auto* t = qobject_cast<TQRDBText*>(f); t && EditMask->isEnabled())
        EditMask->setCurrentText(t->Mask);
    else if (auto* e = qobject_cast<TQRExpr*>(f); e && EditMask->isEnabled())
        EditMask->setCurrentText(e->Mask);
    else
        EditMask->setCurrentText(QString());
    if (BtnTransparent->isEnabled())
        BtnTransparent->setChecked(f->Transparent);
    // Each class keeps these options in its own fields, such as Stretch for images and AutoStretch
    // for texts, so they are read by type. The test of isEnabled keeps a button up when another
    // component in the selection has ruled it out.
    if (auto* i = qobject_cast<TQRImage*>(f)) {
        BtnAutosize->setChecked(BtnAutosize->isEnabled() && i->AutoSize);
        BtnAutoStretch->setChecked(BtnAutoStretch->isEnabled() && i->Stretch);
        BtnImageCenter->setChecked(BtnImageCenter->isEnabled() && i->Center);
    } else if (auto* d = qobject_cast<TQRDBImage*>(f)) {
        BtnAutoStretch->setChecked(BtnAutoStretch->isEnabled() && d->Stretch);
        BtnImageCenter->setChecked(BtnImageCenter->isEnabled() && d->Center);
    } else if (auto* r = qobject_cast<TQRRichText*>(f)) {
        BtnAutoStretch->setChecked(BtnAutoStretch->isEnabled() && r->AutoStretch);
    } else if (auto* l = qobject_cast<TQRCustomLabel*>(f)) {
        BtnAutosize->setChecked(BtnAutosize->isEnabled() && l->AutoSize);
        BtnAutoStretch->setChecked(BtnAutoStretch->isEnabled() && l->AutoStretch);
        BtnWordWrap->setChecked(BtnWordWrap->isEnabled() && l->WordWrap);
    }
    if (EditColor->isEnabled())
        EditColor->SetSelected(QColorToTColor(f->Color));
    // The brush box shows the brush colour of a shape and the plain Color of anything else,
    // matching where SetBrush writes it.
    if (auto* s = qobject_cast<TQRShape*>(f))
        EditBrushColor->SetSelected(QColorToTColor(s->Brush.color()));
    else
        EditBrushColor->SetSelected(QColorToTColor(f->Color));
    EditBrushStyle->setCurrentIndex(BrushStyleIndex(f));
    if (auto* b = qobject_cast<TQRCustomBand*>(f); b && EditBandType->isEnabled()) {
        // The box index equals the band type's number except for two cases: a child band is item
        // 10, and rbWild has no item, so -1 leaves the box empty. bandTypeChanged does the reverse
        // for item 10.
        const int type = b->BandType == rbChild ? 10 : b->BandType == rbWild ? -1 : int(b->BandType);
        EditBandType->setCurrentIndex(type);
        BtnForceNewColumn->setChecked(b->ForceNewColumn);
        BtnForceNewPage->setChecked(b->ForceNewPage);
        BtnAlignToBottom->setChecked(b->AlignToBottom);
    }
    if (auto* s = qobject_cast<TQRSysData*>(f); s && EditSysDATA->isEnabled())
        EditSysDATA->setCurrentIndex(s->Data);
    if (auto* e = qobject_cast<TQRExpr*>(f); e && BtnResetAfterPrint->isEnabled())
        BtnResetAfterPrint->setChecked(e->ResetAfterPrint);
}

// ---- handlers ---------------------------------------------------------------------------------

void TQREditPanelForm::connectProps()
{
    // Fetches the selection at the moment of the change, not when the handlers are connected, and
    // repaints once after the whole pass. With an empty selection only the repaint is left.
    auto each = [this](const std::function<void(TQRComponent*)>& Change) {
        for (TQRComponent* c : editor->SelectedList())
            Change(c);
        editor->Repaint();
    };
    // Wraps a handler for signals that are also emitted when code sets the value. The button
    // handlers below use clicked, which setChecked does not emit, and so they need no wrapper.
    // Body is copied into the result because the connection outlives this method; the helper
    // lambdas are captured by value for the same reason.
    auto guarded = [this](const std::function<void()>& Body) {
        return [this, Body] {
            if (InButtonsSetting > 0)
                return;
            Body();
        };
    };
    // Kept apart from each() because not every change needs it: the handlers that set only a
    // colour leave it out.
    auto handles = [this] { editor->SetRectCoord(); };

    connect(EditLeft, &QSpinBox::valueChanged, this, guarded([=, this] {
        // Only the edited coordinate comes from the box; the other three are each component's own.
        // Components at Left 10 and 50 both go to 20 when 20 is entered, and keep their tops and
        // sizes.
        each([this](TQRComponent* c) { c->SetBounds(EditLeft->value(), c->Top, c->Width, c->Height); });
        handles();
    }));
    connect(EditTop, &QSpinBox::valueChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->SetBounds(c->Left, EditTop->value(), c->Width, c->Height); });
        handles();
    }));
    connect(EditWidth, &QSpinBox::valueChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->SetBounds(c->Left, c->Top, EditWidth->value(), c->Height); });
        // Lets pending events run before the coordinates are taken again and the controls are
        // reread. The order matters: SetEditorButtons then shows the size the component really
        // has, which need not be the one entered.
        QApplication::processEvents();
        handles();
        SetEditorButtons();
    }));
    connect(EditHeight, &QSpinBox::valueChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->SetBounds(c->Left, c->Top, c->Width, EditHeight->value()); });
        QApplication::processEvents();
        handles();
        SetEditorButtons();
    }));
    // The arrow buttons only step the spin box, and its valueChanged handler does the work. A step
    // that the box's range refuses changes no value, so no handler runs.
    connect(ImageLeft, &QToolButton::clicked, this, [this] { EditLeft->setValue(EditLeft->value() - 1); });
    connect(ImageTop, &QToolButton::clicked, this, [this] { EditTop->setValue(EditTop->value() - 1); });
    connect(ImageWidth, &QToolButton::clicked, this, [this] { EditWidth->setValue(EditWidth->value() + 1); });
    connect(ImageHeight, &QToolButton::clicked, this, [this] { EditHeight->setValue(EditHeight->value() + 1); });

    connect(EditEnabled, &QCheckBox::toggled, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->Enabled = EditEnabled->isChecked(); });
        editor->UpdateMarkers();
    }));
    connect(BtnFont, &QToolButton::clicked, this, [this] { fontClick(); });
    connect(EditFont, &QComboBox::currentTextChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->Font.setFamily(EditFont->currentText()); });
        handles();
    }));
    connect(EditFontSize, &QComboBox::currentTextChanged, this, guarded([=, this] {
        const QString text = EditFontSize->currentText().trimmed();
        bool ok = false;
        const int size = text.toInt(&ok);
        // An empty box is an ordinary state while a number is being replaced, so it is passed over
        // without a message, before the check for a valid number.
        if (text.isEmpty())
            return;
        // Catches text that is no integer as well as zero and negative sizes, which QFont does not
        // accept as point sizes.
        if (!ok || size <= 0) {
            // The conversion error is shown; the components keep their sizes.
            kmMessageError(QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
            return;
        }
        each([size](TQRComponent* c) { c->Font.setPointSize(size); });
        handles();
    }));
    // One body for the four style buttons; Set is the QFont setter to call on each component's
    // font. All components take the new state of the button, so a mix of bold and plain becomes
    // uniform.
    auto style = [=, this](QToolButton* B, void (QFont::*Set)(bool)) {
        connect(B, &QToolButton::clicked, this, [=, this] {
            each([=](TQRComponent* c) { (c->Font.*Set)(B->isChecked()); });
            handles();
        });
    };
    style(BtnFontBold, &QFont::setBold);
    style(BtnFontItalic, &QFont::setItalic);
    style(BtnFontUnderline, &QFont::setUnderline);
    style(BtnFontStrikeOut, &QFont::setStrikeOut);
    connect(EditFontColor, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->FontColor = TColorToQColor(EditFontColor->Selected()); });
    }));
    // Clicking a checkable button that is already down first lifts it; the loop over the group
    // presses it again, so one of the three is down whenever the alignment is read.
    for (QToolButton* b : {BtnAlignLeft, BtnAlignCenter, BtnAlignRight}) {
        connect(b, &QToolButton::clicked, this, [=, this] {
            // One group: the clicked button stays down alone.
            for (QToolButton* o : {BtnAlignLeft, BtnAlignCenter, BtnAlignRight})
                o->setChecked(o == b);
            // Right is what remains once left and centre are excluded: the codes are 0 left, 2
            // centre, 1 right, and the refresh decodes the same numbers.
            const int a = BtnAlignLeft->isChecked() ? 0 : BtnAlignCenter->isChecked() ? 2 : 1;
            each([a](TQRComponent* c) {
                if (auto* l = qobject_cast<TQRCustomLabel*>(c))
                    l->Alignment = a;
                else if (auto* r = qobject_cast<TQRRichText*>(c))
                    r->Alignment = a;
            });
        });
    }
    // Side is a pointer to one of the four flags of TQRFrame, so each button switches its own edge
    // and leaves the other three as they are.
    auto frame = [=, this](QToolButton* B, bool TQRFrame::*Side) {
        connect(B, &QToolButton::clicked, this, [=, this] {
            each([=](TQRComponent* c) { c->Frame.*Side = B->isChecked(); });
            handles();
        });
    };
    frame(BtnFrameLeft, &TQRFrame::DrawLeft);
    frame(BtnFrameRight, &TQRFrame::DrawRight);
    frame(BtnFrameTop, &TQRFrame::DrawTop);
    frame(BtnFrameBottom, &TQRFrame::DrawBottom);
    connect(EditFrameWidth, &QSpinBox::valueChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->Frame.Width = EditFrameWidth->value(); });
        handles();
    }));
    connect(EditFrameColor, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        each([this](TQRComponent* c) { c->Frame.Color = TColorToQColor(EditFrameColor->Selected()); });
    }));
    connect(EditFrameStyle, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        const int i = EditFrameStyle->currentIndex();
        // The bound is the number of entries in FrameStyles. An index of -1, meaning no item,
        // changes nothing, and item 6 sets the same solid line as item 0.
        if (i >= 0 && i < 7)
            each([i](TQRComponent* c) { c->Frame.Style = FrameStyles[i]; });
        handles();
    }));
    // Both classes have a Mask of their own; other components are passed over. The closing refresh
    // does not come back here, since it raises the depth counter that guarded() checks.
    auto mask = guarded([=, this] {
        each([this](TQRComponent* c) {
            if (auto* t = qobject_cast<TQRDBText*>(c))
                t->Mask = EditMask->currentText();
            else if (auto* e = qobject_cast<TQRExpr*>(c))
                e->Mask = EditMask->currentText();
        });
        SetEditorButtons();
    });
    connect(EditMask, &QComboBox::currentTextChanged, this, mask);
    connect(BtnTransparent, &QToolButton::clicked, this, [=, this] {
        each([this](TQRComponent* c) {
            // Tested per component, because the button's enabled state says nothing by itself
            // about what is selected when the click is handled.
            if (IsPrintable(c))
                c->Transparent = BtnTransparent->isChecked();
        });
    });
    connect(BtnWordWrap, &QToolButton::clicked, this, [=, this] {
        each([this](TQRComponent* c) {
            if (auto* l = qobject_cast<TQRCustomLabel*>(c))
                l->WordWrap = BtnWordWrap->isChecked();
        });
    });
    connect(BtnAutosize, &QToolButton::clicked, this, [=, this] {
        each([this](TQRComponent* c) {
            if (auto* i = qobject_cast<TQRImage*>(c))
                i->AutoSize = BtnAutosize->isChecked();
            else if (auto* l = qobject_cast<TQRCustomLabel*>(c))
                l->AutoSize = BtnAutosize->isChecked();
        });
        // AutoSize can change the size of a component, so pending events run first, and then the
        // coordinates and the size boxes are brought up to date.
        QApplication::processEvents();
        handles();
        SetEditorButtons();
    });
    connect(BtnAutoStretch, &QToolButton::clicked, this, [=, this] {
        const bool on = BtnAutoStretch->isChecked();
        each([on](TQRComponent* c) {
            if (auto* i = qobject_cast<TQRImage*>(c))
                i->Stretch = on;
            else if (auto* d = qobject_cast<TQRDBImage*>(c))
                d->Stretch = on;
            else if (auto* r = qobject_cast<TQRRichText*>(c))
                r->AutoStretch = on;
            else if (auto* l = qobject_cast<TQRCustomLabel*>(c))
                l->AutoStretch = on;
        });
    });
    connect(BtnImageCenter, &QToolButton::clicked, this, [=, this] {
        const bool on = BtnImageCenter->isChecked();
        each([on](TQRComponent* c) {
            if (auto* i = qobject_cast<TQRImage*>(c))
                i->Center = on;
            else if (auto* d = qobject_cast<TQRDBImage*>(c))
                d->Center = on;
        });
    });
    connect(EditColor, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        const QColor color = TColorToQColor(EditColor->Selected());
        each([color](TQRComponent* c) {
            // The same kinds for which SetEditorButtons leaves EditColor enabled; the two
            // conditions have to change together.
            if (IsLabel(c) || IsRich(c) || IsBand(c) || IsBarcode(c))
                c->Color = color;
        });
    }));
    connect(EditBrushColor, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        const QColor color = TColorToQColor(EditBrushColor->Selected());
        // The style -1 tells SetBrush to change the colour only, so a hatched shape keeps its
        // pattern.
        each([&color](TQRComponent* c) { SetBrush(c, &color, -1); });
    }));
    connect(EditBrushStyle, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        const int style = EditBrushStyle->currentIndex();
        // The null colour tells SetBrush to change the style only.
        each([style](TQRComponent* c) { SetBrush(c, nullptr, style); });
    }));
    connect(EditBandType, &QComboBox::currentIndexChanged, this, guarded([this] { bandTypeChanged(); }));
    // Flag points to the member to set, so the three band buttons share one body. Components that
    // are not bands are skipped.
    auto bandFlag = [=, this](QToolButton* B, bool TQRCustomBand::*Flag) {
        connect(B, &QToolButton::clicked, this, [=, this] {
            each([=](TQRComponent* c) {
                if (auto* b = qobject_cast<TQRCustomBand*>(c))
                    b->*Flag = B->isChecked();
            });
        });
    };
    bandFlag(BtnForceNewColumn, &TQRCustomBand::ForceNewColumn);
    bandFlag(BtnForceNewPage, &TQRCustomBand::ForceNewPage);
    bandFlag(BtnAlignToBottom, &TQRCustomBand::AlignToBottom);
    connect(EditSysDATA, &QComboBox::currentIndexChanged, this, guarded([=, this] {
        const int kind = EditSysDATA->currentIndex();
        // Index -1 means that no item is chosen and has no matching data kind, so it must not be
        // cast to the enumeration.
        if (kind >= 0)
            each([kind](TQRComponent* c) {
                if (auto* s = qobject_cast<TQRSysData*>(c))
                    s->Data = TQRSysDataType(kind);
            });
        handles();
    }));
    connect(BtnResetAfterPrint, &QToolButton::clicked, this, [=, this] {
        each([this](TQRComponent* c) {
            if (auto* e = qobject_cast<TQRExpr*>(c))
                e->ResetAfterPrint = BtnResetAfterPrint->isChecked();
        });
    });
    // Also runs when a dialog puts its result into the box, which is how editCaptionClick and the
    // image branch of dopParamsClick apply their choice.
    connect(EditCaption, &QLineEdit::textChanged, this, guarded([this] { captionChanged(); }));
    connect(BtnEditCaption, &QToolButton::clicked, this, [this] { editCaptionClick(); });
    connect(BtnDopParams, &QToolButton::clicked, this, [this] { dopParamsClick(); });
}

// Opens the dialog with the font of the first component, and on acceptance gives the complete
// chosen font to all of them. Family, size and styles are replaced together, unlike with the
// single font controls. The refresh at the end runs after a cancel too.
void TQREditPanelForm::fontClick()
{
    const QList<TQRComponent*> sel = editor->SelectedList();
    if (!sel.isEmpty()) {
        QFontDialog dialog(sel.first()->Font, this);
        if (ShowModal(&dialog) == QDialog::Accepted) {
            const QFont font = dialog.selectedFont();
            for (TQRComponent* c : sel)
                c->Font = font;
        }
    }
    editor->SetRectCoord();
    editor->Repaint();
    SetEditorButtons();
}

// Turns the chosen item into a band type and gives it to the selected bands. Group bands and the
// group header type belong together: neither may be had without the other. A band that breaks this
// rule gets a message and keeps its type, while the rest of the selection is still changed.
void TQREditPanelForm::bandTypeChanged()
{
    const int item = EditBandType->currentIndex();
    if (item < 0)
        return;
    // Reverses the mapping of the refresh: item 10 is the child band, and every other item is the
    // number of its type.
    const TQRBandType type = item == 10 ? rbChild : TQRBandType(item);
    for (TQRComponent* c : editor->SelectedList()) {
        auto* band = qobject_cast<TQRCustomBand*>(c);
        if (!band)
            continue;
        if (qobject_cast<TQRGroup*>(band)) {
            if (type != rbGroupHeader) {
                kmMessageError(QStringLiteral("Нельзя панели \"Группа\" присвоить другой тип!"));
                continue;
            }
        } else if (type == rbGroupHeader) {
            kmMessageError(QStringLiteral("Нельзя присвоить тип \"Группа\" панели не типа \"Группа\"!"));
            continue;
        }
        band->BandType = type;
    }
    editor->SetRectCoord();
    editor->Repaint();
}

// Writes the text of the caption box to the property that CaptionSource reads for the same class.
// It runs on each change of the text, so it must cope with half-typed input. Classes without a
// branch, such as shapes, are left alone.
void TQREditPanelForm::captionChanged()
{
    const QList<TQRComponent*> sel = editor->SelectedList();
    if (sel.isEmpty())
        return;
    const QMetaObject* cls = sel.first()->metaObject();
    const QString text = EditCaption->text();
    for (TQRComponent* c : sel) {
        // Compares the exact class, so a derived class does not count as equal. With a label first
        // and an expression second, the text goes to the label only; a caption is not written over
        // an expression or a field name.
        if (c->metaObject() != cls)
            continue;
        if (auto* t = qobject_cast<TQRDBText*>(c)) {
            t->DataField = text;
        } else if (auto* e = qobject_cast<TQRExpr*>(c)) {
            e->Expression = text;
        } else if (auto* d = qobject_cast<TQRDBImage*>(c)) {
            d->DataField = text;
        } else if (auto* s = qobject_cast<TQRSysData*>(c)) {
            s->Text = text;
        } else if (auto* g = qobject_cast<TQRGroup*>(c)) {
            g->Expression = text;
        } else if (auto* r = qobject_cast<TQRRichText*>(c)) {
            // The text is a file name here and is stored whether or not the file exists, so an
            // unfinished path is kept as typed.
            TRepoEdit::SetDopParam(c, QStringLiteral("LINES"), text);
            // The contents change only if the path names a file that can be opened; otherwise the
            // old lines stay. The file is closed when f goes out of scope at the end of the if
            // statement. The bytes are read as UTF-8.
            if (QFile f(text); QFileInfo(text).isFile() && f.open(QIODevice::ReadOnly))
                r->Lines = QString::fromUtf8(f.readAll());
        } else if (auto* m = qobject_cast<TQRMemo*>(c)) {
            TRepoEdit::SetDopParam(c, QStringLiteral("LINES"), text);
            if (QFile f(text); QFileInfo(text).isFile() && f.open(QIODevice::ReadOnly))
                m->Lines = QString::fromUtf8(f.readAll()).split(u'\n');
        } else if (auto* i = qobject_cast<TQRImage*>(c)) {
            // The path is stored first, as with the texts above, and the picture is loaded only
            // once the path names an existing file.
            TRepoEdit::SetDopParam(c, QStringLiteral("PICTURE"), text);
            if (QFileInfo(text).isFile())
                i->LoadPicture(text);
        } else if (auto* l = qobject_cast<TQRLabel*>(c)) {
            l->Caption = text;
        } else if (auto* b = qobject_cast<TREBarcode*>(c)) {
            b->Value = text;
        }
    }
    // Repaint and pending events come before the coordinates are taken again, because a new text
    // can change a component's size. The refresh is last, so that it shows the final values.
    editor->Repaint();
    QApplication::processEvents();
    editor->SetRectCoord();
    SetEditorButtons();
}

// Chooses a dialog by the class of the first component and writes the result only into the caption
// box. The box's textChanged signal then runs captionChanged, which applies it to the selected
// components of that class. A cancelled dialog, or one that returns the same text, changes
// nothing.
void TQREditPanelForm::editCaptionClick()
{
    const QList<TQRComponent*> sel = editor->SelectedList();
    if (sel.isEmpty())
        return;
    TQRComponent* f = sel.first();
    QString text = EditCaption->text();
    // Offers the report's fields as "dataset.field" and the names from the runner's variable list.
    // Either list may stay empty, since both the report and VarList are checked for null.
    // Capturing by reference is sound because the lambda is only called within this method.
    auto builder = [&](const QString& Heading) {
        QStringList fields, variables;
        if (TQuickRep* rep = editor->ThReport())
            for (TDataSet* ds : rep->AllDataSets())
                for (const QString& field : ds->FieldNames())
                    fields << ds->objectName() + u'.' + field;
        if (editor->Runner.VarList)
            for (int i = 0; i < editor->Runner.VarList->Count(); ++i)
                variables << editor->Runner.VarList->Strings(i);
        if (QRExpressionBuilder(this, Heading, fields, variables, text))
            EditCaption->setText(text);
    };
    if (qobject_cast<TQRDBText*>(f)) {
        TreFieldsListForm dialog(this);
        if (QObject* owner = editor->MainWin()) {
            // Collects the fields of all data sets found below the main window, as bare names
            // without the data set's name, so the same name can appear more than once.
            for (TDataSet* ds : owner->findChildren<TDataSet*>())
                dialog.List->addItems(ds->FieldNames());
        }
        const auto found = dialog.List->findItems(text, Qt::MatchExactly);
        // Preselects the current field. If the text matches no item exactly, the list is left as
        // it was.
        if (!found.isEmpty())
            dialog.List->setCurrentItem(found.first());
        if (ShowModal(&dialog) == 1)
            EditCaption->setText(dialog.List->currentItem() ? dialog.List->currentItem()->text() : QString());
    } else if (qobject_cast<TQRRichText*>(f) || qobject_cast<TQRMemo*>(f)) {
        QFileDialog dialog(this, QStringLiteral("Текст должен лежать в файле:"));
        dialog.setNameFilters({QStringLiteral("Все (*.*)"), QStringLiteral("Текстовые файлы (*.txt)"),
                               QStringLiteral("Rich Файлы (*.rtf)")});
        dialog.selectFile(text);
        if (ShowModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            EditCaption->setText(dialog.selectedFiles().first());
    } else if (qobject_cast<TQRExpr*>(f) || qobject_cast<TREBarcode*>(f)) {
        builder(QStringLiteral("Введите выражение"));
    } else if (qobject_cast<TQRGroup*>(f)) {
        // Uses the same builder as expressions, but the result is the expression of the group
        // band.
        builder(QStringLiteral("Введите выражение смены группы"));
    } else if (qobject_cast<TQRCustomLabel*>(f)) {
        // Reached by labels that none of the earlier branches has claimed; the more specific tests
        // have to stay above this one.
        TGetMemoTextForm dialog(this);
        dialog.Memo->setPlainText(text);
        if (ShowModal(&dialog) == 1)
            EditCaption->setText(dialog.Memo->toPlainText());
    }
}

// Edits what does not fit into the caption box. Shapes and barcodes are edited as a copy inside
// the dialog and copied back only on acceptance, so a cancel leaves the component as it was. Just
// the first component is changed, even if several are selected.
void TQREditPanelForm::dopParamsClick()
{
    const QList<TQRComponent*> sel = editor->SelectedList();
    if (sel.isEmpty())
        return;
    TQRComponent* f = sel.first();
    if (qobject_cast<TQRImage*>(f)) {
        QFileDialog dialog(this, QStringLiteral("Выбирайте файл с картинкой"));
        dialog.setDefaultSuffix(QStringLiteral("BMP"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Images (*.bmp *.ico *.emf *.wmf *.jpg)"),
                               QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("Icons (*.ico)"),
                               QStringLiteral("Enhanced Metafiles (*.emf)"), QStringLiteral("Metafiles (*.wmf)"),
                               QStringLiteral("Jpeg Files (*.jpg)"), QStringLiteral("All Files (*.*)")});
        dialog.selectFile(EditCaption->text());
        // The chosen path goes through the caption box, so captionChanged stores it and loads the
        // picture for all selected images of that class. It also repaints and refreshes, which is
        // why this branch can return early.
        if (ShowModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            EditCaption->setText(dialog.selectedFiles().first());
        return;
    }
    if (auto* shape = qobject_cast<TQRShape*>(f)) {
        TEditShapeForm dialog(this);
        // The four properties copied in here are the same four copied back below; a further one
        // has to be added on both sides, or an edit to it is lost. CheckButtons is called after
        // the copy, once the dialog's sample holds the shape's values.
        dialog.SeeImage.Shape = shape->Shape;
        dialog.SeeImage.Brush = shape->Brush;
        dialog.SeeImage.Pen = shape->Pen;
        dialog.SeeImage.RoundFactor = shape->RoundFactor;
        dialog.CheckButtons();
        if (ShowModal(&dialog) == QDialog::Accepted || dialog.result() == 1) {
            shape->Shape = dialog.SeeImage.Shape;
            shape->Brush = dialog.SeeImage.Brush;
            shape->Pen = dialog.SeeImage.Pen;
            shape->RoundFactor = dialog.SeeImage.RoundFactor;
        }
    } else if (auto* bar = qobject_cast<TREBarcode*>(f)) {
        TEditBarCodeForm dialog(this);
        // A reference into the dialog, valid only while the dialog exists, so the values are
        // copied back before this block ends.
        TREBarcode& e = dialog.EditBarcode;
        e.Value = bar->Value;
        e.SupplementalValue = bar->SupplementalValue;
        e.BarCodeType = bar->BarCodeType;
        e.Code128Subset = bar->Code128Subset;
        e.Color = bar->Color;
        e.BarColor = bar->BarColor;
        e.Font = bar->Font;
        e.BarToSpaceRatio = bar->BarToSpaceRatio;
        e.BarWidth = bar->BarWidth;
        e.AddCheckChar = bar->AddCheckChar;
        // The leading-zeros setting named NullsBefore goes through a getter and setter on both
        // sides, unlike the plain fields around it.
        e.SetNullsBefore(bar->NullsBefore());
        e.ShowCode = bar->ShowCode;
        e.ShowGuardChars = bar->ShowGuardChars;
        e.TallGuardBars = bar->TallGuardBars;
        e.BearerBars = bar->BearerBars;
        e.CheckFormat = bar->CheckFormat;
        dialog.CheckButtons();
        if (ShowModal(&dialog) == QDialog::Accepted || dialog.result() == 1) {
            // Mirrors the list above entry by entry. A property missing there but present here
            // would overwrite the component with the dialog's own starting value.
            bar->Value = e.Value;
            bar->SupplementalValue = e.SupplementalValue;
            bar->BarCodeType = e.BarCodeType;
            bar->Code128Subset = e.Code128Subset;
            bar->Color = e.Color;
            bar->BarColor = e.BarColor;
            bar->Font = e.Font;
            bar->BarToSpaceRatio = e.BarToSpaceRatio;
            bar->BarWidth = e.BarWidth;
            bar->AddCheckChar = e.AddCheckChar;
            bar->SetNullsBefore(e.NullsBefore());
            bar->ShowCode = e.ShowCode;
            bar->ShowGuardChars = e.ShowGuardChars;
            bar->TallGuardBars = e.TallGuardBars;
            bar->BearerBars = e.BearerBars;
            bar->CheckFormat = e.CheckFormat;
        }
    }
    // Runs after a cancel too, and also when the first component is neither a shape nor a barcode;
    // then it only redraws and rereads the selection.
    editor->Repaint();
    SetEditorButtons();
}
