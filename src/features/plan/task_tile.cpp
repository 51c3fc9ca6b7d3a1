#include "features/plan/task_tile.h"

#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

constexpr int commentLimit = 200;

} // namespace

TaskTile::TaskTile(const PlanDayLine& line, const QString& day, SaveMark save, QWidget* parent)
    : QFrame(parent), m_line(line), m_boundDay(day), m_done(line.done), m_knownDone(line.done),
      m_knownComment(line.comment), m_save(std::move(save)) {
    setProperty("card", true);
    // Focusable, so that Space ticks the task and a click on the tile takes the focus off the comment.
    setFocusPolicy(Qt::StrongFocus);
    const QString id = line.taskId;

    m_doneBox = new QCheckBox(this);
    m_doneBox->setObjectName(QStringLiteral("task-done-") + id);
    m_doneBox->setToolTip(QStringLiteral("Выполнено (Пробел)"));
    connect(m_doneBox, &QCheckBox::clicked, this, [this](bool checked) {
        setDone(checked);
        commitNow();
    });
    m_title = makeText({}, TextStyle::titleMedium, this);
    m_title->setTextFormat(Qt::RichText);
    m_title->setWordWrap(true);
    m_edit = makeButton(QStringLiteral("Изменить"), ButtonStyle::text, this);
    m_edit->setObjectName(QStringLiteral("task-edit-") + id);
    connect(m_edit, &QPushButton::clicked, this, [this] { emit editRequested(m_line.taskId); });
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_doneBox, 0, Qt::AlignVCenter);
    top->addWidget(m_title, 1, Qt::AlignVCenter);
    top->addWidget(m_edit, 0, Qt::AlignVCenter);

    m_details = makeText({}, TextStyle::bodyMedium, this);
    m_details->setWordWrap(true);
    setMuted(m_details);

    m_complete = makeButton(QStringLiteral("Выполнить"), ButtonStyle::tonal, this);
    m_complete->setObjectName(QStringLiteral("task-complete-") + id);
    connect(m_complete, &QPushButton::clicked, this, [this] {
        setDone(true);
        commitNow();
    });
    m_tomorrow = makeButton(QStringLiteral("На завтра"), ButtonStyle::text, this);
    m_tomorrow->setObjectName(QStringLiteral("task-tomorrow-") + id);
    connect(m_tomorrow, &QPushButton::clicked, this, [this] { emit tomorrowRequested(m_line.taskId); });
    m_date = makeButton(QStringLiteral("На дату"), ButtonStyle::text, this);
    m_date->setObjectName(QStringLiteral("task-date-") + id);
    connect(m_date, &QPushButton::clicked, this, [this] { emit dateRequested(m_line.taskId); });
    m_delete = makeButton(QStringLiteral("Удалить"), ButtonStyle::text, this);
    m_delete->setObjectName(QStringLiteral("task-delete-") + id);
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_line.taskId); });
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    actions->addWidget(m_complete);
    actions->addWidget(m_tomorrow);
    actions->addWidget(m_date);
    actions->addWidget(m_delete);
    actions->addStretch(1);

    // Dense: the label stands inside the empty field, so a day of tasks fits on the screen.
    m_comment = new TextField({}, QStringLiteral("task-comment-") + id, this);
    m_comment->setHintText(QStringLiteral("Комментарий"));
    m_comment->edit()->setAccessibleName(QStringLiteral("Комментарий"));
    m_comment->setDense(true);
    m_comment->edit()->setMaxLength(commentLimit);
    m_comment->setText(line.comment);
    connect(m_comment->edit(), &QLineEdit::returnPressed, this, [this] {
        commitNow();
        setFocus(Qt::OtherFocusReason);
    });
    connect(m_comment->edit(), &QLineEdit::editingFinished, this, [this] { commitNow(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(8);
    column->addLayout(top);
    column->addWidget(m_details);
    column->addLayout(actions);
    column->addWidget(m_comment);
    showLine();
}

TaskTile::~TaskTile() {
    if (m_done != m_knownDone || m_comment->text() != m_knownComment)
        commit({m_comment->text(), m_boundDay, m_done, m_knownComment, m_knownDone, true});
}

QLineEdit* TaskTile::commentEdit() const {
    return m_comment->edit();
}

void TaskTile::bind(const PlanDayLine& line, const QString& day) {
    if (day == m_boundDay && line.taskId == m_line.taskId) {
        m_line = line;
        // What is typed stays; a stored comment that changed elsewhere shows once the field is left.
        if (!m_comment->edit()->hasFocus() && line.comment == m_knownComment &&
            line.comment != m_comment->text())
            m_comment->setText(line.comment);
        if (line.done == m_knownDone)
            m_done = line.done;
        showLine();
        return;
    }
    // Another day or task: take the new line first, then write what was left unsaved for the old one.
    const Commit old{m_comment->text(), m_boundDay, m_done, m_knownComment, m_knownDone, true};
    m_line = line;
    m_boundDay = day;
    m_done = line.done;
    m_knownDone = line.done;
    m_knownComment = line.comment;
    m_comment->setText(line.comment);
    showLine();
    commit(old);
}

void TaskTile::commitNow() {
    commit({m_comment->text(), m_boundDay, m_done, m_knownComment, m_knownDone, false});
}

void TaskTile::commit(const Commit& c) {
    if (c.done == c.knownDone && c.comment == c.knownComment)
        return;
    if (!c.dayGiven) {
        m_knownDone = c.done;
        m_knownComment = c.comment;
    }
    QPointer<TaskTile> self(this);
    m_save({m_line.taskId, m_line.title, c.day, c.done, c.comment}, [self, c](bool ok) {
        if (ok || !self || c.dayGiven || self->m_boundDay != c.day)
            return;
        // Not stored: what is known to be stored is what was before, so the next commit tries again and
        // the typed text stays in the field.
        if (self->m_knownDone == c.done && self->m_knownComment == c.comment) {
            self->m_knownDone = c.knownDone;
            self->m_knownComment = c.knownComment;
        }
    });
}

void TaskTile::setDone(bool done) {
    m_done = done;
    showLine();
}

void TaskTile::showLine() {
    setObjectName(QStringLiteral("task-card-") + m_line.title);
    setAccessibleName(m_line.title);
    // The theme's style sheet sets the font, so a done title is struck through in the text itself.
    const QString title = m_line.title.toHtmlEscaped();
    m_title->setText(m_done ? QStringLiteral("<s>") + title + QStringLiteral("</s>") : title);
    setMuted(m_title, m_done);
    m_details->setText(m_line.details);
    m_details->setVisible(!m_line.details.isEmpty());
    m_doneBox->setChecked(m_done);
    m_doneBox->setAccessibleName(m_line.title);
    m_complete->setVisible(!m_done);
}

void TaskTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        setDone(!m_done);
        commitNow();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TaskTile::mousePressEvent(QMouseEvent* event) {
    // A click on the tile itself ends typing in the comment (which commits it).
    setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

} // namespace vovavev
