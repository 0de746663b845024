/*
 * Adds a search by BIK and correspondent account to the reference-book form. FormCreate puts the
 * editors on the base form's panel and ties them to SearchTimer, and SetFilterMacros turns their
 * text into SQL conditions and parameters. GetFilterString and SetFilterString carry both numbers
 * along with the base form's filter in one text. The check boxes are kept in the application's ini
 * file.
 */
#include "refbooks/r7RefBanksUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsLists.h"
#include "grid/kmDBGrid.h"
#include "refbooks/r7RefElementBanksUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

// PanelEdits, EditSubText and SearchTimer are used before the base FormCreate runs, so they have
// to exist by then.
void tR7RefBanksForm::FormCreate()
{
    // The asterisk makes an empty field acceptable; QLineEdit emits returnPressed only for
    // acceptable text, so Enter also works after the field is cleared.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    EditBIK = new QLineEdit(PanelEdits);
    EditBIK->setObjectName(QStringLiteral("EditBIK"));
    EditCorr = new QLineEdit(PanelEdits);
    EditCorr->setObjectName(QStringLiteral("EditCorr"));
    CheckBIKLike = new QCheckBox(QStringLiteral("Похожее"), PanelEdits);
    CheckBIKLike->setObjectName(QStringLiteral("CheckBIKLike"));
    CheckCorrLike = new QCheckBox(QStringLiteral("Похожее"), PanelEdits);
    CheckCorrLike->setObjectName(QStringLiteral("CheckCorrLike"));
    auto* layout = qobject_cast<QBoxLayout*>(PanelEdits->layout());
    EditSubText->setMinimumWidth(EditSubText->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 16);
    EditBIK->setMinimumWidth(EditBIK->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 11);
    EditCorr->setMinimumWidth(EditCorr->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 22);
    for (QLineEdit* edit : {EditBIK, EditCorr}) {
        edit->setValidator(digits);
        QCheckBox* like = edit == EditBIK ? CheckBIKLike : CheckCorrLike;
        like->setToolTip(QStringLiteral("Выкл: точное совпадение, Вкл: поиск похожих"));
        // Without a box layout on the panel, the controls stay its children but get no labels.
        if (layout) {
            layout->addWidget(new QLabel(edit == EditBIK ? QStringLiteral("-БИК") : QStringLiteral("-Корр.счет"), PanelEdits));
            layout->addWidget(edit);
            layout->addWidget(like);
        }
        // start() on a running timer begins the interval anew, so quick typing puts off the
        // timeout until a pause.
        connect(edit, &QLineEdit::textChanged, SearchTimer, qOverload<>(&QTimer::start));
        connect(like, &QCheckBox::toggled, SearchTimer, qOverload<>(&QTimer::start));
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // Enter searches at once; stopping the timer keeps a pending timeout from firing
            // afterwards.
            SearchTimer->stop();
            Open();
            Grid->setFocus();
        });
    }
    try {
        AppIniFile().ReadComponents({CheckBIKLike, CheckCorrLike});
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefBanksForm: reading the check boxes:" << ExceptionMessage(e);
    }
    // Runs after the editors are made, because SetFilterMacros and GetFilterString use them
    // without a null check.
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник банков"));
}

tR7RefBanksForm::~tR7RefBanksForm()
{
    // An exception leaving a destructor would end the program, so a failed write is only logged.
    try {
        if (CheckBIKLike)
            AppIniFile().Writecomponents({CheckBIKLike, CheckCorrLike});
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefBanksForm: writing the check boxes:" << ExceptionMessage(e);
    }
}

TkmRefElementClass tR7RefBanksForm::GetElementClass()
{
    return &Tr7RefElementBanks::staticMetaObject;
}

void tR7RefBanksForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    // The BIK is always matched exactly: a BIK names one bank.
    const QString bik = EditBIK->text().trimmed();
    // The macros are set on each call, with an empty string where no condition applies, so that
    // one from an earlier search does not linger. Values are bound only when their condition is in
    // use.
    SetParamMacro(QStringLiteral("bik_filter"), bik.isEmpty() ? QString() : QStringLiteral("(a.bik = :bik_filter_value)"));
    SetParamMacro(QStringLiteral("bik1_filter"), bik.isEmpty() ? QString() : QStringLiteral("(a.bik = :bik1_filter_value)"));
    if (!bik.isEmpty()) {
        SetParam(QStringLiteral("bik_filter_value"), bik);
        SetParam(QStringLiteral("bik1_filter_value"), bik);
    }
    const QString corr = EditCorr->text().trimmed();
    if (corr.isEmpty()) {
        SetParamMacro(QStringLiteral("Corr_filter"), QString());
        SetParamMacro(QStringLiteral("Corr1_filter"), QString());
    } else if (CheckCorrLike->isChecked()) {
        // At most one of the two account macros holds a condition and the other is emptied. For
        // "301" the checked box gives like '%301%', the unchecked one equality with '301'.
        SetParamMacro(QStringLiteral("Corr_filter"), QString());
        SetParamMacro(QStringLiteral("Corr1_filter"), QStringLiteral("(a.Corr_account like :Corr1_filter_value)"));
        SetParam(QStringLiteral("Corr1_filter_value"), QStringLiteral("%") + corr + QStringLiteral("%"));
    } else {
        SetParamMacro(QStringLiteral("Corr1_filter"), QString());
        SetParamMacro(QStringLiteral("Corr_filter"), QStringLiteral("(a.Corr_account = :Corr_filter_value)"));
        SetParam(QStringLiteral("Corr_filter_value"), corr);
    }
}

QString tR7RefBanksForm::GetFilterString()
{
    // With "abc" from the base form, BIK 12 and account 345 the text is three lines: abc, 12, 345.
    // SetFilterString relies on this order and on the base part being a single line.
    return Tr7RefForm::GetFilterString() + QStringLiteral("\r\n") + EditBIK->text() + QStringLiteral("\r\n") + EditCorr->text();
}

void tR7RefBanksForm::SetFilterString(const QString& Value)
{
    Tr7RefForm::SetFilterString(GetSubstring(Value, 1, QStringLiteral("\r\n")));
    // A changed text emits textChanged, so restoring a filter also starts SearchTimer.
    EditBIK->setText(GetSubstring(Value, 2, QStringLiteral("\r\n")));
    EditCorr->setText(GetSubstring(Value, 3, QStringLiteral("\r\n")));
}
