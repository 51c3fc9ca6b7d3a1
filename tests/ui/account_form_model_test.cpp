/*
 * Checks the rules of the account form without any widgets: when a draft may be saved, which bank
 * ends up in the saved values, and when an error text appears. Tables of cases change one valid
 * draft or model a little and compare the outcome. The other tests walk a single model through
 * several steps, where each step builds on the state left by the one before. Text typed by the
 * user stays in the draft, while toSave and bankToAdd turn it into values or return nothing when
 * it is not acceptable.
 */
#include "core/money.h"
#include "features/accounts/account_form_model.h"
#include "support/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>

namespace vovavev {
namespace {

TEST(AccountFormModelTest, WhenTheFormCanBeSaved) {
    // A draft that passes every check, so a case that fails does so because of its own change.
    const AccountDraft card{.name = "Карта", .type = "card", .openingText = "0", .newBankText = "Сбер"};
    struct Case {
        const char* what;
        AccountDraft draft;
        bool canSave;
    };
    // Takes the draft by value, so the shared card stays as it is for the next case.
    auto with = [](AccountDraft draft, auto change) {
        change(draft);
        return draft;
    };
    const std::vector<Case> cases = {
        {"a card with a new bank", card, true},
        {"a card with a chosen bank",
         with(card,
              [](auto& d) {
                  // With the typed name emptied, only the chosen id can satisfy the bank rule.
                  // This check gets no list of banks, so it cannot tell whether b1 exists; toSave
                  // does look that up.
                  d.newBankText = "";
                  d.chosenBankId = "b1";
              }),
         true},
        {"a card without a bank", with(card, [](auto& d) { d.newBankText = "  "; }), false},
        {"cash needs no bank",
         with(card,
              [](auto& d) {
                  d.type = "cash";
                  d.newBankText = "";
              }),
         true},
        {"a blank name", with(card, [](auto& d) { d.name = "   "; }), false},
        {"41 characters", with(card, [](auto& d) { d.name = QString(41, 'a'); }), false},
        {"opening that is no amount", with(card, [](auto& d) { d.openingText = "−"; }), false},
        {"an empty opening", with(card, [](auto& d) { d.openingText = ""; }), false},
        {"a deposit without a rate", with(card, [](auto& d) { d.type = "deposit"; }), true},
        {"a deposit with rate 100,01",
         with(card,
              [](auto& d) {
                  d.type = "deposit";
                  // One hundredth of a percent above 100, and refused, while the case before shows
                  // that a rate left empty is accepted.
                  d.rateText = "100,01";
              }),
         false},
        {"inverted days",
         with(card,
              [](auto& d) {
                  d.type = "deposit";
                  d.openedOn = "2024-05-02";
                  d.maturityOn = "2024-05-01";
              }),
         false},
        {"inverted days on a card do not matter",
         with(card,
              [](auto& d) {
                  // The same dates in the wrong order as in the case above, but the type is still
                  // card, so they are not compared.
                  d.openedOn = "2024-05-02";
                  d.maturityOn = "2024-05-01";
              }),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountDraftCanSave(c.draft), c.canSave) << c.what;
}

// A card that lacks nothing but a bank: toSave returns nothing until one is chosen or typed. In
// the list b1 has index 0 and b2 has index 1.
AccountFormModel cardModel() {
    AccountFormModel model;
    model.fill(AccountFormModel::fresh(false));
    model.setBanks({{"b1", "Сбер"}, {"b2", "Альфа"}});
    model.draft.name = QStringLiteral("Зарплатная");
    model.draft.type = QStringLiteral("card");
    return model;
}

TEST(AccountFormModelTest, TheBankSavedIsTheChosenOneOrTheOneTyped) {
    struct Case {
        const char* what;
        std::function<void(AccountFormModel&)> change;
        // An empty string differs from none: the account is saved, but without a bank, as for
        // cash.
        std::optional<QString> bankName; // none: nothing to save
        bool newBank;
        // Compared after toSave, because resolving a typed name may change the choice in the
        // draft.
        std::optional<QString> chosenAfter;
    };
    const std::vector<Case> cases{
        {"the chosen bank", [](auto& m) { m.chooseBank(QStringLiteral("b2")); }, "Альфа", false, "b2"},
        {"a typed name of a listed bank, in other letters",
         [](auto& m) {
             m.chooseBank(QStringLiteral("b2"));
             // Typed after b2 was chosen, and the typed name wins. Without its spaces and
             // regardless of case it equals the listed "Сбер", so b1 is saved and no new bank is
             // made.
             m.setNewBankText(QStringLiteral(" сбер "));
         },
         "Сбер", false, "b1"},
        {"a new bank", [](auto& m) { m.setNewBankText(QStringLiteral("Тинькофф")); }, "Тинькофф", true,
         std::nullopt},
        {"cash takes no bank",
         [](auto& m) {
             m.draft.type = QStringLiteral("cash");
             m.setNewBankText(QStringLiteral("Тинькофф"));
         },
         "", false, std::nullopt},
        {"neither chosen nor typed", [](auto&) {}, std::nullopt, false, std::nullopt},
        {"a chosen bank deleted meanwhile", [](auto& m) { m.chooseBank(QStringLiteral("b9")); }, std::nullopt,
         false, "b9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case, since both the change and toSave can alter it.
        AccountFormModel model = cardModel();
        c.change(model);
        const std::optional<AccountSave> save = model.toSave();
        EXPECT_EQ(save.has_value(), c.bankName.has_value());
        if (save) {
            EXPECT_EQ(save->values.bankName, *c.bankName);
            EXPECT_EQ(save->newBank, c.newBank);
        }
        EXPECT_EQ(model.draft.chosenBankId, c.chosenAfter);
    }
    // Only a bank that went missing is explained under the field; the rest keeps "Сохранить" off.
    AccountFormModel model = cardModel();
    model.chooseBank(QStringLiteral("b9"));
    ASSERT_FALSE(model.toSave());
    EXPECT_EQ(model.newBankError, QStringLiteral("Укажите название банка"));
}

TEST(AccountFormModelTest, AddingABankChoosesItOnceWithoutACopy) {
    AccountFormModel model = cardModel();
    EXPECT_FALSE(model.bankToAdd());
    EXPECT_EQ(model.newBankError, QStringLiteral("Укажите название банка"));

    // Differs from the listed "Альфа" only in case. The error appears as soon as the text is set;
    // bankToAdd then returns nothing but moves the choice to index 1.
    model.setNewBankText(QStringLiteral("АЛЬФА"));
    EXPECT_EQ(model.newBankError, QStringLiteral("Такой банк уже есть")) << "said while typing";
    EXPECT_FALSE(model.bankToAdd());
    EXPECT_EQ(model.chosenBankIndex(), 1) << "the listed bank is chosen instead";

    model.setNewBankText(QStringLiteral(" ВТБ "));
    EXPECT_FALSE(model.newBankError);
    EXPECT_EQ(model.bankToAdd(), QStringLiteral("ВТБ"));
    // Puts the new bank at the end of the list, chooses it and empties the typed text, so the same
    // name is not offered for adding again.
    model.bankAdded({"b3", "ВТБ"});
    EXPECT_EQ(model.banks().size(), 3);
    EXPECT_EQ(model.chosenBankIndex(), 2);
    EXPECT_TRUE(model.draft.newBankText.isEmpty());
    EXPECT_EQ(model.newBankLabel(), QStringLiteral("Новый банк"));
}

TEST(AccountFormModelTest, FillingShowsTheStoredAccountAndSavingKeepsDepositFieldsForDeposits) {
    Account stored = AccountFormModel::fresh(true);
    stored.name = QStringLiteral("Вклад");
    stored.bankId = QStringLiteral("b1");
    stored.color = QStringLiteral("no-such-colour");
    // Rates are kept in hundredths of a percent and amounts in hundredths of the currency unit:
    // 1250 is shown as 12,50 and 100050 as 1 000,50.
    stored.annualRateBps = 1250;
    stored.openedOn = QStringLiteral("2024-01-15");
    stored.maturityOn = QStringLiteral("2025-01-15");
    stored.openingMinor = 100050;
    AccountFormModel model = cardModel();
    // Replaces the name and the card type that cardModel had set; the list of banks stays, so b1
    // can still be found when saving.
    model.fill(stored);
    EXPECT_EQ(model.draft.type, QStringLiteral("deposit"));
    EXPECT_EQ(model.draft.rateText, QStringLiteral("12,50"));
    EXPECT_EQ(model.draft.openingText, QStringLiteral("1 000,50"));
    EXPECT_EQ(model.color, QStringLiteral("green")) << "an unknown colour";
    EXPECT_EQ(model.bankPlaceholder(), QString()) << "a bank is chosen";

    std::optional<AccountSave> save = model.toSave();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->values.annualRateBps, 1250);
    EXPECT_EQ(save->values.openedOn, QStringLiteral("2024-01-15"));
    EXPECT_EQ(save->values.openingMinor, 100050);

    // Only the saved values lose the rate and the dates. The draft keeps them, so switching the
    // type back brings them into play again.
    model.draft.type = QStringLiteral("card");
    save = model.toSave();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->values.annualRateBps, std::nullopt);
    EXPECT_EQ(save->values.openedOn, std::nullopt);
    EXPECT_EQ(save->values.maturityOn, std::nullopt);

    model.draft.type = QStringLiteral("deposit");
    // Earlier than the opening day 2024-01-15, which is still in the draft from the fill above, so
    // the save is refused.
    model.draft.maturityOn = QStringLiteral("2023-12-31");
    EXPECT_EQ(model.maturityError(), QStringLiteral("Дата окончания раньше даты открытия"));
    EXPECT_FALSE(model.toSave());
}

TEST(AccountFormModelTest, TheNameIsExplainedOnlyOnceTouched) {
    AccountFormModel model;
    model.fill(AccountFormModel::fresh(false));
    EXPECT_FALSE(model.nameError());
    model.touchName();
    EXPECT_EQ(model.nameError(), QStringLiteral("Укажите название"));
    // The error is worked out from the current name, so it goes away without another touch.
    model.draft.name = QStringLiteral("Кошелёк");
    EXPECT_FALSE(model.nameError());
    // One hundredth more than ten million million. It reads as a number, so the message is about
    // its size; unlike the name, the opening amount is explained without being touched.
    model.draft.openingText = QStringLiteral("10000000000000,01");
    EXPECT_EQ(model.openingError(), kAmountTooLargeMessage);
}

} // namespace
} // namespace vovavev
