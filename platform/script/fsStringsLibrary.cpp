// The engine's string list classes: TStrings and TStringList over the program's TStringList.
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"

#include "core/Exception.h"
#include "core/Variants.h"

using namespace fs;

namespace {

TStringList& listOf(QObject* instance)
{
    auto* l = qobject_cast<TfsStringList*>(instance);
    if (!l)
        throw Exception(QStringLiteral("Объект не является списком строк"));
    return l->List;
}

QString str(const TfsMethodParams& p, int i) { return toStr(fsVariantToValue(p.Value(i))); }
int integer(const TfsMethodParams& p, int i) { return int(toInt64(fsVariantToValue(p.Value(i)))); }
bool boolean(const QVariant& v) { return toBool(fsVariantToValue(v)); }

QVariant listMethod(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    TStringList& l = listOf(instance);
    if (name == u"ADD")
        return l.Add(str(p, 0));
    if (name == u"ADDOBJECT")
        return l.AddObject(str(p, 0), p.Value(1));
    if (name == u"ADDSTRINGS" || name == u"ASSIGN") {
        const TStringList copy = *paramAs<TStringList>(p, 0);
        if (name == u"ADDSTRINGS")
            l.AddStrings(copy);
        else
            l.Assign(copy);
        return {};
    }
    if (name == u"CLEAR") {
        l.Clear();
        return {};
    }
    if (name == u"DELETE") {
        l.Delete(integer(p, 0));
        return {};
    }
    if (name == u"INDEXOF")
        return l.IndexOf(str(p, 0));
    if (name == u"INDEXOFNAME")
        return l.IndexOfName(str(p, 0));
    if (name == u"INSERT") {
        l.Insert(integer(p, 0), str(p, 1));
        return {};
    }
    if (name == u"MOVE") {
        l.Move(integer(p, 0), integer(p, 1));
        return {};
    }
    if (name == u"EXCHANGE") {
        l.Exchange(integer(p, 0), integer(p, 1));
        return {};
    }
    if (name == u"LOADFROMFILE") {
        l.LoadFromFile(str(p, 0));
        return {};
    }
    if (name == u"SAVETOFILE") {
        l.SaveToFile(str(p, 0));
        return {};
    }
    if (name == u"FIND") {
        int index = 0;
        const bool found = l.Find(str(p, 0), index);
        p[1] = index;
        return found;
    }
    if (name == u"SORT") {
        l.Sort();
        return {};
    }
    if (name == u"STRINGS.GET")
        return l.Strings(integer(p, 0));
    if (name == u"STRINGS.SET") {
        l.SetStrings(integer(p, 0), str(p, 1));
        return {};
    }
    if (name == u"OBJECTS.GET")
        return l.Objects(integer(p, 0));
    if (name == u"OBJECTS.SET") {
        l.SetObjects(integer(p, 0), p.Value(1));
        return {};
    }
    if (name == u"NAMES.GET")
        return l.Names(integer(p, 0));
    if (name == u"VALUES.GET")
        return l.Values(str(p, 0));
    if (name == u"VALUES.SET") {
        l.SetValues(str(p, 0), str(p, 1));
        return {};
    }
    throw Exception(QStringLiteral("Неизвестный метод списка строк: %1").arg(name));
}

QVariant listGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    const TStringList& l = listOf(instance);
    if (name == u"COUNT")
        return l.Count();
    if (name == u"TEXT")
        return l.Text();
    if (name == u"COMMATEXT")
        return l.CommaText();
    if (name == u"SORTED")
        return l.Sorted();
    if (name == u"DUPLICATES")
        return int(l.Duplicates());
    if (name == u"CASESENSITIVE")
        return l.CaseSensitive();
    throw Exception(QStringLiteral("Неизвестное свойство списка строк: %1").arg(name));
}

void listSet(QObject* instance, TfsClassVariable*, const QString& name, const QVariant& v)
{
    TStringList& l = listOf(instance);
    if (name == u"TEXT")
        l.SetText(toStr(fsVariantToValue(v)));
    else if (name == u"COMMATEXT")
        l.SetCommaText(toStr(fsVariantToValue(v)));
    else if (name == u"SORTED")
        l.SetSorted(boolean(v));
    else if (name == u"DUPLICATES")
        l.SetDuplicates(TDuplicates(toInt64(fsVariantToValue(v))));
    else if (name == u"CASESENSITIVE")
        l.SetCaseSensitive(boolean(v));
    else
        throw Exception(QStringLiteral("Неизвестное свойство списка строк: %1").arg(name));
}

} // namespace

void fsAddStringsLibrary(TfsScript* s)
{
    s->AddEnum(QStringLiteral("TDuplicates"), QStringLiteral("dupIgnore, dupAccept, dupError"));
    TfsClassVariable* strings = s->AddClass(QStringLiteral("TStrings"), QStringLiteral("TPersistent"));
    for (const char* decl : {"function Add(const S: string): Integer",
                             "function AddObject(const S: string; AObject: TObject): Integer",
                             "procedure AddStrings(Strings: TStrings)", "procedure Assign(Source: TPersistent)",
                             "procedure Clear", "procedure Delete(Index: Integer)",
                             "function IndexOf(const S: string): Integer",
                             "function IndexOfName(const Name: string): Integer",
                             "procedure Insert(Index: Integer; const S: string)",
                             "procedure Move(CurIndex, NewIndex: Integer)",
                             "procedure Exchange(Index1, Index2: Integer)",
                             "procedure LoadFromFile(const FileName: string)",
                             "procedure SaveToFile(const FileName: string)"})
        strings->AddMethod(QString::fromLatin1(decl), listMethod);
    strings->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"), listGet);
    strings->AddProperty(QStringLiteral("Text"), QStringLiteral("String"), listGet, listSet);
    strings->AddProperty(QStringLiteral("CommaText"), QStringLiteral("String"), listGet, listSet);
    strings->AddIndexProperty(QStringLiteral("Names"), QStringLiteral("Index: Integer"), QStringLiteral("String"),
                              listMethod, true);
    strings->AddIndexProperty(QStringLiteral("Values"), QStringLiteral("Name: String"), QStringLiteral("String"),
                              listMethod);
    strings->AddIndexProperty(QStringLiteral("Objects"), QStringLiteral("Index: Integer"), QStringLiteral("TObject"),
                              listMethod);
    strings->AddDefaultProperty(QStringLiteral("Strings"), QStringLiteral("Index: Integer"), QStringLiteral("String"),
                                listMethod);

    TfsClassVariable* list = s->AddClass(QStringLiteral("TStringList"), QStringLiteral("TStrings"),
                                         &TfsStringList::staticMetaObject);
    list->AddConstructor(QStringLiteral("constructor Create"),
                         [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) {
                             return QVariant::fromValue<QObject*>(new TfsStringList);
                         });
    list->AddMethod(QStringLiteral("function Find(const S: string; var Index: Integer): Boolean"), listMethod);
    list->AddMethod(QStringLiteral("procedure Sort"), listMethod);
    list->AddProperty(QStringLiteral("Sorted"), QStringLiteral("Boolean"), listGet, listSet);
    list->AddProperty(QStringLiteral("Duplicates"), QStringLiteral("TDuplicates"), listGet, listSet);
    list->AddProperty(QStringLiteral("CaseSensitive"), QStringLiteral("Boolean"), listGet, listSet);
}
