#pragma once

#include "domain/plan_task.h"

#include <QFrame>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vovavev {

class TextField;

// One save of a task's mark, as the tile hands it over.
struct TaskMarkWrite {
    QString taskId;
    QString title;
    QString day;
    bool done = false;
    QString comment;
};

// One task on the plan of a day: the done box, title, details, the actions and the comment field. The
// tile saves its mark by itself: ticking and "Выполнить" at once, the comment when it is finished, loses
// the focus, or when the tile moves to another day or task or goes away, each time for the day on which
// the change was made. A write is skipped when nothing differs from what is known to be stored.
class TaskTile final : public QFrame {
    Q_OBJECT
public:
    // Starts the write without waiting; `finished(ok)` runs on the window's thread, also after the tile
    // has gone.
    using SaveMark = std::function<void(const TaskMarkWrite&, std::function<void(bool ok)> finished)>;

    TaskTile(const PlanDayLine& line, const QString& day, SaveMark save, QWidget* parent = nullptr);
    // An edit not yet saved is saved once more for the day it was made on.
    ~TaskTile() override;

    // The screen shows a new line in this tile (after a reload, another day, or another task).
    void bind(const PlanDayLine& line, const QString& day);

    const QString& taskId() const { return m_line.taskId; }
    const QString& title() const { return m_line.title; }
    const QString& boundDay() const { return m_boundDay; }
    QLineEdit* commentEdit() const;

signals:
    void editRequested(const QString& taskId);
    void tomorrowRequested(const QString& taskId);
    void dateRequested(const QString& taskId);
    void deleteRequested(const QString& taskId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Commit {
        QString comment;
        QString day;
        bool done = false;
        QString knownComment;
        bool knownDone = false;
        bool dayGiven = false; // the edit of an earlier binding, written for its own day
    };
    void commitNow();
    void commit(const Commit& commit);
    void setDone(bool done);
    void showLine();

    PlanDayLine m_line;
    QString m_boundDay;
    bool m_done = false;
    bool m_knownDone = false;
    QString m_knownComment;
    SaveMark m_save;

    QCheckBox* m_doneBox;
    QLabel* m_title;
    QLabel* m_details;
    QPushButton* m_edit;
    QPushButton* m_complete;
    QPushButton* m_tomorrow;
    QPushButton* m_date;
    QPushButton* m_delete;
    TextField* m_comment;
};

} // namespace vovavev
