/*
 * Paints both controls from the widget's palette and font on each paint event, reading the stored
 * text without changing any state.
 */
#include "platform/qt/qt_controls.h"

#include <QPainter>

namespace pom::qt {

void GroupFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm(font());
  const int lineY = fm.height() / 2;
  // One short in each direction because drawRect covers one pixel more than its size: at width 100
  // the light line ends at column 99.
  const QRect frame(0, lineY, width() - 1, height() - lineY - 1);
  // An etched line: shadow, then light one pixel inside.
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(frame.adjusted(1, 1, 0, 0));
  if (!m_title.isEmpty()) {
    const int left = fm.averageCharWidth();
    const QRect textRect(left, 0, fm.horizontalAdvance(m_title), fm.height());
    // Erases both lines behind the title, so it must follow them and precede the text.
    p.fillRect(textRect, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, m_title);
  }
}

void StaticText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, m_text);
}

}  // namespace pom::qt
