// The discount matrix of the retail cash desk.
#include "settings_ui/ParamsFramesCash.h"

#include "cash/CashHooks.h"
#include "settings_ui/ParamsFramesInvoices.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <cmath>

namespace {

// What a row of the matrix has.
enum TMatrixCells : unsigned {
    // A set bit makes the constructor create the cell and, for the live kinds, bind it. A row uses
    // either the live or the disabled variant of percent and time; if both were set, the disabled
    // branch would win.
    mcPercent = 1,      // percent and vital-drug percent
    mcPercentOff = 2,   // percent shown disabled, never loaded or saved
    mcTime = 4,         // time window
    mcTimeOff = 8,      // time window shown disabled, never loaded or saved
    mcDepartment = 16,
    mcBarcode = 32,
};

// One line of the matrix. Kind and Mode do double duty: they are joined into the parameter names
// given to the bindings and passed as arguments to the store accessors. Changing either one points
// the row at other stored values.
struct TMatrixRow
{
    // UTF-8 text, hence fromUtf8 in the loop; the embedded line breaks keep the caption column
    // narrow.
    const char* Caption;
    const char* Kind;
    // Empty for the main row of a kind; otherwise the pay mode of a "- ..." row, which is placed
    // below its main row.
    const char* Mode;
    unsigned Cells;
};

// The pay mode rows have no time cells, so mcSub is mcAll without mcTime; only rows with an empty
// Mode carry a time window.
constexpr unsigned mcAll = mcPercent | mcTime | mcDepartment | mcBarcode;
constexpr unsigned mcSub = mcPercent | mcDepartment | mcBarcode;

// The permanent discount (first row) keeps its percents in properties of their own, its time
// window under the kind "Main" and its department and barcode under "Default".
const TMatrixRow MatrixRows[] = {
    {"Основная постоян-\nная скидка:", "Default", "", mcAll},
    {"Скидка на кнопке \n\"Жесткая скидка\"", "DefaultSK", "", mcAll},
    {"Размер скидки \nдля безнал.чеков", "BN", "", mcAll},
    {"Размер скидки для \nкредитных карт", "BN1", "", mcAll},
    {"Размер скидки \nдля сертификатов", "Sert", "", mcAll},
    {"Размер скидки \nдля пенсионеров", "Pension", "", mcAll},
    {"- безнал", "Pension", "BN", mcSub},
    {"- кредитные карты", "Pension", "BN1", mcSub},
    {"- сертификаты", "Pension", "Sert", mcSub},
    {"Размер скидки \nдля VIP", "VIP", "", mcAll},
    {"- безнал", "VIP", "BN", mcSub},
    {"- кредитные карты", "VIP", "BN1", mcSub},
    {"- сертификаты", "VIP", "Sert", mcSub},
    {"Скидки для \nдисконтных карт", "Diskont", "", mcAll},
    {"- безнал", "Diskont", "BN", mcSub},
    {"- кредитные карты", "Diskont", "BN1", mcSub},
    {"- сертификаты", "Diskont", "Sert", mcSub},
    {"Накопительный \nдисконт", "Diskont1", "", mcTime | mcDepartment},
    {"- безнал", "Diskont1", "BN", mcDepartment},
    {"- кредитные карты", "Diskont1", "BN1", mcDepartment},
    {"- сертификаты", "Diskont1", "Sert", mcDepartment},
    {"Размер скидки \nдля страх.полисов", "Insurance", "", mcAll},
    {"- безнал", "Insurance", "BN", mcSub},
    {"- кредитные карты", "Insurance", "BN1", mcSub},
    {"- сертификаты", "Insurance", "Sert", mcSub},
    {"Размер скидки \nдля заказов", "Preq", "", mcPercentOff | mcTimeOff | mcDepartment | mcBarcode},
    {"- безнал", "Preq", "BN", mcPercentOff | mcDepartment | mcBarcode},
    {"- кредитные карты", "Preq", "BN1", mcPercentOff | mcDepartment | mcBarcode},
    {"- сертификаты", "Preq", "Sert", mcPercentOff | mcDepartment | mcBarcode},
};

// Percents are kept and shown as their absolute values.
TParamConv matrixAbsolutePercent()
{
    // Both directions drop the sign: a stored -5 is shown as 5, and a typed -5 is written as 5.
    return {[](const QVariant& V) -> QVariant { return std::fabs(ParamValue::ToFloat(V)); },
            [](const QVariant& V) -> QVariant { return std::fabs(ParamValue::ToFloat(V)); }};
}

// The range accepts a minus sign because the sign is dropped later by the bindings, not by the
// editor. With Max 90 the box holds -90.00 to 90.00, and a value set beyond that is clamped to the
// nearer bound.
QDoubleSpinBox* matrixPercentSpin(double Max)
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(-Max, Max);
    spin->setDecimals(2);
    spin->setMaximumWidth(72);
    return spin;
}

// The window is edited to the minute, in 24-hour form; a fresh editor shows 00:00, which is what
// the disabled cells keep.
QTimeEdit* matrixTimeEdit()
{
    auto* edit = new QTimeEdit;
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setMaximumWidth(70);
    return edit;
}

} // namespace

// Builds the page in a fixed order: the script edit, the empty matrix with its headers, one grid
// row per entry of MatrixRows, and finally the load of every binding. Controls are made and bound
// in the same pass, so the table above decides both what is visible and what is stored.
TParamsFrameDocsInvoicesCashDiscounts1::TParamsFrameDocsInvoicesCashDiscounts1(QWidget* Parent) : TParamsPage(Parent)
{
    QLineEdit* script =
        AddFileEdit(QStringLiteral("- cкрипт дополнительной обработки процента скидки"), ParamsScriptFilter());
    script->setToolTip(QStringLiteral(
        "Скрипт исполняется после встроенных правил расчета скидки: переменная Result содержит входящий процент\n"
        "и после исполнения используется как процент строки. Доступны переменные VARNAL, VARBeznal, VarKredit,\n"
        "VarDiskont, VarDiskont1, VarCertif, VarPension, VarVIP, VarInsurance, VarField..., VarOrg, VarOrgText,\n"
        "VarAddInfo, VarStorage."));
    BtnFreeScript = AddFreeScriptButton(script, &ResetCashDiscountPercentScript);
    PARAM_SHARED(script, CashDiscountPercentScript);

    auto* matrix = new QWidget;
    auto* grid = new QGridLayout(matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    // Column 0 belongs to the row captions, so the numbering starts at 1 and runs to 6 for the
    // barcodes.
    enum { colPercent = 1, colLiveneed, colFrom, colTo, colDepartment, colBarcode };
    // Returns the label so that the row loop can give it a buddy once the first live control of
    // its column exists. Span counts columns: the time header covers both the "from" and the "to"
    // column.
    auto header = [grid](const QString& Text, int Row, int Col, int Span = 1) {
        auto* label = new QLabel(Text);
        grid->addWidget(label, Row, Col, 1, Span);
        return label;
    };
    QLabel* headLiveneed = header(QStringLiteral("ЖНВЛС:"), 0, colLiveneed);
    QLabel* headTime = header(QStringLiteral("Время действия:"), 0, colFrom, 2);
    QLabel* headFrom = header(QStringLiteral("с:"), 1, colFrom);
    QLabel* headTo = header(QStringLiteral("по:"), 1, colTo);
    QLabel* headDepartment = header(QStringLiteral("Отделы:"), 0, colDepartment);
    QLabel* headBarcode = header(QStringLiteral("Штрихкоды:"), 0, colBarcode);
    // The matrix joins the page before any of its controls is bound, the same order that
    // TCaptionTable asks for.
    AddControl(QString(), matrix);

    // Rows 0 and 1 hold the headers, so the first matrix row is 2.
    int row = 2;
    for (const TMatrixRow& r : MatrixRows) {
        const QString kind = QLatin1String(r.Kind);
        const QString mode = QLatin1String(r.Mode);
        // Recognised by position, not by Kind: the "Default" entry must stay first in MatrixRows,
        // or another row would get the permanent discount's properties and its "Main" time window.
        const bool permanent = row == 2;
        auto* caption = new QLabel(QString::fromUtf8(r.Caption));
        grid->addWidget(caption, row, 0);
        QWidget* first = nullptr; // the row caption's control: its first shared one, else the department

        if (r.Cells & (mcPercent | mcPercentOff)) {
            QDoubleSpinBox* percent = matrixPercentSpin(100);
            QDoubleSpinBox* liveneed = matrixPercentSpin(90);
            grid->addWidget(percent, row, colPercent);
            grid->addWidget(liveneed, row, colLiveneed);
            // Disabled percents are not bound, so they stay at 0.00, and they are not offered as
            // the caption's buddy either.
            if (r.Cells & mcPercentOff) {
                percent->setEnabled(false);
                liveneed->setEnabled(false);
            } else {
                first = percent;
                caption->setBuddy(percent);
                // Only the first live cell of a column becomes the header's buddy; later rows
                // leave it alone.
                if (!headLiveneed->buddy())
                    headLiveneed->setBuddy(liveneed);
                if (permanent) {
                    PARAM_SHARED(percent, MainDiscountPercent, matrixAbsolutePercent());
                    PARAM_SHARED(liveneed, MainDiscountPercentIsLiveneed, matrixAbsolutePercent());
                } else {
                    // Kind and mode are captured by value because the loop variables are gone by
                    // the time the page loads or saves. For "Pension" with "BN" the name is
                    // "PensionProcentBN", and the vital-drug cell below adds "IsLiveneed" at the
                    // end.
                    BindCustom(
                        percent, TParamStore::Shared, QStringLiteral("common"), kind + QStringLiteral("Procent") + mode,
                        [this, kind, mode]() -> QVariant { return std::fabs(Shared().GetDocReasonPercent(kind, mode)); },
                        [this, kind, mode](const QVariant& V) {
                            Shared().SetDocReasonPercent(kind, mode, std::fabs(V.toDouble()));
                        });
                    BindCustom(
                        liveneed, TParamStore::Shared, QStringLiteral("common"),
                        kind + QStringLiteral("Procent") + mode + QStringLiteral("IsLiveneed"),
                        [this, kind, mode]() -> QVariant {
                            return std::fabs(Shared().GetDocReasonPercentIsLiveneed(kind, mode));
                        },
                        [this, kind, mode](const QVariant& V) {
                            Shared().SetDocReasonPercentIsLiveneed(kind, mode, std::fabs(V.toDouble()));
                        });
                }
            }
        }

        if (r.Cells & (mcTime | mcTimeOff)) {
            QTimeEdit* from = matrixTimeEdit();
            QTimeEdit* to = matrixTimeEdit();
            grid->addWidget(from, row, colFrom);
            grid->addWidget(to, row, colTo);
            if (r.Cells & mcTimeOff) {
                from->setEnabled(false);
                to->setEnabled(false);
            } else {
                // The three time headers are set together, so testing one of them is enough.
                if (!headFrom->buddy()) {
                    headTime->setBuddy(from);
                    headFrom->setBuddy(from);
                    headTo->setBuddy(to);
                }
                // Needed for the "Diskont1" main row, which has no percent cells: its caption
                // follows the start time instead.
                if (!first) {
                    first = from;
                    caption->setBuddy(from);
                }
                // The name is built around this kind: the first row gives "TimeMinMaindiscount"
                // and "TimeMaxMaindiscount", the "VIP" row "TimeMinVIPdiscount" and
                // "TimeMaxVIPdiscount".
                const QString timeKind = permanent ? QStringLiteral("Main") : kind;
                BindCustom(
                    from, TParamStore::Shared, QStringLiteral("common"),
                    QStringLiteral("TimeMin") + timeKind + QStringLiteral("discount"),
                    [this, timeKind]() -> QVariant { return Shared().GetTimeMinDiscountFor(timeKind); },
                    [this, timeKind](const QVariant& V) { Shared().SetTimeMinDiscountFor(timeKind, V.toTime()); });
                BindCustom(
                    to, TParamStore::Shared, QStringLiteral("common"),
                    QStringLiteral("TimeMax") + timeKind + QStringLiteral("discount"),
                    [this, timeKind]() -> QVariant { return Shared().GetTimeMaxDiscountFor(timeKind); },
                    [this, timeKind](const QVariant& V) { Shared().SetTimeMaxDiscountFor(timeKind, V.toTime()); });
            }
        }

        if (r.Cells & mcDepartment) {
            auto* department = new QComboBox;
            department->addItems(CashDepartmentItems());
            department->setMaximumWidth(120);
            grid->addWidget(department, row, colDepartment);
            if (!headDepartment->buddy())
                headDepartment->setBuddy(department);
            // A row with no shared cell before its department: its caption follows the department.
            if (!first && !(r.Cells & mcBarcode)) {
                first = department;
                caption->setBuddy(department);
            }
            // The one matrix cell kept in the local store; the store tag and the accessors must
            // agree. "Pension" with "BN" gives "OtdelPensionBN", and the first row gives
            // "OtdelDefault".
            BindCustom(
                department, TParamStore::Local, QStringLiteral("common"), QStringLiteral("Otdel") + kind + mode,
                [kind, mode]() -> QVariant { return Local().GetOtdelFor(kind, mode); },
                [kind, mode](const QVariant& V) { Local().SetOtdelFor(kind, mode, V.toInt()); });
        }

        if (r.Cells & mcBarcode) {
            auto* barcode = new QLineEdit;
            barcode->setMaximumWidth(110);
            grid->addWidget(barcode, row, colBarcode);
            if (!headBarcode->buddy())
                headBarcode->setBuddy(barcode);
            // Reached with no control chosen by the "Preq" rows, whose percents and times are
            // disabled; the department step skipped them because they have a barcode.
            if (!first) {
                first = barcode;
                caption->setBuddy(barcode);
            }
            // The mode goes after the word "barcode", not after the kind: "Pension" with "BN"
            // gives "cashPensionbarcodeBN".
            BindCustom(
                barcode, TParamStore::Shared, QStringLiteral("common"),
                QStringLiteral("cash") + kind + QStringLiteral("barcode") + mode,
                [this, kind, mode]() -> QVariant { return Shared().GetCashDocReasonBarcodeFor(kind, mode); },
                [this, kind, mode](const QVariant& V) { Shared().SetCashDocReasonBarcodeFor(kind, mode, V.toString()); });
        }
        ++row;
    }
    // An empty column to the right of the barcodes takes the spare width, so the cells stay close
    // together.
    grid->setColumnStretch(colBarcode + 1, 1);
    AddStretch();
    // Must come last: it fills the controls from the bindings registered above.
    LoadBindings();
}
