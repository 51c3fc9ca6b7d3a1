#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vovavev {

// The pager under a paged list: the caption (one line, cut with an ellipsis) and the buttons
// "Назад" and "Дальше", which ask for the page before or after the current one.
class PageBar final : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(QWidget* parent = nullptr);

    void setState(const QString& caption, int pageIndex, bool hasPrevious, bool hasNext);
    // The usual case of a list of `recordCount` records, `pageSize` a page.
    void setPage(const QString& caption, int pageIndex, int recordCount, int pageSize = 50);

    QString caption() const { return m_caption; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }

signals:
    void pageRequested(int pageIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCaption();

    QLabel* m_label;
    QPushButton* m_previous;
    QPushButton* m_next;
    QString m_caption;
    int m_pageIndex = 0;
};

} // namespace vovavev
