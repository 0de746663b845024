/*
 * Runs the log-in window: it loads the enabled users of the chosen database, checks the typed name
 * and password, and copies an accepted user into the shared TFBUserProgram. Editing the server or
 * database text clears FQueryOpen and starts a timer, which refills FUsers through TestConnect
 * unless the preliminary check is switched off. LogOn judges a name against that list, behind a
 * process-wide guard of pauses and locks that outlives each dialog. LoginUserProgram drives all
 * this: it fills the fields, tries a given name silently, otherwise shows the dialog, and proves
 * the connection before the current user changes.
 */
#include "shell/FBGetUserLocUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "dbkit/FbAddress.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmKeyboardLayoutLabel.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmStringCrypt.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHostInfo>
#include <QMutex>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

namespace {

const QString NoticeHeader = QStringLiteral("Вход в систему");
// PrepareFirstStart spells the same section name out as a literal, so a rename here alone would
// make it miss the saved database and server.
const QString SettingsSection = QStringLiteral("TFBGetUserLocForm");

void notice(const QString& Msg)
{
    ShowNotice(Msg, NoticeHeader, -1, nkCustom);
}

// Latin letters in lower case, every other character as it is.
QString latinLower(QString s)
{
    // Works on the by-value copy, so the caller's text stays as it was. With the limit at 128, "Q"
    // becomes "q" while "Ж" is left alone.
    for (QChar& c : s)
        if (c.unicode() < 128)
            c = c.toLower();
    return s;
}

// Exact, case-sensitive match. ButtonEnterClick relies on it to add a server or database to the
// settings only when the list lacks it.
bool comboHas(const QComboBox* Combo, const QString& Text)
{
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i) == Text)
            return true;
    return false;
}

// The pauses and locks of the log-in window (SetLoginWindowClock).
struct TLoginGuard
{
    // Guards the three fields below. loginNow and loginThrottle do not take it themselves: their
    // caller must already hold it.
    QMutex Mutex;
    // Empty until loginNow is first called or SetLoginWindowClock supplies one.
    TLoginThrottle::TClock Clock;
    // Built on first use by loginThrottle, because its first pause comes from the settings file.
    std::unique_ptr<TLoginThrottle> Throttle;
    // Upper-cased user name -> the clock's time the lock ends.
    QHash<QString, qint64> LockedUntil;
};

TLoginGuard& loginGuard()
{
    // One instance for the process, so closing the window and opening it again does not reset the
    // pauses or locks.
    static TLoginGuard g;
    return g;
}

qint64 loginNow(TLoginGuard& G)
{
    // The default clock counts milliseconds from its first use. The timer sits in a shared_ptr, so
    // every copy of the lambda, including the one given to the throttle, measures from the same
    // instant.
    if (!G.Clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        G.Clock = [started] { return started->elapsed(); };
    }
    return G.Clock();
}

TLoginThrottle& loginThrottle(TLoginGuard& G)
{
    if (!G.Throttle) {
        // Called for its side effect: it makes sure G.Clock is set before the throttle receives it
        // below.
        loginNow(G);
        TLoginThrottle::TLimits limits;
        // Read once, when the throttle is built, so an edited value has no effect until the
        // throttle is built again. A negative setting counts as 0.
        limits.BaseMs = qMax(0, AppIniFile().ReadInteger(QStringLiteral("login"), QStringLiteral("LoginDelayMs"), 1000));
        G.Throttle = std::make_unique<TLoginThrottle>(limits, G.Clock);
    }
    return *G.Throttle;
}

// The failed log-ins of the window, for the administrator: the name and the computer, never the
// password.
void logLogin(const QString& Text)
{
    // An exception from SaveToLog is caught here, so a log that cannot be written does not change
    // the outcome of the log-in.
    try {
        SaveToLog(QStringLiteral("login"), Text + QStringLiteral(", компьютер ") + QHostInfo::localHostName());
    } catch (...) {
        LogCurrentException(QStringLiteral("login"));
    }
}

} // namespace

TLoginThrottle::TClock SetLoginWindowClock(TLoginThrottle::TClock Clock)
{
    TLoginGuard& g = loginGuard();
    QMutexLocker lock(&g.Mutex);
    // The throttle was built with the old clock, and the lock times are readings of it. Neither
    // means anything under a new clock, so both go before the exchange. An empty Clock is allowed:
    // loginNow then makes the default one.
    g.Throttle.reset();
    g.LockedUntil.clear();
    return std::exchange(g.Clock, std::move(Clock));
}

bool IsArchiveOperator(const QString& UserName)
{
    // Only ASCII letters are folded, on both sides; the case of other letters still counts. LogOn
    // tests this before it looks at the user list, so a row of DB_USERS with this name could not
    // be reached, which is why CreateFirstDatabase refuses it.
    return latinLower(UserName) == latinLower(ArchiveOperatorWord());
}

TFBGetUserLocForm::TFBGetUserLocForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FBGetUserLocForm"));
    setWindowTitle(QStringLiteral("Вход в систему"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    testDB = new TFbDatabase(this);

    EditUserNameLOC = new QComboBox(this);
    EditUserNameLOC->setObjectName(QStringLiteral("EditUserNameLOC"));
    EditUserNameLOC->setEditable(true);
    EditUserNameLOC->setMaxVisibleItems(30);
    // Enter must not add typed text to the list, which mirrors the users read by TestConnect.
    EditUserNameLOC->setInsertPolicy(QComboBox::NoInsert);

    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    BtnShowPassword = new QToolButton(this);
    BtnShowPassword->setObjectName(QStringLiteral("BtnShowPassword"));
    BtnShowPassword->setText(QStringLiteral("?"));
    BtnShowPassword->setToolTip(QStringLiteral("Показать пароль"));
    // Without focus of its own, the button leaves the cursor in the password field. The text is
    // readable only while the button is held down.
    BtnShowPassword->setFocusPolicy(Qt::NoFocus);
    connect(BtnShowPassword, &QToolButton::pressed, this, [this] { EditPassword->setEchoMode(QLineEdit::Normal); });
    connect(BtnShowPassword, &QToolButton::released, this, [this] { EditPassword->setEchoMode(QLineEdit::Password); });
    auto* layoutLabel = new TkmKeyboardLayoutLabel(this);

    FAdvancedPanel = new QWidget(this);
    auto* bevel = new QFrame(FAdvancedPanel);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    EditServerName = new QComboBox(FAdvancedPanel);
    EditServerName->setObjectName(QStringLiteral("EditServerName"));
    EditServerName->setEditable(true);
    EditServerName->setInsertPolicy(QComboBox::NoInsert);
    EditDatabaseName = new QComboBox(FAdvancedPanel);
    EditDatabaseName->setObjectName(QStringLiteral("EditDatabaseName"));
    EditDatabaseName->setEditable(true);
    EditDatabaseName->setInsertPolicy(QComboBox::InsertAlphabetically);
    // Removes the completer an editable combo box brings along, so a typed path is not completed
    // from the list.
    EditDatabaseName->setCompleter(nullptr);
    BitBtn1 = new QToolButton(FAdvancedPanel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("..."));
    CheckNotPing = new QCheckBox(QStringLiteral("Отключить предварительную проверку"), FAdvancedPanel);
    CheckNotPing->setObjectName(QStringLiteral("CheckNotPing"));
    CheckNotPing->setToolTip(QStringLiteral(
        "Предварительная проверка доступности сервера может мешать при запуске программы; её можно отключить. "
        "Тогда проверка выполняется только после нажатия кнопки \"принять\""));

    // Single-shot, and restarted by each edit of the server or database. Typing therefore leads to
    // one check, 1.5 seconds after the last change, not one per letter.
    ConnectTimer = new QTimer(this);
    ConnectTimer->setObjectName(QStringLiteral("ConnectTimer"));
    ConnectTimer->setInterval(1500);
    ConnectTimer->setSingleShot(true);

    ButtonEnter = new QPushButton(QStringLiteral("Принять"), this);
    ButtonEnter->setObjectName(QStringLiteral("ButtonEnter"));
    ButtonEnter->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отменить"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    BtnAdvanced = new QPushButton(QStringLiteral("<< Доп-но"), this);
    BtnAdvanced->setObjectName(QStringLiteral("BtnAdvanced"));

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Пользователь:"), this), 0, 0);
    top->addWidget(EditUserNameLOC, 0, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Пароль:"), this), 1, 0);
    top->addWidget(EditPassword, 1, 1);
    top->addWidget(BtnShowPassword, 1, 2);
    top->addWidget(layoutLabel, 1, 3);
    top->setColumnStretch(1, 1);

    auto* adv = new QGridLayout(FAdvancedPanel);
    adv->setContentsMargins(0, 0, 0, 0);
    adv->addWidget(bevel, 0, 0, 1, 3);
    adv->addWidget(new QLabel(QStringLiteral("Сервер:"), FAdvancedPanel), 1, 0);
    adv->addWidget(EditServerName, 1, 1, 1, 2);
    adv->addWidget(new QLabel(QStringLiteral("База данных:"), FAdvancedPanel), 2, 0);
    adv->addWidget(EditDatabaseName, 2, 1);
    adv->addWidget(BitBtn1, 2, 2);
    adv->addWidget(CheckNotPing, 3, 1, 1, 2);
    adv->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonEnter);
    buttons->addWidget(Button2);
    buttons->addWidget(BtnAdvanced);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(FAdvancedPanel);
    main->addLayout(buttons);
    // Ties the window to its size hint, so it shrinks and grows when BtnAdvancedClick hides or
    // shows the panel. The equal minimum and maximum below hold the width at 445.
    main->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(445);
    setMaximumWidth(445);

    connect(ButtonEnter, &QPushButton::clicked, this, &TFBGetUserLocForm::ButtonEnterClick);
    connect(Button2, &QPushButton::clicked, this, &TFBGetUserLocForm::Button2Click);
    connect(BtnAdvanced, &QPushButton::clicked, this, &TFBGetUserLocForm::BtnAdvancedClick);
    connect(BitBtn1, &QToolButton::clicked, this, &TFBGetUserLocForm::BitBtn1Click);
    connect(EditServerName, &QComboBox::editTextChanged, this, &TFBGetUserLocForm::EditServerNameChange);
    connect(EditDatabaseName, &QComboBox::editTextChanged, this, &TFBGetUserLocForm::EditDatabaseNameChange);
    connect(ConnectTimer, &QTimer::timeout, this, &TFBGetUserLocForm::ConnectTimerTimer);

    // FormCreate: the full height is the designed one; the dialog opens collapsed.
    adjustSize();
    // Must be measured before the call below, which hides the advanced panel and so lowers the
    // size hint.
    DesignedHeight = sizeHint().height();
    BtnAdvancedClick();
}

TFBGetUserLocForm::~TFBGetUserLocForm()
{
    // Saved however the dialog ends, cancelled or not. The settings object is not owned here and
    // must outlive the dialog; in LoginUserProgram it does.
    if (FIniFile)
        FIniFile->WriteBool(SettingsSection, QStringLiteral("notping"), CheckNotPing->isChecked());
    // The timer must not fire into a half-destroyed dialog.
    ConnectTimer->stop();
}

bool TFBGetUserLocForm::Advanced() const
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // dialog is not yet shown, and the constructor's first toggle would then expand the panel
    // instead of collapsing it.
    return !FAdvancedPanel->isHidden();
}

bool TFBGetUserLocForm::ServerBold() const
{
    return EditServerName->font().bold();
}

// Bold marks that the present server and database texts were connected to: TestConnect sets it,
// and both edit handlers clear it.
void TFBGetUserLocForm::setServerBold(bool Bold)
{
    QFont f = EditServerName->font();
    f.setBold(Bold);
    EditServerName->setFont(f);
}

// Keeps the pointer without taking ownership. Null is allowed and switches off reading and saving
// of settings in the dialog.
void TFBGetUserLocForm::SetIniFile(TCustomIniFile* Value)
{
    FIniFile = Value;
    if (!FIniFile)
        return;
    CheckNotPing->setChecked(FIniFile->ReadBool(SettingsSection, QStringLiteral("notping"), false));
    const auto fill = [this](const QString& Section, QComboBox* Combo) {
        // Clearing the combo also wipes its edit text, so the text is kept and put back. Signals
        // are blocked meanwhile, or refilling the lists would act like a user's edit and start the
        // timer.
        const QString text = Combo->currentText();
        const QSignalBlocker block(Combo);
        TStringList values;
        FIniFile->ReadSectionValues(Section, values);
        Combo->clear();
        for (int i = 0; i < values.Count(); ++i)
            Combo->addItem(values.ValueFromIndex(i));
        Combo->setEditText(text);
    };
    fill(QStringLiteral("logservers"), EditServerName);
    fill(QStringLiteral("logdatabases"), EditDatabaseName);
}

bool TFBGetUserLocForm::CheckServer(const QString& Server)
{
    const TFbAddress address = ParseDatabaseAddress(Server, QString());
    // With no server in the text there is nothing to probe, so the check passes.
    if (!address.OnServer())
        return true;
    QTcpSocket socket;
    socket.connectToHost(address.Host, quint16(address.PortOrDefault()));
    // Blocks the calling thread for up to 1.5 seconds. Only the opening of the port is tested; no
    // database is attached, and the socket is dropped at once.
    if (socket.waitForConnected(1500)) {
        socket.abort();
        return true;
    }
    notice(QStringLiteral("Невозможно подключиться к указанному серверу: <%1>!\r\nОшибка: %2")
               .arg(Server, socket.errorString()));
    return false;
}

// Returns true only when the list was read to the end; FQueryOpen then says the same to LogOn. A
// failed probe or connection shows its own notice, while an empty database text fails silently.
bool TFBGetUserLocForm::TestConnect()
{
    // A check is starting now, so a pending timer must not start a second one.
    ConnectTimer->stop();
    // The server named within the database's name, or else in its own field.
    if (!CheckNotPing->isChecked()
        && !CheckServer(ParseDatabaseAddress(EditServerName->currentText(), EditDatabaseName->currentText()).Server()))
        return false;
    TWaitCursor wait;
    if (EditDatabaseName->currentText().isEmpty())
        return false;

    // Dropped before connecting, so a failure cannot leave the users of the previous database to
    // be checked against.
    FQueryOpen = false;
    FUsers.clear();
    {
        const QString text = EditUserNameLOC->currentText();
        const QSignalBlocker block(EditUserNameLOC);
        EditUserNameLOC->clear();
        EditUserNameLOC->setEditText(text);
    }
    const QString connectString = MakeDatabaseConnectString(EditServerName->currentText(), EditDatabaseName->currentText());
    try {
        // The parameters below are set on a closed connection; testDB is shared with the final
        // check in LoginUserProgram.
        testDB->disconnect();
        testDB->setUserName(DBAccountUserName());
        testDB->setPassword(DBAccountPassword());
        testDB->setRole(QString());
        testDB->setSqlDialect(3);
        testDB->setCharSet(QStringLiteral("UTF8"));
        testDB->setDatabaseName(connectString);
        testDB->connect();
        const QVariant rows = FIBQueryValues2D(
            QStringLiteral("select a.ID, a.NAME, a.ID_DB_USERS_GROUPS, a.PASS,"
                           " (select admins from db_users_groups where id = a.id_db_users_groups) as admins"
                           " from db_users a"
                           " where isdisabled = 0"
                           " order by name"),
            QVariantList(), testDB);
        // The rows are already in memory, so no connection is held while the window waits for the
        // user.
        testDB->disconnect();
        // The result is indexed by column, then by row. With three users, f holds five lists of
        // three values, and f[1][2] is the third user's name. No rows may come as an empty list,
        // hence the test before first().
        const QVariantList f = rows.toList();
        const int count = f.isEmpty() ? 0 : int(f.first().toList().size());
        const QString text = EditUserNameLOC->currentText();
        const QSignalBlocker block(EditUserNameLOC);
        for (int r = 0; r < count; ++r) {
            TUserRow u;
            u.ID = f[0].toList()[r].toLongLong();
            u.NAME = f[1].toList()[r].toString();
            // A user without a group gets 0, which LoginUserProgram later turns into user level 0.
            u.GroupID = VarIsClear(f[2].toList()[r]) ? 0 : f[2].toList()[r].toLongLong();
            u.PASS = VarIsClear(f[3].toList()[r]) ? QString() : f[3].toList()[r].toString();
            u.Admins = !VarIsClear(f[4].toList()[r]) && f[4].toList()[r].toLongLong() != 0;
            FUsers.append(u);
            EditUserNameLOC->addItem(u.NAME, u.GroupID);
        }
        EditUserNameLOC->setEditText(text);
    } catch (const std::exception& e) {
        testDB->disconnect();
        notice(QStringLiteral("Невозможно подключиться к указанной базе данных: <%1>!\r\nОшибка: %2")
                   .arg(connectString, ExceptionMessage(e)));
        return false;
    }
    // Set last, after the whole list is built.
    FQueryOpen = true;
    setServerBold(true);
    return true;
}

// The tests run in a fixed order: empty fields, lock, pause, archive operator, user list, name,
// group, password. The first to fail shows its notice, if it has one, and leaves ID and the group
// fields unchanged. Clearing the password is left to the caller.
bool TFBGetUserLocForm::LogOn()
{
    const QString name = EditUserNameLOC->currentText();
    if (name.isEmpty()) {
        EditUserNameLOC->setFocus();
        return false;
    }
    if (EditPassword->text().isEmpty()) {
        notice(QStringLiteral("Укажите пароль!"));
        EditPassword->setFocus();
        return false;
    }
    // Locked or within a pause: refused before anything is checked.
    TLoginGuard& guard = loginGuard();
    // Held until LogOn returns, so attempts in the process go one at a time. QMutex is not
    // recursive by default: code called from here must not lock it again.
    QMutexLocker guarded(&guard.Mutex);
    // Trimmed and upper-cased, so "ivan" and " IVAN " share one lock.
    const QString key = name.trimmed().toUpper();
    const qint64 lockedUntil = guard.LockedUntil.value(key, 0);
    if (lockedUntil > loginNow(guard)) {
        // Rounded up to whole minutes: 1 ms left gives (1 + 59999) / 60000 = 1, and 60001 ms gives
        // 2. The user is never told 0 minutes.
        const qint64 minutes = (lockedUntil - loginNow(guard) + 59999) / 60000;
        notice(QStringLiteral("Вход пользователя «%1» заблокирован после неудачных попыток входа. Повторите через %2 мин. "
                              "или обратитесь к администратору.")
                   .arg(name)
                   .arg(minutes));
        return false;
    }
    // Reached only when there is no lock or it has run out, so a stale entry is dropped here.
    guard.LockedUntil.remove(key);
    TLoginThrottle::TAttempt attempt = loginThrottle(guard).Begin(name.trimmed(), QString(), 0);
    // A refused attempt ends before the password is looked at and does not call Failed. The wait
    // is rounded up to seconds: 1001 ms is shown as 2.
    if (!attempt.Admitted()) {
        notice(QStringLiteral("Слишком много неудачных попыток входа пользователя «%1». Повторите через %2 с.")
                   .arg(name)
                   .arg((attempt.WaitMs() + 999) / 1000));
        return false;
    }
    // A wrong password or an unknown name: counted, logged, and the user locked after too many.
    const auto failed = [&](const QString& Reason) {
        const TLoginThrottle::TFailure f = attempt.Failed();
        logLogin(QStringLiteral("Неудачный вход пользователя «%1» (%2), попытка %3; следующая проверка не раньше чем "
                                "через %4 с")
                     .arg(name, Reason)
                     .arg(f.AccountFailures)
                     .arg((f.PauseMs + 999) / 1000));
        // Read at each failure, unlike LoginDelayMs, so an edited setting counts from the next
        // one. With the defaults, the tenth failure sets the lock to now + 15 * 60000 = 900000 ms.
        // LockMinutes below 1 counts as 1.
        const int lockAfter = AppIniFile().ReadInteger(QStringLiteral("login"), QStringLiteral("LockAfterFailures"), 10);
        if (lockAfter > 0 && f.AccountFailures >= lockAfter) {
            const int minutes = qMax(1, AppIniFile().ReadInteger(QStringLiteral("login"), QStringLiteral("LockMinutes"), 15));
            guard.LockedUntil.insert(key, loginNow(guard) + qint64(minutes) * 60000);
            logLogin(QStringLiteral("Вход пользователя «%1» заблокирован на %2 мин. после %3 неудачных попыток")
                         .arg(name)
                         .arg(minutes)
                         .arg(f.AccountFailures));
        }
    };
    // Decided without the user list, so this branch works even when TestConnect has failed. The -1
    // values mark that no row of DB_USERS stands behind the log-in.
    if (IsArchiveOperator(name)) {
        if (!IsArchiveOperator(EditPassword->text())) {
            failed(QStringLiteral("неверный пароль"));
            notice(QStringLiteral("Пароль указан неверно!"));
            return false;
        }
        attempt.Succeeded();
        ID = -1;
        USER_GROUP_ID = -1;
        USER_GROUP_ADMINS = false;
        return true;
    }
    // The outcome is read from FQueryOpen, not from the return value. If the list stays closed,
    // the attempt ends with neither Failed nor Succeeded, since nothing was learned about the
    // password.
    if (!FQueryOpen)
        TestConnect();
    if (!FQueryOpen) {
        notice(QStringLiteral("Не могу сверить данные с данными в таблице!\rCистема сообщает, что данные не открыты. "
                              "Обратитесь в службу поддержки."));
        return false;
    }
    // Points into FUsers, which must not be refilled before the fields are copied below.
    const TUserRow* user = nullptr;
    for (const TUserRow& u : FUsers)
        if (u.NAME.compare(name, Qt::CaseInsensitive) == 0) {
            user = &u;
            break;
        }
    if (!user) {
        failed(QStringLiteral("нет такого пользователя или он отключен"));
        notice(QStringLiteral("Не найден пользователь с таким именем в данной системе или он отключен.\r"
                              "Попробуйте выбрать его их списка пользователей"));
        return false;
    }
    // Tests the group number, not the Admins flag: group 1, which addFirstAdministrator creates,
    // passes, and group 2 is refused. This comes before the password check and is not counted as a
    // failure.
    if (OnlyAdmins && user->GroupID > 1) {
        notice(QStringLiteral("Здесь можно входить только пользователям с правами администраторов."));
        return false;
    }
    if (!UserPasswordMatches(user->PASS, EditPassword->text())) {
        failed(QStringLiteral("неверный пароль"));
        notice(QStringLiteral("Пароль указан неверно!"));
        return false;
    }
    // Reported before the fields are set, so the throttle learns that this name's attempt ended
    // well.
    attempt.Succeeded();
    ID = user->ID;
    USER_GROUP_ID = user->GroupID;
    USER_GROUP_ADMINS = user->Admins;
    return true;
}

void TFBGetUserLocForm::ButtonEnterClick()
{
    ConnectTimer->stop();
    bool ok = true;
    // The archive operator needs no user list, so the connection is skipped. For others, a failed
    // TestConnect has already shown its notice and LogOn is not tried.
    if (!IsArchiveOperator(EditUserNameLOC->currentText()) && !FQueryOpen)
        ok = TestConnect();
    if (!ok || !LogOn()) {
        EditPassword->clear();
        return;
    }
    CloseHints();
    // Reached only after a successful log-in, so mistyped servers and databases do not enter the
    // saved lists.
    if (FIniFile) {
        const QString server = EditServerName->currentText();
        const QString database = EditDatabaseName->currentText();
        if (!comboHas(EditServerName, server)) {
            // The list's size serves as the next free number: with item0 to item2 stored, the new
            // entry is item3.
            FIniFile->WriteString(QStringLiteral("logservers"), QStringLiteral("item%1").arg(EditServerName->count()), server);
            // Without the block, a text change here would run EditServerNameChange, which clears
            // FQueryOpen and restarts the timer.
            const QSignalBlocker block(EditServerName);
            EditServerName->addItem(server);
            EditServerName->setEditText(server);
        }
        if (!comboHas(EditDatabaseName, database)) {
            FIniFile->WriteString(QStringLiteral("logdatabases"), QStringLiteral("item%1").arg(EditDatabaseName->count()),
                                  database);
            const QSignalBlocker block(EditDatabaseName);
            EditDatabaseName->addItem(database);
            EditDatabaseName->setEditText(database);
        }
        // Remembers the last database for each server; EditServerNameChange reads it back. With no
        // server the key is just "server_".
        FIniFile->WriteString(QStringLiteral("logcurrdatabase"), QStringLiteral("server_") + server, database);
    }
    accept();
}

void TFBGetUserLocForm::Button2Click()
{
    reject();
}

void TFBGetUserLocForm::BtnAdvancedClick()
{
    // The same call expands or collapses, depending on the present state. The constructor uses it
    // once to start collapsed.
    const bool collapse = Advanced();
    FAdvancedPanel->setHidden(collapse);
    BtnAdvanced->setText(collapse ? QStringLiteral("Доп-но >>") : QStringLiteral("<< Доп-но"));
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The height has just changed, so the window is centred again, frame included. Without a
        // screen it stays where it is.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TFBGetUserLocForm::BitBtn1Click()
{
    const QString name = QFileDialog::getOpenFileName(
        this, QString(), EditDatabaseName->currentText(),
        QStringLiteral("FireBird Files (*.fdb);;GDB Files (*.gdb);;InterBase Files (*.gdb *.fdb)"));
    // A cancelled file dialog returns an empty name and leaves the field as it was. A new name
    // goes through EditDatabaseNameChange like typed text.
    if (!name.isEmpty())
        EditDatabaseName->setEditText(name);
}

void TFBGetUserLocForm::EditServerNameChange()
{
    setServerBold(false);
    // The loaded users belong to the previous server, so LogOn must not use them any more.
    FQueryOpen = false;
    if (FIniFile) {
        const QString database = FIniFile->ReadString(QStringLiteral("logcurrdatabase"),
                                                      QStringLiteral("server_") + EditServerName->currentText(), QString());
        // Brings back the database last used with this server. A server not seen before keeps the
        // present text.
        if (!database.isEmpty())
            EditDatabaseName->setEditText(database);
    }
    ConnectTimer->start();
}

void TFBGetUserLocForm::EditDatabaseNameChange()
{
    setServerBold(false);
    FQueryOpen = false;
    ConnectTimer->start();
}

// Also called directly by LoginUserProgram, which fills the fields with signals blocked and so
// never starts the timer.
void TFBGetUserLocForm::ConnectTimerTimer()
{
    ConnectTimer->stop();
    if (!CheckNotPing->isChecked())
        TestConnect();
}

void SaveLoginSettings(TFBGetUserLocForm* Form)
{
    TCustomIniFile* ini = Form->IniFile();
    if (!ini)
        return;
    // The password is not among the saved values. LoginUserProgram reads these three back as
    // defaults when its caller gives none.
    ini->WriteString(SettingsSection, QStringLiteral("USERNAMELOC"), Form->EditUserNameLOC->currentText());
    ini->WriteString(SettingsSection, QStringLiteral("DATABASENAME"), Form->EditDatabaseName->currentText());
    ini->WriteString(SettingsSection, QStringLiteral("SERVERNAME"), Form->EditServerName->currentText());
}

bool LoginUserProgram(bool OnlyAdmins, bool NonStop, const QString& UserName, const QString& Password,
                      const QString& Database, const QString& Server, bool NoSave)
{
    Q_UNUSED(NonStop);
    TFBUserProgram* user = FBUserProgram();
    {
        // An empty Database or Server argument matches whatever is in use; a given one must be
        // equal. The lock ends with this block, before any dialog is shown.
        QMutexLocker lock(&user->CS);
        if (user->Flogged && UserName == user->FUserNameLoc && Password == user->FPasswordLoc
            && (Database.isEmpty() || Database == user->FDataBaseName)
            && (Server.isEmpty() || Server == user->FServerName))
            return true;
    }
    TAppIniFile& settings = AppIniFile();
    LoadLoginSecrets(settings);

    TFBGetUserLocForm dlg;
    dlg.SetIniFile(&settings);
    if (TForm* main = ApplicationMainForm())
        if (main->isMinimized())
            main->showNormal();
    dlg.OnlyAdmins = OnlyAdmins;

    {
        // The password is filled in only together with a given name. A name taken from the
        // settings leaves it empty.
        const QSignalBlocker blockUser(dlg.EditUserNameLOC);
        if (!UserName.isEmpty()) {
            dlg.EditUserNameLOC->setEditText(UserName);
            dlg.EditPassword->setText(Password);
        } else {
            dlg.EditUserNameLOC->setEditText(settings.ReadString(SettingsSection, QStringLiteral("USERNAMELOC"), QString()));
        }
    }
    {
        // With signals on, setting the server would run EditServerNameChange, which could replace
        // the database just given by the one remembered for that server.
        const QSignalBlocker blockDb(dlg.EditDatabaseName);
        const QSignalBlocker blockServer(dlg.EditServerName);
        dlg.EditDatabaseName->setEditText(
            !Database.isEmpty() ? Database : settings.ReadString(SettingsSection, QStringLiteral("DATABASENAME"), QString()));
        // No server by default: the database is a file of the embedded engine.
        dlg.EditServerName->setEditText(
            !Server.isEmpty() ? Server : settings.ReadString(SettingsSection, QStringLiteral("SERVERNAME"), QString()));
    }
    if (!dlg.EditUserNameLOC->currentText().isEmpty())
        dlg.EditPassword->setFocus();
    else
        dlg.EditUserNameLOC->setFocus();

    // Loads the user list before the window opens, unless the preliminary check is off. A failure
    // here is not final: LogOn tries again while FQueryOpen is false.
    dlg.ConnectTimerTimer();

    // Each attempt is made on a user object of its own: the current user changes only when a
    // log-in succeeds, so a cancelled or failed one leaves the user logged in as before.
    bool logged = false;
    bool first = true;
    for (;;) {
        // Silent only on the first pass and only with a given name; every later pass shows the
        // dialog. There ButtonEnterClick has already run LogOn, so an accepted dialog needs no
        // second check.
        const bool silent = first && !UserName.isEmpty() && dlg.LogOn();
        first = false;
        if (!silent) {
            dlg.raise();
            dlg.activateWindow();
            if (ShowModal(&dlg) != QDialog::Accepted)
                break;
        }
        TFBUserProgram attempt;
        attempt.FUserNameLoc = dlg.EditUserNameLOC->currentText();
        attempt.FPasswordLoc = dlg.EditPassword->text();
        attempt.FID = dlg.ID;
        attempt.FUserGroup = dlg.USER_GROUP_ID;
        // Group 0 gives level 0, a group with the admins flag 1, and the rest 2. The archive
        // operator, with group -1 and no flag, gets 2.
        attempt.FUserLevel = dlg.USER_GROUP_ID == 0 ? 0 : (dlg.USER_GROUP_ADMINS ? 1 : 2);
        attempt.FUserName = DBAccountUserName();
        attempt.FPassword = DBAccountPassword();
        attempt.FServerName = dlg.EditServerName->currentText();
        attempt.FDataBaseName = ExpandDatabaseFileName(dlg.EditDatabaseName->currentText());
        // The final check: a real connection with the attempt's own parameters. On failure the
        // loop goes round again with first already false, so the dialog appears with an empty
        // password.
        try {
            dlg.testDB->disconnect();
            SetDBLoginParams(dlg.testDB, &attempt);
            dlg.testDB->connect();
            const QVariant charSet =
                FIBQueryValue(QStringLiteral("select RDB$CHARACTER_SET_NAME from RDB$DATABASE"), QVariantList(), dlg.testDB);
            // Firebird pads this system column with blanks, hence the trim.
            attempt.FCharSet = VarIsClear(charSet) ? QString() : charSet.toString().trimmed();
            dlg.testDB->disconnect();
        } catch (const std::exception& e) {
            ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при входе: "), -1, nkError);
            dlg.testDB->disconnect();
            dlg.EditPassword->clear();
            dlg.EditPassword->setFocus();
            continue;
        }
        {
            // Copied in one locked step, so a reader that takes CS does not see a mix of the old
            // and the new user. The id follows through SetID, after the lock is released.
            QMutexLocker lock(&user->CS);
            user->FUserNameLoc = attempt.FUserNameLoc;
            user->FPasswordLoc = attempt.FPasswordLoc;
            user->FUserGroup = attempt.FUserGroup;
            user->FUserLevel = attempt.FUserLevel;
            user->FROLEName.clear();
            user->FUserName = attempt.FUserName;
            user->FPassword = attempt.FPassword;
            user->FServerName = attempt.FServerName;
            user->FDataBaseName = attempt.FDataBaseName;
            user->FCharSet = attempt.FCharSet;
            user->Flogged = true;
        }
        user->SetID(attempt.FID);
        // The rules are read anew for whoever logs in: another workstation may have changed them.
        DropAccessCache();
        logged = true;
        if (!NoSave)
            SaveLoginSettings(&dlg);
        break;
    }
    return logged;
}
