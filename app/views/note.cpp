#include "views/note.h"

#include <QEvent>

#include "views/text_style.h"

Note::Note(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
  setFont(TextStyle::callout());
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeading | Qt::AlignTop);
  applyColour();
}

void Note::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  // The dimmed colour is worked out from the surrounding palette, so it
  // follows a switch between light and dark.
  switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
      applyColour();
      break;
    default:
      break;
  }
}

void Note::applyColour() {
  if (applying_) return;
  applying_ = true;
  QPalette p = palette();
  const QColor c = TextStyle::secondary(parentWidget());
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  setPalette(p);
  applying_ = false;
}
