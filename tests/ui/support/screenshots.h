#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace vovavev::test {

// Pictures of the screens are for a person to look at: they are written only when VOVAVEV_SCREENSHOTS
// names a folder.
inline QString screenshotFolder() {
    return qEnvironmentVariable("VOVAVEV_SCREENSHOTS");
}

inline void saveScreenshot(const QImage& image, const QString& name) {
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(image.save(QDir(screenshotFolder()).filePath(name + ".png")));
}

} // namespace vovavev::test
