/*
 * Walks live widgets and collects each non-blank text they hold, paired with the class and object
 * name of the widget that gave it. Both entry points use the same per-widget reader, which takes
 * the texts common to all widgets first and then tries casts for the kinds that carry more. A
 * filter that climbs the parent chain decides beforehand whether a widget is read at all.
 */
#include "support/visible_texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

namespace apptest {

namespace {

// Under AutoText Qt's own guess decides, so "<b>Hi</b>" comes back as "Hi" while "a < b" stays as
// it is.
QString plain(const QString& text, Qt::TextFormat format) {
  const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Blank texts are dropped here, so callers hand over every property unchecked; what is kept is not
// trimmed.
void add(QList<VisibleText>& out, const QString& where, const QString& text) {
  if (!text.trimmed().isEmpty()) out.append({where, text});
}

// Submenus are followed by recursion, and their entries keep the outer widget's `where`. An action
// without a tooltip of its own reports its text there, so one caption can appear twice.
void addAction(QList<VisibleText>& out, const QString& where, const QAction* a) {
  add(out, where, a->text());
  add(out, where, a->toolTip());
  add(out, where, a->statusTip());
  add(out, where, a->shortcut().toString(QKeySequence::NativeText));
  if (a->menu()) {
    for (const QAction* inner : a->menu()->actions()) addAction(out, where, inner);
  }
}

// The widget itself is tested first, then each parent up to the top, so a dialog parented to a
// skipped window is skipped too. Nameless widgets never match.
bool skipped(const QWidget* w, const QSet<QString>& skip) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (!p->objectName().isEmpty() && skip.contains(p->objectName())) return true;
  }
  return false;
}

void textsOf(const QWidget* w, QList<VisibleText>& out) {
  const QString where = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
  if (w->isWindow()) add(out, where, w->windowTitle());
  add(out, where, w->toolTip());
  add(out, where, w->statusTip());
  add(out, where, w->whatsThis());
  add(out, where, w->accessibleName());
  add(out, where, w->accessibleDescription());
  for (const QAction* a : w->actions()) addAction(out, where, a);

  if (auto* l = qobject_cast<const QLabel*>(w)) add(out, where, plain(l->text(), l->textFormat()));
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) add(out, where, b->text());
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    add(out, where, e->placeholderText());
    // Masked input is left out, since its characters are not readable on screen.
    if (e->echoMode() == QLineEdit::Normal) add(out, where, e->text());
  }
  if (auto* t = qobject_cast<const QTextEdit*>(w)) {
    add(out, where, t->toPlainText());
    add(out, where, t->placeholderText());
  }
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) {
    add(out, where, t->toPlainText());
    add(out, where, t->placeholderText());
  }
  if (auto* g = qobject_cast<const QGroupBox*>(w)) add(out, where, g->title());
  if (auto* c = qobject_cast<const QComboBox*>(w)) {
    for (int i = 0; i < c->count(); ++i) {
      add(out, where, c->itemText(i));
      add(out, where, c->itemData(i, Qt::ToolTipRole).toString());
    }
  }
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    for (int i = 0; i < bar->count(); ++i) {
      add(out, where, bar->tabText(i));
      add(out, where, bar->tabToolTip(i));
    }
  }
  // Rows are read from the model, so those scrolled out of view count; only rows directly under
  // the root index are visited.
  if (auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model()) {
    const QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
      for (int c = 0; c < m->columnCount(view->rootIndex()); ++c) {
        const QModelIndex i = m->index(r, c, view->rootIndex());
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)}) {
          const QVariant v = m->data(i, role);
          if (v.canConvert<QString>()) add(out, where, v.toString());
        }
      }
    }
  }
}

}  // namespace

QList<VisibleText> visibleTexts(const QWidget* root, const QSet<QString>& skip) {
  QList<VisibleText> out;
  if (!root || skipped(root, skip)) return out;
  textsOf(root, out);
  for (const QWidget* child : root->findChildren<QWidget*>()) {
    // findChildren returns a flat list, so children of a skipped widget still turn up and need
    // their own check.
    if (!skipped(child, skip)) textsOf(child, out);
  }
  return out;
}

QList<VisibleText> allVisibleTexts(const QSet<QString>& skip) {
  QList<VisibleText> out;
  for (const QWidget* w : QApplication::allWidgets()) {
    if (!skipped(w, skip)) textsOf(w, out);
  }
  return out;
}

}  // namespace apptest
