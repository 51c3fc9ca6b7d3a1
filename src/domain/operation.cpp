/*
 * Decides whether an operation draft can be saved, puts operations into display order, and
 * supplies the day conversions and titles that go with them. A draft passes through a fixed chain
 * of checks, with separate branches for transfers and for deposit funding, and the first failed
 * check supplies the refusal code. Sorting first tries compact numeric keys built from the day
 * texts and falls back to comparing whole records; both routes must express the same order, so a
 * change to one has to be repeated in the other.
 */
#include "domain/operation.h"

#include "core/money.h"
#include "domain/text_match.h"

#include <QDate>
#include <algorithm>
#include <numeric>

namespace vovavev {

namespace {

const QString codeAccount = QStringLiteral("account");
const QString codeCategory = QStringLiteral("category");

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Does no checking of its own: callers must have verified that each character is a digit, and pass
// at most four, so the int cannot overflow.
int digitsValue(QStringView text) {
    int value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// An absent category, an archived one and one of the other kind all fail alike.
bool categoryFits(const std::optional<Category>& category, const QString& type) {
    return category && !category->archived && category->kind == type;
}

// Expects a source account already known to exist and not be archived, which operationRefusal
// checks first. The order of the tests decides which code is reported when several things are
// wrong.
std::optional<QString> transferRefusal(const Account& source, const std::optional<int>& minute,
                                       const std::optional<QString>& day,
                                       const std::optional<Account>& destination) {
    if (source.type == account_type::deposit)
        return codeAccount;
    if (!day || !calendarDayExists(*day))
        return QStringLiteral("date");
    // A transfer must carry no minute at all; even 0 is refused. Transfers within a day are
    // ordered by creation instant instead.
    if (minute)
        return QStringLiteral("time");
    if (!destination || destination->archived)
        return QStringLiteral("destination");
    if (destination->type == account_type::deposit)
        return QStringLiteral("destination");
    if (destination->currencyCode != source.currencyCode)
        return QStringLiteral("currency");
    if (destination->id == source.id)
        return QStringLiteral("sameAccount");
    return std::nullopt;
}

// Covers an expense or income that moves money between an ordinary account and a deposit. Both
// must be unarchived and share a currency, and the category must still match the operation's type.
std::optional<QString> fundingRefusal(const Account& account, const std::optional<Category>& category,
                                      const std::optional<Account>& deposit, const QString& type) {
    if (!deposit || deposit->archived)
        return codeAccount;
    if (deposit->type != account_type::deposit || account.archived)
        return codeAccount;
    if (account.type == account_type::deposit)
        return codeAccount;
    if (account.currencyCode != deposit->currencyCode)
        return QStringLiteral("fundingCurrency");
    if (categoryFits(category, type))
        return std::nullopt;
    return codeCategory;
}

} // namespace

// Checks the shape only, not the calendar: "2024-03-07" gives 20240307, and "2024-13-45" gives
// 20241345. With year, month and day in that order, comparing the numbers orders the days. No
// accepted text gives a negative number, so -1 is free to mean failure.
qint32 isoDayNumber(QStringView day) {
    if (day.size() != 10 || day[4] != u'-' || day[7] != u'-')
        return -1;
    qint32 number = 0;
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(day[i]))
            return -1;
        number = number * 10 + (day[i].unicode() - u'0');
    }
    return number;
}

// Inverse of isoDayNumber, giving an empty string for numbers that do not fit eight digits.
// Filling from the last digit backwards yields leading zeros by itself: 70101 becomes
// "0007-01-01".
QString isoDayText(qint32 number) {
    if (number < 0 || number > 99999999)
        return {};
    // Skipping initialization is fine because the loop writes eight characters and the dashes fill
    // the other two.
    QString day(10, Qt::Uninitialized);
    QChar* out = day.data();
    for (const int at : {9, 8, 6, 5, 3, 2, 1, 0}) {
        out[at] = QChar(u'0' + number % 10);
        number /= 10;
    }
    out[4] = out[7] = u'-';
    return day;
}

// The bytes come from the member, as the parameter has been moved from by then; this relies on
// m_message being declared before m_utf8.
OperationSaveException::OperationSaveException(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

// An absent text hashes like an empty one, which costs only a collision. The amount contributes
// its presence as well, so no amount and an amount of 0 feed different values.
size_t qHash(const OperationSelection& selection, size_t seed) {
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    return qHashMulti(seed, selection.query, selection.amountMinor.has_value(),
                      selection.amountMinor.value_or(0), text(selection.type), text(selection.accountId),
                      text(selection.categoryId), text(selection.currencyCode), int(selection.period),
                      text(selection.from), text(selection.to), selection.today);
}

bool calendarDayExists(QStringView day) {
    if (day.size() != 10 || day[4] != u'-' || day[7] != u'-')
        return false;
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(day[i]))
            return false;
    const int year = digitsValue(day.mid(0, 4));
    // QDate has no year 0; the proleptic calendar makes it a leap year like 2000.
    return QDate::isValid(year == 0 ? 2000 : year, digitsValue(day.mid(5, 2)), digitsValue(day.mid(8, 2)));
}

// Returns the code of the first failed check, or nullopt when the draft may be saved. Later checks
// dereference what earlier ones proved present, so their order matters.
std::optional<QString> operationRefusal(const OperationDraft& draft) {
    if (QStringView(draft.description).trimmed().size() > operationDescriptionLimit)
        return QStringLiteral("description");
    if (!draft.amountMinor || *draft.amountMinor < 1)
        return QStringLiteral("amount");
    if (amountTooLarge(*draft.amountMinor))
        return QStringLiteral("amountTooLarge");
    if (!draft.account || draft.account->archived)
        return codeAccount;
    if (draft.type == operation_type::transfer) {
        if (draft.funding)
            return codeAccount;
        return transferRefusal(*draft.account, draft.happenedMinute, draft.happenedOn, draft.toAccount);
    }
    if (draft.type != operation_type::expense && draft.type != operation_type::income)
        return codeAccount;
    if (!draft.happenedOn || !calendarDayExists(*draft.happenedOn) || !draft.happenedMinute)
        return QStringLiteral("time");
    // Minutes count from midnight, so the last one is 23 * 60 + 59 = 1439.
    if (*draft.happenedMinute < 0 || *draft.happenedMinute > 1439)
        return QStringLiteral("time");
    if (draft.funding)
        return fundingRefusal(*draft.account, draft.category, draft.deposit, draft.type);
    if (categoryFits(draft.category, draft.type))
        return std::nullopt;
    return codeCategory;
}

// Later days come first; within a day, transfers follow everything else. Transfers then go by
// newest creation, others by latest minute, with a missing minute counting as 0. Ascending ids
// settle what remains.
bool compareOperations(const Operation& a, const Operation& b) {
    if (const int byDay = compareText(a.happenedOn, b.happenedOn); byDay != 0)
        return byDay > 0;
    const bool aTransfer = a.isTransfer();
    const bool bTransfer = b.isTransfer();
    if (aTransfer != bTransfer)
        return bTransfer;
    if (aTransfer) {
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
    } else {
        const int aMinute = a.happenedMinute.value_or(0);
        const int bMinute = b.happenedMinute.value_or(0);
        if (aMinute != bMinute)
            return aMinute > bMinute;
    }
    return a.id < b.id;
}

// Returns positions, not records: order[0] is the index of the operation to show first. The list
// itself is left untouched.
std::vector<qsizetype> displayOrder(const QList<Operation>& operations) {
    const qsizetype count = operations.size();
    std::vector<qsizetype> order(size_t(count), 0);
    std::iota(order.begin(), order.end(), qsizetype(0));

    // Comparing records directly chases several strings per comparison. Instead each record gets a key of
    // plain numbers once; only full ties fall back to the ids. Days that are not ISO texts, or creation
    // instants that are not valid, keep the plain comparison so the order stays exactly that of
    // compareOperations.
    struct Key {
        qint32 day; // YYYYMMDD; larger is later
        qint32 transfer;
        qint64 within; // creation in ms for transfers, minute otherwise
    };
    std::vector<Key> keys(static_cast<size_t>(count));
    bool numeric = true;
    for (qsizetype i = 0; i < count && numeric; ++i) {
        const Operation& operation = operations[i];
        const qint32 day = isoDayNumber(operation.happenedOn);
        const bool transfer = operation.isTransfer();
        numeric = day >= 0 && (!transfer || operation.createdAt.isValid());
        keys[size_t(i)] = {day, transfer ? 1 : 0,
                           transfer ? operation.createdAt.toMSecsSinceEpoch()
                                    : operation.happenedMinute.value_or(0)};
    }
    // One unsuitable record switches the whole list to the plain comparison. The key loop stopped
    // there, so later keys were not filled, and mixing two comparisons could break the consistent
    // ordering std::sort requires.
    if (!numeric) {
        std::sort(order.begin(), order.end(),
                  [&](qsizetype a, qsizetype b) { return compareOperations(operations[a], operations[b]); });
        return order;
    }
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Key& left = keys[size_t(a)];
        const Key& right = keys[size_t(b)];
        if (left.day != right.day)
            return left.day > right.day;
        if (left.transfer != right.transfer)
            return left.transfer < right.transfer;
        if (left.within != right.within)
            return left.within > right.within;
        return operations[a].id < operations[b].id;
    });
    return order;
}

void sortOperations(QList<Operation>& operations) {
    const std::vector<qsizetype> order = displayOrder(operations);
    // A list read in display order already needs no moves (and no copy when it is shared).
    bool inPlace = true;
    for (size_t i = 0; i < order.size() && inPlace; ++i)
        inPlace = order[i] == qsizetype(i);
    if (inPlace)
        return;
    QList<Operation> sorted;
    sorted.reserve(operations.size());
    // Non-const data() detaches a shared list first, so the moves below empty this list's own
    // records and leave other holders' copies intact.
    Operation* records = operations.data();
    for (const qsizetype i : order)
        sorted.append(std::move(records[i]));
    operations = std::move(sorted);
}

// Deposit operations are tested first, since their type alone would give them the ordinary expense
// or income title. A type not matched here gets the expense title.
QString operationTitle(const Operation& operation) {
    if (operation.depositId && operation.type == operation_type::expense)
        return QStringLiteral("Пополнение");
    if (operation.depositId && operation.type == operation_type::income)
        return QStringLiteral("Снятие");
    if (operation.type == operation_type::income)
        return QStringLiteral("Доход");
    if (operation.type == operation_type::transfer)
        return QStringLiteral("Перевод");
    return QStringLiteral("Расход");
}

} // namespace vovavev
