#include "util/alert_provider.h"

#include <gtest/gtest.h>

TEST(AlertNotifier, EachShowReplacesTheStateAndClearResets)
{
    auto& alert = globalAlertProvider();
    int shown = 0;
    QObject scope; // the alert lives for the whole process: this watch ends with the test
    QObject::connect(&alert, &NotifierBase::changed, &scope, [&] {
        if (alert.state().visible) {
            ++shown;
            alert.clearAlert();
        }
    });
    alert.showAlert(QStringLiteral("same"));
    alert.showAlert(QStringLiteral("same"));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(alert.state(), AlertState{});
    alert.showAlert(QStringLiteral("later"));
    EXPECT_EQ(shown, 3);
}
