// The editor window: the reference trees of the script library and the completion list.
#include "scripting/editor/FastScriptEditUnit.h"
#include "scripting/editor/FastScriptEditUnit_p.h"

#include "grid/SearchInListUnit.h"
#include "platform/script/fsDeclaration.h"
#include "scripting/FastScriptUnit.h"

#include <Qsci/qsciscintilla.h>

#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

// Everything about a tree node is stored in column 0, whichever column shows it. An empty RoleDecl
// marks a plain heading: treeItemActivated inserts nothing for it, and treeItemFocused empties the
// memo.
enum { RoleDecl = Qt::UserRole, RoleDescription, RoleKind, RoleName };

const QString kFunction = QStringLiteral("function");
const QString kProcedure = QStringLiteral("procedure");
const QString kProperty = QStringLiteral("property");
const QString kIndexProperty = QStringLiteral("index property");
const QString kEvent = QStringLiteral("event");
const QString kClass = QStringLiteral("class");
const QString kType = QStringLiteral("type");
const QString kVariable = QStringLiteral("variable");

// An unlisted category is returned unchanged, so a group of functions with a new category still
// gets a heading, under its raw name.
QString categoryCaption(const QString& Category)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("ctMath"), QStringLiteral("Mathematical")}, {QStringLiteral("ctAggregate"), QStringLiteral("Aggregate")},
        {QStringLiteral("ctConv"), QStringLiteral("Conversion")},   {QStringLiteral("ctString"), QStringLiteral("Strings")},
        {QStringLiteral("ctOther"), QStringLiteral("CommonUtils")}, {QStringLiteral("ctDate"), QStringLiteral("DateTime")},
        {QStringLiteral("ctFormat"), QStringLiteral("Format")}};
    return names.value(Category, Category);
}

QColor kindColor(const QString& Kind)
{
    if (Kind == kFunction)
        return Qt::blue;
    if (Kind == kProcedure)
        return QColor(0, 0, 0x80);
    if (Kind == kProperty || Kind == kIndexProperty)
        return QColor(0, 0x80, 0);
    if (Kind == kEvent)
        return QColor(0x80, 0, 0);
    return Qt::gray;
}

// "function Name(A: Integer): String" → the text without its keyword, and the keyword.
void splitDeclaration(const QString& Text, QString& Rest, QString& Keyword)
{
    const QString text = Text.trimmed();
    for (const QString& word : {kFunction, kProcedure, QStringLiteral("constructor")}) {
        // The space after the keyword is required so that a name merely beginning with "function"
        // is not cut. The size test must come before text[word.size()], which would otherwise read
        // past the end. Keyword gets the constant's own lower-case spelling whatever the case in
        // Text, so it can be compared with the kind constants.
        if (text.startsWith(word, Qt::CaseInsensitive) && text.size() > word.size() && text[word.size()].isSpace()) {
            Keyword = word;
            Rest = text.mid(word.size()).trimmed();
            return;
        }
    }
    Keyword.clear();
    Rest = text;
}

QTreeWidgetItem* addNode(QTreeWidgetItem* Parent, const QString& Shown, const QString& Kind, const QString& Name,
                         const QString& Decl, const QString& Description = QString())
{
    auto* item = new QTreeWidgetItem(Parent, {Shown, Kind});
    item->setData(0, RoleDecl, Decl);
    item->setData(0, RoleDescription, Description);
    item->setData(0, RoleKind, Kind);
    item->setData(0, RoleName, Name);
    item->setForeground(1, kindColor(Kind));
    item->setData(0, StaticTextRole, Kind);
    item->setToolTip(0, Description.isEmpty() ? Decl : Decl + u'\n' + Description);
    return item;
}

// Leaves RoleDecl unset, which suits category headings. fillReference sets it afterwards for
// classes, so that they can be described and inserted.
QTreeWidgetItem* boldTop(QTreeWidget* Tree, const QString& Text, const QString& Static = QString())
{
    auto* item = new QTreeWidgetItem(Tree, {Text, Static});
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setData(0, RoleName, Text);
    return item;
}

// A member of a class as shown, with its kind and declaration.
QString memberText(const TfsCustomItem* Member, QString& Kind, QString& Decl)
{
    QString shown;
    switch (Member->Kind) {
    case TfsItemKind::Method:
    case TfsItemKind::Constructor: {
        const auto* m = static_cast<const TfsMethodItem*>(Member);
        splitDeclaration(m->Decl->Text, shown, Kind);
        // Constructors share the label and colour of functions; Decl still holds the text with its
        // original keyword.
        if (Kind == u"constructor")
            Kind = kFunction;
        Decl = m->Decl->Text;
        break;
    }
    case TfsItemKind::Property: {
        const auto* p = static_cast<const TfsPropertyItem*>(Member);
        shown = p->Name + QStringLiteral(": ") + p->Typ;
        Kind = kProperty;
        break;
    }
    case TfsItemKind::IndexProperty: {
        const auto* p = static_cast<const TfsIndexPropertyItem*>(Member);
        QStringList params;
        for (const TfsParamInfo& info : p->Params)
            params << info.Name + QStringLiteral(": ") + info.Typ;
        shown = p->Name + u'[' + params.join(QStringLiteral("; ")) + QStringLiteral("]: ") + p->Typ;
        Kind = kIndexProperty;
        break;
    }
    case TfsItemKind::Event: {
        const auto* e = static_cast<const TfsEventItem*>(Member);
        shown = e->Name + QStringLiteral(": ") + e->EventClass;
        Kind = kEvent;
        break;
    }
    default:
        shown = Member->Name;
        break;
    }
    // Only methods set Decl above. For the others it is built from the kind and the shown text:
    // "Caption: String" becomes "property Caption: String". The caller must therefore pass Decl in
    // empty, or an old declaration would be kept.
    if (Decl.isEmpty())
        Decl = Kind + u' ' + shown;
    return shown;
}

} // namespace

// Meant to run once per window, on empty trees: it neither clears them nor disconnects the menu
// handlers, so a second call would double the nodes and open each context menu twice.
void TFastScriptEditorForm::fillReference()
{
    FReference = std::make_unique<TEditorReference>();
    TEditorReference& ref = *FReference;
    // This script object exists only to list the library and dies when the function returns. Nodes
    // and FReference must therefore keep copies of its strings, not pointers to its items.
    TMyFastScript script;
    QHash<QString, QTreeWidgetItem*> categories;
    for (const auto& owned : script.Items()) {
        const TfsCustomItem* item = owned.get();
        switch (item->Kind) {
        case TfsItemKind::Method: {
            const auto* m = static_cast<const TfsMethodItem*>(item);
            const QString category = categoryCaption(m->Category);
            // A reference into the hash: a new category starts as a null pointer, and assigning
            // top stores the heading for the next method of that category.
            QTreeWidgetItem*& top = categories[category];
            if (!top)
                top = boldTop(TreeFunctions, category);
            QString shown, keyword;
            splitDeclaration(m->Decl->Text, shown, keyword);
            addNode(top, shown, keyword, m->Name, m->Decl->Text, m->Description);
            ref.All << m->Name;
            break;
        }
        case TfsItemKind::Class: {
            const auto* c = static_cast<const TfsClassVariable*>(item);
            const QString header = QStringLiteral("class(") + c->AncestorName + u')';
            QTreeWidgetItem* top = boldTop(TreeClasses, c->Name, header);
            top->setData(0, RoleDecl, c->Name + QStringLiteral(" = ") + header);
            top->setData(0, RoleKind, kClass);
            // Keys and ancestor names are upper case because showCompletion looks them up with
            // upper-cased text; the names offered to the user keep their own case.
            ref.Ancestors.insert(c->UpperName, c->AncestorName.toUpper());
            ref.All << c->Name;
            // Indexing creates the entry even for a class with no members of its own. Without it
            // the walk up the ancestors in showCompletion would stop at that class.
            QStringList& members = ref.Members[c->UpperName];
            for (const TfsCustomItem* member : c->Members()) {
                QString kind, decl;
                // memberText fills kind and decl in the same call that passes them on. This works
                // in any order of evaluation because addNode takes both by const reference and
                // reads them only after all arguments are ready; taking them by value could pass
                // empty strings.
                addNode(top, memberText(member, kind, decl), kind, member->Name, decl);
                members << member->Name;
                ref.All << member->Name;
            }
            break;
        }
        case TfsItemKind::Enum: {
            const auto* e = static_cast<const TfsEnumItem*>(item);
            const QString text = e->Name + QStringLiteral(": (") + e->Values.join(QStringLiteral(", ")) + u')';
            addNode(TreeTypes->invisibleRootItem(), text, QString(), e->Name, text);
            ref.All << e->Values;
            break;
        }
        case TfsItemKind::Variable:
        case TfsItemKind::Object: {
            const QString typ = item->Kind == TfsItemKind::Variable ? static_cast<const TfsVariableItem*>(item)->Typ
                                                                   : static_cast<const TfsObjectItem*>(item)->ClassName;
            const QString text = item->Name + QStringLiteral(": ") + typ;
            addNode(TreeVariables->invisibleRootItem(), text, QString(), item->Name, text)->setData(0, RoleKind, kVariable);
            ref.VariableTypes.insert(item->UpperName, typ.toUpper());
            ref.All << item->Name;
            break;
        }
        default:
            break;
        }
    }
    for (QTreeWidget* tree : {TreeFunctions, TreeClasses})
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->sortChildren(0, Qt::AscendingOrder);
    TreeFunctions->sortItems(0, Qt::AscendingOrder);
    for (QTreeWidget* tree : {TreeFunctions, TreeClasses, TreeVariables, TreeTypes}) {
        // Without this policy the signal connected below is not emitted.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, tree, [tree](const QPoint& at) {
            QMenu menu(tree);
            menu.addAction(QStringLiteral("Развернуть все"), tree, &QTreeView::expandAll);
            menu.addAction(QStringLiteral("Свернуть все"), tree, &QTreeView::collapseAll);
            QAction* find = menu.addAction(QStringLiteral("Поиск"), tree, [tree] { ShowSearchInList(tree); });
            find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
            // The point comes in viewport coordinates, so it is mapped through the viewport;
            // mapping through the tree would shift the menu by the header and frame.
            menu.exec(tree->viewport()->mapToGlobal(at));
        });
    }
}

void TFastScriptEditorForm::treeItemFocused(QTreeWidgetItem* Item)
{
    if (!Item)
        return;
    const QString decl = Item->data(0, RoleDecl).toString();
    QString text = decl;
    if (Item->treeWidget() == TreeFunctions && !decl.isEmpty())
        text = decl + QStringLiteral("\n\n") + Item->data(0, RoleDescription).toString();
    else if (Item->treeWidget() == TreeTypes) {
        // Splits at the first colon and drops the brackets: "TKind: (kA, kB)" is shown as "TKind"
        // with "kA, kB" on the next line.
        QString values = decl.section(u':', 1).trimmed();
        if (values.startsWith(u'(') && values.endsWith(u')'))
            values = values.mid(1, values.size() - 2);
        text = decl.section(u':', 0, 0) + u'\n' + values;
    }
    MemoComments->setPlainText(text);
}

void TFastScriptEditorForm::treeItemActivated(QTreeWidgetItem* Item)
{
    if (!Item || Item->data(0, RoleDecl).toString().isEmpty())
        return;
    const QString kind = Item->data(0, RoleKind).toString();
    const QString shown = Item->text(0);
    QString insert;
    if (Item->treeWidget() == TreeTypes)
        insert = shown;
    else if (kind == kFunction || kind == kProperty || kind == kIndexProperty)
        insert = shown.contains(u':') ? shown.left(shown.lastIndexOf(u':')) : shown;
    else
        insert = Item->data(0, RoleName).toString();
    SynEdit1->insert(insert);
    SynEdit1->setFocus();
}

void TFastScriptEditorForm::showCompletion()
{
    if (!FReference)
        return;
    int line, index;
    SynEdit1->getCursorPosition(&line, &index);
    const QString text = SynEdit1->text(line).left(index).toUpper();
    int start = index;
    while (start > 0 && text[start - 1].isLetterOrNumber())
        --start;
    // Kept for completionChosen, which runs later, when the caret may have moved on.
    FCompletionLine = line;
    FCompletionIndex = start;
    QString object;
    // With "Form1.Cap" and the caret at 9, start is 6, the dot is at 5 and object becomes "FORM1".
    // Only the word directly before the dot counts; after a bracket, as in "Get().", object stays
    // empty and the full list is offered.
    if (start > 0 && text[start - 1] == u'.') {
        int from = start - 1;
        while (from > 0 && text[from - 1].isLetterOrNumber())
            --from;
        object = text.mid(from, start - 1 - from);
    }
    const TEditorReference& ref = *FReference;
    QString cls;
    if (!object.isEmpty()) {
        // A class name wins over a library variable, and both win over a declaration in the
        // script.
        if (ref.Members.contains(object))
            cls = object;
        else if (ref.VariableTypes.contains(object))
            cls = ref.VariableTypes.value(object);
        else {
            // A declaration in the text: "Name: Type" outside comments.
            QString source = SynEdit1->text();
            // Comments go first so that a commented-out declaration cannot match. The dot has to
            // match line breaks for "(* *)" comments that span lines.
            source.remove(QRegularExpression(QStringLiteral("//[^\n]*|\\{[^}]*\\}|\\(\\*.*?\\*\\)"),
                                             QRegularExpression::DotMatchesEverythingOption));
            // The middle part skips other names of the same declaration: for A in "a, b: TList" it
            // captures "TList". "a := 5" does not match, because "=" follows the colon. The first
            // match in the whole text is used, regardless of scope.
            const QRegularExpression decl(QStringLiteral("\\b") + QRegularExpression::escape(object)
                                              + QStringLiteral("\\b[\\w\\s,]*:\\s*(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = decl.match(source);
            if (m.hasMatch())
                cls = m.captured(1).toUpper();
        }
    }
    QStringList items;
    if (!cls.isEmpty()) {
        // Collects the class's own members, then those of each ancestor, until one is not in
        // Members. A known type without an entry, such as a simple type, gives an empty list and
        // no popup, whereas an unresolved object falls back to all names.
        for (QString c = cls; !c.isEmpty() && ref.Members.contains(c); c = ref.Ancestors.value(c))
            items << ref.Members.value(c);
    } else {
        items = ref.All;
    }
    // Needed because classes can repeat a member name, both in All and along an ancestor chain.
    items.removeDuplicates();
    if (items.isEmpty())
        return;
    // Scintilla expects the list already sorted, and in an order that fits the case-insensitive
    // matching set below; otherwise typing may fail to find an entry.
    std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, static_cast<unsigned long>(MyLinesInWindow));
    // Typing one of these characters accepts the highlighted entry and then adds the character.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_AUTOCSETFILLUPS, 0UL, "()[];,.");
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1UL);
    // Scintilla inserts nothing itself for a user list, it only reports the choice, so
    // completionChosen does the replacing. The id must be above zero.
    SynEdit1->showUserList(1, items);
}

void TFastScriptEditorForm::completionChosen(int, const QString& Text)
{
    int line, index;
    SynEdit1->getCursorPosition(&line, &index);
    // The caret is read again because typing may have gone on while the list was open. For
    // "Form1.Cap" columns 6 to 9 are selected and "Caption" replaces "Cap". Right after the dot
    // the selection is empty and the name is simply inserted. If the caret has left the line or
    // stands before the word, nothing is selected here.
    if (line == FCompletionLine && index >= FCompletionIndex)
        SynEdit1->setSelection(line, FCompletionIndex, line, index);
    SynEdit1->replaceSelectedText(Text);
}
