// The element's dialogs and the binding of a combo edit to a book.
#include "refbooks/kmRefElementUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/RefTextLimit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "services/LogFileUnit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace kmRefElementUnitDialogs {
namespace {

// The class name at run time, so a descendant gives its own name. SelectDialog compares it with
// the class a chooser was made for.
QString className(const QObject* o) { return QString::fromLatin1(o->metaObject()->className()); }

// The element's owner as the owner widget of its edit forms (nullptr when it is no widget).
QWidget* ownerWidget(const TkmRefElement* e) { return qobject_cast<QWidget*>(e->parent()); }

// A form made by the class, freed on leaving the dialog.
std::unique_ptr<QDialog> createForm(const TRefEditFormClass& FormClass, QWidget* Owner)
{
    return std::unique_ptr<QDialog>(FormClass.Create(Owner));
}

// Shows the chooser modally inside a dialog of its own; the chooser closes the dialog.
int showChooser(TForm* Chooser)
{
    QDialog host;
    // The chooser is only lent to the host dialog, which takes it as a child through the layout.
    // The size is the larger one in each direction: a chooser of 500 by 700 gives a host of 640 by
    // 700.
    host.setWindowTitle(Chooser->Caption());
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    Chooser->SetParentControl(&host);
    layout->addWidget(Chooser);
    host.resize(Chooser->size().expandedTo(QSize(640, 480)));
    Chooser->show();
    ApplicationProcessMessages();
    const int result = ShowModal(&host);
    // The chooser must leave the host before the host is destroyed at the end of this function. Qt
    // deletes a widget's children with it, while SelectDialog still reads the choice from the
    // chooser and frees it itself.
    layout->removeWidget(Chooser);
    Chooser->hide();
    Chooser->SetParentControl(nullptr);
    return result;
}

// The ID as a combo edit's font shows it: normal when one is chosen, underlined in the hot-light
// colour when none.
void markEdit(TkmComboEdit* Edit, bool Chosen)
{
    QFont font = Edit->font();
    font.setUnderline(!Chosen);
    Edit->setFont(font);
    // The colours come from the application's palette, not from the edit's own, whose text colour
    // an earlier call may have replaced.
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Text, Chosen ? QApplication::palette().color(QPalette::WindowText)
                                                     : QApplication::palette().color(QPalette::Link));
    Edit->setPalette(palette);
}

// Shows the form until the user cancels or save succeeds; save's result is the dialog's. An error
// of save is shown under Header, written to the log with Where, and the form comes back with the
// user's input; so does a question about the input that the user answered by editing again.
bool editLoop(QDialog* Form, const QString& Header, const QString& Where, const std::function<bool()>& Save)
{
    for (;;) {
        if (ShowModal(Form) != QDialog::Accepted)
            return false;
        // Text that is too long is reported before Save runs, so nothing has been written when the
        // form comes back.
        if (const QString tooLong = RefTextOverLimit(Form); !tooLong.isEmpty()) {
            CreateHintW(tooLong, Header);
            continue;
        }
        try {
            UpdateVisibleForms();
            // The cursor object lives inside the try block, so it is already gone when a handler
            // below shows its message or the form opens again.
            TWaitCursor wait;
            // A false from Save also ends the loop. To get the form back, Save has to raise.
            return Save();
        } catch (const ERefEditAgain&) {
            // The two special cases must stay ahead of the general handler, as C++ takes the first
            // one that fits. Editing again needs no message, and an abort goes on to the caller
            // without being shown or logged.
            continue;
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            LogCurrentException(Where);
            CreateHintE(ExceptionMessage(e), Header);
        }
    }
}

// The header of a save error in the element's edit form.
QString saveHeader() { return QStringLiteral("Запись не сохранена"); }

} // namespace
} // namespace kmRefElementUnitDialogs

// The combo edit's part in the binding: its button opens the chooser, typing clears the choice.
class TComboeditClassHelper : public QObject
{
public:
    // The helper is a child of the edit and so lives as long as it does. It sees the edit's key
    // presses before the edit itself.
    TComboeditClassHelper(TkmComboEdit* Edit, bool CanUseEnter) : QObject(Edit), FCanUseEnter(CanUseEnter), FEdit(Edit)
    {
        connect(Edit, &TkmComboEdit::ButtonClick, this, [this] { OnClickEvent(); });
        Edit->installEventFilter(this);
    }

    // The typed text is handed over before the chooser opens, because SelectDialog applies its
    // filter on opening. An edit with no element bound to it raises here.
    void OnClickEvent()
    {
        TkmRefElement* element = GetElement(FEdit, true);
        element->SetFilterStringNum(1, FEdit->text());
        element->SelectDialog();
    }

    bool FCanUseEnter = true;

protected:
    // Returning false lets the edit handle the key as usual, and true keeps the key from it.
    // Enter, when allowed, clicks the button and goes no further. A key that edits the text passes
    // on, but first drops the chosen ID, since the text would no longer belong to it.
    bool eventFilter(QObject* Watched, QEvent* e) override
    {
        if (Watched != FEdit || e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!FCanUseEnter)
                return false;
            FEdit->DoClick();
            return true;
        }
        // Without direct input the keys do not change the text, so the choice stays.
        if (!FEdit->DirectInput())
            return false;
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return false;
        default:
            break;
        }
        // Backspace and Delete are let through to the clearing below whatever text they carry,
        // because they do change the edit's content.
        if (key->text().isEmpty() && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete)
            return false;  // modifiers alone and function keys type nothing
        // The first editing key clears the ID; the following ones find it empty and do nothing
        // here. A missing element is tolerated, unlike on a click.
        TkmRefElement* element = GetElement(FEdit, false);
        if (element && !element->ID().isEmpty()) {
            element->SetID(QString());
            kmRefElementUnitDialogs::markEdit(FEdit, false);
        }
        return false;
    }

private:
    TkmComboEdit* FEdit;
};

// ---- The dialogs

bool TkmRefElement::InsertDialog()
{
    // The form is filled once, before the loop, so the user's input survives a failed save. The
    // lambda runs again for each accepted attempt and copies the form back into the values. A book
    // with no edit form gives false.
    const TRefEditFormClass formClass = GetEditFormClass();
    if (formClass.IsEmpty())
        return false;
    std::unique_ptr<QDialog> form = kmRefElementUnitDialogs::createForm(formClass, kmRefElementUnitDialogs::ownerWidget(this));
    OnGetValues(form.get(), true);
    ApplicationProcessMessages();
    return kmRefElementUnitDialogs::editLoop(form.get(), kmRefElementUnitDialogs::saveHeader(),
                         QStringLiteral("InsertDialog(") + kmRefElementUnitDialogs::className(this) + u')', [&] {
        // Cleared on every attempt: Insert stores the new ID before its hooks run, so after a
        // rolled back try the values could still hold an ID that was never saved.
        SetValue(QStringLiteral("id"), VarNull());
        OnSetValues(form.get(), true);
        Insert();
        return true;
    });
}

// Edits the current record, which must be set. Its values are reread from the database before the
// form is filled, so changes not yet saved in FValues are lost.
bool TkmRefElement::UpdateDialog()
{
    if (FID.isEmpty())
        throw Exception(QStringLiteral("Не указан ID"));
    const TRefEditFormClass formClass = GetEditFormClass();
    if (formClass.IsEmpty())
        return false;
    std::unique_ptr<QDialog> form = kmRefElementUnitDialogs::createForm(formClass, kmRefElementUnitDialogs::ownerWidget(this));
    GetFieldValues();
    OnGetValues(form.get(), false);
    ApplicationProcessMessages();
    return kmRefElementUnitDialogs::editLoop(form.get(), kmRefElementUnitDialogs::saveHeader(),
                         QStringLiteral("UpdateDialog(") + kmRefElementUnitDialogs::className(this) + u')', [&] {
        OnSetValues(form.get(), false);
        const QString newID = AsString(QStringLiteral("id")).trimmed();
        // The user is asked when the code was changed to that of another existing record, since
        // Update will then merge the two. With FID 5 and 9 entered, agreeing turns 5 into 9, and
        // declining closes the dialog without saving. A changed code that does not exist goes on
        // to Update, which raises, and editLoop brings the form back.
        if (!newID.isEmpty() && newID != FID && IsValidID(newID)) {
            // A second element of the same class fetches the other record's name, so this
            // element's ID and the values entered are not disturbed. It is freed when the block
            // ends, which also removes it from its parent.
            std::unique_ptr<TkmRefElement> other(CreateRefElement(metaObject(), nullptr));
            other->setParent(this);
            other->SetID(newID);
            const QString question = QStringLiteral("Новый код существует: ") + other->AsString(QStringLiteral("Name")) +
                                     QChar(13) + QStringLiteral("Объединить с данным кодом?");
            if (GetConfirm(question) != mrOk)
                return false;
        }
        Update();
        return true;
    });
}

bool TkmRefElement::InsertDialogdetail()
{
    const TRefEditFormClass formClass = GetEditFormClassDetail();
    if (formClass.IsEmpty())
        return false;
    std::unique_ptr<QDialog> form = kmRefElementUnitDialogs::createForm(formClass, kmRefElementUnitDialogs::ownerWidget(this));
    OnGetValuesDetail(form.get(), true);
    ApplicationProcessMessages();
    return kmRefElementUnitDialogs::editLoop(
        form.get(), QStringLiteral(" "),
        QStringLiteral("InsertDialogdetail(") + kmRefElementUnitDialogs::className(this) + u')', [&] {
            // The new row gets its ID from the insert. Its link to the master is the column "id_"
            // plus the master's table name, so for a table FIRM that is id_FIRM. Both are set
            // before OnSetValuesDetail, which can therefore still change them.
            SetValueDetail(QStringLiteral("id"), VarNull());
            SetValueDetail(QStringLiteral("id_") + TableName(), FID);
            OnSetValuesDetail(form.get(), true);
            InsertDetail();
            return true;
        });
}

bool TkmRefElement::UpdateDialogDetail()
{
    if (FID.isEmpty())
        throw Exception(QStringLiteral("Не указан ID"));
    const TRefEditFormClass formClass = GetEditFormClassDetail();
    if (formClass.IsEmpty())
        return false;
    std::unique_ptr<QDialog> form = kmRefElementUnitDialogs::createForm(formClass, kmRefElementUnitDialogs::ownerWidget(this));
    // Loads the current detail record so that the form starts from what is stored. UpdateDetail
    // later compares the ID among these values with FIDDetail and raises if the form changed it.
    GetFieldValuesDetail();
    OnGetValuesDetail(form.get(), false);
    ApplicationProcessMessages();
    return kmRefElementUnitDialogs::editLoop(
        form.get(), QStringLiteral(" "),
        QStringLiteral("UpdateDialogDetail(") + kmRefElementUnitDialogs::className(this) + u')', [&] {
            OnSetValuesDetail(form.get(), false);
            UpdateDetail();
            return true;
        });
}

// Lets the user choose a record and takes over the choice. False means that there is no chooser
// for this book, that it serves another element class, or that the user cancelled; the IDs are
// then unchanged. True can also mean that the same record was chosen again.
bool TkmRefElement::SelectDialog()
{
    const TRefSelectFormClass formClass = GetSelectFormClass();
    if (formClass.IsEmpty())
        return false;
    std::unique_ptr<TForm> chooser(formClass.Create(this));
    if (!FCaptionDialogForm.isEmpty())
        chooser->SetCaption(FCaptionDialogForm);
    auto* list = qobject_cast<IkmRefControlInterface*>(chooser.get());
    if (!list || list->GetElementClassName() != kmRefElementUnitDialogs::className(this))
        return false;
    // The current record is looked up in the list when there is one. The filter text counts only
    // without a current ID, which is the state after typing into a bound combo edit.
    if (!FID.isEmpty())
        list->FindRec(FID);
    else if (!FFilterString.isEmpty())
        list->SetFilterString(FFilterString);
    if (kmRefElementUnitDialogs::showChooser(chooser.get()) != QDialog::Accepted)
        return false;
    const QString chosen = list->GetID();
    if (chosen != FID)
        SetID(chosen);
    // The number is set before the IDs, which are then filled in by index from 0 to count - 1. The
    // chooser is still alive here, so its list can be read.
    const qint64 count = list->GetMultiSelectIDCount();
    SetMultiSelectIDCount(count);
    for (qint64 i = 0; i < count; ++i)
        SetMultiSelectID(i, list->GetMultiSelectID(i));
    // A chooser with a detail list also reports the chosen detail record. It is set after the
    // master ID to which it belongs.
    if (auto* detail = qobject_cast<IkmRefControlInterfaceDetail*>(chooser.get()))
        SetIDDetail(detail->GetIDdetail());
    return true;
}

void TkmRefElement::SynchronizeTo(QObject* Control)
{
    SynchronizeTo(QList<QObject*>{Control});
}

// Gives the current ID to the books bound to other controls. An element that already has this ID
// is skipped, so its SetID is not repeated without need. A control without an element is tried as
// a tree view, and null entries are passed over.
void TkmRefElement::SynchronizeTo(const QList<QObject*>& Controls)
{
    for (QObject* control : Controls) {
        if (!control)
            continue;
        if (TkmRefElement* other = GetElement(control, false)) {
            if (other != this && other->ID() != FID)
                other->SetID(FID);
        } else if (TTreeViewHelper* tree = TTreeViewHelper::GetHelper(control, false)) {
            tree->SynchronizeFrom(this);
        }
    }
}

// ---- The combo edit's binding

TkmRefElement* GetElement(QObject* Component, bool ExceptionIfNotFound)
{
    // An element is bound to a control by being its direct child, and the first one found counts;
    // deeper levels are not searched. A null Component is handled like a control without an
    // element: an exception or nullptr, as the caller asks.
    if (Component) {
        for (QObject* child : Component->children()) {
            if (auto* element = qobject_cast<TkmRefElement*>(child))
                return element;
        }
    }
    if (ExceptionIfNotFound)
        throw Exception(QStringLiteral("GetElement: искомый объект типа tkmRefElement не найден"));
    return nullptr;
}

// Binds an edit to a book and returns the new element. Call it once per edit: every call adds
// another helper and another element, while GetElement finds just the first. Both arguments are
// checked before anything is created, so a refused call leaves the edit as it was.
TkmRefElement* InitComboEdit(TkmComboEdit* Edit, TkmRefElementClass ElementClass, const QString& Actions,
                             const TRefNotifyEvent& OnSetID, const TRefNotifyEvent& OnSetIDDetail, bool CanUseEnter)
{
    if (!Edit)
        throw Exception(QStringLiteral("InitComboEdit: Comboedit не назначен"));
    if (!ElementClass)
        throw Exception(QStringLiteral("InitComboEdit: ElementClass не назначен"));
    new TComboeditClassHelper(Edit, CanUseEnter);
    Edit->Button()->setAutoRaise(true);
    Edit->Button()->setCursor(Qt::PointingHandCursor);
    Edit->SetDirectInput(true);
    Edit->clear();
    // The Down key is among those that the helper's event filter passes on, so it reaches the edit
    // and can work as its click key.
    Edit->SetClickKey(Qt::Key_Down);
    // The edit is the owner, which is how GetElement finds the element later.
    TkmRefElement* element = CreateRefElement(ElementClass, Edit);
    // The element is also the context object of the connection, so the handler is disconnected
    // when the element goes.
    if (OnSetID)
        QObject::connect(element, &TkmRefElement::OnSetID, element, OnSetID);
    if (OnSetIDDetail)
        QObject::connect(element, &TkmRefElement::OnSetIDDetail, element, OnSetIDDetail);
    if (!Actions.isEmpty())
        element->AddDefaultSelectFilterActions(Actions);
    kmRefElementUnitDialogs::markEdit(Edit, false);
    return element;
}

// Shows the element's current ID as text in the edit. It raises when the edit has no element, but
// a null edit is ignored.
void RefreshComboEditText(TkmComboEdit* Edit)
{
    if (!Edit)
        return;
    TkmRefElement* element = GetElement(Edit, true);
    if (!element->ID().isEmpty()) {
        kmRefElementUnitDialogs::markEdit(Edit, true);
        // An ID that is missing from the table or excluded by the element's filters shows the "not
        // found" text. The ID itself is kept, and the edit is still marked as having a choice.
        Edit->setText(element->IsValidID() ? element->GetNameValue() : QStringLiteral("( Не найдено! )"));
    } else {
        Edit->clear();
        kmRefElementUnitDialogs::markEdit(Edit, false);
    }
}
