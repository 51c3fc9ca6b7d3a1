/*
 * Checks the rules that accept or refuse an operation draft, the texts shown for refusals, and the
 * display order of saved operations. Refusal cases start from a valid draft and break one rule or
 * several; where several are broken, the expected code fixes which rule is tested first. The
 * ordering tests treat the comparison function as the reference: a hand-made list pins its order,
 * and a random list then has to come out of the sort in that same order. Selections are also
 * checked as hash keys, field by field.
 */
#include "core/operation_messages.h"
#include "domain/operation.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// A draft that passes every rule, so a refusal in a case comes from that case's own change. Minute
// 540 is 09:00, counted from midnight.
OperationDraft expenseDraft() {
    OperationDraft draft;
    draft.account = makeAccount("card");
    draft.amountMinor = 15000;
    draft.category = makeCategory("food", "expense");
    draft.description = "обед";
    draft.happenedMinute = 540;
    draft.happenedOn = QStringLiteral("2024-03-09");
    draft.type = "expense";
    return draft;
}

// The minute has to go, because a transfer that carries one is refused with "time". A leftover
// category would be ignored.
OperationDraft transferDraft() {
    OperationDraft draft = expenseDraft();
    draft.type = "transfer";
    draft.category.reset();
    draft.happenedMinute.reset();
    draft.toAccount = makeAccount("cash", "cash");
    return draft;
}

// Money moved to or from a deposit keeps the type expense or income; the funding flag and the
// deposit are what set it apart. Changing the type to income, with a matching category, turns this
// top-up into a withdrawal.
OperationDraft topUpDraft() {
    OperationDraft draft = expenseDraft();
    draft.funding = true;
    draft.deposit = makeAccount("deposit", "deposit");
    return draft;
}

// The draft is built when the case runs, and an empty expected code means that the draft is
// accepted.
struct RefusalCase {
    const char* name;
    std::function<OperationDraft()> draft;
    std::optional<QString> expected;
};

// Delays both the building and the change until the case is run, and starts from a new draft on
// each call. The change is copied into the result, but whatever it captured by reference must
// still be alive at that time.
template <typename Change> std::function<OperationDraft()> with(OperationDraft (*base)(), Change change) {
    return [base, change] {
        OperationDraft draft = base();
        change(draft);
        return draft;
    };
}

TEST(OperationRefusal, FirstBrokenRuleDecidesTheCode) {
    // Two of the lambdas below hold this by reference, so it has to stay in scope until the loop
    // has run. The letter takes two bytes in UTF-8, so a limit counted in bytes would refuse even
    // the 200 characters that are accepted.
    const QString long200 = QString(200, u'я');
    const RefusalCase cases[] = {
        {"plain expense", expenseDraft, std::nullopt},
        {"plain income",
         with(expenseDraft,
              [](auto& d) {
                  // The category kind has to follow the type; changing the type alone would leave
                  // an expense category on an income.
                  d.type = "income";
                  d.category = makeCategory("pay", "income");
              }),
         std::nullopt},
        {"plain transfer", transferDraft, std::nullopt},
        {"top-up", topUpDraft, std::nullopt},
        {"withdrawal",
         with(topUpDraft,
              [](auto& d) {
                  d.type = "income";
                  d.category = makeCategory("pay", "income");
              }),
         std::nullopt},
        // Description is checked first, after trimming.
        {"201 characters, 200 trimmed", with(expenseDraft, [&](auto& d) { d.description = long200 + " "; }),
         std::nullopt},
        {"201 characters",
         with(expenseDraft,
              [&](auto& d) {
                  // Two rules are broken here, and the missing amount must not hide the long
                  // description.
                  d.description = long200 + "я";
                  d.amountMinor.reset();
              }),
         "description"},
        // The amount comes before the account.
        {"zero amount",
         with(expenseDraft,
              [](auto& d) {
                  // With the account missing as well, the answer "amount" shows that the account
                  // is looked at later.
                  d.amountMinor = 0;
                  d.account.reset();
              }),
         "amount"},
        {"no amount", with(expenseDraft, [](auto& d) { d.amountMinor.reset(); }), "amount"},
        {"negative amount", with(expenseDraft, [](auto& d) { d.amountMinor = -5; }), "amount"},
        {"largest amount", with(expenseDraft, [](auto& d) { d.amountMinor = 1'000'000'000'000'000; }),
         std::nullopt},
        {"amount above the cap",
         with(expenseDraft,
              [](auto& d) {
                  // One minor unit above the cap of 10^15, which is itself accepted. The upper
                  // limit also comes before the account check.
                  d.amountMinor = 1'000'000'000'000'001;
                  d.account.reset();
              }),
         "amountTooLarge"},
        {"amount near the 64-bit end",
         with(expenseDraft, [](auto& d) { d.amountMinor = std::numeric_limits<qint64>::max(); }),
         "amountTooLarge"},
        {"no account", with(expenseDraft, [](auto& d) { d.account.reset(); }), "account"},
        {"archived account", with(expenseDraft, [](auto& d) { d.account->archived = true; }), "account"},
        {"unknown type", with(expenseDraft, [](auto& d) { d.type = "refund"; }), "account"},
        // Day and minute of an expense or income.
        {"expense on 30 February",
         with(expenseDraft, [](auto& d) { d.happenedOn = QStringLiteral("2024-02-30"); }), "time"},
        {"expense without day", with(expenseDraft, [](auto& d) { d.happenedOn.reset(); }), "time"},
        {"expense without minute", with(expenseDraft, [](auto& d) { d.happenedMinute.reset(); }), "time"},
        {"minute 0", with(expenseDraft, [](auto& d) { d.happenedMinute = 0; }), std::nullopt},
        {"minute 1439", with(expenseDraft, [](auto& d) { d.happenedMinute = 1439; }), std::nullopt},
        {"minute 1440", with(expenseDraft, [](auto& d) { d.happenedMinute = 1440; }), "time"},
        {"minute -1", with(expenseDraft, [](auto& d) { d.happenedMinute = -1; }), "time"},
        {"29 February of a leap year",
         with(expenseDraft, [](auto& d) { d.happenedOn = QStringLiteral("2024-02-29"); }), std::nullopt},
        // Category of an expense or income.
        {"no category", with(expenseDraft, [](auto& d) { d.category.reset(); }), "category"},
        {"archived category", with(expenseDraft, [](auto& d) { d.category->archived = true; }), "category"},
        {"income category on expense", with(expenseDraft, [](auto& d) { d.category->kind = "income"; }),
         "category"},
        // Transfers.
        {"transfer from a deposit", with(transferDraft, [](auto& d) { d.account->type = "deposit"; }),
         "account"},
        {"transfer naming a deposit", with(transferDraft, [](auto& d) { d.funding = true; }), "account"},
        {"transfer on 30 February",
         with(transferDraft,
              [](auto& d) {
                  // A minute on a transfer is an error too, so "date" shows that the day is
                  // checked first. The same impossible day on an expense gives "time" instead.
                  d.happenedOn = QStringLiteral("2024-02-30");
                  d.happenedMinute = 10;
              }),
         "date"},
        {"transfer with a minute", with(transferDraft, [](auto& d) { d.happenedMinute = 600; }), "time"},
        {"transfer without destination", with(transferDraft, [](auto& d) { d.toAccount.reset(); }),
         "destination"},
        {"transfer to archived", with(transferDraft, [](auto& d) { d.toAccount->archived = true; }),
         "destination"},
        {"transfer to a deposit",
         with(transferDraft,
              [](auto& d) {
                  // The currency differs as well, but a deposit is no valid destination, and that
                  // is decided before currencies are compared.
                  d.toAccount->type = "deposit";
                  d.toAccount->currencyCode = "USD";
              }),
         "destination"},
        {"transfer across currencies",
         with(transferDraft,
              [](auto& d) {
                  // Both the currency and the account id are wrong; the currency check wins over
                  // the one for sending to the same account.
                  d.toAccount->currencyCode = "USD";
                  d.toAccount->id = "card";
              }),
         "currency"},
        {"transfer to itself", with(transferDraft, [](auto& d) { d.toAccount = d.account; }), "sameAccount"},
        {"transfer ignores a category",
         with(transferDraft, [](auto& d) { d.category = makeCategory("x", "income"); }), std::nullopt},
        // Top-ups and withdrawals.
        {"top-up without deposit", with(topUpDraft, [](auto& d) { d.deposit.reset(); }), "account"},
        {"top-up into archived deposit", with(topUpDraft, [](auto& d) { d.deposit->archived = true; }),
         "account"},
        {"top-up into a card", with(topUpDraft, [](auto& d) { d.deposit->type = "card"; }), "account"},
        {"top-up paid from a deposit", with(topUpDraft, [](auto& d) { d.account->type = "deposit"; }),
         "account"},
        {"top-up across currencies",
         with(topUpDraft,
              [](auto& d) {
                  // The missing category would be refused too, so the currency of the deposit is
                  // compared before the category is looked at.
                  d.deposit->currencyCode = "USD";
                  d.category.reset();
              }),
         "fundingCurrency"},
        {"top-up with income category", with(topUpDraft, [](auto& d) { d.category->kind = "income"; }),
         "category"},
        {"top-up without minute",
         with(topUpDraft,
              [](auto& d) {
                  // Without a deposit the code would be "account", so the time of a top-up is
                  // checked ahead of its deposit.
                  d.happenedMinute.reset();
                  d.deposit.reset();
              }),
         "time"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operationRefusal(c.draft()), c.expected) << c.name;
}

TEST(OperationRefusal, RealCalendarDays) {
    // A day must be exactly four, two and two ASCII digits with dashes, and must exist in the
    // calendar. Missing zeros, a trailing space and full-width digits are refused. 2000 has a 29
    // February and 2100 has none, and year 0000 counts as a leap year.
    const std::pair<const char*, bool> cases[] = {
        {"2024-02-29", true},  {"2023-02-29", false},     {"2024-04-31", false},
        {"2024-13-01", false}, {"2024-00-10", false},     {"2024-01-00", false},
        {"2024-1-01", false},  {"2024-01-01 ", false},    {"20240101xx", false},
        {"", false},           {"2100-02-29", false},     {"2000-02-29", true},
        {"0000-02-29", true},  {"２０２４-01-01", false},
    };
    // The full-width digits are not ASCII, so the bytes are decoded explicitly as UTF-8.
    for (const auto& [day, real] : cases)
        EXPECT_EQ(calendarDayExists(QString::fromUtf8(day)), real) << day;
}

TEST(OperationRefusalMessage, EveryCodeHasItsTextOrNone) {
    // Codes are matched with regard to case, so "Amount" finds nothing. "date" is a code that a
    // draft can really get, yet it has no text of its own.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"amount", "Укажите сумму больше нуля"},
        {"amountTooLarge", "Слишком большая сумма"},
        {"time", "Укажите время"},
        {"category", "Выберите категорию"},
        {"account", "Выберите счёт"},
        {"sameAccount", "Выберите другой счёт"},
        {"destination", "Выберите счёт зачисления"},
        {"currency", "Перевод только в одной валюте"},
        {"fundingCurrency", "Пополнение и снятие только в одной валюте"},
        {"description", "Описание не длиннее 200 символов"},
        {"date", std::nullopt},
        {"Amount", std::nullopt},
    };
    for (const auto& [code, message] : cases)
        EXPECT_EQ(operationRefusalMessage(code), message) << code;
    // Saving needs some text to show, so "date", which has none, gets the one for a wrong amount.
    // A code with its own text keeps it, as the next check shows.
    EXPECT_EQ(operationSaveMessage("date"), "Укажите сумму больше нуля");
    EXPECT_EQ(operationSaveMessage("currency"), "Перевод только в одной валюте");
}

TEST(OperationSaveException, CarriesTheMessage) {
    try {
        // Thrown and caught through the standard base class, as a general handler would do it, to
        // check that the text survives that way.
        throw OperationSaveException(QStringLiteral("Выберите счёт"));
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Выберите счёт");
        // The cast to a reference throws if the caught object is of another type, so it checks the
        // type along with the text.
        EXPECT_EQ(dynamic_cast<const OperationSaveException&>(error).message(), "Выберите счёт");
    }
}

TEST(CompareOperations, NewestDayThenNonTransfersThenMinuteOrCreation) {
    auto expense9 = makeOperation("e9", "expense", "2024-03-09", 540);
    auto expense14 = makeOperation("e14", "expense", "2024-03-09", 840);
    // The transfers have no minute, so their creation times order them, the later one first.
    auto transferEarly = makeOperation("t1", "transfer", "2024-03-09");
    transferEarly.createdAt = stamp("2024-03-09T08:00:00.000Z");
    auto transferLate = makeOperation("t0", "transfer", "2024-03-09");
    transferLate.createdAt = stamp("2024-03-09T20:00:00.123456Z");
    // Neither this nor the next operation has a minute. The list below holds b before a, yet a is
    // expected first, so the order does not rest on input position.
    auto noMinuteB = makeOperation("b", "income", "2024-03-08");
    auto noMinuteA = makeOperation("a", "expense", "2024-03-08");
    // Minute 0 is a real time and ranks ahead of a missing minute on the same day.
    auto midnight = makeOperation("0", "expense", "2024-03-08", 0);
    auto nextDay = makeOperation("z", "transfer", "2024-03-10");

    QList<Operation> list{transferEarly, noMinuteB, expense9,  midnight,
                          transferLate,  nextDay,   noMinuteA, expense14};
    sortOperations(list);
    // The 10th comes first. On the 9th, 14:00 precedes 09:00 and both precede the transfers,
    // although one of these was created at 20:00. The 8th closes the list.
    EXPECT_EQ(idsOf(list), QStringList({"z", "e14", "e9", "t0", "t1", "0", "a", "b"}));

    // A strict weak order: never both ways, never an element before itself.
    for (const auto& a : list) {
        // The standard sort algorithms have undefined behaviour when a comparison breaks these
        // rules.
        EXPECT_FALSE(compareOperations(a, a));
        for (const auto& b : list)
            EXPECT_FALSE(compareOperations(a, b) && compareOperations(b, a));
    }
}

TEST(OperationSelectionKey, EqualValuesHashEqualAndEveryFieldCounts) {
    OperationSelection base;
    base.query = "кофе";
    base.today = "2024-03-15";
    // Key equality is stricter than the search: a trailing space makes another key, and an amount
    // of 0 is not the same as no amount.
    const std::function<void(OperationSelection&)> changes[] = {
        [](auto& s) { s.query = "кофе "; },
        [](auto& s) { s.amountMinor = 0; },
        [](auto& s) { s.type = "expense"; },
        [](auto& s) { s.accountId = "a"; },
        [](auto& s) { s.categoryId = "c"; },
        [](auto& s) { s.period = OperationPeriod::thisMonth; },
        [](auto& s) { s.from = "2024-01-01"; },
        [](auto& s) { s.to = "2024-01-01"; },
        [](auto& s) { s.today = "2024-03-16"; },
        // Absent and empty differ.
        [](auto& s) { s.accountId = ""; },
    };
    OperationSelection same = base;
    EXPECT_EQ(same, base);
    // Only equal selections owe equal hashes; a different selection may share one by chance, so
    // the loop below compares values.
    EXPECT_EQ(qHash(same), qHash(base));
    for (const auto& change : changes) {
        // Starting again from the base leaves one changed field, so a field forgotten in the
        // comparison shows up by itself.
        OperationSelection other = base;
        change(other);
        EXPECT_NE(other, base);
    }
}

} // namespace

namespace {

// The fast display order must be exactly compareOperations, including where it falls back.
TEST(SortOperations, SameOrderAsCompareOperations) {
    // The fixed seed makes the generated values repeat from run to run, so a failure can be
    // reproduced.
    QRandomGenerator random(11);
    QList<Operation> operations;
    // 400 operations share four days, three minutes or none, and five creation times, so ties are
    // frequent and the later sort keys get used.
    for (int i = 0; i < 400; ++i) {
        const int kind = random.bounded(3);
        // The running number keeps ids unique, while the random prefix separates id order from
        // insertion order.
        auto operation = makeOperation(QString::number(random.bounded(1000)) + "-" + QString::number(i),
                                       kind == 0 ? "transfer" : (kind == 1 ? "expense" : "income"),
                                       QString("2024-03-%1").arg(1 + random.bounded(4), 2, 10, QChar('0')),
                                       random.bounded(4) == 0 ? std::optional<int>() : random.bounded(3));
        // The times lie at most four milliseconds apart, so a sort key cut to whole seconds would
        // lose the difference.
        operation.createdAt = stamp("2024-03-01T00:00:00.000Z").addMSecs(random.bounded(5));
        operations << operation;
    }
    // The plain pass has to come first: the odd day is written into the shared list and not taken
    // back.
    for (const bool withOddDay : {false, true}) {
        if (withOddDay)
            operations[7].happenedOn = "2024-3-2";
        QList<Operation> expected = operations;
        // Sorts with the comparison itself, which gives the order that the fast sort has to
        // reproduce id for id.
        std::stable_sort(expected.begin(), expected.end(), compareOperations);
        QList<Operation> sorted = operations;
        sortOperations(sorted);
        EXPECT_EQ(idsOf(sorted), idsOf(expected)) << withOddDay;
        // Checks neighbours directly against the comparison: no element may belong before the one
        // ahead of it.
        for (qsizetype i = 1; i < sorted.size(); ++i)
            EXPECT_FALSE(compareOperations(sorted[i], sorted[i - 1])) << i;
        // Sorting a sorted list keeps it.
        QList<Operation> again = sorted;
        sortOperations(again);
        EXPECT_EQ(idsOf(again), idsOf(sorted));
    }
}

} // namespace
