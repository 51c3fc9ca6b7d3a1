#pragma once

namespace vovavev {

// Gives a screen reader something to say for the tappable cards and rows whose words live in child
// labels (a button without text of its own): the first label is the name, the others the description.
// A name set on the widget itself still wins. Installed once, at start.
void installAccessibleNames();

} // namespace vovavev
