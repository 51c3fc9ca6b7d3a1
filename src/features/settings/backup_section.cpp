/*
 * Lets the user save the program's data to a backup file and load one back, as a chain of dialogs
 * and background jobs. A press on either button turns both off, and the flow then passes from
 * callback to callback until end() or fail() turns them on again, so two flows never overlap.
 * Reading, sealing and writing are handed to the database worker or a pool thread; their results
 * come back through whenFinished(), which opens the next dialog or reports the outcome. The chosen
 * file and its parsed root travel along in shared pointers, while the waiting dialog is the one
 * piece of flow state kept in the widget.
 */
#include "features/settings/backup_section.h"

#include "core/operation_stamp.h"
#include "data/backup_codec.h"
#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "data/database_provider.h"
#include "data/local_lists.h"
#include "features/settings/automatic_backups.h"
#include "features/settings/backup_dialogs.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "state/when_finished.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vovavev {

namespace {

// Where the chosen file is read from, each time afresh: the file on disk, or the text already in memory
// (shared, not copied).
std::unique_ptr<QIODevice> openChosenFile(const ChosenBackupFile& file) {
    // An empty path is what marks a file held in memory. A fresh device starts at the beginning,
    // which restore() relies on after readFile() has already read through an earlier one.
    if (!file.path.isEmpty())
        return openBackupFile(file.path);
    auto buffer = std::make_unique<QBuffer>();
    // The data has to be set before open(): QBuffer ignores setData() while it is open.
    buffer->setData(file.text);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

QString backupFailureMessage(BackupFailure failure) {
    switch (failure) {
    case BackupFailure::foreign:
        return QStringLiteral("Этот файл не является копией Vovavev");
    case BackupFailure::newer:
        return QStringLiteral("Эта копия сделана более новой версией приложения");
    case BackupFailure::phrase:
        return QStringLiteral("Не удалось открыть копию. Проверьте парольную фразу");
    case BackupFailure::rejected:
        return QStringLiteral("Не удалось открыть копию");
    }
    // Reached only by a value outside the cases above. Leaving out a default label lets the
    // compiler warn when a new failure has no text.
    return QStringLiteral("Не удалось открыть копию");
}

// Turns a job's exception into the text for the snack bar by throwing it again and sorting it by
// type. The pointer must not be null. Handlers are tried from the top, so a type derived from
// another one listed here would have to stand above it; whatever matches none gets the general
// text.
QString backupFlowMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BackupStorageError& failure) {
        return QStringLiteral("Не удалось открыть копию: ") + failure.reason();
    } catch (const BackupException& failure) {
        return backupFailureMessage(failure.failure());
    } catch (const BackupFileError& failure) {
        return failure.message();
    } catch (const BackupTooLargeError&) {
        return QStringLiteral("Данных больше, чем помещается в файл копии");
    } catch (...) {
        return QStringLiteral("Не удалось открыть копию");
    }
}

QString backupPreviewText(const BackupPreview& preview) {
    // The export moment is shown in the user's time zone, so both the date and the minutes must
    // come from this converted value.
    const QDateTime local = preview.exportedAt.toLocalTime();
    // The time is passed as minutes since midnight: 14:05 gives 14 * 60 + 5 = 845.
    const QString stamp = formatOperationStamp(local.date().toString(Qt::ISODate),
                                               local.time().hour() * 60 + local.time().minute());
    // Each arg() fills the lowest numbered marker still left, so the calls must keep the order
    // accounts, transactions, stamp.
    return QStringLiteral("Счетов: %1. Операций: %2. Выгружена %3.")
        .arg(preview.accounts)
        .arg(preview.transactions)
        .arg(stamp);
}

// Builds the section from top to bottom: explanation, safety folder, automatic copies, then the
// two buttons. The buttons are made in the initializer list but join the layout last.
BackupSection::BackupSection(Providers& providers, QWidget* parent)
    : QWidget(parent), m_providers(providers),
      m_save(makeButton(QStringLiteral("Сохранить копию"), ButtonStyle::tonal, this)),
      m_open(makeButton(QStringLiteral("Открыть копию"), ButtonStyle::tonal, this)) {
    setObjectName(QStringLiteral("backup-section"));
    m_save->setObjectName(QStringLiteral("save-backup"));
    m_open->setObjectName(QStringLiteral("open-backup"));
    connect(m_save, &QPushButton::clicked, this, &BackupSection::save);
    connect(m_open, &QPushButton::clicked, this, &BackupSection::open);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeText(QStringLiteral("Копия"), TextStyle::titleMedium, this));
    column->addSpacing(4);
    QLabel* explanation = makeText(
        QStringLiteral("Открытый файл читается как текст. Файл с парольной фразой без фразы не открывается."),
        TextStyle::bodyMedium, this);
    explanation->setWordWrap(true);
    setMuted(explanation);
    column->addWidget(explanation);

    // Before everything is replaced, the current data goes to the safety folder first.
    auto* safetyRow = new QHBoxLayout;
    safetyRow->setSpacing(8);
    QLabel* safety = makeText(QStringLiteral("Перед «Заменить всё» текущие данные сохраняются в папку копий, "
                                             "хранятся пять последних."),
                              TextStyle::bodyMedium, this);
    safety->setObjectName(QStringLiteral("backup-safety-text"));
    safety->setWordWrap(true);
    setMuted(safety);
    QPushButton* folder = makeButton(QStringLiteral("Открыть папку"), ButtonStyle::text, this);
    folder->setObjectName(QStringLiteral("backup-safety-folder"));
    connect(folder, &QPushButton::clicked, this, [] {
        const QString path = safetyCopyFolder();
        // The folder may not exist before the first safety copy, and the file manager needs
        // something to open; mkpath() also succeeds when it is already there.
        QDir().mkpath(path);
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    safetyRow->addWidget(safety, 1);
    safetyRow->addWidget(folder, 0, Qt::AlignVCenter);
    column->addSpacing(4);
    column->addLayout(safetyRow);

    // Automatic copies: on by default; the line says when the last one was made.
    m_automatic = new QCheckBox(QStringLiteral("Автоматические копии каждый день"), this);
    m_automatic->setObjectName(QStringLiteral("backup-auto-switch"));
    // Set before toggled is connected. Otherwise a stored "on" would fire the handler here,
    // writing the preference back and calling showLastAutomatic() while its label does not exist
    // yet.
    m_automatic->setChecked(AutomaticBackups::enabled(m_providers));
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        AutomaticBackups::setEnabled(m_providers, on);
        showLastAutomatic();
    });
    m_lastAutomatic = makeText(QString(), TextStyle::bodyMedium, this);
    m_lastAutomatic->setObjectName(QStringLiteral("backup-auto-last"));
    m_lastAutomatic->setWordWrap(true);
    setMuted(m_lastAutomatic);
    column->addSpacing(8);
    column->addWidget(m_automatic);
    column->addWidget(m_lastAutomatic);
    showLastAutomatic();

    column->addSpacing(12);
    // The two buttons wrap on a narrow window rather than push the page wider than it.
    auto* buttons = new FlowLayout(nullptr, 12);
    buttons->addWidget(m_save);
    buttons->addWidget(m_open);
    column->addLayout(buttons);
}

// The AutomaticBackups object is looked up through the window, which this widget may not belong to
// yet while it is constructed, so the search waits for a show and is repeated on later ones until
// it succeeds. The flag then keeps further shows from connecting the signal again, which would run
// the slot several times per copy.
void BackupSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_watchingAutomatic) {
        if (AutomaticBackups* automatic = automaticBackupsOf(this)) {
            m_watchingAutomatic = true;
            connect(automatic, &AutomaticBackups::written, this, &BackupSection::showLastAutomatic);
        }
    }
    // Refreshes the line even without a signal, as a copy may have been written before the
    // connection was made.
    showLastAutomatic();
}

void BackupSection::showLastAutomatic() {
    if (!m_automatic->isChecked()) {
        m_lastAutomatic->setText(QStringLiteral("Выключены."));
        return;
    }
    // Stays empty both when no copy is recorded and when the read throws; the two cases end in the
    // same text below.
    std::optional<QDateTime> last;
    try {
        last = lastAutomaticBackup(m_providers.databaseProvider.read());
    } catch (...) {
        // No database open (the sign-in page): nothing to say about its copies.
    }
    QString text = QStringLiteral("Раз в день при запуске или закрытии, если данные менялись; хранятся 7 "
                                  "ежедневных и 4 еженедельные. ");
    if (last) {
        const QDateTime local = last->toLocalTime();
        text += QStringLiteral("Последняя: %1.")
                    .arg(formatOperationStamp(local.date().toString(Qt::ISODate),
                                              local.time().hour() * 60 + local.time().minute()));
    } else {
        text += QStringLiteral("Копий ещё нет.");
    }
    m_lastAutomatic->setText(text);
}

// ---- saving ----

void BackupSection::save() {
    // From here on, each way out has to reach end() or fail(), or the buttons stay disabled.
    begin();
    auto* kind = new BackupKindDialog(this);
    // The dialog calls accept() before it emits chosen, and accept() does not emit rejected. So
    // either this handler runs or the one that ends the flow, not both.
    connect(kind, &BackupKindDialog::chosen, this, [this](bool sealed) {
        if (!sealed)
            return exportText(false, {});
        auto* phrase = new PassPhraseDialog(PassPhraseDialog::Purpose::seal, this);
        connect(phrase, &PassPhraseDialog::phraseGiven, this,
                [this](const QString& given) { exportText(true, given); });
        connect(phrase, &QDialog::rejected, this, [this] { end(); });
        phrase->open();
    });
    connect(kind, &QDialog::rejected, this, [this] { end(); });
    kind->open();
}

// The two kinds of file go in opposite order: an open one asks for the place and then streams into
// it, a sealed one is built whole in memory and only then asks where to go. The phrase is unused
// for an open file.
void BackupSection::exportText(bool sealed, const QString& phrase) {
    if (!sealed) {
        // An open file goes to its place as the rows are read, so the place is asked first.
        return chooseSavePath([this](const QString& path) {
            wait(QStringLiteral("Сохраняем копию"));
            whenFinished(
                m_providers.onDatabase(m_providers.backupRepositoryProvider,
                                       [path](BackupRepository& backup) { backup.exportOpenTo(path); }),
                this, [this] { end(QStringLiteral("Копия сохранена")); },
                [this](const std::exception_ptr& error) { fail(error); });
        });
    }
    wait(QStringLiteral("Сохраняем копию"));
    whenFinished(
        m_providers.onDatabase(m_providers.backupRepositoryProvider,
                               [phrase](BackupRepository& backup) { return backup.exportClosed(phrase); }),
        this,
        [this](const QByteArray& text) {
            // The waiting dialog is modal and cannot be dismissed by the user, so it has to go
            // before the file picker appears.
            stopWaiting();
            // The bytes are captured by value to outlive this callback while the picker is open;
            // QByteArray shares them instead of copying.
            chooseSavePath([this, text](const QString& path) {
                whenFinished(
                    QtConcurrent::run([path, text] { writeBackupFile(path, text); }), this,
                    [this] { end(QStringLiteral("Копия сохранена")); },
                    [this](const std::exception_ptr& error) { fail(error); });
            });
        },
        [this](const std::exception_ptr& error) { fail(error, true); });
}

// Asks for a target, suggesting a name made from the current time, and hands the path to the given
// step. That step takes over the flow and must finish it itself; here only a dismissed picker,
// which ends without a message, and a failed one are settled.
void BackupSection::chooseSavePath(std::function<void(const QString&)> write) {
    whenFinished(
        m_providers.backupFilesProvider.read().chooseSavePath(window(),
                                                              backupFileName(m_providers.clock().now())),
        this,
        [this, write = std::move(write)](const std::optional<QString>& path) {
            if (!path)
                return end();
            write(*path);
        },
        [this](const std::exception_ptr& error) { fail(error); });
}

// ---- opening ----

void BackupSection::open() {
    begin();
    whenFinished(
        m_providers.backupFilesProvider.read().choose(window()), this,
        [this](const std::optional<ChosenBackupFile>& file) {
            if (!file)
                return end();
            // The later steps share this one constant object across threads, so a text held in
            // memory is not duplicated and lives until the last of them lets go of it.
            readFile(std::make_shared<const ChosenBackupFile>(*file));
        },
        [this](const std::exception_ptr& error) { fail(error); });
}

// First step after the choice: reads the root on a pool thread and branches on whether it is
// encrypted. The job captures only the file and not the section, so it touches no widget from the
// other thread.
void BackupSection::readFile(std::shared_ptr<const ChosenBackupFile> file) {
    wait(QStringLiteral("Открываем копию"));
    // The root tells whether a phrase is needed; what a sealed file names is checked before asking for it.
    // An open file's counts come with it, without its records held.
    whenFinished(
        QtConcurrent::run([file] {
            const BackupCodec codec;
            const std::unique_ptr<QIODevice> in = openChosenFile(*file);
            auto root = std::make_shared<const BackupRoot>(codec.readRoot(*in));
            codec.checkSealed(*root);
            return root;
        }),
        this,
        [this, file](const std::shared_ptr<const BackupRoot>& root) {
            stopWaiting();
            if (root->encrypted)
                return askPhrase(file, root);
            // No phrase for an open file; its counts were already gathered with the root.
            showPreview(file, root, std::nullopt, root->preview);
        },
        [this](const std::exception_ptr& error) { fail(error); });
}

// Gives one attempt: a wrong phrase fails in unseal(), which ends the flow, and the user starts
// again from the button.
void BackupSection::askPhrase(std::shared_ptr<const ChosenBackupFile> file,
                              std::shared_ptr<const BackupRoot> root) {
    auto* phrase = new PassPhraseDialog(PassPhraseDialog::Purpose::open, this);
    connect(phrase, &PassPhraseDialog::phraseGiven, this,
            [this, file, root](const QString& given) { unseal(file, root, given); });
    connect(phrase, &QDialog::rejected, this, [this] { end(); });
    phrase->open();
}

// Only the counts come back from this step. The phrase is therefore carried on through the
// preview, because restore() has to unseal the payload a second time.
void BackupSection::unseal(std::shared_ptr<const ChosenBackupFile> file,
                           std::shared_ptr<const BackupRoot> root, const QString& phrase) {
    wait(QStringLiteral("Открываем копию"));
    // Counted from the payload as it is unsealed; a wrong phrase is said before anything is asked.
    whenFinished(
        QtConcurrent::run([root, phrase] { return BackupCodec().preview(*root, phrase); }), this,
        [this, file, root, phrase](const BackupPreview& preview) {
            stopWaiting();
            showPreview(file, root, phrase, preview);
        },
        [this](const std::exception_ptr& error) { fail(error); });
}

// Both branches meet here. The database has not been touched yet, so dismissing the dialog leaves
// the data as it was; the phrase is empty for an open file.
void BackupSection::showPreview(std::shared_ptr<const ChosenBackupFile> file,
                                std::shared_ptr<const BackupRoot> root, const std::optional<QString>& phrase,
                                const BackupPreview& preview) {
    auto* dialog = new BackupPreviewDialog(backupPreviewText(preview), this);
    connect(dialog, &BackupPreviewDialog::modeChosen, this, [this, file, root, phrase](bool replace) {
        restore(file, root, phrase, replace ? BackupMode::replace : BackupMode::merge);
    });
    connect(dialog, &QDialog::rejected, this, [this] { end(); });
    dialog->open();
}

// Applies the backup in a single database job. For a replacement the safety copy comes first, and
// an exception from it leaves the job before restore() is reached and ends in fail(). Adding new
// records writes no safety copy.
void BackupSection::restore(std::shared_ptr<const ChosenBackupFile> file,
                            std::shared_ptr<const BackupRoot> root, const std::optional<QString>& phrase,
                            BackupMode mode) {
    wait(QStringLiteral("Открываем копию"));
    // The folder and the time are fixed here and captured by value, so the job needs nothing from
    // the section or its providers.
    const QString folder = safetyCopyFolder();
    const QDateTime now = m_providers.clock().now();
    whenFinished(
        m_providers.onDatabase(m_providers.backupRepositoryProvider,
                               [file, root, phrase, mode, folder, now](BackupRepository& backup) {
                                   // Nothing is replaced unless the current data is safe in a file first.
                                   if (mode == BackupMode::replace)
                                       writeSafetyCopy(folder, now, [&backup](QIODevice& out) {
                                           return backup.writeOpen(out);
                                       });
                                   // A sealed file's payload is in its root; an open one's records are
                                   // read from the file again, as they are applied.
                                   if (root->encrypted)
                                       return backup.restore(*root, phrase, mode);
                                   // The root of an open file came without its records, and the
                                   // device it was read from is gone, so the file is opened again.
                                   const std::unique_ptr<QIODevice> in = openChosenFile(*file);
                                   backup.restore(*in, std::nullopt, mode);
                               }),
        this,
        [this, mode] {
            // Comes before the message, so that lists filled from the old data are refreshed by
            // the time success is announced. A failed restore skips it.
            refreshLocalLists(m_providers);
            end(mode == BackupMode::replace ? QStringLiteral("Данные заменены")
                                            : QStringLiteral("Новые записи добавлены"));
        },
        [this](const std::exception_ptr& error) { fail(error); });
}

// ---- the flow's frame ----

void BackupSection::begin() {
    m_save->setEnabled(false);
    m_open->setEnabled(false);
}

// The common exit of both flows, callable with or without a waiting dialog on screen. An empty
// message means the user backed out, and nothing is shown.
void BackupSection::end(const QString& message) {
    stopWaiting();
    m_save->setEnabled(true);
    m_open->setEnabled(true);
    if (!message.isEmpty())
        showSnackBar(this, message);
}

// Ends the flow with the error's text. Only a sealed save that grew too large gets its own
// wording, since there the open file is a way out; the exception is thrown a second time just to
// recognise that type, and others keep the text already chosen.
void BackupSection::fail(const std::exception_ptr& error, bool sealedSave) {
    QString message = backupFlowMessage(error);
    try {
        std::rethrow_exception(error);
    } catch (const BackupTooLargeError&) {
        if (sealedSave)
            message = QStringLiteral(
                "Данных больше, чем помещается в файл с парольной фразой. Сохраните открытый файл");
    } catch (...) {
    }
    end(message);
}

void BackupSection::wait(const QString& text) {
    // Closes an earlier waiting dialog first: it ignores Escape, so losing the pointer to it would
    // leave it blocking the window.
    stopWaiting();
    m_waiting = new WaitingDialog(text, this);
    m_waiting->open();
}

void BackupSection::stopWaiting() {
    if (m_waiting)
        m_waiting->finish();
    // The finished dialog deletes itself, so the pointer is dropped here; a second call then does
    // nothing.
    m_waiting = nullptr;
}

} // namespace vovavev
