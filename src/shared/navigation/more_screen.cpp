/*
 * Builds a card of lines from moreDestinations(), where a click on a line pushes that
 * destination's location on the router.
 */
#include "shared/navigation/more_screen.h"

#include "shared/navigation/destinations.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/text.h"

#include <QVBoxLayout>

namespace vovavev {

MoreScreen::MoreScreen(const ScreenArgs& args) : ScreenPage(QStringLiteral("Ещё")) {
    setObjectName(QStringLiteral("more-screen"));
    AppRouter& router = args.router;
    auto* lead = makeText(QStringLiteral("Счета, справочник и остальные разделы."), TextStyle::bodyMedium);
    setMuted(lead);
    body()->addWidget(lead);
    body()->addSpacing(16);

    // Created without a parent; adding it to the body's layout below hands it over to the page.
    auto* card = new Card(nullptr, 0);
    card->body()->setContentsMargins(4, 6, 4, 6);
    const auto& destinations = moreDestinations();
    for (int i = 0; i < destinations.size(); ++i) {
        const MoreDestination& destination = destinations[i];
        auto* line = new ListLine(destination.title, destination.subtitle, destination.icon);
        line->setObjectName(QStringLiteral("more-") + destination.id);
        line->setChevron();
        // The lambda outlives args, so it holds the router object by reference and its own copy of
        // the destination. push() leaves this page underneath, ready to go back to.
        connect(line, &QAbstractButton::clicked, this,
                [&router, destination] { router.push(destination.location()); });
        card->body()->addWidget(line);
        // Dividers go only between lines: nine destinations get eight.
        if (i + 1 < destinations.size()) {
            auto* divider = new Divider;
            auto* inset = new QHBoxLayout;
            inset->setContentsMargins(60, 0, 16, 0);
            inset->addWidget(divider);
            card->body()->addLayout(inset);
        }
    }
    body()->addWidget(card);
    body()->addStretch(1);
}

} // namespace vovavev
