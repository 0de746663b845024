/*
 * Builds four pages of the settings window and the pick-list edit that one of them uses. A page's
 * constructor creates the controls in the order they are shown, then binds the edits, lists and
 * boxes to settings of the workstation (Local()), of the database (Shared()) or behind a pair of
 * functions. LoadBindings() ends the binding, so a new binding has to go above that call to get
 * its stored value. Saving goes back through the same bindings, and the folders page first notes
 * there whether a restart is needed. Rules for single values, such as separators, sit in lambdas
 * next to their binding.
 */
#include "settings_ui/ParamsFramesMain.h"

#include "cash/CashReceiptOrderForm.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/kmFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// A separator edit: the first character is stored, and only when it is given and differs from
// the current separator.
template <class Get, class Set>
auto separatorWriter(Get G, Set S)
{
    // G and S are captured by value because the returned lambda outlives this call. A null
    // character leaves the stored separator as it is, so it cannot be used to clear one. With ','
    // stored, ',' writes nothing and '.' is written.
    return [G, S](TAppIniFile& Ini, const QChar& Value) {
        if (!Value.isNull() && Value != G(Ini))
            S(Ini, Value);
    };
}

// A separator that a test can write: one other than the current.
QString otherSeparator(QChar Current, QChar Sample) { return QString(Current == Sample ? QChar(u'~') : Sample); }

} // namespace

// ---- TParamsRefIDEdit ------------------------------------------------------------------------------

TParamsRefIDEdit::TParamsRefIDEdit(TkmRefElementClass ElementClass, const QString& Actions, QWidget* Parent)
    : QWidget(Parent)
{
    auto* row = new QHBoxLayout(this);
    // Without margins the edit lines up with the plain edits on a page, as if this wrapper were
    // not there.
    row->setContentsMargins(0, 0, 0, 0);
    FEdit = new TkmComboEdit(this);
    row->addWidget(FEdit);
    // The wrapper has nothing to type into, so focus given to it has to pass on to the inner edit.
    setFocusProxy(FEdit);
    InitComboEdit(FEdit, ElementClass, Actions);
}

TkmRefElement* TParamsRefIDEdit::Element() const { return GetElement(FEdit, true); }

qint64 TParamsRefIDEdit::ID() const
{
    bool ok = false;
    // The text must be a number as a whole: " 42 " gives 42, while "42a" or a number too large for
    // 64 bits clears ok and gives 0, the same value as no choice.
    const qint64 id = Element()->ID().trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

void TParamsRefIDEdit::SetID(qint64 Value) { Element()->SetIDInt(Value); }

// ---- "Общие" --------------------------------------------------------------------------------------

TParamsFrameMain::TParamsFrameMain(QWidget* Parent) : TParamsPage(Parent)
{
    QLineEdit* sharedDir = AddFolderEdit(QStringLiteral("Каталог общего доступа (печать, общие визуальные настройки):"));
    CheckAppData = AddCheck(QStringLiteral("Размещать локальные настройки в собственном каталоге пользователя"));
    CheckRegistry = AddCheck(QStringLiteral("Размещать локальные настройки пользователя в системном реестре "));
    QCheckBox* logging = AddCheck(QStringLiteral("Встроенная файловая база: логгировать изменения в базе"));
    QLineEdit* inOutDir = AddFolderEdit(QStringLiteral("Каталог обмена с другими программами:"));
    // The row holds the number edit and the label after it together, so that they read as one
    // phrase: "Чистка каталога каждые 30 дней".
    BeginRow();
    QLineEdit* cleanDays = AddIntEdit(QStringLiteral("Чистка каталога каждые "));
    AddLabel(QStringLiteral("дней"));
    EndRow();
    QLineEdit* prefix = AddEdit(QStringLiteral("- префикс имён файлов обмена данными с ТЗ"));
    QLineEdit* prefixBDE = AddEdit(QStringLiteral("- префикс имён файлов пакетов с ТЗ BDE"));
    QLineEdit* prefixMarks = AddEdit(QStringLiteral("- префикс имён файлов пакетов с марками с ТЗ BDE"));
    QLineEdit* tempDir = AddFolderEdit(
        QStringLiteral("Каталог для временных файлов данных (можно использовать переменную %USERNAME% в тексте каталога):"));
    AddStretch();

    // The table in the order of saving.
    BindCustom(CheckAppData, TParamStore::Other, QString(), QStringLiteral("locationinappdata.flag"),
               [] { return UseAppDataFolder(); }, [](const QVariant& V) { SetUseAppDataFolder(V.toBool()); },
               QStringLiteral("UseAppDataFolder"));
    // Like the box above, this one is bound through functions rather than a store setting, since
    // the flag decides where the local store itself is kept.
    BindCustom(CheckRegistry, TParamStore::Other, QString(), QStringLiteral("locationinregistry.flag"),
               [] { return UseRegistry(); }, [](const QVariant& V) { SetUseRegistry(V.toBool()); },
               QStringLiteral("UseRegistry"));
    PARAM_LOCAL(cleanDays, InOutDirCleanDays, ZeroAsEmpty());
    PARAM_LOCAL(tempDir, LocalTempDir);
    PARAM_SHARED(inOutDir, InOutDir);
    PARAM_SHARED(prefix, InOutPackagePrefix);
    PARAM_SHARED(prefixBDE, InOutPackagePrefixBDE);
    PARAM_SHARED(prefixMarks, InOutPackageMarksPrefixBDE);
    PARAM_LOCAL(sharedDir, SharedDir);
    BindDBVar(logging, QStringLiteral("DB_FILES_LOGGING"));
    LoadBindings();
    // The flag files lie beside the executable, which an installed program never writes to.
    if (ProgramInstalled()) {
        // The boxes are disabled after loading, so they still show the current flags. As the user
        // cannot toggle them, the comparison in Save() finds no difference and asks for no
        // restart.
        for (QCheckBox* check : {CheckAppData, CheckRegistry}) {
            check->setEnabled(false);
            check->setToolTip(QStringLiteral("Программа установлена в систему: её локальные настройки хранятся в каталоге пользователя"));
        }
    }
}

void TParamsFrameMain::Save()
{
    // The location of the local settings is read once at the start: a change needs a restart.
    FNeedReopen = CheckAppData->isChecked() != UseAppDataFolder() || CheckRegistry->isChecked() != UseRegistry();
    // This has to follow the comparison: the bindings write the flags, and comparing afterwards
    // could find both sides equal and miss the change. With the flag off and the box ticked, true
    // != false sets FNeedReopen. It is worked out anew on each save, so a box ticked and cleared
    // again before saving asks for nothing.
    SaveBindings();
}

// ---- "Общие: Форматы" -----------------------------------------------------------------------------

TParamsFrameMainFormats::TParamsFrameMainFormats(QWidget* Parent) : TParamsPage(Parent)
{
    QLineEdit* shortDate = AddEdit(QStringLiteral("- малый формат даты"));
    QLineEdit* longDate = AddEdit(QStringLiteral("- большой формат даты"));
    // The spin box keeps the number of decimals within 0 to 6, so no check is needed when it is
    // saved.
    QSpinBox* decimals = AddSpin(QStringLiteral("- число символов после запятой в денежн.единицах"), 0, 6);
    EditThousandSeparator = AddEdit(QStringLiteral("- разделитель тысяч в числах"));
    QLineEdit* decimalSeparator = AddEdit(QStringLiteral("- разделитель дробной части"));
    QLineEdit* currency = AddEdit(QStringLiteral("- обозначение валюты"));
    QLineEdit* dateSeparator = AddEdit(QStringLiteral("Разделитель в датах"));
    QCheckBox* naklad4 =
        AddCheck(QStringLiteral("- в суммах  накладной отображать до 4 знаков после запятой, если они есть."));
    EditOstatDelimiter = AddEdit(QStringLiteral("- разделитель в остатках"));
    // Long captions are broken into lines: check boxes do not wrap.
    QCheckBox* pow10 = AddCheck(QStringLiteral("- отображать десятичную дробь в количествах единиц товара\nв виде "
                                               "десятичного числа (по-умолчанию, то есть только там, где это не указано явно)"));
    Button4 = new QPushButton(QStringLiteral("Параметры для сумм прописью"));
    Button4->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    Current()->addWidget(Button4);
    connect(Button4, &QPushButton::clicked, this, [] { SetupSummText(); });
    // These edits hold a single character, so they need no more width than this.
    for (QLineEdit* edit : {EditThousandSeparator, decimalSeparator, dateSeparator})
        edit->setMaximumWidth(60);
    AddStretch();

    // The macro yields the binding itself, so its options can be set in the same statement. The
    // separators below do without OnlyChanged because separatorWriter() makes that comparison
    // itself.
    PARAM_LOCAL(shortDate, MyShortDateFormat).OnlyChanged = true;
    PARAM_LOCAL(longDate, MyLongDateFormat).OnlyChanged = true;
    PARAM_LOCAL(decimals, MyCurrencyDecimals).OnlyChanged = true;
    // The sample has to differ from the stored separator, or the writer would skip it as
    // unchanged. If the apostrophe is already stored, otherSeparator() gives '~', otherwise it
    // gives the apostrophe. The choice is made once, while the page is built.
    BindLocal(EditThousandSeparator, "MyThousandSeparator", [](TAppIniFile& I) { return I.GetMyThousandSeparator(); },
              separatorWriter([](TAppIniFile& I) { return I.GetMyThousandSeparator(); },
                              [](TAppIniFile& I, QChar V) { I.SetMyThousandSeparator(V); }))
        .Sample = otherSeparator(Local().GetMyThousandSeparator(), u'\'');
    // The same rule with a comma as the sample: a stored '.' gives ",", and a stored ',' gives
    // "~".
    BindLocal(decimalSeparator, "MyDecimalSeparator", [](TAppIniFile& I) { return I.GetMyDecimalSeparator(); },
              separatorWriter([](TAppIniFile& I) { return I.GetMyDecimalSeparator(); },
                              [](TAppIniFile& I, QChar V) { I.SetMyDecimalSeparator(V); }))
        .Sample = otherSeparator(Local().GetMyDecimalSeparator(), u',');
    PARAM_LOCAL(currency, MyCurrencyString).OnlyChanged = true;
    BindLocal(dateSeparator, "MyDateSeparator", [](TAppIniFile& I) { return I.GetMyDateSeparator(); },
              separatorWriter([](TAppIniFile& I) { return I.GetMyDateSeparator(); },
                              [](TAppIniFile& I, QChar V) { I.SetMyDateSeparator(V); }))
        .Sample = otherSeparator(Local().GetMyDateSeparator(), u'-');
    PARAM_SHARED(naklad4, SummaNaklad4Decimals);
    // A lambda cannot capture a member by itself, so the pointer is copied to a local first. The
    // writer needs the edit as well as the value, because it may have to correct the text on the
    // page.
    QLineEdit* delimiter = EditOstatDelimiter;
    BindLocal(delimiter, "OstatDelimiter", [](TAppIniFile& I) { return I.GetOstatDelimiter(); },
              [delimiter](TAppIniFile& I, const QString& V) {
                  // Blanks only: the standard delimiter.
                  if (V.trimmed().isEmpty()) {
                      // The edit is changed along with the store, so the page shows the delimiter
                      // now in use and not the blanks that were typed.
                      delimiter->setText(QStringLiteral(" /"));
                      I.SetOstatDelimiter(QStringLiteral(" /"));
                  } else {
                      // The text is stored untrimmed, as blanks around the sign are part of the
                      // delimiter: " / " keeps both of its spaces. Trimming serves only the test
                      // for blanks.
                      I.SetOstatDelimiter(V);
                  }
              });
    PARAM_LOCAL(pow10, Pow10AsDecimal);
    LoadBindings();
}

// ---- "Общие: Организация" -------------------------------------------------------------------------

TParamsFrameMainOrg::TParamsFrameMainOrg(QWidget* Parent) : TParamsPage(Parent)
{
    const QString storages = QStringLiteral("FilterIsStorage");
    // Both pick lists get the same action string, so a change to it affects the choice of the head
    // organisation as well as that of the storage.
    EditMainOrg = AddControl(QStringLiteral("- головное предприятие"),
                             new TParamsRefIDEdit(&tr7RefElementOrgs::staticMetaObject, storages));
    EditStorage = AddControl(QStringLiteral("- активный на данном рабочем месте склад"),
                             new TParamsRefIDEdit(&tr7RefElementOrgs::staticMetaObject, storages));
    QCheckBox* onlyOne = AddCheck(QStringLiteral("Активизирован только один склад"));
    QLineEdit* director = AddEdit(QStringLiteral("- директор"));
    QLineEdit* directorPost = AddEdit(QStringLiteral("- директор - должность"));
    QLineEdit* buhgalter = AddEdit(QStringLiteral("- бухгалтер"));
    AddStretch();

    // The storage goes to the local store and so may differ between workstations, while the head
    // organisation goes to the shared one and is common to them.
    PARAM_LOCAL(EditStorage, CurrentStorage);
    PARAM_SHARED(EditMainOrg, MainOrg);
    PARAM_LOCAL(onlyOne, UseOnlyCurrentStorage);
    PARAM_SHARED(director, Director);
    PARAM_SHARED(directorPost, DirectorPost);
    PARAM_SHARED(buhgalter, Buhgalter);
    LoadBindings();
}

// ---- "Общие: Налоги" ------------------------------------------------------------------------------

TParamsFrameMainTax::TParamsFrameMainTax(QWidget* Parent) : TParamsPage(Parent)
{
    // The order of the items is part of the stored data, here and in the lists below. "Округление
    // от цены" is stored as 2, so an item inserted before it would change the meaning of settings
    // already saved. New items belong at the end.
    QComboBox* roundNDS = AddList(QStringLiteral("Округление налоговой суммы"),
                                  {QStringLiteral("Без округления"), QStringLiteral("Округление от суммы в строке"),
                                   QStringLiteral("Округление от цены")});
    QComboBox* roundRule = AddList(QStringLiteral("Глобальные правила округления:"),
                                   {QStringLiteral("Вниз (по умолчанию в остреле)"),
                                    QStringLiteral("До ближайшего четного (Бухгалтерское округл.)"),
                                    QStringLiteral("Вверх (математическое округление)"),
                                    QStringLiteral("Обрезание лишних символов")});
    QComboBox* ndsOut = AddList(QStringLiteral("Расчет НДС"),
                                {QStringLiteral("НДС внутри цены"), QStringLiteral("НДС поверх цены")});
    QComboBox* nacen = AddList(QStringLiteral("Расчет коммерческой наценки"),
                               {QStringLiteral("Разница между ценами"),
                                QStringLiteral("Цена продажи - Цена закупки с налогами"),
                                QStringLiteral("Цена продажи без налогов - Цена закупки с налогами")});
    AddStretch();

    // The setter takes a qint8, so the index is narrowed by hand. The four items give 0 to 3,
    // which fits.
    BindCustom(roundRule, TParamStore::Shared, QStringLiteral("common"), QStringLiteral("defaultroundparam"),
               [this] { return Shared().GetDefaultRoundParam(); },
               [this](const QVariant& V) { Shared().SetDefaultRoundParam(qint8(V.toInt())); },
               QStringLiteral("DefaultRoundParam"));
    // The setting is a yes or no, so the list must keep exactly two items: index 0, the tax inside
    // the price, for false and index 1, the tax on top of it, for true.
    PARAM_SHARED(ndsOut, IsNDSOut, BoolAsIndex());
    PARAM_SHARED(nacen, NacenType);
    PARAM_SHARED(roundNDS, RoundNDS);
    LoadBindings();
}
