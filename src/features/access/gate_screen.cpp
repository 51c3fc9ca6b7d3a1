#include "features/access/gate_screen.h"

#include "data/database_provider.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/text.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

GateScreen::GateScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Vovavev")), m_providers(args.providers), m_content(new Card(nullptr, 28)) {
    setObjectName(QStringLiteral("gate-screen"));
    auto* column = static_cast<Card*>(m_content)->body();
    column->addWidget(makeText(QStringLiteral("Вход"), TextStyle::headlineSmall));
    column->addSpacing(12);
    column->addWidget(
        makeText(QStringLiteral("Войдите в аккаунт или откройте кассу только на этом устройстве."),
                 TextStyle::bodyLarge));
    column->addSpacing(28);

    auto* local = makeButton(QStringLiteral("На этом устройстве"), ButtonStyle::filled);
    local->setObjectName(QStringLiteral("access-local"));
    connect(local, &QPushButton::clicked, this, [this] { m_providers.accessModeProvider.useThisDevice(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(local);
    buttons->addStretch(1);
    column->addLayout(buttons);

    body()->addSpacing(16);
    body()->addWidget(m_content);
    body()->addStretch(1);
    connect(&m_providers.accessModeProvider, &ProviderBase::changed, this, &GateScreen::showMode);
    showMode();
}

void GateScreen::showMode() {
    m_content->setVisible(m_providers.accessModeProvider.read() != AccessMode::boot);
}

} // namespace vovavev
