// Controls drawn the way the dialog manager draws them: a group frame whose title (blanks
// included) breaks its top line, and static text that keeps its blanks and wraps at words.
#pragma once

#include <QWidget>

namespace pom::qt {

class GroupFrame : public QWidget {
 public:
  explicit GroupFrame(QWidget* parent) : QWidget(parent) {}
  void SetTitle(const QString& title) {
    m_title = title;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_title;
};

class StaticText : public QWidget {
 public:
  explicit StaticText(QWidget* parent) : QWidget(parent) {}
  void SetText(const QString& text) {
    m_text = text;
    update();
  }
  const QString& Text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_text;
};

}  // namespace pom::qt
