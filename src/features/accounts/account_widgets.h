#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMessageBox;
class QProgressBar;
class QToolButton;

namespace vovavev {

// A filled circle in a colour key's colour, with an optional glyph in white (category icons).
class ColorBadge final : public QWidget {
    Q_OBJECT
public:
    ColorBadge(const QString& colorKey, const QString& glyph = {}, int size = 40, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_colorKey;
    QString m_glyph;
    int m_size;
};

// One dot of the colour row; the chosen one is outlined.
class ColorDot final : public QAbstractButton {
    Q_OBJECT
public:
    ColorDot(const QString& colorKey, QWidget* parent = nullptr);
    QString colorKey() const { return m_colorKey; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_colorKey;
};

// The eight colour dots of accounts and categories in table order. Each dot carries keyPrefix + its key
// and is announced by its colour name.
class ColorDots final : public QWidget {
    Q_OBJECT
public:
    explicit ColorDots(const QString& keyPrefix, QWidget* parent = nullptr);

    QString color() const { return m_color; }
    void setColor(const QString& key);
    QList<ColorDot*> dots() const { return m_dots; }

signals:
    void colorChosen(const QString& key);

private:
    QString m_color;
    QList<ColorDot*> m_dots;
};

// The "Действия" menu button at the end of a list card; its actions are triggered through menu().
QToolButton* makeActionsButton(const QString& key, QWidget* parent = nullptr);

// Text at the right end inside a line edit (a currency sign, "%"), kept clear of the typed text.
void attachSuffix(QLineEdit* edit, const QString& suffix);
void setSuffix(QLineEdit* edit, const QString& suffix);

// Capitalises the first letter typed into an empty field, as a keyboard in sentence mode would.
void attachSentenceCapitalization(QLineEdit* edit);

// A question with two buttons ("Отмена" and the confirming one), opened with open(); `confirmed` runs
// only when the confirming button is pressed. The dialog deletes itself when closed.
QMessageBox* openConfirmDialog(QWidget* parent, const QString& title, const QString& text,
                               const QString& confirmText, std::function<void()> confirmed);
// A notice with one button.
QMessageBox* openNoticeDialog(QWidget* parent, const QString& text, const QString& buttonText);

// The centred text of an empty or failed list.
QLabel* makeCentredText(const QString& text, QWidget* parent = nullptr);

// A thin running bar shown while something loads.
QProgressBar* makeProgressLine(QWidget* parent = nullptr);

// Deletes every item of a layout with its widgets and nested layouts.
void clearLayout(QLayout* layout);

} // namespace vovavev
