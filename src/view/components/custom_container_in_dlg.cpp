#include "view/components/custom_container_in_dlg.h"

#include <QPainter>
#include <QVBoxLayout>

CustomContainerInDlg::CustomContainerInDlg(QWidget* child, std::optional<int> width,
                                           std::optional<int> height, std::optional<QMargins> margin,
                                           QWidget* parent)
    : QWidget(parent), m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin.value_or(QMargins()));
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (width) {
        setFixedWidth(*width);
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
    }
    if (height) {
        setFixedHeight(*height);
        policy.setVerticalPolicy(QSizePolicy::Fixed);
    }
    setSizePolicy(policy);
    components::watchTheme(this, [this] { update(); });
}

void CustomContainerInDlg::paintEvent(QPaintEvent*)
{
    constexpr int kRadius = 10;
    const QColor color = currentAppTheme().colors.surfaceBright;
    const QRect r = rect();
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.setRenderHint(QPainter::Antialiasing);
    if (r.height() <= 2 * kRadius) {
        p.drawRoundedRect(r, kRadius, kRadius);
        return;
    }
    // Only the bands of the rounded corners are drawn smoothed; between them lie the same
    // pixels as one plain fill. A smoothed fill as tall as a list hands its lines to other
    // threads and waits for them all, which on a busy machine holds the window up at every
    // row that a list in the panel scrolls.
    p.fillRect(r.adjusted(0, kRadius, 0, -kRadius), color);
    for (const QRect& band : {QRect(r.left(), r.top(), r.width(), kRadius),
                              QRect(r.left(), r.bottom() - kRadius + 1, r.width(), kRadius)}) {
        p.setClipRect(band);
        p.drawRoundedRect(r, kRadius, kRadius);
    }
}
