#pragma once

#include <QList>
#include <QString>

namespace vovavev {

// The five main sections, in menu order (index 0 to 4).
struct NavDestination {
    QString name; // the section's navigator: "home", "plan", ...
    QString path; // its first page
    QString label;
    QString icon;         // not selected (drawn muted)
    QString selectedIcon; // selected (drawn in the primary colour)
    bool operator==(const NavDestination&) const = default;
};

const QList<NavDestination>& navDestinations();

// The other sections, listed on the "Ещё" page; each lives at "/more/" + id.
struct MoreDestination {
    QString id;
    QString title;
    QString subtitle;
    QString icon;
    QString location() const { return QStringLiteral("/more/") + id; }
    bool operator==(const MoreDestination&) const = default;
};

const QList<MoreDestination>& moreDestinations();

} // namespace vovavev
