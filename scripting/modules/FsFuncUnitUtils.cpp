/*
 * Gives scripts a pause, array bounds, access to the exception in progress, an abort, object
 * release and serial port settings. The constructor ties each declaration to a callback; a script
 * call then reaches CallMethod, which picks a branch by the upper-case name, or one of three
 * dedicated methods. ExceptMessage and ExceptObject both look through utilsHandledException, so
 * they have something to report only while a handler is running. ExceptObject hands its new object
 * to the script, and FreeAndNil makes the script forget an object before deleting it.
 */
#include "scripting/modules/FsFuncUnitUtils.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsException.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/ICQUnit.h"

#include <QThread>
#include <exception>

namespace {

const QString UtilsCategory = QStringLiteral("CommonUtils /Kimbra");

// The Variant array of a value; anything else is the platform's invalid-argument error.
QVariantList utilsVariantArray(const QVariant& v)
{
    // The type is tested first because toList() turns a plain number into an empty list, and High
    // would then answer -1 instead of raising an error. A string list passes too, each string
    // becoming a Variant.
    if (v.metaType().id() != QMetaType::QVariantList && v.metaType().id() != QMetaType::QStringList)
        throw Exception(QStringLiteral("Invalid argument"));
    return v.toList();
}

// The std::exception being handled at present, none outside a handler.
const std::exception* utilsHandledException(std::exception_ptr& keep)
{
    keep = std::current_exception();
    if (!keep)
        return nullptr;
    // An exception_ptr gives no direct access to its object, so it is thrown again here just to be
    // caught by type.
    try {
        std::rethrow_exception(keep);
    } catch (const std::exception& e) {
        // The pointer outlives this handler only through the caller's keep, so it must not be used
        // once keep is gone.
        return &e;
    } catch (...) {
        return nullptr; // not an exception object: the functions answer '' and nil
    }
}

} // namespace

TcallmethodclassUtils::TcallmethodclassUtils(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TcallmethodclassUtils::CallMethod);
    AScript->AddMethod(QStringLiteral("procedure SetCommState(ID :Integer; BaudRate :DWORD; ByteSize :Byte; Parity :Byte; "
                                      "StopBits :byte)"),
                       call, UtilsCategory, QStringLiteral("Установить параметры порта."));
    AScript->AddMethod(QStringLiteral("procedure Sleep(milliseconds: Cardinal)"), call, UtilsCategory,
                       QStringLiteral("Задержка в миллисекундах"));
    AScript->AddMethod(QStringLiteral("function High(X :Variant) :integer"), call, UtilsCategory,
                       QStringLiteral("Возвращает High"));
    AScript->AddMethod(QStringLiteral("function Low(X :Variant) :integer"), call, UtilsCategory,
                       QStringLiteral("Возвращает Low"));
    AScript->AddMethod(QStringLiteral("function ExceptMessage :string"), Method(&TcallmethodclassUtils::ExceptMessage),
                       UtilsCategory, QStringLiteral("Текст ошибки"));
    AScript->AddMethod(QStringLiteral("function ExceptObject :Exception"), Method(&TcallmethodclassUtils::ExceptObject),
                       UtilsCategory, QStringLiteral("Вернуть объект-ошибку"));
    AScript->AddMethod(QStringLiteral("procedure RaiseAbort(Msg :string)"), call, UtilsCategory,
                       QStringLiteral("Вызвать EAbort (доп-но указываем текст MSG)"));
    AScript->AddMethod(QStringLiteral("procedure FreeAndNil(var Obj: TObject)"), Method(&TcallmethodclassUtils::FreeAndNil),
                       UtilsCategory, QStringLiteral("Освободить и обнулить объект"));
}

QVariant TcallmethodclassUtils::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                           TfsMethodParams& Params)
{
    QVariant result = VarNull();
    if (ClassType)
        return result;
    if (MethodName == u"SLEEP")
        QThread::msleep(quint32(AsInt64(Params.Value(0))));
    else if (MethodName == u"HIGH")
        result = int(utilsVariantArray(Params.Value(0)).size()) - 1;
    else if (MethodName == u"LOW") {
        // Called for its type check alone; arrays start at 0, so an empty one has Low 0 and High
        // -1.
        utilsVariantArray(Params.Value(0));
        result = 0;
    }
    else if (MethodName == u"RAISEABORT")
        throw EAbort(AsString(Params.Value(0)));
    else if (MethodName == u"SETCOMMSTATE")
        SetCommState(AsInt64(Params.Value(0)), quint32(AsInt64(Params.Value(1))), AsInteger(Params.Value(2)),
                     AsInteger(Params.Value(3)), AsInteger(Params.Value(4)));
    return result;
}

QVariant TcallmethodclassUtils::ExceptMessage(QObject*, TfsClassVariable*, const QString&, TfsMethodParams&)
{
    std::exception_ptr keep;
    const std::exception* e = utilsHandledException(keep);
    return e ? ExceptionMessage(*e) : QString();
}

QVariant TcallmethodclassUtils::ExceptObject(QObject*, TfsClassVariable*, const QString&, TfsMethodParams&)
{
    std::exception_ptr keep;
    const std::exception* e = utilsHandledException(keep);
    if (!e)
        return QVariant::fromValue<QObject*>(nullptr);
    // The script gets a new object built from the message and class name, because the C++
    // exception itself may end with its handler while the script still holds the result.
    auto* obj = new TfsException(ExceptionMessage(*e), fs::exceptionClassName(*e));
    Script()->AdoptObject(obj);
    return QVariant::fromValue<QObject*>(obj);
}

QVariant TcallmethodclassUtils::FreeAndNil(QObject*, TfsClassVariable*, const QString&, TfsMethodParams& Params)
{
    // The object is fetched before the parameter is overwritten with nil, otherwise nothing would
    // be left to delete.
    QObject* obj = fs::paramObject(Params, 0);
    if (Params.Count() > 0)
        Params[0] = QVariant::fromValue<QObject*>(nullptr);
    if (obj) {
        // Forgetting comes before the delete, so that the script is not left tracking a destroyed
        // object.
        Script()->ForgetObject(obj);
        delete obj;
    }
    return QVariant();
}
