#include "QuestionMessage.h"

#include <QPushButton>
#include <algorithm>
#include <vector>

#include "FittingMessageBox.h"

int Ask(const Question &question) {
  FittingMessageBox box(QMessageBox::Question, question.caption, question.text);
  box.setObjectName("QuestionMessage");
  if (!question.informative.isEmpty()) box.setInformativeText(question.informative);
  if (!question.details.isEmpty()) box.setDetailedText(question.details);
  std::vector<QPushButton *> buttons;
  for (qsizetype i = 0; i < question.answers.size(); ++i) {
    // The last answer is the one that backs out; it takes Esc and the close box.
    const auto role =
        i + 1 == question.answers.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    buttons.push_back(box.addButton(question.answers[i], role));
  }
  if (buttons.empty()) return -1;
  const int last = static_cast<int>(buttons.size()) - 1;
  box.setDefaultButton(buttons[static_cast<size_t>(std::clamp(question.defaultAnswer, 0, last))]);
  box.setEscapeButton(buttons.back());
  box.exec();
  const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return chosen == buttons.end() ? static_cast<int>(buttons.size()) - 1
                                 : static_cast<int>(chosen - buttons.begin());
}
