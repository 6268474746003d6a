// A question before the program acts: a modal box with the question icon, the question, what it
// is about beneath it, optional details, and one button per answer. Enter gives the default
// answer, Esc and the close box the last one.
#pragma once

#include <QString>
#include <QStringList>

struct Question {
  QString caption;
  QString text;
  QString informative;
  QString details;
  QStringList answers;  // button texts, left to right
  int defaultAnswer = 0;
};

// Shows the question and waits; returns the index of the answer given.
int Ask(const Question &question);
