#pragma once

#include "shared/widgets/theme.h"

#include <QLabel>
#include <QPushButton>

namespace vovavev {

// A label in one of the theme's text styles.
QLabel* makeText(const QString& text, TextStyle style = TextStyle::bodyMedium, QWidget* parent = nullptr);
void setTextStyle(QWidget* widget, TextStyle style);
// The muted colour (on-surface-variant), for secondary lines.
void setMuted(QWidget* widget, bool muted = true);
// The error colour, for error texts under fields.
QLabel* makeErrorText(const QString& text = {}, QWidget* parent = nullptr);

enum class ButtonStyle { text, filled, tonal, outlined };

QPushButton* makeButton(const QString& text, ButtonStyle style = ButtonStyle::text,
                        QWidget* parent = nullptr);

// Applies the style sheet again after a dynamic property it reads has changed.
void repolish(QWidget* widget);
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

} // namespace vovavev
