/*
 * Adds three picture-loading procedures to a script and carries them out. The constructor binds
 * their declarations to one handler, CallMethod, which picks a branch by upper-case name, lets the
 * matching core loader fill a local image and then hands that image to the script's picture
 * object. The outcome travels through the picture argument alone, so the returned value stays
 * Null.
 */
#include "scripting/modules/FsFuncUnitGraphics.h"

#include "core/Variants.h"
#include "core/kmGraphicsPicture.h"
#include "core/kmVariants.h"
#include "platform/dataset/DBTypes.h"
#include "platform/dataset/Field.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsGraphics.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"

#include <algorithm>

namespace {

const QString GraphicsCategory = QStringLiteral("Graphics /Kimbra");

// The pointer is dereferenced at once, so this suits only arguments the script has to supply.
template <class T> T& graphicsArgAs(const TfsMethodParams& p, int i) { return *fs::paramAs<T>(p, i); }

// The loaded image becomes the picture's graphic.
void graphicsSetPicture(TfsPicture& picture, const QImage& image)
{
    // Size is stored apart from the image, so both change together; otherwise the graphic would
    // keep the previous picture's dimensions.
    picture.Graphic->Image = image;
    picture.Graphic->Size = image.size();
}

} // namespace

TcallmethodclassGraphics::TcallmethodclassGraphics(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TcallmethodclassGraphics::CallMethod);
    // The enum has to be known before LoadPictureFromField is declared, because that declaration
    // uses the type and its ptNone value. The check avoids adding it twice.
    if (!AScript->Find(QStringLiteral("TPackType")))
        AScript->AddEnum(QStringLiteral("TPackType"), QStringLiteral("ptNone,ptZip,ptZLib"));
    AScript->AddMethod(QStringLiteral("procedure LoadPictureFromStream(Picture: TPicture; Stream: TStream; FileExt: string = '')"),
                       call, GraphicsCategory, QStringLiteral("Загрузить картинку из стрима"));
    AScript->AddMethod(QStringLiteral("procedure LoadPictureFromFile(Picture: TPicture; FileName: string; StandardLoad: boolean = "
                                      "true)"),
                       call, GraphicsCategory,
                       QStringLiteral("Загрузить картинку из файла. При StandardLoad = False происходит обработка через "
                                      "GraphicClass"));
    AScript->AddMethod(QStringLiteral("procedure LoadPictureFromField(Picture: TPicture; Field: TField; FileExt: string = ''; "
                                      "UseTMPFile: boolean = false; PackedType: TPackType = ptNone)"),
                       call, GraphicsCategory, QStringLiteral("Загрузить картинку из поля."));
}

QVariant TcallmethodclassGraphics::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                              TfsMethodParams& Params)
{
    QVariant result = VarNull();
    if (ClassType)
        return result;
    const TfsMethodParams& P = Params;
    QImage image;
    if (MethodName == u"LOADPICTUREFROMSTREAM") {
        // The picture is written only after the loader returns, so an exception while loading
        // leaves it as it was.
        TfsPicture& picture = graphicsArgAs<TfsPicture>(P, 0);
        ::LoadPictureFromStream(image, graphicsArgAs<TfsStream>(P, 1).Device(), AsString(P.Value(2)));
        graphicsSetPicture(picture, image);
    } else if (MethodName == u"LOADPICTUREFROMFILE") {
        TfsPicture& picture = graphicsArgAs<TfsPicture>(P, 0);
        ::LoadPictureFromFile(image, AsString(P.Value(1)), AsBoolean(P.Value(2), true));
        graphicsSetPicture(picture, image);
    } else if (MethodName == u"LOADPICTUREFROMFIELD") {
        TfsPicture& picture = graphicsArgAs<TfsPicture>(P, 0);
        const TField& field = *fs::paramAs<TField>(P, 1);
        // Clamping keeps the cast within the three declared values: 5 becomes 2 (ptZLib) and -1
        // becomes 0 (ptNone). The script passes UseTMPFile before PackedType, while the loader
        // takes them the other way round.
        const int packed = std::clamp(AsInteger(P.Value(4)), 0, 2);
        ::LoadPictureFromField(image, field, AsString(P.Value(2)), TPackType(packed), AsBoolean(P.Value(3)));
        graphicsSetPicture(picture, image);
    }
    return result;
}
