#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vovavev {

class FittedLabel;
class PageFrame;

// The usual screen: a flat title bar (64 px, the title at the left in the title-large style, a back
// button when there is a page to go back to, actions at the right; on a narrow page whose title and
// actions do not fit one row, the title on a second row) over one scrolling column in a page frame. A
// thin line under the bar appears while content scrolls under it.
class ScreenPage : public QWidget {
    Q_OBJECT
public:
    explicit ScreenPage(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Shows the back button ("Назад"); the router sets it on pages that have one below them.
    void setBackAction(std::function<void()> back);
    // A widget at the right end of the title bar (icon buttons, a menu).
    void addAction(QWidget* action);

    // The scrolling column; screens add their blocks here.
    QVBoxLayout* body() const { return m_body; }
    QWidget* bodyWidget() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    // Content that should not scroll, under the column (a page bar, a button row).
    QVBoxLayout* footer() const { return m_footer; }
    // Where the keyboard starts on this page (a form's first field): given the focus now when the page
    // is shown, else once it is, unless the user has been on the page before.
    void setFirstFocus(QWidget* widget);
    // Puts the page's Tab stops in reading order in the window's focus chain: the bar, the column top to
    // bottom and left to right, then what is under it, whatever order the widgets were made in.
    void orderTabStops();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title beside the back button and the actions while they leave it the room, else on a row of its
    // own under them: never cut while a row can hold it.
    void fitTitle();

    QWidget* m_bar;
    QWidget* m_barColumn;
    QHBoxLayout* m_barRow;
    QHBoxLayout* m_titleRow;
    QToolButton* m_back;
    FittedLabel* m_title;
    QHBoxLayout* m_actions;
    QScrollArea* m_scroll;
    PageFrame* m_frame;
    QVBoxLayout* m_body;
    QVBoxLayout* m_footer;
    std::function<void()> m_backAction;
    // Where the keyboard last was on this page, to give it back on return.
    QPointer<QWidget> m_lastFocus;
    QPointer<QWidget> m_firstFocus;
};

// Before every Tab, wherever the focus is (the section bar included), the shown pages put their stops in
// reading order, so that a Tab from outside a page enters it at its top. Installed once on the
// application; the filter lives as a child of `owner`.
void installReadingOrderTabs(QObject* owner);

} // namespace vovavev
