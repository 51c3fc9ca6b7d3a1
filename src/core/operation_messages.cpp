/*
 * Maps the refusal codes of an operation check to Russian texts for the user.
 * operationRefusalMessage compares the code with fixed names and gives none for an unlisted one;
 * operationSaveMessage builds on it and puts the amount text in place of none, so a refused save
 * has something to show.
 */
#include "core/operation_messages.h"

#include "core/money.h"

namespace vovavev {

std::optional<QString> operationRefusalMessage(const QString& code) {
    if (code == u"amount")
        return QStringLiteral("Укажите сумму больше нуля");
    if (code == u"description")
        return QStringLiteral("Описание не длиннее 200 символов");
    if (code == u"amountTooLarge")
        return kAmountTooLargeMessage;
    if (code == u"time")
        return QStringLiteral("Укажите время");
    if (code == u"category")
        return QStringLiteral("Выберите категорию");
    if (code == u"account")
        return QStringLiteral("Выберите счёт");
    if (code == u"sameAccount")
        return QStringLiteral("Выберите другой счёт");
    if (code == u"destination")
        return QStringLiteral("Выберите счёт зачисления");
    if (code == u"currency")
        return QStringLiteral("Перевод только в одной валюте");
    if (code == u"fundingCurrency")
        return QStringLiteral("Пополнение и снятие только в одной валюте");
    // An empty code ends here too.
    return std::nullopt;
}

QString operationSaveMessage(const QString& code) {
    return operationRefusalMessage(code).value_or(QStringLiteral("Укажите сумму больше нуля"));
}

} // namespace vovavev
