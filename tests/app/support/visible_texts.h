// Every text a person could read in the program's widgets: labels, buttons,
// fields and their placeholders, tooltips, window titles, menu and action
// texts with their shortcuts, list and table rows, tab titles, combo box
// items and text documents. Hidden widgets count too: they show in some
// state.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

class QWidget;

namespace apptest {

struct VisibleText {
  QString where;  // the widget's class and object name
  QString text;
};

// The texts of one widget and its children; widgets whose object name is in
// `skip` (and their children) are left out.
QList<VisibleText> visibleTexts(const QWidget* root, const QSet<QString>& skip = {});
// The texts of every widget of the application.
QList<VisibleText> allVisibleTexts(const QSet<QString>& skip = {});

}  // namespace apptest
