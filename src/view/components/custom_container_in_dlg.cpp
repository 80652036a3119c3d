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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentAppTheme().colors.surfaceBright);
    p.drawRoundedRect(rect(), 10, 10);
}
