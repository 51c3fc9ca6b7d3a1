/*
 * Two blocks of the settings page: the devices of the account, and the reset of the open database.
 * The device rows are drawn from accountDevicesProvider each time it reports a change, so a
 * removal just invalidates the provider and leaves the redraw to that signal. Erasing takes two
 * asynchronous steps, first a safety copy and then the reset, and the second starts from the
 * success callback of the first. A button is disabled while its work runs, and a failure enables
 * it again and ends in the snack bar.
 */
#include "features/settings/account_sections.h"

#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "data/database_provider.h"
#include "data/local_lists.h"
#include "domain/account_settings.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "state/when_finished.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// takeAt(0) gives up the first item and moves the rest forward, so the loop ends on the null that
// an empty layout returns. Deleting a layout item does not delete the widget it stands for, hence
// the two separate deletions.
void clearRows(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        // The widget goes on a later turn of the event loop. If a rebuild is reached from a signal
        // of a button in one of these rows, an immediate delete would destroy the sender while it
        // is still emitting.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

DevicesSection::DevicesSection(Providers& providers, QWidget* parent)
    : QWidget(parent), m_providers(providers) {
    setObjectName(QStringLiteral("settings-devices"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(makeText(QStringLiteral("Устройства"), TextStyle::titleMedium, this));
    auto* card = new Card(this, 0);
    card->body()->setContentsMargins(20, 4, 12, 4);
    m_card = card;
    m_rows = card->body();
    m_rows->setSpacing(0);
    column->addWidget(card);
    connect(&m_providers.accountDevicesProvider, &ProviderBase::changed, this, &DevicesSection::showDevices);
    // The signal tells of later changes only, so the state the provider already has is drawn by
    // hand once.
    showDevices();
}

// A new read is asked for just when a finished list is there. While a load is running, or when
// there is no list at all, showing the page changes nothing.
void DevicesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const auto& devices = m_providers.accountDevicesProvider.peek();
    if (devices.hasData() && !devices.loading)
        m_providers.accountDevicesProvider.invalidate();
}

// Rebuilds all rows from the provider's state; no row is updated in place. Widgets of earlier rows
// must therefore not be held across a call.
void DevicesSection::showDevices() {
    const auto& devices = m_providers.accountDevicesProvider.read();
    // A reload keeps the rows shown until its answer is in.
    if (devices.loading && devices.hasData())
        return;
    // The old rows go before the check for data, so a load that ended without any leaves no
    // outdated devices behind.
    clearRows(m_rows);
    // The card is hidden rather than left as an empty frame when there is no list or the list has
    // no devices.
    m_card->setVisible(devices.hasData() && !devices.data->isEmpty());
    if (!devices.hasData())
        return;
    bool first = true;
    for (const AccountDevice& device : *devices.data) {
        // A divider goes before every row but the first: three devices give two dividers and none
        // at the edges.
        if (!first)
            m_rows->addWidget(new Divider(m_card));
        first = false;
        auto* row = new QWidget(m_card);
        row->setObjectName(QStringLiteral("settings-device-") + device.id);
        row->setMinimumHeight(64);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A device that never gave its name still needs a line a person can tell apart.
        QLabel* title =
            makeText(device.name.trimmed().isEmpty() ? QStringLiteral("Без названия") : device.name,
                     TextStyle::titleMedium, row);
        title->setWordWrap(true);
        QString platform = devicePlatformInWords(device.platform);
        if (device.current)
            platform += QStringLiteral(" · Это устройство");
        QLabel* subtitle = makeText(platform, TextStyle::bodyMedium, row);
        setMuted(subtitle);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        // The device the program runs on gets no button, so it cannot be removed from its own
        // list.
        if (!device.current) {
            QPushButton* button = makeButton(QStringLiteral("Убрать"), ButtonStyle::text, row);
            button->setObjectName(QStringLiteral("settings-remove-") + device.id);
            // The click comes long after this loop, so the handler keeps its own copy of the id
            // instead of a reference into the provider's list.
            const QString id = device.id;
            connect(button, &QPushButton::clicked, this, [this, id, button] { remove(id, button); });
            line->addWidget(button, 0, Qt::AlignVCenter);
        }
        m_rows->addWidget(row);
    }
}

// Asks the server to remove the device. On success the button is not enabled again, because the
// invalidated list brings new rows; only a failure gives the old button back.
void DevicesSection::remove(const QString& deviceId, QPushButton* button) {
    // Without an access token there is no account to act for, and nothing is sent.
    const QString token = m_providers.accessModeProvider.accessToken();
    if (token.isEmpty())
        return;
    button->setEnabled(false);
    // The list may be redrawn while the request is under way, which deletes this button. The
    // guarded pointer turns null then, and the failure handler skips it.
    QPointer<QPushButton> pressed = button;
    whenFinished(
        m_providers.apiClientProvider.read().removeDevice(token, deviceId), this,
        [this] { m_providers.accountDevicesProvider.invalidate(); },
        [this, pressed](std::exception_ptr error) {
            if (pressed)
                pressed->setEnabled(true);
            QString message;
            // The error is thrown again to sort it by type: an ApiException brings its own
            // complete message, anything else gets a prefix that names the failed action.
            try {
                std::rethrow_exception(error);
            } catch (const ApiException& failure) {
                message = failure.message();
            } catch (...) {
                message = QStringLiteral("Не удалось убрать устройство: ") + failureMessage(error);
            }
            showSnackBar(this, message);
        });
}

EraseSection::EraseSection(Providers& providers, QWidget* parent) : QWidget(parent), m_providers(providers) {
    setObjectName(QStringLiteral("settings-erase"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeText(QStringLiteral("Стереть данные"), TextStyle::titleMedium, this));
    column->addSpacing(4);
    QLabel* explanation = makeText(
        QStringLiteral("Открытая база вернётся к первому запуску, только если введено слово СТЕРЕТЬ. "
                       "Перед этим текущие данные сохраняются в папку копий. "
                       "Аккаунт на сервере это не удаляет."),
        TextStyle::bodyMedium, this);
    explanation->setWordWrap(true);
    setMuted(explanation);
    column->addWidget(explanation);
    column->addSpacing(12);

    m_field = new TextField(eraseWord, QStringLiteral("erase-word"), this);
    m_word = m_field->edit();
    // textEdited reports typing by the user but not clear() or setText(), so the error disappears
    // with the first correction and the clearing after a successful erase does not come through
    // here.
    connect(m_word, &QLineEdit::textEdited, this, [this] { m_field->setErrorText({}); });
    m_submit = makeButton(QStringLiteral("Стереть данные"), ButtonStyle::outlined, this);
    m_submit->setObjectName(QStringLiteral("erase-submit"));
    connect(m_submit, &QPushButton::clicked, this, &EraseSection::erase);
    // Return takes the same path as the button but does not depend on the button's state, which is
    // why erase() checks that state itself.
    connect(m_word, &QLineEdit::returnPressed, this, &EraseSection::erase);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_field, 1);
    row->addWidget(m_submit, 0, Qt::AlignBottom);
    column->addLayout(row);
}

void EraseSection::erase() {
    // The disabled button doubles as the sign that an erase is running. Without this check, Return
    // in the field could start a second one.
    if (!m_submit->isEnabled())
        return;
    if (!textErasesData(m_word->text())) {
        m_field->setErrorText(QStringLiteral("Чтобы стереть данные, введите слово ") + eraseWord);
        return;
    }
    m_field->setErrorText({});
    m_submit->setEnabled(false);
    // As before "Заменить всё": nothing goes unless the current data is safe in a file first.
    const QString folder = safetyCopyFolder();
    // Folder and time are settled here and copied into the job, so the job on the database does
    // not have to reach back into this widget.
    const QDateTime now = m_providers.clock().now();
    // On success the button stays disabled, since eraseKept() carries on and enables it at its own
    // end. On failure the chain stops here with the data untouched.
    whenFinished(
        m_providers.onDatabase(m_providers.backupRepositoryProvider,
                               [folder, now](BackupRepository& backup) {
                                   writeSafetyCopy(folder, now, [&backup](QIODevice& out) {
                                       return backup.writeOpen(out);
                                   });
                               }),
        this, [this] { eraseKept(); },
        [this](std::exception_ptr error) {
            m_submit->setEnabled(true);
            showSnackBar(this, failureMessage(error));
        });
}

// Must be reached only through the success of the safety copy. Both outcomes enable the button and
// refresh the local lists.
void EraseSection::eraseKept() {
    AccessController& access = m_providers.accessModeProvider;
    whenFinished(
        m_providers.accountEntryProvider.read().eraseOpenDatabase(
            access.accessToken(), access.read() == AccessMode::account, m_providers.databaseProvider.shared(),
            m_providers.accountRestoreProvider.shared()),
        this,
        [this] {
            m_submit->setEnabled(true);
            // The next erase needs the word typed anew. After a failure the word stays in the
            // field, so the user can try again at once.
            m_word->clear();
            refreshLocalLists(m_providers);
            showSnackBar(this, QStringLiteral("Данные стёрты"));
        },
        [this](std::exception_ptr error) {
            m_submit->setEnabled(true);
            // The reset may be done and only the refill have failed: read again either way.
            refreshLocalLists(m_providers);
            showSnackBar(this, QStringLiteral("Не удалось стереть данные: ") + failureMessage(error));
        });
}

} // namespace vovavev
