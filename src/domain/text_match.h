#pragma once

#include <QString>
#include <QStringView>

namespace vovavev {

// Whether text.toLower() contains / starts with `lowered` (a text already lower-cased with toLower),
// without building the lower-cased copy: searches run over every operation on each keystroke.
bool lowerCasedContains(QStringView text, QStringView lowered);
bool lowerCasedStartsWith(QStringView text, QStringView lowered);

// QString's own ordering (by UTF-16 code units), inlined: short texts such as ISO days are compared
// millions of times when ledgers are sorted and summed, and the library call costs more than the work.
inline int compareText(QStringView a, QStringView b) {
    const qsizetype common = a.size() < b.size() ? a.size() : b.size();
    const char16_t* left = a.utf16();
    const char16_t* right = b.utf16();
    for (qsizetype i = 0; i < common; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace vovavev
