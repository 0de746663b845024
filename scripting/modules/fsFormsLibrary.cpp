/*
 * Gives scripts a small set of forms and controls built on Qt widgets. The widget classes hold the
 * behaviour, and the library's constructor at the end describes them to the script engine with
 * their properties, methods and events. Alignment is kept as a dynamic property on each control,
 * and alignControls lays a container out again when it is resized or a child changes. The combo
 * and list boxes hold their lines in a separate script list, which takeItems copies into the
 * widget just before it is read or painted.
 */
#include "scripting/modules/fsFormsLibrary.h"

#include "core/Exception.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"

#include <QPainter>

namespace {

// The values are stored and passed to scripts as integers, so their order must match the TAlign
// list registered below: alClient is 5 in both.
enum ControlAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// Has to equal the script constant mrCancel, the entry at index 2 of the results table below.
constexpr int formCancelResult = 2;
const char* const controlAlignKey = "fsAlign";

// An owner that is not a widget gives no parent; the control then stays parentless until the
// script sets Parent.
QWidget* formsParentOf(QObject* owner) { return qobject_cast<QWidget*>(owner); }

// A control never given an alignment has no such property, which reads as 0, alNone.
int controlAlign(const QWidget* w) { return w->property(controlAlignKey).toInt(); }

// Places the aligned children of a container as the platform does: the top ones, the bottom ones,
// the left ones, the right ones, each taking its edge of what is left, and the client one the rest.
void alignControls(QWidget* parent)
{
    // Property setters pass parentWidget() unchecked, and that is null for a parentless control.
    if (!parent)
        return;
    QRect rest = parent->contentsRect();
    // Windows, unaligned children and hidden ones take no room. The test is isHidden, not
    // isVisible, so the children of a form not yet shown are laid out too.
    QList<QWidget*> children;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && controlAlign(w) != alNone && !w->isHidden())
            children << w;
    // One pass per side, children of the same side in child order. In a 320x240 form with a top
    // panel 40 high and a left panel 100 wide, the top one gets 320x40, the left one 100x200 at y
    // 40, and the client one the remaining 220x200 at (100, 40).
    for (int align : {alTop, alBottom, alLeft, alRight, alClient})
        for (QWidget* w : children) {
            if (controlAlign(w) != align)
                continue;
            switch (align) {
            case alTop:
                w->setGeometry(rest.left(), rest.top(), rest.width(), w->height());
                rest.setTop(rest.top() + w->height());
                break;
            case alBottom:
                // QRect's bottom is the last row inside, hence the + 1: with rows 0 to 239 and a
                // height of 30 the control starts at 210, and the rest then ends at 209. The right
                // side works the same way.
                w->setGeometry(rest.left(), rest.bottom() + 1 - w->height(), rest.width(), w->height());
                rest.setBottom(rest.bottom() - w->height());
                break;
            case alLeft:
                w->setGeometry(rest.left(), rest.top(), w->width(), rest.height());
                rest.setLeft(rest.left() + w->width());
                break;
            case alRight:
                w->setGeometry(rest.right() + 1 - w->width(), rest.top(), w->width(), rest.height());
                rest.setRight(rest.right() - w->width());
                break;
            default:
                // The rest is not reduced here, so several client children share the same
                // rectangle.
                w->setGeometry(rest);
                break;
            }
        }
}

// Entry check of the property and method handlers below: the engine hands them a plain QObject,
// and anything but a widget, null included, raises with its class name or "nil".
QWidget* controlOf(QObject* i)
{
    auto* w = qobject_cast<QWidget*>(i);
    if (!w)
        throw Exception(QStringLiteral("Объект %1 не является элементом управления")
                            .arg(QString::fromLatin1(i ? i->metaObject()->className() : "nil")));
    return w;
}

int controlInt(const QVariant& v) { return int(fs::toInt64(fs::fsVariantToValue(v))); }

// The script's list as the lines of a box.
QStringList boxLines(const TfsStringList* list)
{
    QStringList lines;
    for (int k = 0; k < list->List.Count(); ++k)
        lines << list->List.Strings(k);
    return lines;
}

} // namespace

TfsForm::TfsForm(QObject* owner) : QDialog(formsParentOf(owner))
{
    resize(320, 240);
}

// A non-zero value ends a modal showing; zero, or any value while the form is not modal, is only
// stored. The base class's done is called directly, since the result is already in place.
void TfsForm::SetModalResult(int value)
{
    m_modalResult = value;
    if (value != 0 && m_modal)
        QDialog::done(value);
}

int TfsForm::ShowModal()
{
    // Cleared so that the result of an earlier showing cannot come back; m_modal is set before
    // exec because handlers running inside it may set the result.
    m_modalResult = 0;
    m_modal = true;
    exec();
    m_modal = false;
    // Reached when the form was merely hidden during the showing: that counts as cancel.
    if (m_modalResult == 0)
        m_modalResult = formCancelResult;
    return m_modalResult;
}

// A modal form ends with the cancel result, another one is just hidden and can be shown again.
// OnClose follows in both cases.
void TfsForm::CloseForm()
{
    if (m_modal)
        SetModalResult(formCancelResult);
    else
        hide();
    emit OnClose();
}

// The children are laid out before OnShow, so the handler sees their final geometry.
void TfsForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    alignControls(this);
    emit OnShow();
}

// A result set earlier is kept. Otherwise Rejected (0) becomes 2, since 0 means no result, and
// Accepted (1) stays 1, the script's mrOk.
void TfsForm::done(int r)
{
    // Escape and the window's close button end the showing with no result of their own.
    if (m_modalResult == 0)
        m_modalResult = r == QDialog::Rejected ? formCancelResult : r;
    QDialog::done(r);
}

void TfsForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    alignControls(this);
}

TfsButton::TfsButton(QObject* owner) : QPushButton(formsParentOf(owner))
{
    // The form takes the button's result before the handler runs, as the platform's buttons do.
    connect(this, &QPushButton::clicked, this, [this] {
        // Zero means the button does not end the form. window() finds the form even when the
        // button sits inside panels.
        if (m_modalResult != 0)
            if (auto* form = qobject_cast<TfsForm*>(window()))
                form->SetModalResult(m_modalResult);
        emit OnClick();
    });
}

TfsLabel::TfsLabel(QObject* owner) : QLabel(formsParentOf(owner)) {}

TfsEdit::TfsEdit(QObject* owner) : QLineEdit(formsParentOf(owner))
{
    // textChanged also fires when the script sets the text, so OnChange is not limited to typing.
    connect(this, &QLineEdit::textChanged, this, &TfsEdit::OnChange);
}

TfsMemo::TfsMemo(QObject* owner) : QPlainTextEdit(formsParentOf(owner))
{
    connect(this, &QPlainTextEdit::textChanged, this, &TfsMemo::OnChange);
}

TfsCheckBox::TfsCheckBox(QObject* owner) : QCheckBox(formsParentOf(owner))
{
    connect(this, &QCheckBox::toggled, this, &TfsCheckBox::OnClick);
}

TfsRadioButton::TfsRadioButton(QObject* owner) : QRadioButton(formsParentOf(owner))
{
    // toggled fires for the button going off as well; only the one going on reports a click.
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit OnClick();
    });
}

void TfsRadioButton::SetChecked(bool on)
{
    // Qt will not uncheck the chosen button of an auto-exclusive group, so exclusivity is lifted
    // for the change and then put back.
    const bool exclusive = autoExclusive();
    if (!on)
        setAutoExclusive(false);
    setChecked(on);
    setAutoExclusive(exclusive);
}

TfsComboBox::TfsComboBox(QObject* owner) : QComboBox(formsParentOf(owner)), m_items(new TfsStringList(this))
{
    // Editable, so the text may be something that is not among the items.
    setEditable(true);
    connect(this, &QComboBox::currentTextChanged, this, &TfsComboBox::OnChange);
}

// The script edits m_items directly and the widget is not told, so each method that depends on the
// lines calls this first.
void TfsComboBox::takeItems()
{
    const QStringList lines = boxLines(m_items);
    QStringList shown;
    for (int k = 0; k < count(); ++k)
        shown << itemText(k);
    // Leaving early matters because painting calls this too: a rebuild every time would keep
    // asking for new paints.
    if (lines == shown)
        return;
    const QString text = currentText();
    // The text ends as it began, so the changes on the way must not raise OnChange.
    const QSignalBlocker block(this);
    clear();
    addItems(lines);
    // Adding items to an empty box selects the first one and puts it in the edit field; the
    // selection is dropped and the saved text restored.
    setCurrentIndex(-1);
    setEditText(text);
}

QString TfsComboBox::Text()
{
    takeItems();
    return currentText();
}

void TfsComboBox::SetText(const QString& value)
{
    takeItems();
    setEditText(value);
}

int TfsComboBox::ItemIndex()
{
    takeItems();
    // The index counts only while the text still matches its line: with "B" chosen and then edited
    // to "Bx" the answer is -1.
    return currentIndex() >= 0 && itemText(currentIndex()) == currentText() ? currentIndex() : -1;
}

void TfsComboBox::SetItemIndex(int value)
{
    takeItems();
    setCurrentIndex(value >= 0 && value < count() ? value : -1);
    // Needed when the index already was -1: setting it again changes nothing and would leave typed
    // text standing.
    if (value < 0 || value >= count())
        setEditText(QString());
}

void TfsComboBox::showPopup()
{
    takeItems();
    QComboBox::showPopup();
}

void TfsComboBox::paintEvent(QPaintEvent* e)
{
    takeItems();
    QComboBox::paintEvent(e);
}

TfsListBox::TfsListBox(QObject* owner) : QListWidget(formsParentOf(owner)), m_items(new TfsStringList(this))
{
    connect(this, &QListWidget::itemClicked, this, &TfsListBox::OnClick);
}

// Same scheme as the combo box: compare first, rebuild only on a difference, with signals blocked.
void TfsListBox::takeItems()
{
    const QStringList lines = boxLines(m_items);
    bool same = lines.size() == count();
    for (int k = 0; same && k < count(); ++k)
        same = item(k)->text() == lines[k];
    if (same)
        return;
    // The selected line stays selected where it went.
    const QSignalBlocker block(this);
    const QString selected = currentItem() ? currentItem()->text() : QString();
    const bool hasSelected = currentRow() >= 0;
    clear();
    addItems(lines);
    // Found again by text: if "B" was selected in A, B and the list becomes C, A, B, row 2 is
    // selected. Of equal lines the first is taken, and a removed line leaves nothing selected.
    setCurrentRow(hasSelected ? int(lines.indexOf(selected)) : -1);
}

int TfsListBox::ItemIndex()
{
    takeItems();
    return currentRow();
}

void TfsListBox::SetItemIndex(int value)
{
    takeItems();
    setCurrentRow(value >= 0 && value < count() ? value : -1);
}

// An item view gets its paint events through the viewport, so the lines are brought up to date
// here, before the base class draws them.
bool TfsListBox::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::Paint)
        takeItems();
    return QListWidget::viewportEvent(e);
}

TfsPanel::TfsPanel(QObject* owner) : QFrame(formsParentOf(owner))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TfsPanel::SetCaption(const QString& value)
{
    m_caption = value;
    // The caption is drawn by hand in paintEvent, so a change needs an explicit repaint.
    update();
}

void TfsPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!m_caption.isEmpty()) {
        QPainter p(this);
        // Drawn after the frame and centred in the area inside it.
        p.drawText(contentsRect(), Qt::AlignCenter, m_caption);
    }
}

void TfsPanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    alignControls(this);
}

TfsGroupBox::TfsGroupBox(QObject* owner) : QGroupBox(formsParentOf(owner)) {}

void TfsGroupBox::resizeEvent(QResizeEvent* e)
{
    QGroupBox::resizeEvent(e);
    alignControls(this);
}

// Describes the classes to the script. An ancestor is added before the classes that name it, so
// TControl and TWinControl come ahead of the concrete controls.
TfsFormsLibrary::TfsFormsLibrary(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    TfsScript* s = Script();
    s->AddEnum(QStringLiteral("TAlign"), QStringLiteral("alNone, alTop, alBottom, alLeft, alRight, alClient"));
    // The position is the value: mrOk is 1, mrCancel 2, mrYesToAll 10. Inserting a name shifts
    // those after it.
    const char* const results[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore",
                                   "mrYes", "mrNo", "mrAll", "mrNoToAll", "mrYesToAll"};
    for (int k = 0; k < int(std::size(results)); ++k)
        s->AddConst(QString::fromLatin1(results[k]), QStringLiteral("Integer"), k);

    TfsClassVariable* control = s->AddClass(QStringLiteral("TControl"), QStringLiteral("TComponent"),
                                            &QWidget::staticMetaObject);
    using Geometry = std::pair<int (QWidget::*)() const, void (*)(QWidget*, int)>;
    // Each entry pairs a getter with a setter that changes one number and keeps its partner, as
    // Left keeps the current y.
    const std::pair<const char*, Geometry> geometry[] = {
        {"Left", {&QWidget::x, [](QWidget* w, int v) { w->move(v, w->y()); }}},
        {"Top", {&QWidget::y, [](QWidget* w, int v) { w->move(w->x(), v); }}},
        {"Width", {&QWidget::width, [](QWidget* w, int v) { w->resize(v, w->height()); }}},
        {"Height", {&QWidget::height, [](QWidget* w, int v) { w->resize(w->width(), v); }}}};
    for (const auto& [name, access] : geometry) {
        // Copied and captured by value, because the handlers outlive this local table.
        const Geometry a = access;
        control->AddProperty(
            QString::fromLatin1(name), QStringLiteral("Integer"),
            [a](QObject* i, TfsClassVariable*, const QString&) { return QVariant((controlOf(i)->*a.first)()); },
            [a](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
                QWidget* w = controlOf(i);
                a.second(w, controlInt(v));
                // A new size concerns the control's own children and its siblings alike. For an
                // aligned control the layout has the last word: a top one keeps its new Height but
                // gets its Width back from the container.
                alignControls(w);
                alignControls(w->parentWidget());
            });
    }
    // A control is visible unless hidden; a form while it is shown.
    control->AddProperty(
        QStringLiteral("Visible"), QStringLiteral("Boolean"),
        [](QObject* i, TfsClassVariable*, const QString&) {
            QWidget* w = controlOf(i);
            return QVariant(w->isWindow() ? w->isVisible() : !w->isHidden());
        },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            QWidget* w = controlOf(i);
            w->setVisible(fs::toBool(fs::fsVariantToValue(v)));
            // Hiding frees the control's room and showing claims it again, so the siblings are
            // laid out anew.
            alignControls(w->parentWidget());
        });
    control->AddProperty(
        QStringLiteral("Enabled"), QStringLiteral("Boolean"),
        [](QObject* i, TfsClassVariable*, const QString&) { return QVariant(controlOf(i)->isEnabled()); },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            controlOf(i)->setEnabled(fs::toBool(fs::fsVariantToValue(v)));
        });
    control->AddProperty(
        QStringLiteral("Hint"), QStringLiteral("String"),
        [](QObject* i, TfsClassVariable*, const QString&) { return QVariant(controlOf(i)->toolTip()); },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            controlOf(i)->setToolTip(fs::toStr(fs::fsVariantToValue(v)));
        });
    control->AddProperty(
        QStringLiteral("Align"), QStringLiteral("TAlign"),
        [](QObject* i, TfsClassVariable*, const QString&) { return QVariant(controlAlign(controlOf(i))); },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            QWidget* w = controlOf(i);
            w->setProperty(controlAlignKey, controlInt(v));
            alignControls(w->parentWidget());
        });
    // Setting the parent keeps the control visible, as it was before.
    control->AddProperty(
        QStringLiteral("Parent"), QStringLiteral("TWinControl"),
        [](QObject* i, TfsClassVariable*, const QString&) {
            return QVariant::fromValue<QObject*>(controlOf(i)->parentWidget());
        },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            QWidget* w = controlOf(i);
            QObject* p = fs::valueAs<QObject>(v);
            QWidget* parent = p ? controlOf(p) : nullptr;
            if (parent == w->parentWidget())
                return;
            // Must be read before setParent, which hides the widget. A new parentless control
            // counts as shown because nobody has hidden or shown it explicitly; one the script has
            // hidden stays hidden.
            const bool shown = !w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            w->setParent(parent);
            // Not shown without a parent, as it would then open as a window of its own.
            if (shown && parent)
                w->show();
            alignControls(parent);
        });
    control->AddMethod(QStringLiteral("procedure Show"), [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams&) {
        controlOf(i)->show();
        return QVariant();
    });
    control->AddMethod(QStringLiteral("procedure Hide"), [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams&) {
        controlOf(i)->hide();
        return QVariant();
    });
    control->AddMethod(QStringLiteral("procedure SetFocus"),
                       [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams&) {
                           controlOf(i)->setFocus();
                           return QVariant();
                       });
    s->AddClass(QStringLiteral("TWinControl"), QStringLiteral("TControl"), &QWidget::staticMetaObject);

    // Shared steps for a concrete control: the class, its published properties, then its events,
    // each named like the signal the widget class emits.
    const auto addClass = [s](const char* name, const char* ancestor, const QMetaObject* meta,
                              std::initializer_list<const char*> events) {
        TfsClassVariable* cls = s->AddClass(QString::fromLatin1(name), QString::fromLatin1(ancestor), meta);
        cls->AddPublishedProperties();
        for (const char* ev : events)
            cls->AddEvent(QString::fromLatin1(ev), QStringLiteral("TNotifyEvent"));
        return cls;
    };
    TfsClassVariable* form = addClass("TForm", "TWinControl", &TfsForm::staticMetaObject, {"OnShow", "OnClose"});
    form->AddMethod(QStringLiteral("function ShowModal: Integer"),
                    [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams&) {
                        auto* f = qobject_cast<TfsForm*>(i);
                        if (!f)
                            throw Exception(QStringLiteral("Объект не является формой"));
                        return QVariant(f->ShowModal());
                    });
    form->AddMethod(QStringLiteral("procedure Close"), [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams&) {
        // An object of another kind is passed over here, while ShowModal raises, as it has a
        // result to give.
        if (auto* f = qobject_cast<TfsForm*>(i))
            f->CloseForm();
        return QVariant();
    });
    addClass("TButton", "TWinControl", &TfsButton::staticMetaObject, {"OnClick"});
    addClass("TLabel", "TControl", &TfsLabel::staticMetaObject, {});
    addClass("TEdit", "TWinControl", &TfsEdit::staticMetaObject, {"OnChange"});
    addClass("TMemo", "TWinControl", &TfsMemo::staticMetaObject, {"OnChange"});
    addClass("TCheckBox", "TWinControl", &TfsCheckBox::staticMetaObject, {"OnClick"});
    addClass("TRadioButton", "TWinControl", &TfsRadioButton::staticMetaObject, {"OnClick"});
    TfsClassVariable* combo = addClass("TComboBox", "TWinControl", &TfsComboBox::staticMetaObject, {"OnChange"});
    // Registered without a setter. The script gets the box's own list object and edits that; the
    // widget takes the lines over at its next reading or paint.
    combo->AddProperty(QStringLiteral("Items"), QStringLiteral("TStrings"), [](QObject* i, TfsClassVariable*, const QString&) {
        auto* c = qobject_cast<TfsComboBox*>(i);
        return QVariant::fromValue<QObject*>(c ? c->Items() : nullptr);
    });
    TfsClassVariable* list = addClass("TListBox", "TWinControl", &TfsListBox::staticMetaObject, {"OnClick"});
    list->AddProperty(QStringLiteral("Items"), QStringLiteral("TStrings"), [](QObject* i, TfsClassVariable*, const QString&) {
        auto* l = qobject_cast<TfsListBox*>(i);
        return QVariant::fromValue<QObject*>(l ? l->Items() : nullptr);
    });
    addClass("TPanel", "TWinControl", &TfsPanel::staticMetaObject, {});
    addClass("TGroupBox", "TWinControl", &TfsGroupBox::staticMetaObject, {});
}
