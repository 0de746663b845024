// The XML script module: a simple XML document model for scripts and the functions FindFirstElem,
// FindNextElem, FindFirstElemByPath and ValidateXMLFileWithXSD (services/ShowLogUnit.h).
//
// A document keeps its tree as a QDomDocument, so the finders of the XML helpers work on it; every
// node of the tree has one object that scripts see (created with the node, freed with it), and an
// element's object keeps the order of its attributes, which the Qt tree does not. The prolog (the
// XML declaration and the nodes before the root element) is kept apart from the tree. Text children
// of an element make its Value; its other children are its Items.
#ifndef SCRIPTING_MODULES_KMXMLUTILS_H
#define SCRIPTING_MODULES_KMXMLUTILS_H

#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsStreams.h"

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TJclSimpleXML;
class TJclSimpleXMLElem;
class TJclSimpleXMLElems;
class TJclSimpleXMLProps;
class TJclSimpleXMLNamedElems;

// Encodings of loads and saves.
enum TJclStringEncoding { seAnsi, seUTF8, seUTF16, seAuto };

// Document options: member n at bit n.
enum TJclSimpleXMLOption {
    sxoAutoCreate = 1 << 0,
    sxoAutoIndent = 1 << 1,
    sxoAutoEncodeValue = 1 << 2,
    sxoAutoEncodeEntity = 1 << 3,
    sxoDoNotSaveProlog = 1 << 4,
    sxoTrimPrecedingTextWhitespace = 1 << 5,
    sxoTrimFollowingTextWhitespace = 1 << 6,
    sxoKeepWhitespace = 1 << 7,
    sxoDoNotSaveBOM = 1 << 8,
    sxoCaseSensitive = 1 << 9,
};
constexpr int SimpleXMLOptionsMask = 0x3FF;

// A character stream over a byte stream, in UTF-8 unless SkipBOM finds the mark of UTF-16. Positions
// count characters from where the stream stood when it was made (after the mark, once skipped).
class TJclStringStream : public QObject
{
    Q_OBJECT
public:
    TJclStringStream(TfsStream* stream, bool ownsStream, QObject* parent = nullptr);
    ~TJclStringStream() override;

    TfsStream* Stream() const { return FStream; }
    bool OwnStream() const { return FOwns; }
    int BufferSize = 4096;
    qint64 Position() const { return FPosition; }
    qint64 PeekPosition() const { return FPosition + FPending.size(); }

    bool PeekChar(QChar& c);
    bool ReadChar(QChar& c);
    void WriteChar(QChar c) { Write(QString(c)); }
    // Count characters into Buffer from its 1-based index Start (the text grows as needed).
    int ReadString(QString& Buffer, int Start, int Count);
    // Count characters of Buffer from its 1-based index Start.
    int WriteString(const QString& Buffer, int Start, int Count);
    void Write(const QString& text);
    // The characters up to the end.
    QString ReadAll();
    // Origin 0 from the start, 1 from the position, 2 from the end; the new position.
    qint64 Seek(qint64 Offset, int Origin);
    int SkipBOM();
    int WriteBOM();

private:
    bool decodeNext();
    QPointer<TfsStream> FStream;
    bool FOwns;
    bool FUtf16 = false;
    qint64 FStart = 0;
    qint64 FPosition = 0;
    QString FPending;
};

class TJclSimpleItem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString Name() const { return FName; }
    virtual void SetName(const QString& value) { FName = value; }

protected:
    QString FName;
};

// A name with a text value and its typed views.
class TJclSimpleData : public TJclSimpleItem
{
    Q_OBJECT
public:
    explicit TJclSimpleData(QObject* parent = nullptr) : TJclSimpleItem(parent) {}
    TJclSimpleData(const QString& name, const QString& value, QObject* parent = nullptr);
    virtual QString Value() const { return FValue; }
    virtual void SetValue(const QString& value) { FValue = value; }
    // Not a number: -1; not a Boolean: False; not a number: 0.
    qint64 IntValue() const;
    void SetIntValue(qint64 value) { SetValue(QString::number(value)); }
    bool BoolValue() const;
    void SetBoolValue(bool value) { SetValue(value ? QStringLiteral("True") : QStringLiteral("False")); }
    double FloatValue() const;
    void SetFloatValue(double value);

protected:
    QString FValue;
};

class TJclSimpleXMLData : public TJclSimpleData
{
    Q_OBJECT
public:
    using TJclSimpleData::TJclSimpleData;
    virtual QString NameSpace() const { return FNameSpace; }
    virtual void SetNameSpace(const QString& value) { FNameSpace = value; }
    QString FullName() const { return NameSpace().isEmpty() ? Name() : NameSpace() + u':' + Name(); }

protected:
    QString FNameSpace;
};

// One attribute of an element (or a free-standing one made by a script).
class TJclSimpleXMLProp : public TJclSimpleXMLData
{
    Q_OBJECT
public:
    TJclSimpleXMLProp(TJclSimpleXMLElem* parent, const QString& name, const QString& value);
    TJclSimpleXMLElem* ParentElem() const { return FParentElem; }
    TJclSimpleXML* SimpleXML() const;
    void SetName(const QString& value) override;
    void SetValue(const QString& value) override;
    void SetNameSpace(const QString& value) override;
    // name="value".
    QString ToXML() const;

private:
    friend class TJclSimpleXMLProps;
    void sync(const QString& oldFullName);
    QPointer<TJclSimpleXMLElem> FParentElem;
    bool FAttached = false;
};

class TJclSimpleXMLProps : public QObject
{
    Q_OBJECT
public:
    explicit TJclSimpleXMLProps(TJclSimpleXMLElem* parent);
    TJclSimpleXMLElem* Parent() const { return FParent; }
    int Count() const { return int(FItems.size()); }
    TJclSimpleXMLProp* Item(int index) const;
    // nullptr when none (made with sxoAutoCreate).
    TJclSimpleXMLProp* ItemNamed(const QString& name);
    TJclSimpleXMLProp* Find(const QString& name) const;
    TJclSimpleXMLProp* Add(const QString& name, const QString& value);
    TJclSimpleXMLProp* Insert(int index, const QString& name, const QString& value);
    void Clear();
    void Delete(int index);
    void Delete(const QString& name);
    QString Value(const QString& name, const QString& def) const;
    void SortProperties(const QStringList& order);
    QString ToXML() const;

private:
    TJclSimpleXMLElem* FParent;
    QList<TJclSimpleXMLProp*> FItems;
};

class TJclSimpleXMLElem : public TJclSimpleXMLData
{
    Q_OBJECT
    Q_PROPERTY(QObject* Parent READ ParentObject)
    Q_PROPERTY(int ChildsCount READ ChildsCount)
    Q_PROPERTY(int ItemCount READ ItemCount)
    Q_PROPERTY(int PropertyCount READ PropertyCount)
    Q_PROPERTY(bool HasItems READ HasItems)
    Q_PROPERTY(bool HasProperties READ HasProperties)
    Q_PROPERTY(QObject* Items READ ItemsObject)
    Q_PROPERTY(QObject* Properties READ PropertiesObject)
public:
    TJclSimpleXMLElem(TJclSimpleXML* xml, const QDomNode& node);
    ~TJclSimpleXMLElem() override;

    TJclSimpleXML* SimpleXML() const { return FXML; }
    // The node (a handle sharing it).
    QDomNode Node() const { return FNode; }
    QString Name() const override;
    void SetName(const QString& value) override;
    QString NameSpace() const override;
    void SetNameSpace(const QString& value) override;
    QString Value() const override;
    void SetValue(const QString& value) override;

    TJclSimpleXMLElem* Parent() const;
    QObject* ParentObject() const { return Parent(); }
    int ChildsCount() const;
    int ItemCount() const { return ChildsCount(); }
    int PropertyCount() const;
    bool HasItems() const { return ChildsCount() > 0; }
    bool HasProperties() const { return PropertyCount() > 0; }
    TJclSimpleXMLElems* Items();
    TJclSimpleXMLProps* Properties();
    QObject* ItemsObject();
    QObject* PropertiesObject();

    void Clear();
    void Assign(TJclSimpleXMLElem* value);
    void LoadFromString(const QString& text);
    // The element as XML text; Level is the indentation before it.
    QString SaveToString(const QString& level = QString()) const;
    int GetChildIndex(const TJclSimpleXMLElem* child) const;
    int GetNamedIndex(const TJclSimpleXMLElem* child) const;
    QByteArray BinaryValue() const;

private:
    friend class TJclSimpleXML;
    TJclSimpleXML* FXML;
    QDomNode FNode;
    TJclSimpleXMLElems* FItems = nullptr;
    TJclSimpleXMLProps* FProps = nullptr;
};

class TJclSimpleXMLElemComment : public TJclSimpleXMLElem
{
    Q_OBJECT
public:
    using TJclSimpleXMLElem::TJclSimpleXMLElem;
};

class TJclSimpleXMLElemDocType : public TJclSimpleXMLElem
{
    Q_OBJECT
public:
    using TJclSimpleXMLElem::TJclSimpleXMLElem;
};

class TJclSimpleXMLElemProcessingInstruction : public TJclSimpleXMLElem
{
    Q_OBJECT
public:
    using TJclSimpleXMLElem::TJclSimpleXMLElem;
};

class TJclSimpleXMLElemSheet : public TJclSimpleXMLElemProcessingInstruction
{
    Q_OBJECT
public:
    using TJclSimpleXMLElemProcessingInstruction::TJclSimpleXMLElemProcessingInstruction;
};

class TJclSimpleXMLElemMSOApplication : public TJclSimpleXMLElemProcessingInstruction
{
    Q_OBJECT
public:
    using TJclSimpleXMLElemProcessingInstruction::TJclSimpleXMLElemProcessingInstruction;
};

class TJclSimpleXMLElemClassic : public TJclSimpleXMLElem
{
    Q_OBJECT
public:
    using TJclSimpleXMLElem::TJclSimpleXMLElem;
};

class TJclSimpleXMLElemCData : public TJclSimpleXMLElem
{
    Q_OBJECT
public:
    using TJclSimpleXMLElem::TJclSimpleXMLElem;
};

class TJclSimpleXMLElemText : public TJclSimpleXMLElem
{
    Q_OBJECT
public:
    using TJclSimpleXMLElem::TJclSimpleXMLElem;
};

// The children of one element (text children aside).
class TJclSimpleXMLElems : public QObject
{
    Q_OBJECT
public:
    explicit TJclSimpleXMLElems(TJclSimpleXMLElem* parent);
    TJclSimpleXMLElem* Parent() const { return FParent; }
    int Count() const;
    TJclSimpleXMLElem* Item(int index) const;
    // The first child of that name; nullptr when none (made with sxoAutoCreate).
    TJclSimpleXMLElem* ItemNamed(const QString& name);
    TJclSimpleXMLElem* Find(const QString& name) const;
    TJclSimpleXMLNamedElems* NamedElems(const QString& name);
    TJclSimpleXMLElem* Add(const QString& name, const QString& value = QString());
    TJclSimpleXMLElem* AddXML(TJclSimpleXMLElem* value, int index = -1);
    TJclSimpleXMLElem* AddComment(const QString& value, int index = -1);
    TJclSimpleXMLElem* AddCData(const QString& value);
    TJclSimpleXMLElem* AddText(const QString& value);
    TJclSimpleXMLElem* Insert(const QString& name, int index);
    void Clear();
    void Delete(int index);
    void Delete(const QString& name);
    int Remove(TJclSimpleXMLElem* value);
    void Move(int curIndex, int newIndex);
    int IndexOf(const QString& name) const;
    int IndexOf(const TJclSimpleXMLElem* value) const;
    QString Value(const QString& name, const QString& def) const;
    void Sort();
    QList<TJclSimpleXMLElem*> List() const;

private:
    TJclSimpleXMLElem* FParent;
    QHash<QString, TJclSimpleXMLNamedElems*> FNamed;
};

class TJclSimpleXMLNamedElems : public TJclSimpleItem
{
    Q_OBJECT
public:
    TJclSimpleXMLNamedElems(TJclSimpleXMLElems* elems, const QString& name);
    TJclSimpleXMLElems* Elems() const { return FElems; }
    QList<TJclSimpleXMLElem*> List() const;
    int Count() const { return int(List().size()); }
    TJclSimpleXMLElem* Item(int index) const;
    TJclSimpleXMLElem* Add(const QString& value = QString());
    TJclSimpleXMLElem* AddFirst();
    void Clear();
    void Delete(int index);
    void Move(int curIndex, int newIndex);
    int IndexOf(const QString& value) const;
    int IndexOf(const TJclSimpleXMLElem* value) const;

private:
    QPointer<TJclSimpleXMLElems> FElems;
};

// The XML declaration and the nodes before the root element.
class TJclSimpleXMLElemsProlog : public QObject
{
    Q_OBJECT
public:
    explicit TJclSimpleXMLElemsProlog(TJclSimpleXML* xml);
    TJclSimpleXML* SimpleXML() const { return FXML; }
    QString Encoding = QStringLiteral("UTF-8");
    bool Standalone = false;
    QString Version = QStringLiteral("1.0");
    int Count() const { return int(FItems.size()); }
    TJclSimpleXMLElem* Item(int index) const { return FItems.value(index); }
    TJclSimpleXMLElem* AddComment(const QString& value);
    TJclSimpleXMLElem* AddDocType(const QString& value);
    TJclSimpleXMLElem* AddStyleSheet(const QString& type, const QString& href);
    TJclSimpleXMLElem* AddMSOApplication(const QString& progId);
    TJclSimpleXMLElem* AddInstruction(const QString& target, const QString& data);
    void Clear();
    QString SaveToString(bool autoIndent) const;

private:
    TJclSimpleXML* FXML;
    QList<TJclSimpleXMLElem*> FItems;
};

class TJclSimpleXML : public QObject
{
    Q_OBJECT
public:
    explicit TJclSimpleXML(QObject* parent = nullptr);
    ~TJclSimpleXML() override;

    QDomDocument& Document() { return FDoc; }
    TJclSimpleXMLElem* Root();
    void SetRoot(TJclSimpleXMLElem* value);
    TJclSimpleXMLElemsProlog* Prolog() const { return FProlog; }
    void SetProlog(TJclSimpleXMLElemsProlog* value) { FProlog = value; }
    int Options = sxoAutoIndent | sxoAutoEncodeValue | sxoAutoEncodeEntity;
    QString IndentString = QStringLiteral("  ");
    QString BaseIndentString;
    quint16 CodePage() const { return FCodePage; }
    Qt::CaseSensitivity NameCase() const
    {
        return (Options & sxoCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

    // Malformed text throws; the document is then empty.
    void LoadFromString(const QString& text);
    void LoadFromBytes(const QByteArray& bytes, TJclStringEncoding encoding = seAuto, int codePage = 0);
    void LoadFromFile(const QString& fileName, TJclStringEncoding encoding = seAuto, int codePage = 0);
    QString SaveToString() const;
    // The text with the declaration naming that encoding.
    QString SaveToStringEncoding(TJclStringEncoding encoding, int codePage = 0) const;
    QByteArray SaveToBytes(TJclStringEncoding encoding = seAuto, int codePage = 0) const;
    void SaveToFile(const QString& fileName, TJclStringEncoding encoding = seAuto, int codePage = 0) const;

    // The object of a node of this document (made on first use); nullptr for a null node.
    TJclSimpleXMLElem* ElemOf(const QDomNode& node);
    // Parses text as a fragment whose first element becomes a new node of this document.
    QDomNode ParseNode(const QString& text);
    // Drops the objects of the node and of everything under it, and takes the node out of its parent.
    void RemoveNode(const QDomNode& node);
    void WriteNode(const QDomNode& node, const QString& level, QString& out) const;

private:
    friend class TJclSimpleXMLElem;
    void forget(TJclSimpleXMLElem* elem);
    void clear();

    QDomDocument FDoc;
    TJclSimpleXMLElemsProlog* FProlog;
    TJclSimpleXMLElemsProlog* FOwnProlog;
    QHash<const void*, TJclSimpleXMLElem*> FElems;
    quint16 FCodePage = 65001;
};

class TCallMethodXML : public TfsRTTIModule
{
public:
    explicit TCallMethodXML(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);
    QVariant GetDataProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetDataProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    QVariant callElems(TJclSimpleXMLElems& Elems, const QString& MethodName, TfsMethodParams& Params);
    QVariant callNamed(TJclSimpleXMLNamedElems& Named, const QString& MethodName, TfsMethodParams& Params);
    QVariant callProps(TJclSimpleXMLProps& Props, const QString& MethodName, TfsMethodParams& Params);
    QVariant callElem(TJclSimpleXMLElem& Elem, const QString& MethodName, TfsMethodParams& Params);
    QVariant callXML(TJclSimpleXML& XML, const QString& MethodName, TfsMethodParams& Params);
    QVariant callProlog(TJclSimpleXMLElemsProlog& Prolog, const QString& MethodName, TfsMethodParams& Params);
    QVariant callStringStream(QObject* Instance, const QString& MethodName, TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_KMXMLUTILS_H
